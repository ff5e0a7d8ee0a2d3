#include <gtest/gtest.h>

#include <thread>

#include "platform/shell/harness.h"
#include "platform/shell/page_api.h"

namespace tramsel::platform::shell {
namespace {

TEST(Reply, AnswersOnceAndNeverLeavesACallHanging) {
  std::vector<std::pair<std::string, std::string>> seen;
  Harness page([](Call call, Reply reply) {
    if (call.command == "twice") {
      reply.json("1");
      reply.json("2");
    } else if (call.command == "dropped") {
      // No answer: the last handle going away answers for it.
    } else if (call.command == "later") {
      std::thread([reply] { reply.bytes("ab"); }).detach();
    } else if (call.command == "header") {
      reply.json(json_quote(call.header("X-LM")));
    } else {
      return false;
    }
    return true;
  });
  EXPECT_EQ(page.invoke("twice").data, "1");
  auto dropped = page.invoke("dropped");
  EXPECT_EQ(dropped.kind, Answer::Kind::Error);
  EXPECT_EQ(dropped.data, "The command ended without an answer");
  auto later = page.invoke("later");
  EXPECT_EQ(later.kind, Answer::Kind::Bytes);
  EXPECT_EQ(later.data, "ab");
  EXPECT_EQ(page.invoke_raw("header", "", {{"x-lm", "v"}}).data, "\"v\"");
  EXPECT_EQ(page.invoke("other").data, "Command other not found");
}

TEST(PageApi, QuotesTextForScriptsAndPlacesTheTransport) {
  EXPECT_EQ(json_quote("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\n\\u0001\"");
  EXPECT_EQ(json_quote("x\xE2\x80\xA8y"), "\"x\\u2028y\"");
  std::string script = page_api_script("MY_TRANSPORT");
  EXPECT_NE(script.find("const transport = (MY_TRANSPORT);"), std::string::npos);
  EXPECT_NE(script.find("__TRAMSEL_SHELL__"), std::string::npos);
}

}  // namespace
}  // namespace tramsel::platform::shell

// Serves the smoke page through the bridge with a small echo back end, so a
// browser test can exercise the whole command protocol: prints the page's URL,
// then serves until standard input closes.
#include <iostream>
#include <string>
#include <thread>

#include "platform/shell/page_api.h"
#include "platform/testserve/bridge.h"

const tramsel::base::AssetTable& smoke_page_assets();

using namespace tramsel::platform;

int main() {
  Bridge* self = nullptr;
  Bridge::Options options;
  options.dispatcher = [&self](shell::Call call, shell::Reply reply) {
    const std::string& c = call.command;
    if (c == "echo") {
      reply.json(call.body);
    } else if (c == "bytes") {
      reply.bytes(std::string("\x00\x01\xfe\xff", 4));
    } else if (c == "fail") {
      reply.error("It went wrong");
    } else if (c == "raw_len") {
      reply.json("{\"raw\":" + std::string(call.raw ? "true" : "false") + ",\"len\":" + std::to_string(call.body.size()) +
                 ",\"hdr\":" + shell::json_quote(call.header("X-Lm")) + "}");
    } else if (c == "chan") {
      // {"ch":"__channel:N"}: three messages, then the answer, from another thread.
      auto at = call.body.find(shell::kChannelPrefix);
      if (at == std::string::npos) return reply.error("no channel"), true;
      auto ch = reply.channel(std::stoull(call.body.substr(at + shell::kChannelPrefix.size())));
      std::thread([ch, reply] {
        for (int i = 1; i <= 3; ++i) ch.send(std::to_string(i));
        reply.json("\"done\"");
      }).detach();
    } else if (c == "emit") {
      self->emit("echo-event", call.body);
      reply.json("null");
    } else if (c == "print_page") {
      reply.json("null");
    } else {
      return false;
    }
    return true;
  };
  Bridge bridge(smoke_page_assets(), std::move(options));
  self = &bridge;
  std::cout << bridge.url() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  return 0;
}

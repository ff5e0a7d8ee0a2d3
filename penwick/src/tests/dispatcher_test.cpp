#include <chrono>
#include <future>
#include <thread>

#include "penwick/src/tests/fixture.h"

namespace penwick::testing {
namespace {

TEST_F(Backend, KnowsExactlyTheFortyOneCommands) {
  const std::vector<std::string> expected = {
      "app_check_update", "assoc_restore", "assoc_restore_all", "assoc_set", "assoc_status", "backup_delete",
      "backup_get", "backup_keys", "backup_put", "cli_args", "cli_read_ahead", "fs_abort_write", "fs_abs", "fs_cancel", "fs_copy",
      "fs_du", "fs_find_candidates", "fs_hash", "fs_info", "fs_list", "fs_locate", "fs_mkdir", "fs_op_done",
      "fs_read", "fs_read_range", "fs_remove", "fs_rename", "fs_search", "fs_space", "fs_stat", "fs_write",
      "git_info", "lsp_start", "lsp_stop", "lsp_write", "print_page", "sys_open", "sys_open_url", "sys_run",
      "sys_terminal", "watch_set"};
  EXPECT_EQ(Dispatcher::command_names(), expected);
  for (const char* wrong : {"FS_INFO", "fs_info ", " fs_info", "fs_inf", "fs_infos", ""}) {
    auto a = call(wrong);
    EXPECT_EQ(a.kind, Answer::Kind::Error) << wrong;
    EXPECT_EQ(a.data, "Command " + std::string(wrong) + " not found");
  }
}

// A start's one round trip for the files its first paint shows: the list as
// `cli_args` answers it, and the first files located, stat'ed and read.
TEST_F(Backend, CliReadAheadAnswersTheListWithItsFirstFilesRead) {
  write_file(c / "a.txt", "first\n");
  write_file(c / "big.txt", std::string(11, 'b'));
  fs::create_directories(c / "sub");
  auto path = [](const fs::path& p) { return p.string(); };
  write_file(c / "x:y.txt", "colon\n");
  state->env.argv = {"penwick", "/n2", path(c / "a.txt"), "-W", path(c / "big.txt"), path(c / "sub"), path(c / "missing.txt"),
                     path(root / "elsewhere.txt"), path(c / "x:y.txt"), path(c / "a.txt")};
  auto a = call("cli_read_ahead", R"({"count":6,"limit":10})");
  ASSERT_EQ(a.kind, Answer::Kind::Json) << a.data;
  auto file = [&](std::size_t place, const fs::path& p, const std::vector<std::string>& segs, const std::string& bytes) {
    std::string loc = at("C", segs);
    return "{\"at\":" + std::to_string(place) + ",\"text\":" + json_string(p.string()) + ",\"file\":{\"loc\":" + loc +
           ",\"stat\":" + call("fs_stat", at("C", segs)).data + ",\"bytes\":" + bytes + "}}";
  };
  const std::string want = "{\"list\":" + call("cli_args").data + ",\"files\":[" +
                           file(1, c / "a.txt", {"a.txt"}, "\"Zmlyc3QK\"") + "," +         // "first\n"
                           file(3, c / "big.txt", {"big.txt"}, "null") + "," +              // over the limit
                           file(4, c / "sub", {"sub"}, "null") + "," +                      // a folder
                           file(5, c / "missing.txt", {"missing.txt"}, "null") + "," +      // no stat, nothing read
                           "{\"at\":6,\"text\":" + json_string(path(root / "elsewhere.txt")) +
                           ",\"file\":{\"loc\":null}}," +  // on no drive
                           file(7, c / "x:y.txt", {"x:y.txt"}, "\"Y29sb24K\"") +  // "colon\n"; the seventh file is past the count
                           "]}";
  EXPECT_EQ(a.data, want);
  EXPECT_EQ(call("cli_read_ahead", R"({"count":0,"limit":10})").data, "{\"list\":" + call("cli_args").data + ",\"files\":[]}");
}

// A file whose size reads 0 (as under /proc) is made as it is read: a read-ahead
// with no room for bytes must not pass it on as an empty file.
TEST_F(Backend, ReadAheadOfAFileWhoseSizeReadsZeroIsNoEmptyFile) {
  fs::create_symlink("/proc/self/status", c / "status");
  state->env.argv = {"penwick", (c / "status").string()};
  const std::string stat = call("fs_stat", at("C", {"status"})).data;
  ASSERT_NE(stat.find("\"size\":0,"), std::string::npos) << stat;
  auto bytes = [&](const char* limit) {
    std::string a = call("cli_read_ahead", std::string(R"({"count":1,"limit":)") + limit + "}").data;
    std::size_t k = a.find("\"bytes\":");
    return k == std::string::npos ? a : a.substr(k + 8, a.find('}', k) - k - 8);
  };
  EXPECT_EQ(bytes("0"), "null");
  // With room, its first bytes ("Nam"): more than its size says, so the page reads it again whole.
  EXPECT_EQ(bytes("3"), "\"TmFt\"");
}

TEST_F(Backend, ArgumentErrorsNameTheCommandAndTheArgument) {
  struct Case {
    const char* cmd;
    const char* body;
    const char* error;
  } cases[] = {
      {"fs_stat", R"({"drive":"C"})", "invalid args `path` for command `fs_stat`: missing required key path"},
      {"fs_stat", R"({"drive":3,"path":[]})", "invalid args `drive` for command `fs_stat`: expected a string, found a number"},
      {"fs_stat", R"({"drive":"C","path":["a",1]})", "invalid args `path` for command `fs_stat`: expected a string, found a number"},
      {"fs_cancel", R"({"op":-1})", "invalid args `op` for command `fs_cancel`: expected an unsigned 32-bit integer, found -1"},
      {"fs_cancel", R"({"op":4294967296})", "invalid args `op` for command `fs_cancel`: expected an unsigned 32-bit integer, found 4294967296"},
      {"fs_remove", R"({"drive":"C","path":["x"],"trash":"yes"})", "invalid args `trash` for command `fs_remove`: expected a boolean, found a string"},
      {"fs_copy", R"({"fd":"C","fp":["a"],"td":"C","tp":["b"],"op":1,"progress":7})", "invalid args `progress` for command `fs_copy`: expected a channel"},
  };
  for (const auto& c : cases) {
    auto a = call(c.cmd, c.body);
    EXPECT_EQ(a.kind, Answer::Kind::Error) << c.body;
    EXPECT_EQ(a.data, c.error);
  }
  EXPECT_EQ(call("fs_info", "not json").kind, Answer::Kind::Error);
  EXPECT_EQ(call("fs_info", "[]").kind, Answer::Kind::Error);
}

TEST_F(Backend, InlineCommandsAnswerWhileThePoolIsBusy) {
  // Every blocking thread (8 here) waits in a move to the trash held by the test.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  recorder->hold = [released] { released.wait(); };
  std::vector<std::future<Answer>> busy;
  for (int i = 0; i < 10; ++i) {
    write_file(c / ("p" + std::to_string(i)), "x");
    busy.push_back(page->invoke_async("fs_remove", at_with("C", {"p" + std::to_string(i)}, "\"trash\":true")));
  }
  auto queued = page->invoke_async("fs_info");
  EXPECT_EQ(queued.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout) << "the pool is full";
  EXPECT_EQ(call("cli_args").data, "[]");
  EXPECT_EQ(call("fs_cancel", R"({"op":5})").data, "null");
  EXPECT_EQ(call("fs_op_done", R"({"op":5})").data, "null");
  release.set_value();
  for (auto& f : busy) EXPECT_EQ(f.get().data, "null");
  EXPECT_EQ(queued.get().kind, Answer::Kind::Json);
}

TEST_F(Backend, AFailingBodyDoesNotDisturbOthers) {
  write_file(c / "a.txt", "abc");
  auto bad = page->invoke_async("fs_read", at_with("Q", {"a.txt"}, "\"limit\":null"));
  auto good = page->invoke_async("fs_read", at_with("C", {"a.txt"}, "\"limit\":null"));
  auto bad2 = page->invoke_async("fs_list", at("C", {"missing"}));
  EXPECT_EQ(bad.get().data, "The system cannot find the drive specified (Q:).");
  auto g = good.get();
  EXPECT_EQ(g.kind, Answer::Kind::Bytes);
  EXPECT_EQ(g.data, "abc");
  EXPECT_EQ(bad2.get().data, "Not found");
}

TEST_F(Backend, CancelBeforeTheBodyStartsIsHonoured) {
  write_file(c / "h.bin", std::string(3 << 20, 'y'));
  EXPECT_EQ(call("fs_cancel", R"({"op":77})").data, "null");
  EXPECT_EQ(call("fs_cancel", R"({"op":77})").data, "null");
  auto a = call("fs_hash", at_with("C", {"h.bin"}, "\"op\":77"));
  EXPECT_EQ(a.data, "Cancelled");
  EXPECT_EQ(call("fs_op_done", R"({"op":12345})").data, "null");
  EXPECT_EQ(state->ops.size(), 0u);
}

TEST_F(Backend, ProjectToolCommandsCheckTheirArgumentsFirst) {
  EXPECT_EQ(call("lsp_start", R"({"id":1})").data, "invalid args `cmd` for command `lsp_start`: missing required key cmd");
  EXPECT_EQ(call("lsp_start", R"({"id":1,"cmd":"clangd","cwd":null,"out":"__channel:1"})").data,
            "invalid args `cmd` for command `lsp_start`: expected a list, found a string");
  EXPECT_EQ(call("lsp_stop", R"({"id":1})").data, "null");
  EXPECT_EQ(call("lsp_write", R"({"id":1,"json":"{}"})").data, "The language server is not running");
  EXPECT_EQ(call("git_info", at("Q", {"x"})).kind, Answer::Kind::Error);
  EXPECT_EQ(call("fs_find_candidates", at_with("C", {}, R"("filters":"")")).data,
            "invalid args `exclude` for command `fs_find_candidates`: missing required key exclude");
  // The characters a match can reach: pairs of UTF-16 code units, nothing else.
  const std::string find = R"("filters":"","exclude":"","subfolders":true,"gitignore":false,"needle":"a","op":1,"progress":"__channel:1","reach":)";
  for (const auto& [reach, why] : {std::pair<const char*, const char*>{"[1]", "expected pairs of code units"}, {"{}", "expected pairs of code units"},
                                   {"[0,65536]", "expected code units from 0 to 65535"}, {"[-1,4]", "expected code units from 0 to 65535"},
                                   {"[\"a\",\"b\"]", "expected code units from 0 to 65535"}})
    EXPECT_EQ(call("fs_find_candidates", at_with("C", {}, find + reach)).data, std::string("invalid args `reach` for command `fs_find_candidates`: ") + why) << reach;
}

}  // namespace
}  // namespace penwick::testing

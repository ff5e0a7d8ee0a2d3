#include "penwick/src/drives/drives.h"

#include "penwick/src/tests/fixture.h"

namespace penwick::testing {
namespace {

TEST_F(Backend, ResolvesDrivePathsAndRefusesBadSegments) {
  struct Case {
    std::string drive;
    std::vector<std::string> path;
    std::string want;  // a path under root, or the error
    bool error;
  } cases[] = {
      {"C", {}, c.string(), false},
      {"c", {"a"}, (c / "a").string(), false},
      {"C", {"a", ".", "b"}, (c / "a" / "b").string(), false},
      {"C", {"name.", "name "}, (c / "name." / "name ").string(), false},
      {"", {}, "Bad drive", true},
      {"CD", {}, "Bad drive", true},
      {"1", {}, "Bad drive", true},
      {"\xC3\xA9", {}, "Bad drive", true},
      {"Q", {"..", "x"}, "The system cannot find the drive specified (Q:).", true},
      {"C", {"a", ".."}, "Invalid name: ..", true},
      {"C", {"a", ""}, "Invalid name: ", true},
      // Names Windows refuses and Linux folders hold.
      {"C", {"x:5", "what?*\"<>|"}, (c / "x:5" / "what?*\"<>|").string(), false},
      {"C", {"a/b"}, "Invalid name: a/b", true},
      {"C", {"a\\b"}, "Invalid name: a\\b", true},
      {"C", {std::string("a\0b", 3)}, "Invalid name: " + std::string("a\0b", 3), true},
  };
  for (const auto& t : cases) {
    auto r = state->drives.resolve(t.drive, t.path);
    ASSERT_EQ(r.index(), t.error ? 1u : 0u) << t.drive;
    EXPECT_EQ(t.error ? std::get<1>(r) : std::get<0>(r), t.want);
  }
}

TEST_F(Backend, LocatesAbsolutePathsOnTheLongestRoot) {
  fs::create_directories(c / "inner");
  auto nested = std::make_shared<AppState>(Environment{}, drive_table_source({{'C', c.string()}, {'E', (c / "inner").string()}}),
                                           data.string());
  struct Case {
    std::string text;
    std::string drive;  // empty: fails
    std::vector<std::string> path;
  } cases[] = {
      {c.string() + "/Users/ann/a.txt", "C", {"Users", "ann", "a.txt"}},
      {c.string(), "C", {}},
      {c.string() + "/", "C", {}},
      {c.string() + "/a/../b", "C", {"b"}},
      {c.string() + "/../b", "C", {"b"}},
      {c.string() + "/./a//b", "C", {"a", "b"}},
      {(c / "inner" / "x").string(), "E", {"x"}},
      {c.string() + "innerish", "", {}},
      {"C:", "C", {}},
      {"C:\\Users\\ann", "C", {"Users", "ann"}},
      {"c:/a/b", "C", {"a", "b"}},
      {"C:foo", "", {}},
      {"relative", "", {}},
      {" " + c.string(), "", {}},
  };
  for (const auto& t : cases) {
    auto r = nested->drives.locate(t.text);
    if (t.drive.empty()) {
      ASSERT_EQ(r.index(), 1u) << t.text;
      EXPECT_EQ(std::get<1>(r), t.text + " is not on a known drive.");
      continue;
    }
    ASSERT_EQ(r.index(), 0u) << t.text << ": " << std::get<1>(r);
    EXPECT_EQ(std::get<0>(r).drive, t.drive) << t.text;
    EXPECT_EQ(std::get<0>(r).path, t.path) << t.text;
  }
}

TEST_F(Backend, NetworkSharesTakeLettersFromZDown) {
  auto loc = [&](AppState& s, const std::string& text) {
    auto r = s.drives.locate(text);
    return r.index() ? std::get<1>(r) : std::get<0>(r).drive + ":" + (std::get<0>(r).path.empty() ? "" : std::get<0>(r).path.back());
  };
  EXPECT_EQ(loc(*state, "\\\\srv\\data\\x.txt"), "Z:x.txt");
  EXPECT_EQ(loc(*state, "\\\\SRV\\DATA\\y"), "Z:y");
  EXPECT_EQ(loc(*state, "\\\\?\\UNC\\srv\\data\\x"), "Z:x");
  EXPECT_EQ(loc(*state, "//srv/data/x"), "Z:x");
  EXPECT_EQ(loc(*state, "\\\\other\\s\\q"), "Y:q");
  EXPECT_EQ(read_file(data / "unc-shares.json"), "{\n  \"Y\": \"\\\\\\\\other\\\\s\",\n  \"Z\": \"\\\\\\\\srv\\\\data\"\n}");

  // A later run finds its shares in the file; a local drive on Z hides that share.
  auto next = std::make_shared<AppState>(Environment{}, drive_table_source({{'C', c.string()}, {'Z', d.string()}}), data.string());
  auto list = next->drives.enumerate();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].id, "Z");
  EXPECT_EQ(list[1].kind, "fixed");
  EXPECT_EQ(list[2].id, "Y");
  EXPECT_EQ(list[2].kind, "network");
  EXPECT_EQ(loc(*next, "\\\\third\\t\\f"), "X:f") << "Z and Y are taken";

  // Every letter from D to Z taken: no letter, nothing saved.
  std::vector<std::pair<char, std::string>> full;
  for (char l = 'C'; l <= 'Z'; ++l) full.emplace_back(l, c.string());
  fs::path other = root / "other-data";
  auto crowded = std::make_shared<AppState>(Environment{}, drive_table_source(full), other.string());
  EXPECT_EQ(loc(*crowded, "\\\\srv\\x\\f"), "No free drive letter for this network share.");
  EXPECT_FALSE(fs::exists(other / "unc-shares.json"));
}

TEST_F(Backend, ShareFileKeepsOnlyWellFormedLetters) {
  write_file(data / "unc-shares.json", R"({"z": "\\\\a\\b", "Q": "\\\\srv\\s", "R": "not a share"})");
  auto s = std::make_shared<AppState>(Environment{}, drive_table_source({{'C', c.string()}}), data.string());
  auto list = s->drives.enumerate();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].id, "Q");
  EXPECT_EQ(list[1].root, "\\\\srv\\s");
  write_file(data / "unc-shares.json", "\xEF\xBB\xBF{\"Q\": \"\\\\\\\\srv\\\\s\"}");
  auto bom = std::make_shared<AppState>(Environment{}, drive_table_source({{'C', c.string()}}), data.string());
  EXPECT_EQ(bom->drives.enumerate().size(), 1u) << "a byte-order mark spoils the file";
}

TEST_F(Backend, LocateCommandAnswersNullForWhatItCannotPlace) {
  auto a = call("fs_locate", "{\"paths\":[" + json_string(c.string() + "/a") + ",\"relative\"]}");
  EXPECT_EQ(a.data, R"([{"drive":"C","path":["a"]},null])");
  EXPECT_EQ(call("fs_abs", at("C", {"x", "y"})).data, json_string((c / "x" / "y").string()));
  EXPECT_EQ(call("fs_abs", at("C", {".."})).data, "Invalid name: ..");
}

// A share has no path of its own here: its files are where the desktop
// mounted it, and while it is not mounted no command may fall back on a name
// relative to the back end's working folder.
TEST_F(Backend, ShareDrivesActOnTheirMountOrOnNothing) {
  ScopedEnv env;
  env.desktop_home(root / "home");
  const fs::path gvfs = root / "home" / "run" / "gvfs";
  const fs::path cwd = root / "cwd";
  fs::create_directories(cwd);
  const fs::path before = fs::current_path();
  fs::current_path(cwd);
  write_file(c / "f.txt", "moved");

  EXPECT_EQ(call("fs_locate", R"({"paths":["\\\\srv\\data\\a"]})").data, R"([{"drive":"Z","path":["a"]}])");
  const std::string gone = "The system cannot find the drive specified (Z:).";
  struct Step {
    const char* cmd;
    std::string body;
  } steps[] = {
      {"fs_mkdir", at("Z", {"a", "b"})},
      {"fs_list", at("Z", {})},
      {"fs_stat", at("Z", {"a"})},
      {"fs_remove", at_with("Z", {"a"}, R"("trash":false)")},
      {"fs_rename", R"({"fd":"C","fp":["f.txt"],"td":"Z","tp":["f.txt"]})"},
      {"fs_abs", at("Z", {"a"})},
      {"sys_terminal", at("Z", {})},
  };
  for (const auto& step : steps) {
    auto a = call(step.cmd, step.body);
    EXPECT_EQ(a.kind, Answer::Kind::Error) << step.cmd;
    EXPECT_EQ(a.data, gone) << step.cmd;
  }
  EXPECT_TRUE(fs::is_empty(cwd)) << "nothing written beside the back end";
  EXPECT_TRUE(fs::exists(c / "f.txt"));
  EXPECT_TRUE(recorder->calls.empty());

  // Mounted by the desktop (with the names in another case, a user and a
  // percent-escaped character), the same commands work inside the mount.
  const fs::path mount = gvfs / "smb-share:server=SRV,share=d%61ta,user=ann";
  fs::create_directories(mount);
  fs::create_directories(gvfs / "smb-share:server=srv,share=other");
  EXPECT_EQ(call("fs_mkdir", at("Z", {"a", "b"})).data, "null");
  EXPECT_TRUE(fs::is_directory(mount / "a" / "b"));
  EXPECT_EQ(call("fs_abs", at("Z", {"a", "b"})).data, json_string((mount / "a" / "b").string()));
  auto list = parse_json(call("fs_list", at("Z", {})).data);
  ASSERT_EQ(list.as_array().size(), 1u);
  EXPECT_EQ(list.as_array()[0].find("name")->as_string(), "a");
  EXPECT_EQ(call("fs_rename", R"({"fd":"C","fp":["f.txt"],"td":"Z","tp":["a","f.txt"]})").data, "true");
  EXPECT_EQ(read_file(mount / "a" / "f.txt"), "moved");
  EXPECT_EQ(call("fs_remove", at_with("Z", {"a", "b"}, R"("trash":false)")).data, "null");
  EXPECT_FALSE(fs::exists(mount / "a" / "b"));
  EXPECT_EQ(call("sys_terminal", at("Z", {"a"})).data, "null");
  EXPECT_EQ(recorder->calls, std::vector<std::string>{"terminal " + (mount / "a").string()});
  EXPECT_TRUE(fs::is_empty(cwd));
  fs::current_path(before);
}

}  // namespace
}  // namespace penwick::testing

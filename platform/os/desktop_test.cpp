#include "platform/os/desktop.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace tramsel::platform::os {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
void write(const fs::path& p, const std::string& s) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << s;
}

// A user's HOME and XDG folders in a temporary folder; the system's MIME
// database and applications stay those of the machine.
class Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tramsel-desktop-XXXXXX";
    home = mkdtemp(tmpl);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"})
      if (const char* v = getenv(name)) saved.emplace_back(name, v);
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
  }
  void TearDown() override {
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CURRENT_DESKTOP"}) unsetenv(name);
    for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
    fs::remove_all(home);
  }
  fs::path home;
  std::vector<std::pair<std::string, std::string>> saved;
};

TEST_F(Desktop, ExtensionsTakeTheTypeTheSharedDatabaseGivesTheirName) {
  struct Case {
    const char* ext;
    std::vector<std::string> best;  // the leading types, in order
  } cases[] = {
      {"txt", {"text/plain"}},
      {"md", {"text/markdown"}},
      {"html", {"text/html", "application/xhtml+xml"}},  // the higher weight first
      {"c", {"text/x-csrc"}},                            // "*.C" of C++ needs the capital
      {"py", {"text/x-python", "text/x-python3"}},
      {"ts", {"text/vnd.trolltech.linguist", "video/mp2t"}},  // a tie keeps the database's order
      {"ini", {}},
      {"jsonc", {}},
  };
  auto db = MimeDatabase::load();
  for (const auto& c : cases) {
    std::vector<std::string> types;
    for (const auto& g : db.types_of_extension(c.ext)) types.push_back(g.type);
    ASSERT_GE(types.size(), c.best.size()) << c.ext;
    if (c.best.empty()) {
      EXPECT_TRUE(types.empty()) << c.ext;
    }
    types.resize(c.best.size());
    EXPECT_EQ(types, c.best) << c.ext;
  }
  EXPECT_EQ(db.types_of_extension("html").at(0).weight, 80);

  struct Text {
    const char* type;
    bool text;
  } kinds[] = {{"text/plain", true},     {"text/markdown", true},        {"application/json", true},
               {"image/svg+xml", true},  {"application/x-shellscript", true}, {"text/ecmascript", true},
               {"video/mp2t", false},    {"application/octet-stream", false}, {"image/png", false}};
  for (const auto& k : kinds) EXPECT_EQ(db.is_text(k.type), k.text) << k.type;
}

TEST_F(Desktop, TheUsersOwnTypesJoinTheDatabaseAndLeaveItAgain) {
  std::vector<UserMimeType> mine{{"text/x-example-ini", "Example INI & more", "text/plain", "*.ini", 60},
                                 {"text/x-example-mts", "Example MTS", "text/plain", "*.mts", 60}};
  ASSERT_EQ(write_user_mime_package("example", mine), "");
  auto back = read_user_mime_package("example");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].type, "text/x-example-ini");
  EXPECT_EQ(back[0].comment, "Example INI & more");
  EXPECT_EQ(back[0].parent, "text/plain");
  EXPECT_EQ(back[1].glob, "*.mts");
  EXPECT_EQ(back[1].weight, 60);
  auto first = [](const char* ext) {
    auto types = MimeDatabase::load().types_of_extension(ext);
    return types.empty() ? std::string() : types[0].type;
  };
  EXPECT_EQ(first("ini"), "") << "not before the database is rebuilt";
  ASSERT_EQ(refresh_user_mime_database(), "");
  EXPECT_EQ(first("ini"), "text/x-example-ini");
  EXPECT_EQ(first("INI"), "") << "extensions are asked in lower case";
  EXPECT_EQ(first("mts"), "text/x-example-mts") << "its weight wins over the video type";
  EXPECT_TRUE(MimeDatabase::load().is_text("text/x-example-mts"));

  ASSERT_EQ(write_user_mime_package("example", {}), "");
  EXPECT_FALSE(fs::exists(user_mime_package_path("example")));
  ASSERT_EQ(refresh_user_mime_database(), "");
  EXPECT_EQ(first("ini"), "");
  EXPECT_EQ(first("mts"), "video/mp2t");
}

TEST_F(Desktop, DefaultApplicationsAreEditedInPlace) {
  const fs::path list = home / ".config/mimeapps.list";
  EXPECT_EQ(default_application("text/plain"), std::nullopt);
  EXPECT_EQ(clear_default_application("text/plain"), "") << "no list: nothing to clear";
  EXPECT_FALSE(fs::exists(list));
  ASSERT_EQ(set_default_application("text/plain", "a.desktop"), "");
  EXPECT_EQ(read(list), "[Default Applications]\ntext/plain=a.desktop\n");

  write(list,
        "# mine\n[Added Associations]\ntext/plain=b.desktop;\n\n[Default Applications]\ntext/html=web.desktop\n"
        "text/plain = old.desktop;\ntext/plain=dup.desktop\n\n[Removed Associations]\ntext/x-c=c.desktop;\n");
  EXPECT_EQ(default_application("text/plain"), "old.desktop;");
  ASSERT_EQ(set_default_application("text/plain", "new.desktop"), "");
  ASSERT_EQ(set_default_application("text/markdown", "md.desktop"), "");
  EXPECT_EQ(read(list),
            "# mine\n[Added Associations]\ntext/plain=b.desktop;\n\n[Default Applications]\ntext/html=web.desktop\n"
            "text/plain=new.desktop\ntext/markdown=md.desktop\n\n[Removed Associations]\ntext/x-c=c.desktop;\n");
  ASSERT_EQ(clear_default_application("text/plain"), "");
  EXPECT_EQ(default_application("text/plain"), std::nullopt) << "[Added Associations] is no default";
  EXPECT_EQ(default_application("text/markdown"), "md.desktop");

  // The desktop's own list and the older place in the data folder are read too, in that order.
  write(home / ".local/share/applications/mimeapps.list", "[Default Applications]\ntext/x-go=go.desktop\ntext/markdown=late.desktop\n");
  EXPECT_EQ(default_application("text/x-go"), "go.desktop");
  write(home / ".config/x-test-mimeapps.list", "[Default Applications]\ntext/markdown=desk.desktop\n");
  setenv("XDG_CURRENT_DESKTOP", "Other:X-Test", 1);
  EXPECT_EQ(default_application("text/markdown"), "desk.desktop");
  unsetenv("XDG_CURRENT_DESKTOP");
  EXPECT_EQ(default_application("text/markdown"), "md.desktop");

  // A list kept as a link elsewhere (as dotfile tools keep it) stays a link.
  write(home / "dotfiles/mimeapps.list", "[Default Applications]\n");
  fs::remove(list);
  fs::create_symlink(home / "dotfiles/mimeapps.list", list);
  ASSERT_EQ(set_default_application("text/plain", "a.desktop"), "");
  EXPECT_TRUE(fs::is_symlink(list));
  EXPECT_EQ(read(home / "dotfiles/mimeapps.list"), "[Default Applications]\ntext/plain=a.desktop\n");
}

TEST_F(Desktop, DesktopEntriesAreWrittenAndFoundByTheirIds) {
  struct Quote {
    const char* arg;
    const char* exec;
  } quotes[] = {{"/usr/bin/penwick", "/usr/bin/penwick"},
                {"/opt/my apps/penwick", "\"/opt/my apps/penwick\""},
                {"/opt/100%/penwick", "/opt/100%%/penwick"},
                {"/opt/$x\"y/p", "\"/opt/\\$x\\\"y/p\""},
                {"", "\"\""}};
  for (const auto& q : quotes) EXPECT_EQ(desktop_exec_argument(q.arg), q.exec) << q.arg;

  DesktopEntry entry{"Editor", {desktop_exec_argument("/opt/a\\b/ed"), "%f"}, {"Utility", "TextEditor"}, {"text/plain", "text/x-odd;type"}};
  ASSERT_EQ(write_user_desktop_entry("ed.desktop", entry), "");
  EXPECT_EQ(read(home / ".local/share/applications/ed.desktop"),
            "[Desktop Entry]\nType=Application\nName=Editor\nExec=\"/opt/a\\\\\\\\b/ed\" %f\nTerminal=false\n"
            "Categories=Utility;TextEditor;\nMimeType=text/plain;text/x-odd\\;type;\n");
  EXPECT_EQ(user_desktop_entry_types("ed.desktop"), (std::vector<std::string>{"text/plain", "text/x-odd;type"}));
  ASSERT_EQ(set_user_desktop_entry_types("ed.desktop", {"text/x-go"}), "");
  EXPECT_EQ(read(home / ".local/share/applications/ed.desktop"),
            "[Desktop Entry]\nType=Application\nName=Editor\nExec=\"/opt/a\\\\\\\\b/ed\" %f\nTerminal=false\n"
            "Categories=Utility;TextEditor;\nMimeType=text/x-go;\n");
  ASSERT_EQ(set_user_desktop_entry_types("ed.desktop", {}), "");
  EXPECT_EQ(user_desktop_entry_types("ed.desktop"), std::vector<std::string>{});
  ASSERT_EQ(set_user_desktop_entry_types("ed.desktop", {"text/plain"}), "");
  EXPECT_EQ(user_desktop_entry_types("ed.desktop"), std::vector<std::string>{"text/plain"});
  EXPECT_EQ(desktop_entry_name("ed.desktop"), "Editor");
  EXPECT_EQ(user_desktop_entry_types("none.desktop"), std::nullopt);

  write(home / ".local/share/applications/kde4/kate.desktop", "[Desktop Entry]\nName[de]=K\nName=Kate\\sEditor\n");
  EXPECT_EQ(desktop_entry_name("kde4-kate.desktop"), "Kate Editor");
  for (const char* bad : {"../ed.desktop", "ed", "a/b.desktop", ".desktop"}) {
    EXPECT_FALSE(is_desktop_id(bad)) << bad;
    EXPECT_EQ(desktop_entry_name(bad), std::nullopt) << bad;
  }
  ASSERT_EQ(remove_user_desktop_entry("ed.desktop"), "");
  EXPECT_EQ(remove_user_desktop_entry("ed.desktop"), "") << "already gone";
  EXPECT_FALSE(fs::exists(home / ".local/share/applications/ed.desktop"));
}

TEST_F(Desktop, TheProgramGetsOneLinkInTheUsersProgramFolder) {
  const fs::path program = home / "opt/penwick", moved = home / "new/penwick", link = home / ".local/bin/penwick";
  write(program, "#!/bin/sh\n");
  auto made = link_in_user_bin("penwick", program.string());
  EXPECT_EQ(made.outcome, BinLink::Outcome::Made) << made.error;
  EXPECT_EQ(made.path, link.string());
  EXPECT_EQ(fs::read_symlink(link), program);
  EXPECT_EQ(link_in_user_bin("penwick", program.string()).outcome, BinLink::Outcome::Present);

  // The program moved: the dangling link is replaced.
  write(moved, "#!/bin/sh\n");
  fs::remove(program);
  EXPECT_EQ(link_in_user_bin("penwick", moved.string()).outcome, BinLink::Outcome::Made);
  EXPECT_EQ(fs::read_symlink(link), moved);

  // Another live program of that name, or a file, keeps it.
  write(program, "#!/bin/sh\n");
  EXPECT_EQ(link_in_user_bin("penwick", program.string()).outcome, BinLink::Outcome::Taken);
  EXPECT_EQ(fs::read_symlink(link), moved);
  write(home / ".local/bin/other", "mine");
  EXPECT_EQ(link_in_user_bin("other", program.string()).outcome, BinLink::Outcome::Taken);
  EXPECT_EQ(read(home / ".local/bin/other"), "mine");

  unsetenv("HOME");
  auto none = link_in_user_bin("penwick", program.string());
  EXPECT_EQ(none.outcome, BinLink::Outcome::Failed);
  EXPECT_FALSE(none.error.empty());
}

}  // namespace
}  // namespace tramsel::platform::os

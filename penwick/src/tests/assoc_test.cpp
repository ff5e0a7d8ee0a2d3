#include "penwick/src/assoc/assoc.h"

#include "penwick/src/tests/fixture.h"
#include "platform/os/desktop.h"
#include "platform/os/os.h"
#include "platform/os/process.h"

namespace penwick::testing {
namespace {

namespace os = tramsel::platform::os;
namespace json = tramsel::base::json;

// The association commands against a user's desktop folders made in the
// temporary folder, over the machine's shared MIME database.
class Assoc : public Backend {
 protected:
  void SetUp() override {
    Backend::SetUp();
    home = root / "home";
    env.desktop_home(home);
    backup = root / "nested" / "assoc.json";
    env.set("PENWICK_ASSOC_BACKUP_FILE", backup.string());
    apps = home / ".local/share/applications";
    list = home / ".config/mimeapps.list";
  }
  void TearDown() override {
    env.restore();
    Backend::TearDown();
  }
  // Another editor, installed for this user and the default for Markdown.
  void plant_other_editor() {
    write_file(apps / "other.desktop", "[Desktop Entry]\nType=Application\nName=Other Editor\nExec=/bin/true %f\nMimeType=text/markdown;text/html;\n");
    write_file(list, "[Default Applications]\ntext/markdown=other.desktop;\n");
  }
  // What `xdg-mime query default` answers for a type, as the desktop's own tool reads the files.
  static std::string xdg_mime_default(const std::string& type) {
    os::SpawnOptions o;
    o.argv = {"xdg-mime", "query", "default", type};
    o.pipe_stdout = true;
    auto run = os::run_captured(o, 4096, std::chrono::seconds(60));
    EXPECT_TRUE(run.started) << "xdg-mime";
    std::string out = run.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
  }
  std::string status_of(const std::string& ext) {
    return json::write_compact(parse_json(call("assoc_status", R"({"exts":[")" + ext + R"("]})").data).as_array().at(0));
  }
  ScopedEnv env;
  fs::path home, backup, apps, list;
};

TEST_F(Assoc, SetStatusAndRestoreRoundTrip) {
  plant_other_editor();
  auto status = parse_json(call("assoc_status", R"({"exts":[" .MD","md","txt"]})").data);
  ASSERT_EQ(status.as_array().size(), 3u);
  EXPECT_EQ(json::write_compact(status.as_array()[0]),
            R"({"backedUp":false,"backupHandlerName":null,"backupProgId":null,"ext":"md","hadValue":false,"handlerName":"Other Editor","isPenwick":false,"progId":"other.desktop;"})");
  EXPECT_EQ(call("assoc_status", R"({"exts":["TXT"]})").data,
            R"([{"ext":"txt","progId":null,"handlerName":null,"isPenwick":false,"backedUp":false,"backupProgId":null,"backupHandlerName":null,"hadValue":false}])");

  EXPECT_EQ(call("assoc_set", R"({"exts":["md","txt"]})").data, R"({"changed":["md","txt"],"failed":[]})");
  const std::string exe = *os::exe_path();
  EXPECT_EQ(read_file(apps / "penwick.desktop"),
            "[Desktop Entry]\nType=Application\nName=Penwick\nExec=" + os::desktop_exec_argument(exe) +
                " %f\nTerminal=false\nCategories=Utility;TextEditor;\nMimeType=text/markdown;text/plain;\n");
  EXPECT_EQ(read_file(list), "[Default Applications]\ntext/markdown=penwick.desktop\ntext/plain=penwick.desktop\n");
  EXPECT_EQ(xdg_mime_default("text/markdown"), "penwick.desktop");
  EXPECT_EQ(xdg_mime_default("text/plain"), "penwick.desktop");
  auto saved = read_file(backup);
  EXPECT_EQ(saved.substr(0, 42), "{\n  \"associations\": {\n    \"md\": {\n      \"p");
  EXPECT_NE(saved.find("\"prog_id\": \"other.desktop;\",\n      \"had_value\": true,\n      \"handler_name\": \"Other Editor\",\n      \"captured_at\": "), std::string::npos);
  EXPECT_NE(saved.find("\"txt\": {\n      \"prog_id\": null,\n      \"had_value\": false,\n      \"handler_name\": null,"), std::string::npos);
  EXPECT_NE(saved.back(), '\n');

  EXPECT_EQ(status_of("md"),
            R"({"backedUp":true,"backupHandlerName":"Other Editor","backupProgId":"other.desktop;","ext":"md","hadValue":true,"handlerName":"Penwick","isPenwick":true,"progId":"penwick.desktop"})");

  // A second takeover keeps the first backup.
  EXPECT_EQ(call("assoc_set", R"({"exts":["md"]})").data, R"({"changed":["md"],"failed":[]})");
  EXPECT_EQ(read_file(backup), saved);

  EXPECT_EQ(call("assoc_restore", R"({"exts":["md","never"]})").data,
            R"({"changed":["md"],"failed":["never: no backup for this extension"]})");
  EXPECT_EQ(xdg_mime_default("text/markdown"), "other.desktop");
  EXPECT_EQ(os::user_desktop_entry_types("penwick.desktop"), std::vector<std::string>{"text/plain"});
  EXPECT_EQ(status_of("md"),
            R"({"backedUp":true,"backupHandlerName":"Other Editor","backupProgId":"other.desktop;","ext":"md","hadValue":true,"handlerName":"Other Editor","isPenwick":false,"progId":"other.desktop;"})");
  EXPECT_EQ(call("assoc_restore_all").data, R"({"changed":["md","txt"],"failed":[]})");
  EXPECT_EQ(read_file(list), "[Default Applications]\ntext/markdown=other.desktop;\n");
  EXPECT_FALSE(fs::exists(apps / "penwick.desktop")) << "an entry that opens nothing goes";
  EXPECT_EQ(read_file(backup), saved) << "restores leave the backup as it was";
}

// Extensions that the shared database gives no text type (none at all, or
// one of video) get a type of the editor's own in the user's database.
TEST_F(Assoc, ExtensionsWithoutATextTypeGetOneOfTheirOwn) {
  EXPECT_EQ(call("assoc_set", R"({"exts":["ini","mts","md"]})").data, R"({"changed":["ini","mts","md"],"failed":[]})");
  const std::string package = read_file(home / ".local/share/mime/packages/penwick.xml");
  EXPECT_NE(package.find("<mime-type type=\"text/x-penwick-ini\">\n    <comment>Penwick INI document</comment>\n"
                         "    <sub-class-of type=\"text/plain\"/>\n    <glob pattern=\"*.ini\" weight=\"50\"/>"),
            std::string::npos);
  EXPECT_NE(package.find("<glob pattern=\"*.mts\" weight=\"60\"/>"), std::string::npos) << "outweighs video/mp2t";
  auto db = os::MimeDatabase::load();
  EXPECT_EQ(db.types_of_extension("ini").at(0).type, "text/x-penwick-ini");
  EXPECT_EQ(db.types_of_extension("mts").at(0).type, "text/x-penwick-mts");
  EXPECT_EQ(xdg_mime_default("text/x-penwick-ini"), "penwick.desktop");
  EXPECT_EQ(os::user_desktop_entry_types("penwick.desktop"),
            (std::vector<std::string>{"text/x-penwick-ini", "text/x-penwick-mts", "text/markdown"}));
  EXPECT_NE(status_of("ini").find(R"("isPenwick":true)"), std::string::npos);

  EXPECT_EQ(call("assoc_restore", R"({"exts":["mts","ini"]})").data, R"({"changed":["mts","ini"],"failed":[]})");
  EXPECT_FALSE(fs::exists(home / ".local/share/mime/packages/penwick.xml"));
  db = os::MimeDatabase::load();
  EXPECT_TRUE(db.types_of_extension("ini").empty());
  EXPECT_EQ(db.types_of_extension("mts").at(0).type, "video/mp2t");
  EXPECT_EQ(read_file(list), "[Default Applications]\ntext/markdown=penwick.desktop\n");
  EXPECT_EQ(os::user_desktop_entry_types("penwick.desktop"), std::vector<std::string>{"text/markdown"});
  EXPECT_EQ(status_of("ini"),
            R"({"backedUp":true,"backupHandlerName":null,"backupProgId":null,"ext":"ini","hadValue":false,"handlerName":null,"isPenwick":false,"progId":null})");
}

TEST_F(Assoc, ExtensionsOfOneTypeShareTheHandlerTheyHadBefore) {
  plant_other_editor();
  write_file(list, "[Default Applications]\ntext/html=other.desktop;\n");
  EXPECT_EQ(call("assoc_set", R"({"exts":["html","htm"]})").data, R"({"changed":["html","htm"],"failed":[]})");
  auto saved = parse_json(read_file(backup));
  EXPECT_EQ(saved.find("associations")->find("htm")->find("prog_id")->as_string(), "other.desktop;")
      << "not the editor, which the first takeover made the default";
  EXPECT_EQ(call("assoc_restore", R"({"exts":["htm"]})").data, R"({"changed":["htm"],"failed":[]})");
  EXPECT_EQ(xdg_mime_default("text/html"), "other.desktop");
  EXPECT_NE(status_of("html").find(R"("handlerName":"Other Editor")"), std::string::npos);
}

TEST_F(Assoc, PenwickProgIdsAreRecognisedWithTheirDot) {
  write_file(list, "[Default Applications]\ntext/plain=PENWICK.DESKTOP\ntext/markdown=Penwick\n");
  auto s = parse_json(call("assoc_status", R"({"exts":["txt","md"]})").data).as_array();
  EXPECT_TRUE(s[0].find("isPenwick")->as_bool());
  EXPECT_FALSE(s[1].find("isPenwick")->as_bool());
}

TEST_F(Assoc, BadExtensionsTouchNothing) {
  EXPECT_EQ(call("assoc_set", R"({"exts":["","..","a\\b","x/y","c d","q*","ok"]})").data,
            R"({"changed":["ok"],"failed":[": Invalid extension",": Invalid extension","a\\b: Invalid extension","x/y: Invalid extension","c d: Invalid extension","q*: Invalid extension"]})");
  auto types = os::read_user_mime_package("penwick");
  ASSERT_EQ(types.size(), 1u);
  EXPECT_EQ(types[0].glob, "*.ok");
  EXPECT_EQ(read_file(list), "[Default Applications]\ntext/x-penwick-ok=penwick.desktop\n");
}

TEST_F(Assoc, AnUnreadableBackupIsNeverOverwritten) {
  write_file(backup, R"({"associations":{"md":{"prog_id":"Old.desktop","had_value":true}}})");  // no captured_at
  std::string broken = read_file(backup);
  auto out = parse_json(call("assoc_set", R"({"exts":["md"]})").data);
  EXPECT_TRUE(out.find("changed")->as_array().empty());
  ASSERT_EQ(out.find("failed")->as_array().size(), 1u);
  EXPECT_EQ(out.find("failed")->as_array()[0].as_string().rfind("md: The association backup cannot be read: ", 0), 0u);
  EXPECT_EQ(read_file(backup), broken);
  EXPECT_FALSE(fs::exists(list));
  EXPECT_EQ(call("assoc_restore_all").data, R"({"changed":[],"failed":[]})");

  // Extra members are fine.
  write_file(backup, R"({"x":1,"associations":{"md":{"prog_id":null,"had_value":false,"captured_at":5,"more":[]}}})");
  EXPECT_EQ(call("assoc_restore", R"({"exts":["md"]})").data, R"({"changed":["md"],"failed":[]})");
}

TEST_F(Assoc, FailuresAreListedPerExtensionInTheirOrder) {
  // A folder where a file must go cannot be replaced by it.
  fs::create_directories(list);
  const std::string refused = os::os_error_text(EISDIR);
  EXPECT_EQ(call("assoc_set", R"({"exts":["md"]})").data,
            R"({"changed":[],"failed":["md: Cannot write the default applications ()" + list.string() + "): " + refused + R"("]})");
  fs::remove(list);
  fs::remove(apps / "penwick.desktop");  // written before the list was refused
  fs::create_directories(apps / "penwick.desktop");
  EXPECT_EQ(call("assoc_set", R"({"exts":["md"]})").data,
            R"({"changed":[],"failed":["md: Cannot write the desktop entry ()" + (apps / "penwick.desktop").string() + "): " + refused + R"("]})");
  fs::remove(apps / "penwick.desktop");

  // The MIME database cannot be rebuilt: only the extension that needed it fails.
  const fs::path empty = root / "no-programs";
  fs::create_directories(empty);
  env.set("PATH", empty.string());
  auto out = parse_json(call("assoc_set", R"({"exts":["ini","md"]})").data);
  EXPECT_EQ(json::write_compact(*out.find("changed")), R"(["md"])");
  ASSERT_EQ(out.find("failed")->as_array().size(), 1u);
  EXPECT_EQ(out.find("failed")->as_array()[0].as_string().rfind("ini: Cannot update the MIME database: ", 0), 0u);
  env.unset("PATH");

  env.unset("PENWICK_ASSOC_BACKUP_FILE");
  env.unset("PENWICK_DATA_DIR");
  env.unset("HOME");
  env.unset("XDG_CONFIG_HOME");
  EXPECT_EQ(call("assoc_set", R"({"exts":["zz"]})").data, R"({"changed":[],"failed":["zz: Cannot find a folder to store the backup."]})");
}

}  // namespace
}  // namespace penwick::testing

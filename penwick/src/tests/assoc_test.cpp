#include "penwick/src/assoc/assoc.h"

#include "penwick/src/tests/fixture.h"

namespace penwick::testing {
namespace {

namespace os = tramsel::platform::os;
namespace json = tramsel::base::json;
const std::string kClasses = "HKEY_CURRENT_USER\\Software\\Classes\\";

class Assoc : public Backend {
 protected:
  void SetUp() override {
    Backend::SetUp();
    backup = root / "nested" / "assoc.json";
    setenv("PENWICK_ASSOC_BACKUP_FILE", backup.c_str(), 1);
    reg = state->env.registry;
  }
  void TearDown() override {
    unsetenv("PENWICK_ASSOC_BACKUP_FILE");
    Backend::TearDown();
  }
  std::optional<std::string> value(const std::string& key) {
    os::RegValue v;
    if (reg->get_value(kClasses + key, "", v)) return std::nullopt;
    return v.as_text();
  }
  fs::path backup;
  std::shared_ptr<os::Registry> reg;
};

TEST_F(Assoc, SetStatusAndRestoreRoundTrip) {
  reg->set_value(kClasses + ".md", "", os::RegValue::text("OtherEditor.md"));
  reg->set_value(kClasses + "OtherEditor.md", "", os::RegValue::text("Markdown file"));
  auto status = parse_json(call("assoc_status", R"({"exts":[" .MD","md","txt"]})").data);
  ASSERT_EQ(status.as_array().size(), 3u);
  EXPECT_EQ(json::write_compact(status.as_array()[0]),
            R"({"backedUp":false,"backupHandlerName":null,"backupProgId":null,"ext":"md","hadValue":false,"handlerName":"Markdown file","isPenwick":false,"progId":"OtherEditor.md"})");
  EXPECT_EQ(call("assoc_status", R"({"exts":["TXT"]})").data,
            R"([{"ext":"txt","progId":null,"handlerName":null,"isPenwick":false,"backedUp":false,"backupProgId":null,"backupHandlerName":null,"hadValue":false}])");

  EXPECT_EQ(call("assoc_set", R"({"exts":["md","txt"]})").data, R"({"changed":["md","txt"],"failed":[]})");
  EXPECT_EQ(value(".md"), "Penwick.md");
  EXPECT_EQ(value("Penwick.md"), "Penwick MD document");
  auto exe = *os::exe_path();
  EXPECT_EQ(value("Penwick.md\\DefaultIcon"), "\"" + exe + "\",0");
  EXPECT_EQ(value("Penwick.md\\shell\\open\\command"), "\"" + exe + "\" \"%1\"");
  auto saved = read_file(backup);
  EXPECT_EQ(saved.substr(0, 42), "{\n  \"associations\": {\n    \"md\": {\n      \"p");
  EXPECT_NE(saved.find("\"prog_id\": \"OtherEditor.md\",\n      \"had_value\": true,\n      \"handler_name\": \"Markdown file\",\n      \"captured_at\": "), std::string::npos);
  EXPECT_NE(saved.find("\"txt\": {\n      \"prog_id\": null,\n      \"had_value\": false,\n      \"handler_name\": null,"), std::string::npos);
  EXPECT_NE(saved.back(), '\n');

  auto after = parse_json(call("assoc_status", R"({"exts":["md"]})").data).as_array()[0];
  EXPECT_TRUE(after.find("isPenwick")->as_bool());
  EXPECT_TRUE(after.find("backedUp")->as_bool());
  EXPECT_EQ(after.find("backupProgId")->as_string(), "OtherEditor.md");

  // A second takeover keeps the first backup.
  EXPECT_EQ(call("assoc_set", R"({"exts":["md"]})").data, R"({"changed":["md"],"failed":[]})");
  EXPECT_EQ(read_file(backup), saved);

  EXPECT_EQ(call("assoc_restore", R"({"exts":["md","never"]})").data,
            R"({"changed":["md"],"failed":["never: no backup for this extension"]})");
  EXPECT_EQ(value(".md"), "OtherEditor.md");
  EXPECT_FALSE(reg->key_exists(kClasses + "Penwick.md"));
  EXPECT_EQ(call("assoc_restore_all").data, R"({"changed":["md","txt"],"failed":[]})");
  EXPECT_EQ(value(".txt"), std::nullopt);
  EXPECT_EQ(read_file(backup), saved) << "restores leave the backup as it was";
}

TEST_F(Assoc, PenwickProgIdsAreRecognisedWithTheirDot) {
  reg->set_value(kClasses + ".a", "", os::RegValue::text("PENWICK.TXT"));
  reg->set_value(kClasses + ".b", "", os::RegValue::text("Penwick"));
  auto s = parse_json(call("assoc_status", R"({"exts":["a","b"]})").data).as_array();
  EXPECT_TRUE(s[0].find("isPenwick")->as_bool());
  EXPECT_FALSE(s[1].find("isPenwick")->as_bool());
}

TEST_F(Assoc, BadExtensionsTouchNoKey) {
  EXPECT_EQ(call("assoc_set", R"({"exts":["","..","a\\b","x/y","c d","ok"]})").data,
            R"({"changed":["ok"],"failed":[": Invalid extension",": Invalid extension","a\\b: Invalid extension","x/y: Invalid extension","c d: Invalid extension"]})");
  EXPECT_FALSE(reg->key_exists(kClasses + ".a\\b"));
  EXPECT_FALSE(reg->key_exists(kClasses + "Penwick.x/y"));
}

TEST_F(Assoc, AnUnreadableBackupIsNeverOverwritten) {
  write_file(backup, R"({"associations":{"md":{"prog_id":"Old.md","had_value":true}}})");  // no captured_at
  std::string broken = read_file(backup);
  auto out = parse_json(call("assoc_set", R"({"exts":["md"]})").data);
  EXPECT_TRUE(out.find("changed")->as_array().empty());
  ASSERT_EQ(out.find("failed")->as_array().size(), 1u);
  EXPECT_EQ(out.find("failed")->as_array()[0].as_string().rfind("md: The association backup cannot be read: ", 0), 0u);
  EXPECT_EQ(read_file(backup), broken);
  EXPECT_EQ(value(".md"), std::nullopt);
  EXPECT_EQ(call("assoc_restore_all").data, R"({"changed":[],"failed":[]})");

  // Extra members are fine.
  write_file(backup, R"({"x":1,"associations":{"md":{"prog_id":null,"had_value":false,"captured_at":5,"more":[]}}})");
  EXPECT_EQ(call("assoc_restore", R"({"exts":["md"]})").data, R"({"changed":["md"],"failed":[]})");
}

TEST_F(Assoc, RegistryFailuresAreListedPerExtension) {
  reg->fail(os::Registry::Op::Write, 5);
  EXPECT_EQ(call("assoc_set", R"({"exts":["md"]})").data,
            R"x({"changed":[],"failed":["md: Cannot write the registry (Software\\Classes\\Penwick.md): Access is denied. (os error 5)"]})x");
  unsetenv("PENWICK_ASSOC_BACKUP_FILE");
  unsetenv("PENWICK_DATA_DIR");
  std::string home = getenv("HOME") ? getenv("HOME") : "";
  setenv("HOME", "", 1);
  EXPECT_EQ(call("assoc_set", R"({"exts":["zz"]})").data, R"({"changed":[],"failed":["zz: Cannot find a folder to store the backup."]})");
  setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace penwick::testing

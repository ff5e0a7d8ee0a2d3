#include "tonewright/app/fxpresets/commands.h"

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "tonewright/app/fxpresets/factory_table.h"
#include "tonewright/app/fxpresets/test_folder.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;

std::string chain_json() { return write_fx_preset_pretty(new_fx_preset("", "", "", "", fx_settings_default())); }

std::string saved_path(const FxAnswer& a) {
  EXPECT_TRUE(a.ok) << a.error;
  return a.ok ? std::string(a.value.as_string()) : std::string();
}

TEST(FxCommands, SaveFillsTheRecordAndUsesTheFolderBelowUsers) {
  FxDataFolder data;
  std::string path = saved_path(save_fxpreset_command("Warm Hall", "Users/Live", "Warm", "soft", chain_json()));
  EXPECT_EQ(path, (data.users() / "Live" / "Warm Hall.zqfx").string());
  auto back = read_fx_preset_text(read_file(path));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->format, "tonewright-fxpreset");
  EXPECT_EQ(back->version, 1u);
  EXPECT_EQ(back->name, "Warm Hall");
  EXPECT_EQ(back->mood, "Warm");
  EXPECT_EQ(back->note, "soft");
  // A second save of that name replaces the first.
  FxPreset other = new_fx_preset("", "Reverbs", "", "", fx_settings_default());
  other.fx.reverbOn = true;
  EXPECT_EQ(saved_path(save_fxpreset_command("Warm Hall", "Live", "", "", write_fx_preset_pretty(other))), path);
  back = read_fx_preset_text(read_file(path));
  EXPECT_TRUE(back->fx.reverbOn);
  EXPECT_EQ(back->category, "Reverbs");

  FxAnswer bad = save_fxpreset_command("X", "", "", "", "{\"format\":1}");
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.error.rfind("bad preset: ", 0), 0u) << bad.error;
  EXPECT_FALSE(fs::exists(data.users() / "X.zqfx"));
  EXPECT_EQ(save_fxpreset_command(" ", "", "", "", chain_json()).error, "an FX preset needs a name");
}

TEST(FxCommands, RenameNumbersTakenNamesAndKeepsEveryOtherByte) {
  FxDataFolder data;
  const std::string lead = saved_path(save_fxpreset_command("Lead", "Live", "", "", chain_json()));
  saved_path(save_fxpreset_command("Pad", "Live", "", "", chain_json()));
  saved_path(save_fxpreset_command("Pad 2", "Live", "", "", chain_json()));
  FxAnswer r = rename_fxpreset_command(lead, "Pad");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.value.as_string(), (data.users() / "Live" / "Pad 3.zqfx").string());
  EXPECT_FALSE(fs::exists(lead));
  EXPECT_EQ(read_fx_preset_text(read_file(r.value.as_string()))->name, "Pad 3");

  // Renaming to its own name keeps the file and writes the trimmed name.
  FxAnswer same = rename_fxpreset_command(r.value.as_string(), "  Pad 3 ");
  ASSERT_TRUE(same.ok) << same.error;
  EXPECT_EQ(same.value.as_string(), r.value.as_string());

  // A file that keeps settings of an emulated reverb unit: the rename changes
  // the name and nothing else, so the unit's settings survive it.
  const std::string unit = (data.users() / "Unit.zqfx").string();
  std::string text = write_fx_preset_pretty(new_fx_preset("Unit", "", "", "", fx_settings_default()));
  text.replace(text.find("\"fx\": {") + 7, 0, "\n    \"machine\": \"l480\",\n    \"machineProgram\": 3,");
  text.replace(text.find("\"mood\""), 0, "\"name2\": \"kept\",\n  ");
  write_file(unit, text);
  FxAnswer renamed = rename_fxpreset_command(unit, "Unit \"B\"");
  ASSERT_TRUE(renamed.ok) << renamed.error;
  std::string after = read_file(renamed.value.as_string());
  std::string want = text;
  want.replace(want.find("\"Unit\""), 6, "\"Unit \\\"B\\\"\"");
  EXPECT_EQ(after, want);

  EXPECT_EQ(rename_fxpreset_command(unit, " ").error, "a preset needs a name");
  write_file(data.factory() / "Reverbs" / "Hall.zqfx", chain_json());
  EXPECT_EQ(rename_fxpreset_command((data.factory() / "Reverbs" / "Hall.zqfx").string(), "Mine").error,
            "factory FX presets cannot be changed — save a copy in Users");
  write_file(data.users() / "Bad.zqfx", "[]");
  EXPECT_EQ(rename_fxpreset_command((data.users() / "Bad.zqfx").string(), "Good").error.rfind("bad preset: ", 0), 0u);
}

TEST(FxCommands, RenameGivesUpAfterNineHundredAndNinetyEight) {
  FxDataFolder data;
  const std::string lead = saved_path(save_fxpreset_command("Lead", "", "", "", chain_json()));
  write_file(data.users() / "Pad.zqfx", "x");
  for (int i = 2; i <= 998; ++i) write_file(data.users() / ("Pad " + std::to_string(i) + ".zqfx"), "x");
  EXPECT_EQ(rename_fxpreset_command(lead, "Pad").error, "too many presets with that name");
  EXPECT_TRUE(fs::exists(lead));
}

TEST(FxCommands, MoveAndDelete) {
  FxDataFolder data;
  const std::string pad = saved_path(save_fxpreset_command("Pad", "A", "", "", chain_json()));
  FxAnswer moved = move_fxpreset_command(pad, "B/C");
  ASSERT_TRUE(moved.ok) << moved.error;
  EXPECT_EQ(moved.value.as_string(), (data.users() / "B" / "C" / "Pad.zqfx").string());
  EXPECT_EQ(move_fxpreset_command(moved.value.as_string(), "B/C").value.as_string(), moved.value.as_string());
  // Never over another preset.
  const std::string other = saved_path(save_fxpreset_command("Pad", "A", "", "", chain_json()));
  FxAnswer clash = move_fxpreset_command(other, "B/C");
  EXPECT_FALSE(clash.ok);
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(delete_fxpreset_command(other).value.is_null());
  EXPECT_FALSE(fs::exists(other));
  EXPECT_EQ(delete_fxpreset_command(other).error, other + ": No such file or directory (os error 2)");

  FxAnswer list = list_fxpresets_command();
  ASSERT_TRUE(list.ok);
  const json::Value* first = nullptr;
  for (const auto& e : list.value.as_array())
    if (e.find("owned")->as_bool() == false) first = &e;
  ASSERT_TRUE(first);
  const std::string factory(first->find("path")->as_string());
  EXPECT_TRUE(load_fxpreset_command(factory).ok);
  EXPECT_EQ(delete_fxpreset_command(factory).error, "factory FX presets cannot be changed — save a copy in Users");
  EXPECT_EQ(load_fxpreset_command(factory + ".json").error, "not an FX preset: " + factory + ".json");
}

TEST(FxCommands, Folders) {
  FxDataFolder data;
  EXPECT_EQ(create_fx_folder_command("Live/Drums").value.as_string(), "Live/Drums");
  EXPECT_TRUE(fs::is_directory(data.users() / "Live" / "Drums"));
  EXPECT_EQ(create_fx_folder_command("Live\\Keys").value.as_string(), "Live/Keys");
  EXPECT_EQ(create_fx_folder_command("  ").error, "a folder needs a name");
  EXPECT_EQ(list_fx_folders_command().value, json::parse(R"(["Live","Live/Drums","Live_Keys"])").value());

  saved_path(save_fxpreset_command("Kick", "Live/Drums", "", "", chain_json()));
  FxAnswer renamed = rename_fx_folder_command("Live/Drums", "Beats");
  ASSERT_TRUE(renamed.ok) << renamed.error;
  EXPECT_EQ(renamed.value.as_string(), "Live/Beats");
  EXPECT_TRUE(fs::exists(data.users() / "Live" / "Beats" / "Kick.zqfx"));
  EXPECT_EQ(rename_fx_folder_command("Live/Beats", "Beats").value.as_string(), "Live/Beats");
  fs::create_directories(data.users() / "Live" / "Taken");
  EXPECT_EQ(rename_fx_folder_command("Live/Beats", "Taken").error, "there is already a folder called Taken");
  // A folder that does not exist is made, then renamed.
  EXPECT_EQ(rename_fx_folder_command("Ghost", "Real").value.as_string(), "Real");
  EXPECT_TRUE(fs::is_directory(data.users() / "Real"));
  EXPECT_EQ(rename_fx_folder_command("Users", "X").error, "choose a folder inside Users");

  EXPECT_EQ(delete_fx_folder_command("Live").value.as_unsigned(), 1u);
  EXPECT_FALSE(fs::exists(data.users() / "Live"));
  EXPECT_EQ(delete_fx_folder_command("Nowhere").value.as_unsigned(), 0u);
  EXPECT_FALSE(fs::exists(data.users() / "Nowhere"));
  EXPECT_EQ(delete_fx_folder_command("").error, "choose a folder inside Users");
  EXPECT_TRUE(fs::is_directory(data.users()));
}

TEST(FxCommands, RebuildReportsTheWriteOut) {
  FxDataFolder data;
  FxAnswer r = rebuild_factory_fx_command();
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(json::write_compact(r.value), R"({"banks":14,"errors":[],"mappedPerPatch":0,"outDir":")" +
                                              data.factory().string() + R"(","written":200})");
  // A user's edit of a factory file is undone by the rebuild.
  write_file(data.factory() / "Chorus" / "Juno I_II.zqfx", "edited");
  EXPECT_EQ(rebuild_factory_fx_command().value.find("written")->as_unsigned(), 200u);
  EXPECT_NE(read_file(data.factory() / "Chorus" / "Juno I_II.zqfx"), "edited");
  EXPECT_EQ(list_fxpresets_command().value.size(), 200u);
}

}  // namespace
}  // namespace tonewright

#include "tonewright/app/fxpresets/store.h"

#include <gtest/gtest.h>

#include <thread>

#include "tonewright/app/fxpresets/factory_table.h"
#include "tonewright/app/fxpresets/test_folder.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

std::string preset_text(const std::string& name, const std::string& format = "tonewright-fxpreset",
                        std::uint32_t version = 1) {
  FxPreset p = new_fx_preset(name, "", "Warm", "a note", fx_settings_default());
  p.format = format;
  p.version = version;
  return write_fx_preset_pretty(p);
}

TEST(FxStore, FolderTextsResolveBelowTheRoot) {
  FxDataFolder data;
  const fs::path users = data.users();
  const struct {
    const char* text;
    fs::path want;
  } cases[] = {{"", users},
               {"Users", users},
               {"users/", users},
               {"/ Users /", users},
               {"Live//Pads/", users / "Live" / "Pads"},
               {" Live / Pads ", users / "Live" / "Pads"},
               {"Live\\Pads", users / "Live_Pads"},
               {"..", users / "Untitled"},
               {"CON", users / "CON_"},
               {"Live/Users/Pads", users / "Live" / "Pads"},
               {"users/Live/USERS", users / "Live"},
               {"../../etc", users / "Untitled" / "Untitled" / "etc"}};
  for (const auto& c : cases) {
    FxPath p = resolve_fx_folder(users, c.text);
    ASSERT_TRUE(p) << c.text << ": " << p.error;
    EXPECT_EQ(p.path, c.want) << c.text;
    EXPECT_TRUE(fs::is_directory(c.want)) << c.text;
  }
  // A file where the folder goes.
  write_file(users / "Blocked", "x");
  FxPath blocked = resolve_fx_folder(users, "Blocked/Inner");
  EXPECT_FALSE(blocked);
  EXPECT_EQ(blocked.error.rfind((users / "Blocked" / "Inner").string() + ": ", 0), 0u) << blocked.error;
  EXPECT_NE(blocked.error.find("(os error "), std::string::npos) << blocked.error;
  EXPECT_EQ(slash_path_text("/a/./b/../c"), "a/b/c");
  EXPECT_EQ(slash_path_text(""), "");
}

TEST(FxStore, ListingsWithNoStoreAreEmpty) {
  FxDataFolder data;
  EXPECT_TRUE(collect_fx_presets().empty());
  EXPECT_TRUE(list_fx_folders().empty());
}

TEST(FxStore, ListingTakesOnlyPresetFilesAndNamesTheirFolders) {
  FxDataFolder data;
  write_file(data.factory() / "Loose.zqfx", preset_text("Loose"));
  write_file(data.factory() / "Reverbs" / "Hall.zqfx", preset_text("Hall"));
  write_file(data.users() / "Mine.zqfx", preset_text("Mine"));
  write_file(data.users() / "Live" / "Pads" / "Pad.zqfx", preset_text("Pad"));
  write_file(data.users() / "Live" / "Seven.zqfx", preset_text("Seven", "tonewright-fxpreset", 7));
  // Not listed: wrong extensions, another format, not JSON, not UTF-8.
  write_file(data.users() / "Hall.ZQFX", preset_text("Upper"));
  write_file(data.users() / "Hall.zqfx.bak", preset_text("Backup"));
  write_file(data.users() / "Other.zqfx", preset_text("Other", "caverla-preset"));
  write_file(data.users() / "Broken.zqfx", "{not json");
  write_file(data.users() / "Latin.zqfx", "\xff\xfe");
  fs::create_directories(data.users() / "Empty");
  // A link back up the tree is walked once.
  fs::create_directory_symlink(data.users(), data.users() / "Live" / "Loop");

  std::vector<FxPresetEntry> all = collect_fx_presets();
  std::vector<std::pair<std::string, std::string>> seen;
  for (const auto& e : all) seen.emplace_back(e.folder, e.name);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Reverbs", "Hall"}, {"Unsorted", "Loose"}, {"Users", "Mine"}, {"Users/Live", "Seven"}, {"Users/Live/Pads", "Pad"}};
  EXPECT_EQ(seen, want);
  EXPECT_FALSE(all[0].owned);
  EXPECT_TRUE(all[2].owned);
  EXPECT_EQ(all[0].path, (data.factory() / "Reverbs" / "Hall.zqfx").string());
  EXPECT_EQ(all[2].mood, "Warm");
  EXPECT_EQ(all[2].note, "a note");

  std::vector<std::string> folders = list_fx_folders();
  EXPECT_EQ(folders, (std::vector<std::string>{"Empty", "Live", "Live/Loop", "Live/Pads"}));
}

TEST(FxStore, UsesFollowTheSwitchesInTheirOrder) {
  FxPreset p = new_fx_preset("x", "", "", "", fx_settings_default());
  EXPECT_TRUE(fx_preset_uses(p).empty());
  p.fx.reverbOn = p.fx.chorusOn = p.fx.ampOn = p.fx.delayOn = p.fx.lofiOn = true;
  p.particle.mix = 0.001f;
  EXPECT_EQ(fx_preset_uses(p), (std::vector<std::string>{"chorus", "lofi", "delay", "reverb", "rig"}));
  p.particle.mix = 0.0011f;
  EXPECT_EQ(fx_preset_uses(p).back(), "particle");
  p.particle.on = false;
  EXPECT_EQ(fx_preset_uses(p).back(), "rig");
}

TEST(FxStore, PathChecksAndTheFactoryGuard) {
  FxDataFolder data;
  write_file(data.factory() / "Reverbs" / "Hall.zqfx", preset_text("Hall"));
  write_file(data.users() / "Live" / "Pad.zqfx", preset_text("Pad"));
  write_file(data.dir / "outside.zqfx", preset_text("Out"));
  for (std::string bad : {(data.users() / "Live" / "Pad.ZQFX").string(), (data.users() / "x.json").string()}) {
    EXPECT_EQ(check_fx_preset_path(bad).error, "not an FX preset: " + bad);
  }
  const std::string missing = (data.users() / "Gone.zqfx").string();
  EXPECT_EQ(check_fx_preset_path(missing).error, missing + ": " + std::string("No such file or directory (os error 2)"));
  const std::string out = (data.dir / "outside.zqfx").string();
  EXPECT_EQ(check_fx_preset_path(out).error, out + " is outside the FX preset folder");
  const std::string dotted = (data.users() / ".." / ".." / "outside.zqfx").string();
  EXPECT_EQ(check_fx_preset_path(dotted).error, dotted + " is outside the FX preset folder");
  fs::create_symlink(data.dir / "outside.zqfx", data.users() / "Link.zqfx");
  EXPECT_EQ(check_fx_preset_path((data.users() / "Link.zqfx").string()).error,
            (data.users() / "Link.zqfx").string() + " is outside the FX preset folder");
  // Through ".." and a link, ending inside: accepted in resolved form.
  fs::create_directory_symlink(data.users() / "Live", data.users() / "Alias");
  FxPath via = check_fx_preset_path((data.users() / "Alias" / ".." / "Alias" / "Pad.zqfx").string());
  ASSERT_TRUE(via) << via.error;
  EXPECT_EQ(via.path, fs::canonical(data.users() / "Live" / "Pad.zqfx"));

  const std::string factory = (data.factory() / "Reverbs" / "Hall.zqfx").string();
  EXPECT_TRUE(check_fx_preset_path(factory));
  EXPECT_EQ(guard_factory_preset(factory).error, "factory FX presets cannot be changed — save a copy in Users");
  EXPECT_TRUE(guard_factory_preset((data.users() / "Live" / "Pad.zqfx").string()));
}

TEST(FxStore, SavingNamesFilesSafelyAndLoadingGivesTheTextAsItIs) {
  FxDataFolder data;
  FxPreset p = new_fx_preset("  ", "", "", "", fx_settings_default());
  EXPECT_EQ(save_fx_preset_file(data.users(), p, "").error, "an FX preset needs a name");
  const struct {
    const char* name;
    const char* file;
  } names[] = {{" Hall ", "Hall.zqfx"}, {"Hall. ", "Hall.zqfx"}, {"...", "Untitled.zqfx"}, {"CON", "CON_.zqfx"},
               {"Juno I+II", "Juno I_II.zqfx"}};
  for (const auto& n : names) {
    p.name = n.name;
    FxText saved = save_fx_preset_file(data.users(), p, "Live");
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_EQ(saved.text, (data.users() / "Live" / n.file).string());
    auto back = read_fx_preset_text(read_file(saved.text));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, n.name);
  }
  // "Hall. " replaced " Hall ": one file, the second record.
  int halls = 0;
  for (auto& e : fs::directory_iterator(data.users() / "Live")) halls += e.path().filename() == "Hall.zqfx";
  EXPECT_EQ(halls, 1);
  EXPECT_EQ(read_fx_preset_text(read_file(data.users() / "Live" / "Hall.zqfx"))->name, "Hall. ");

  write_file(data.users() / "Text.zqfx", "not json at all");
  FxText loaded = load_fx_preset_text((data.users() / "Text.zqfx").string());
  ASSERT_TRUE(loaded) << loaded.error;
  EXPECT_EQ(loaded.text, "not json at all");
}

void set_marker(const FxDataFolder& data, const std::string& text) { write_file(data.factory() / "factory-version.txt", text); }

TEST(FxStore, FactoryWriteOutFollowsTheMarker) {
  FxDataFolder data;
  FactoryWrite first = ensure_factory_fx_presets();
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(first.written, 200u);
  EXPECT_EQ(read_file(data.factory() / "factory-version.txt"), "3\n");
  EXPECT_TRUE(fs::exists(data.factory() / "Chorus" / "Juno I_II.zqfx"));
  std::vector<FxPresetEntry> all = collect_fx_presets();
  ASSERT_EQ(all.size(), 200u);
  std::set<std::string> folders;
  for (auto& e : all) folders.insert(e.folder);
  EXPECT_EQ(folders.size(), 14u);
  // The written file is the table's record.
  auto juno = read_fx_preset_text(read_file(data.factory() / "Chorus" / "Juno I_II.zqfx"));
  ASSERT_TRUE(juno);
  EXPECT_EQ(*juno, build_factory_fx_presets()[70]);
  EXPECT_EQ(ensure_factory_fx_presets().written, 0u);

  for (const char* current : {"3", " 3 ", "+3", "03"}) {
    set_marker(data, current);
    EXPECT_EQ(ensure_factory_fx_presets().written, 0u) << current;
  }
  // Files deleted by hand while the set is current stay deleted.
  fs::remove(data.factory() / "Chorus" / "Juno I_II.zqfx");
  EXPECT_EQ(ensure_factory_fx_presets().written, 0u);
  EXPECT_FALSE(fs::exists(data.factory() / "Chorus" / "Juno I_II.zqfx"));
  for (const char* stale : {"3.0", "-3", "", "three", "4294967299"}) {
    write_file(data.factory() / "Extra" / "mine.txt", "x");
    set_marker(data, stale);
    EXPECT_EQ(ensure_factory_fx_presets().written, 200u) << stale;
    EXPECT_FALSE(fs::exists(data.factory() / "Extra")) << stale;
    EXPECT_TRUE(fs::exists(data.factory() / "Chorus" / "Juno I_II.zqfx"));
  }
  fs::remove(data.factory() / "factory-version.txt");
  EXPECT_EQ(ensure_factory_fx_presets().written, 200u);
}

// Listings running at once: each write-out waits for the other, so neither
// deletes files the other wrote, and the set ends whole and current.
TEST(FxStore, ConcurrentWriteOutsNeverLoseTheSet) {
  FxDataFolder data;
  std::vector<std::thread> threads;
  std::vector<std::uint32_t> written(4);
  for (int i = 0; i < 4; ++i) threads.emplace_back([&written, i] { written[i] = ensure_factory_fx_presets().written; });
  for (auto& t : threads) t.join();
  std::uint32_t total = 0;
  for (auto w : written) total += w;
  EXPECT_EQ(total, 200u);
  EXPECT_EQ(collect_fx_presets().size(), 200u);
  EXPECT_EQ(read_file(data.factory() / "factory-version.txt"), "3\n");
}

}  // namespace
}  // namespace tonewright

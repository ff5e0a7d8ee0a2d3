#include "tonewright/app/sfpatch/sfpatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/test_folder.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/engine/src/soundfont/sf_builder_test_util.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using testing::SfBuilder;

struct PresetSpec {
  std::string name;
  std::uint16_t bank, program;
  int key_lo = 0, key_hi = 127;
};

// A SoundFont with one looping sine instrument per key range, as the engine's
// reader tests build them.
void write_font(const fs::path& p, const std::vector<PresetSpec>& presets, std::int16_t amplitude = 9000) {
  std::vector<std::int16_t> pcm(2000);
  for (int i = 0; i < 2000; ++i) pcm[i] = static_cast<std::int16_t>(amplitude * std::sin(i * 2 * M_PI / 100.0));
  SfBuilder b = SfBuilder::one_sample(pcm, 100, 1900);
  b.instruments.clear();
  b.presets.clear();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    const PresetSpec& s = presets[i];
    b.instruments.push_back({"I" + std::to_string(i), 0, 0,
                             {SfBuilder::Zone{{{43, SfBuilder::range(s.key_lo, s.key_hi)}, {54, 1}, {53, 0}}, {}}}});
    b.presets.push_back({s.name, s.program, s.bank, {SfBuilder::Zone{{{41, static_cast<std::uint16_t>(i)}}, {}}}});
  }
  const auto bytes = b.bytes();
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

TEST(SoundFontPatches, DisplayNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"MyGrandPiano_v2.sf2", "My Grand Piano"}, {"Strings (Legato) v1.2.sf2", "Strings"}, {"Lead-V3.sf3", "Lead"},
      {"Piano+2.sf2", "Piano"}, {"Pad+1.sf2", "Pad+1"}, {"Ab_v1.sf2", "Ab v1"}, {"1.2 v3.sf2", "1.2 v3"},
      {"Bells ] [x].sf2", "Bells"}, {"TimGM6mb.sf2", "Tim GM6mb"}, {"ÉlanÉtude.sf2", "Élan Étude"}};
  for (const auto& [file, want] : cases) EXPECT_EQ(soundfont_display_name(file), want) << file;
}

TEST(SoundFontPatches, LevelsFollowTheMeasuredRms) {
  struct Case {
    double rms;
    float osc, master;
  };
  const Case cases[] = {{0.0, 1.0f, 64.0f},
                        {0.1, 1.0f, 64.0f},
                        {std::pow(10.0, -50.0 / 20), 1.0f, 64.0f * std::pow(10.0f, 18.0f / 20)},
                        {std::pow(10.0, -5.0 / 20), std::pow(10.0f, -15.0f / 20), 64.0f}};
  for (const Case& c : cases) {
    SynthParams p = patch_from_soundfont_preset("x.sf2", 0, 0, "x");
    p.level = 64.0f;
    apply_soundfont_level(p, c.rms);
    EXPECT_NEAR(p.oscs[0].level, c.osc, 1e-4) << c.rms;
    EXPECT_NEAR(p.level, c.master, 1e-2) << c.rms;
  }
}

TEST(SoundFontPatches, DocumentAndLevelling) {
  testing::DataFolder d;
  write_font(d.root() / "SoundFonts" / "Loud.sf2", {{"Loud", 0, 10}, {"High", 0, 11, 70, 90}, {"Low", 0, 12, 0, 10}}, 30000);
  SynthParams p = patch_from_soundfont_preset("Loud.sf2", 0, 10, "Loud");
  EXPECT_EQ(p.oscs[0].source, "sf:Loud.sf2|0:10");
  EXPECT_EQ(p.oscs[0].wtName, "Loud");
  EXPECT_TRUE(p.oscs[0].on);
  for (std::size_t i = 1; i < p.oscs.size(); ++i) EXPECT_FALSE(p.oscs[i].on);
  for (const ModDto& m : p.mods) EXPECT_EQ(m.source, "pitchbend");
  EXPECT_FALSE(p.afilter.on);
  EXPECT_FALSE(p.analogOn);
  EXPECT_EQ(p.envs[0].sustain, 1.0f);
  EXPECT_GE(p.voices, 32);

  // A loud preset is turned down at oscillator 1; measured again it stays.
  const float master = p.level;
  measure_soundfont_preset(p);
  EXPECT_LT(p.oscs[0].level, 0.9f);
  EXPECT_EQ(p.level, master);
  const float once = p.oscs[0].level;
  measure_soundfont_preset(p);
  EXPECT_NEAR(20 * std::log10(p.oscs[0].level / once), 0.0, 1.0);
  EXPECT_NEAR(p.level, master, master * 0.15);

  SynthParams high = patch_from_soundfont_preset("Loud.sf2", 0, 11, "High");
  measure_soundfont_preset(high);
  EXPECT_LT(high.oscs[0].level, 1.0f);  // measured on key 70, in its range
  SynthParams low = patch_from_soundfont_preset("Loud.sf2", 0, 12, "Low");
  measure_soundfont_preset(low);  // no playable key from 21 to 108
  EXPECT_EQ(low.oscs[0].level, 1.0f);
  EXPECT_EQ(low.level, master);
}

TEST(SoundFontPatches, ListAndBuild) {
  testing::DataFolder d;
  const fs::path fonts = d.root() / "SoundFonts";
  write_font(fonts / "Multi_v2.sf2", {{"Pad", 0, 4}, {"PAD", 0, 5}, {"Kit", 128, 0}, {"", 0, 6}});
  write_font(fonts / "Grand.sf2", {{"Default", 0, 0}});
  write_font(fonts / "A:B.sf2", {{"One", 0, 80}});
  write_font(fonts / "A?B.sf2", {{"Two", 0, 81}});
  std::ofstream(fonts / "bad.sf2") << "RIFF junk";
  const auto list = soundfont_list_entries();
  ASSERT_EQ(list.size(), 5u);
  const SoundFontEntry* multi = nullptr;
  for (const auto& e : list)
    if (e.file == "Multi_v2.sf2") multi = &e;
  ASSERT_TRUE(multi);
  EXPECT_EQ(multi->name, "Multi");
  ASSERT_EQ(multi->presets.size(), 4u);
  EXPECT_EQ(multi->presets[3].family, "Drum Kits");
  EXPECT_EQ(multi->presets[2].name, "");  // no name, and the file has several presets
  EXPECT_EQ(multi->presets[0].family, "Piano");

  auto result = soundfont_build();
  ASSERT_TRUE(result) << result.error;
  const fs::path out = users_dir() / "Soundfonts";
  EXPECT_EQ(result.report.written, 8u);
  ASSERT_EQ(result.report.errors.size(), 1u);
  EXPECT_TRUE(result.report.errors[0].starts_with("bad.sf2: ")) << result.report.errors[0];
  EXPECT_TRUE(fs::exists(out / "A_B" / "Synth Lead"));
  EXPECT_TRUE(fs::exists(out / "A_B 2" / "Synth Lead"));
  EXPECT_TRUE(fs::exists(out / "Grand" / "Piano" / patch_file_name("Grand")));
  EXPECT_TRUE(fs::exists(out / "Grand" / "Piano" / patch_file_name("Grand Warm")));
  auto second = read_patch_file(out / "Multi" / "Piano" / patch_file_name("PAD (0-5)"));
  ASSERT_TRUE(second) << second.error;
  EXPECT_EQ(second.record.category, "Piano");
  EXPECT_EQ(second.record.mood, "Acoustic");
  EXPECT_EQ(second.record.designer, "Multi");
  EXPECT_EQ(second.record.origin, "soundfont");
  EXPECT_EQ(second.record.bank, "Users/Soundfonts/Multi/Piano");
  EXPECT_NE(second.record.params.find("sf:Multi_v2.sf2|0:5"), std::string::npos);
  EXPECT_TRUE(fs::exists(out / "Multi" / "Drum Kits" / patch_file_name("Kit")));
  auto warm = read_patch_file(out / "Grand" / "Piano" / patch_file_name("Grand Warm"));
  EXPECT_NE(warm.record.params.find("\"cutoff\":92"), std::string::npos);
}

TEST(SoundFontPatches, DebiansTimGM6mb) {
  const fs::path font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  ASSERT_TRUE(fs::exists(font)) << "timgm6mb-soundfont is installed by scripts/setup";
  testing::DataFolder d;
  fs::create_directories(d.root() / "SoundFonts");
  fs::create_symlink(font, d.root() / "SoundFonts" / "TimGM6mb.sf2");
  const auto list = soundfont_list_entries();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].error, "");
  EXPECT_EQ(list[0].name, "Tim GM6mb");
  EXPECT_GE(list[0].presets.size(), 128u);
  std::set<std::string> families;
  for (const auto& p : list[0].presets) families.insert(p.family);
  EXPECT_TRUE(families.contains("Drum Kits"));
  EXPECT_TRUE(families.contains("Synth Pad"));

  // The whole build is the benchmark's; here a few presets, drums included,
  // are made, levelled and written as the build does.
  const SynthParams init = patch_from_soundfont_preset("x", 0, 0, "x");
  int levelled = 0;
  for (const SoundFontPresetEntry& p : list[0].presets) {
    if (!(p.program < 3 || p.bank >= 120)) continue;
    SynthParams patch = patch_from_soundfont_preset(list[0].file, p.bank, p.program, p.name);
    measure_soundfont_preset(patch);
    if (patch.oscs[0].level != init.oscs[0].level || patch.level != init.level) ++levelled;
    const fs::path folder = users_dir() / "Soundfonts" / "Tim GM6mb" / safe_name(p.family);
    ASSERT_EQ(write_soundfont_patch(folder, list[0].name, p.family, p.name, patch), "");
    auto back = read_patch_file(folder / patch_file_name(p.name));
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(back.record.bank, "Users/Soundfonts/Tim GM6mb/" + p.family);
  }
  EXPECT_GE(levelled, 3);
}

}  // namespace
}  // namespace tonewright

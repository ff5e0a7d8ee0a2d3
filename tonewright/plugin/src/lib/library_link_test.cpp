#include "tonewright/plugin/src/lib/library_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <vector>

#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/store/patch_commands.h"
#include "tonewright/app/store/test_folder.h"
#include "tonewright/engine/src/soundfont/sf_builder_test_util.h"
#include "tonewright/plugin/src/lib/builder.h"
#include "tonewright/plugin/src/lib/synth_plugin.h"

namespace tonewright {
namespace {

TEST(LibraryLink, SlotPatchesComeFromTheLibraryOnly) {
  testing::DataFolder data;
  install_library_services();
  const LibraryServices& lib = library_services();
  ASSERT_TRUE(lib.read_slot_patch);
  ASSERT_TRUE(lib.soundfont_instrument);

  SynthParams p = synth_params_default();
  p.level = 0.42f;
  Answer<std::string> saved = save_patch("Slot Pad", "Pads", "", write_synth_params_compact(p));
  ASSERT_TRUE(saved) << saved.error;
  std::optional<std::string> text = lib.read_slot_patch(saved.value);
  ASSERT_TRUE(text);
  auto doc = read_synth_params_text(*text);
  ASSERT_TRUE(doc);
  EXPECT_FLOAT_EQ(doc->level, 0.42f);

  // A patch file outside the library is not read, nor is a missing one.
  const auto outside = data.write("elsewhere/Other.tonewright", testing::DataFolder::read(saved.value));
  EXPECT_FALSE(lib.read_slot_patch(outside.string()));
  EXPECT_FALSE(lib.read_slot_patch((data.root() / "patches/Users/Pads/Gone.tonewright").string()));
}

TEST(LibraryLink, ASoundFontInstrumentPlaysItsPresetWith32Voices) {
  install_library_services();
  std::optional<SynthParams> p = library_services().soundfont_instrument("/nowhere/gm.sf2", 0, 48, "Strings");
  ASSERT_TRUE(p);
  ASSERT_FALSE(p->oscs.empty());
  EXPECT_TRUE(p->oscs[0].on);
  EXPECT_NE(p->oscs[0].source.find("gm.sf2"), std::string::npos);
  EXPECT_GE(p->voices, 32);
}

// A SoundFont of looping sines with the General MIDI programs given.
void write_font(const std::filesystem::path& p, const std::vector<std::uint16_t>& programs) {
  using testing::SfBuilder;
  std::vector<std::int16_t> pcm(2000);
  for (int i = 0; i < 2000; ++i) pcm[i] = static_cast<std::int16_t>(9000 * std::sin(i * 2 * M_PI / 100.0));
  SfBuilder b = SfBuilder::one_sample(pcm, 100, 1900);
  b.instruments.clear();
  b.presets.clear();
  for (std::size_t i = 0; i < programs.size(); ++i) {
    b.instruments.push_back({"I" + std::to_string(i), 0, 0, {SfBuilder::Zone{{{43, SfBuilder::range(0, 127)}, {54, 1}}, {}}}});
    b.presets.push_back({"P" + std::to_string(i), programs[i], 0, {SfBuilder::Zone{{{41, static_cast<std::uint16_t>(i)}}, {}}}});
  }
  const auto bytes = b.bytes();
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

TEST(LibraryLink, ASoundSetLoadsWithProgressAndIsReadyOnceInThePlayer) {
  testing::DataFolder data;
  // Strings (48, 45, 44, 49 for each of the five string instruments), flute and piano.
  write_font(data.root() / "SoundFonts" / "Small.sf2", {48, 45, 44, 49, 73, 0});
  SynthPlugin plugin;
  PluginShared& sh = *plugin.shared();
  EXPECT_TRUE(sh.cls_sound.view().ready_for(""));
  EXPECT_FALSE(sh.cls_sound.view().ready_for("Small.sf2"));

  // What the panel would see while each instrument is made.
  LibraryServices& lib = library_services();
  const auto make = lib.soundfont_instrument;
  std::mutex seen_lock;
  std::vector<SoundSetLoad::View> seen;
  lib.soundfont_instrument = [&](const std::string& sf, std::uint16_t bank, std::uint16_t program, const std::string& name) {
    {
      std::lock_guard lock(seen_lock);
      seen.push_back(sh.cls_sound.view());
    }
    return make(sf, bank, program, name);
  };
  sh.cls_music.publish(R"({"on":true,"soundSet":"Small.sf2"})");
  plugin.rebuild_engine_now(false);
  lib.soundfont_instrument = make;

  // 5 string instruments x 4 variants, the flute and the piano.
  ASSERT_EQ(seen.size(), 22u);
  std::vector<std::uint32_t> done;
  for (const SoundSetLoad::View& v : seen) {
    EXPECT_TRUE(v.loading);
    EXPECT_EQ(v.name, "Small.sf2");
    EXPECT_EQ(v.total, 22u);
    EXPECT_FALSE(v.ready_for("Small.sf2"));
    done.push_back(v.done);
  }
  std::sort(done.begin(), done.end());
  EXPECT_EQ(done.front(), 0u);
  EXPECT_LT(done.back(), 22u);
  const SoundSetLoad::View after = sh.cls_sound.view();
  EXPECT_FALSE(after.loading);
  EXPECT_EQ(after.done, 22u);
  EXPECT_TRUE(after.installed);
  EXPECT_TRUE(after.ready_for("Small.sf2"));
  EXPECT_FALSE(after.ready_for("Other.sf2"));  // settings that name another set wait for it

  // A set that cannot be opened loads nothing and is ready at once, so play never waits for it.
  sh.cls_music.publish(R"({"on":true,"soundSet":"Missing.sf3"})");
  plugin.rebuild_engine_now(false);
  EXPECT_TRUE(sh.cls_sound.view().ready_for("Missing.sf3"));
  EXPECT_EQ(sh.cls_sound.view().total, 0u);
}

}  // namespace
}  // namespace tonewright

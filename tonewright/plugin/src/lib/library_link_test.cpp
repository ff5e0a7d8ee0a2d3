#include "tonewright/plugin/src/lib/library_link.h"

#include <gtest/gtest.h>

#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/store/patch_commands.h"
#include "tonewright/app/store/test_folder.h"
#include "tonewright/plugin/src/lib/builder.h"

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

}  // namespace
}  // namespace tonewright

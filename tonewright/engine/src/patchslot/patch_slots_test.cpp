#include "tonewright/engine/src/patchslot/patch_slots.h"

#include <gtest/gtest.h>

namespace tonewright {
namespace {

std::unique_ptr<SynthEngine> layer() {
  EnginePatch p = default_engine_patch();
  p.sampleRate = 48000;
  for (Envelope& e : p.envs) e.sampleRate = 48000;
  p.envs[0].release = 0.001f;
  return std::make_unique<SynthEngine>(engine_new(p));
}

class PatchSlotsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    slots = std::make_unique<PatchSlots>();
    patch_slots_set_instrument(*slots, 5, layer());
    patch_slots_set_section(*slots, 2, layer());
  }
  std::unique_ptr<PatchSlots> slots;
};

TEST_F(PatchSlotsTest, RestartingANoteKeepsOneEntryWithTheLaterOffTime) {
  cls_instrument_slot_note_on(*slots, 5, 60, 0.8f, 0.8f, 0, 1000);
  cls_instrument_slot_note_on(*slots, 5, 60, 0.8f, 0.8f, 100, 1000);
  ASSERT_EQ(slots->instrument_held.size(), 1u);
  EXPECT_EQ(slots->instrument_held[0].off, 1100u);
}

TEST_F(PatchSlotsTest, ZeroDurationReleasesAtTheNextBlock) {
  cls_section_slot_note_on(*slots, 2, 64, 0.01f, 0, 0);
  ASSERT_EQ(slots->section_held.size(), 1u);
  EXPECT_EQ(slots->section_held[0].off, 1u);
  SynthEngine& e = *slots->sections[2].engine;
  EXPECT_FLOAT_EQ(e.voices[0].velocity, 0.05f);
  patch_slots_render(*slots, 1, 256);
  EXPECT_TRUE(slots->section_held.empty());
  EXPECT_TRUE(e.voices[0].released || voice_is_free(e.voices[0]));
}

TEST_F(PatchSlotsTest, OutOfRangeAndEmptySlotsAreIgnored) {
  cls_instrument_slot_note_on(*slots, 92, 60, 0.8f, 0.8f, 0, 10);
  cls_instrument_slot_note_on(*slots, 5, 128, 0.8f, 0.8f, 0, 10);
  cls_instrument_slot_note_on(*slots, 6, 60, 0.8f, 0.8f, 0, 10);
  cls_section_slot_note_on(*slots, 10, 60, 0.8f, 0, 10);
  EXPECT_TRUE(slots->instrument_held.empty());
  EXPECT_TRUE(slots->section_held.empty());
}

TEST_F(PatchSlotsTest, AFullListShortensTheNoteToItsAttack) {
  for (std::uint32_t i = 0; i < kHeldSlotNotes; ++i) {
    slots->instrument_held.push({1000000, static_cast<std::uint8_t>(10 + i % 50), 1});
  }
  cls_instrument_slot_note_on(*slots, 5, 70, 0.8f, 0.8f, 0, 48000);
  EXPECT_EQ(slots->instrument_held.size(), kHeldSlotNotes);
  const SynthEngine& e = *slots->instruments[5].engine;
  EXPECT_TRUE(e.voices[0].released);
}

TEST_F(PatchSlotsTest, SilentSlotsSleepUntilTheirNextNote) {
  cls_instrument_slot_note_on(*slots, 5, 60, 0.8f, 0.8f, 0, 100);
  patch_slots_render(*slots, 0, 512);
  EXPECT_EQ(slots->instruments[5].idle, 0u);
  std::uint64_t now = 512;
  while (slots->instruments[5].idle < kSlotIdleSamples) {
    patch_slots_render(*slots, now, 8192);
    now += 8192;
  }
  std::uint64_t idle = slots->instruments[5].idle;
  patch_slots_render(*slots, now, 8192);
  EXPECT_EQ(slots->instruments[5].idle, idle);  // not rendered any more
  cls_instrument_slot_note_on(*slots, 5, 62, 0.8f, 0.8f, now, 100);
  EXPECT_EQ(slots->instruments[5].idle, 0u);
}

TEST_F(PatchSlotsTest, ReplacingAnEngineDropsItsNotes) {
  cls_instrument_slot_note_on(*slots, 5, 60, 0.8f, 0.8f, 0, 100000);
  auto old = patch_slots_set_instrument(*slots, 5, layer());
  EXPECT_TRUE(old);
  EXPECT_TRUE(slots->instrument_held.empty());
}

}  // namespace
}  // namespace tonewright

#include "tonewright/engine/src/enginepatch/engine_patch.h"

#include <gtest/gtest.h>

namespace tonewright {
namespace {

TEST(EnginePatch, Defaults) {
  EnginePatch p = default_engine_patch();
  EXPECT_EQ(p.name, "Engine");
  ASSERT_EQ(p.mods.size(), 1u);
  EXPECT_EQ(p.mods[0].dest, kDstLevel);
  EXPECT_EQ(p.mods[0].source, kSrcEnv);
  EXPECT_EQ(p.mods[0].amount, 1.0f);
  EXPECT_EQ(p.oscs[0].shape, 2);
  EXPECT_EQ(p.oscs[0].level, 1.0f);
  EXPECT_EQ(p.oscs[1].shape, 0);
  EXPECT_EQ(p.oscs[1].level, 0.0f);
  EXPECT_EQ(p.oscs[1].mode, 1);
  EXPECT_FLOAT_EQ(p.envs[0].sustain, 0.8f);
  EXPECT_FLOAT_EQ(p.envs[1].sustain, 0.0f);
  EXPECT_EQ(p.envs[1].stage, kEnvIdle);
  EXPECT_EQ(p.voices, 8u);
  EXPECT_EQ(p.controllers.expression, 1.0f);
  EXPECT_EQ(p.sampleRate, 44100.0f);
  EXPECT_EQ(p.lfoPhaseScatter, 0);
  EXPECT_EQ(p.seq.tracks[3].length, 16);
  EXPECT_FLOAT_EQ(p.seq.tracks[3].steps[9].velocity, 0.8f);
}

TEST(EnginePatch, CloneSharesWavetables) {
  EnginePatch p = default_engine_patch();
  auto table = std::make_shared<MipWavetable>();
  p.oscs[2].wavetable = table;
  EnginePatch copy = clone_engine_patch(p);
  EXPECT_EQ(copy.oscs[2].wavetable, table);
  p = EnginePatch{};
  table.reset();
  ASSERT_TRUE(copy.oscs[2].wavetable);
  EXPECT_EQ(copy.oscs[2].wavetable.use_count(), 1);
}

TEST(EnginePatch, ControllerSlotsAndDivisions) {
  ControllerState c;
  controller_slot(c, 74) = 0.5f;
  controller_slot(c, 128) = 0.25f;
  controller_slot(c, 130) = 0.0f;
  EXPECT_EQ(c.cc[74], 0.5f);
  EXPECT_EQ(c.modWheel, 0.25f);
  EXPECT_EQ(c.expression, 0.0f);
  EXPECT_FLOAT_EQ(note_division_seconds(13, 120), 0.5f);
  EXPECT_FLOAT_EQ(note_division_seconds(13 + 24, 120), 0.5f);
  EXPECT_FLOAT_EQ(note_division_quarters(23), 32.0f);
}

TEST(EnginePatch, PitchModeNames) {
  EXPECT_EQ(pitch_mode_parse("Ratio"), 1);
  EXPECT_EQ(pitch_mode_parse("RATIO"), 1);
  EXPECT_EQ(pitch_mode_parse("frequency"), 2);
  EXPECT_EQ(pitch_mode_parse("ratio "), 255);
  EXPECT_EQ(pitch_mode_parse("semitonesemitone"), 255);
}

}  // namespace
}  // namespace tonewright

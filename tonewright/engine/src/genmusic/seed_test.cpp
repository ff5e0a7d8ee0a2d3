#include "tonewright/engine/src/genmusic/seed.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tonewright::genmusic {
namespace {

TEST(SeedExpand, KnownSeeds) {
  struct Row {
    std::uint32_t seed;
    std::uint64_t mode;
    std::int32_t root;
    double bpm;
    std::uint8_t pad_wave;
    double pad_blend, lfo_speed;
    std::vector<std::int32_t> roots;  // first degree of each chord
    std::vector<std::uint64_t> tones;
    std::vector<std::int32_t> motif;
  } rows[] = {
      {0, 5, 37, 73, 4, 0.2624951770994812, 0.8480656255502254, {0, 2, 4, 1, 2, 3}, {4, 4, 4, 4, 4, 4},
       {2, 5, 2, 4, 1, 2, 2, 1}},
      {12345, 13, 45, 46, 2, 0.63736894458998, 1.383797434763983, {0, 2, 3, 4, 6}, {4, 4, 4, 4, 4}, {0, 6, 5, 2}},
      {4294967295u, 2, 43, 58, 3, 0.6593797764508054, 1.5547326399479062, {0, 6, 1, 0}, {3, 3, 3, 3},
       {7, 6, 2, 6, 8}},
      {777, 0, 44, 80, 1, 0.4492824070621282, 1.2705071018077434, {0, 6, 4, 1, 3}, {4, 3, 4, 3, 3},
       {10, 8, 5, 0, 3, 2, 4}},
  };
  for (const Row& r : rows) {
    SeedPlan p = seed_expand(r.seed);
    EXPECT_EQ(p.mode, r.mode) << r.seed;
    EXPECT_EQ(p.root, r.root);
    EXPECT_EQ(p.bpm, r.bpm);
    EXPECT_EQ(p.pad_wave, r.pad_wave);
    EXPECT_DOUBLE_EQ(p.pad_blend, r.pad_blend);
    EXPECT_DOUBLE_EQ(p.lfo_speed, r.lfo_speed);
    ASSERT_EQ(p.chord_count, r.roots.size());
    for (std::size_t i = 0; i < r.roots.size(); ++i) {
      EXPECT_EQ(p.chords[i].degrees[0], r.roots[i]) << r.seed << " chord " << i;
      EXPECT_EQ(p.chords[i].tones, r.tones[i]) << r.seed << " chord " << i;
    }
    ASSERT_EQ(p.motif_length, r.motif.size());
    for (std::size_t j = 0; j < r.motif.size(); ++j) EXPECT_EQ(p.motif[j], r.motif[j]);
  }
}

TEST(SeedExpand, InvariantsOverManySeeds) {
  bool saw_pentatonic = false, saw_double_zero = false, saw_sine_pad = false;
  for (std::uint32_t seed = 0; seed < 3000; ++seed) {
    const SeedPlan p = seed_expand(seed * 2654435761u);
    ASSERT_EQ(p.chords[0].degrees[0], 0);
    for (std::uint64_t i = 1; i < p.chord_count; ++i) ASSERT_NE(p.chords[i].degrees[0], p.chords[i - 1].degrees[0]);
    ASSERT_GE(p.chord_count, 3u);
    ASSERT_LE(p.chord_count, 6u);
    ASSERT_GE(p.root, 36);
    ASSERT_LE(p.root, 47);
    ASSERT_GE(p.bpm, 46);
    ASSERT_LE(p.bpm, 85);
    ASSERT_EQ(p.metal_high, 3 * p.metal_low);
    if (p.scale_length == 5) {
      saw_pentatonic = true;
      ASSERT_EQ(p.intervals[5], 0);
      ASSERT_EQ(p.intervals[6], 0);
    }
    if (p.pad_wave == 0) {
      saw_sine_pad = true;
      ASSERT_EQ(p.pad_blend, 1.0);
    }
    if (p.glass_wave_count >= 2 && p.glass_waves[0] == 0 && p.glass_waves[1] == 0) saw_double_zero = true;
  }
  EXPECT_TRUE(saw_pentatonic);
  EXPECT_TRUE(saw_sine_pad);
  EXPECT_TRUE(saw_double_zero);
  // The same seed twice: the same plan, field for field.
  SeedPlan a = seed_expand(99), b = seed_expand(99);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
}

TEST(SeedExpand, ModeNames) {
  EXPECT_STREQ(mode_name(0), "dorian");
  EXPECT_STREQ(mode_name(11), "whole tone");
  EXPECT_FALSE(mode_is_minor(11));
  EXPECT_TRUE(mode_is_minor(0));
  EXPECT_FALSE(mode_is_minor(7));
  EXPECT_EQ(hash32(0), 0u);
  EXPECT_EQ(hash32(1), 0x688990C0u);
  EXPECT_EQ(hash32(12345), 0x912EFCF7u);
}

}  // namespace
}  // namespace tonewright::genmusic

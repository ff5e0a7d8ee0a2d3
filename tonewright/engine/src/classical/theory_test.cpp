#include "tonewright/engine/src/classical/theory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tonewright/engine/src/classical/scales.h"

namespace tonewright::classical {
namespace {

std::vector<int> tones(const Chord& c) {
  return std::vector<int>(c.tones.begin(), c.tones.begin() + std::ptrdiff_t(c.toneCount));
}

TEST(ChordSymbols, ParseTable) {
  struct Case {
    const char* text;
    int tonic;
    bool minor;
    std::vector<int> tones;
    int bass, rising, falling, function, quality;
  };
  const Case cases[] = {
      {"V7", 0, false, {7, 11, 2, 5}, 7, 11, 5, 2, DominantSeventh},
      {"ii65", 0, false, {2, 5, 9, 0}, 5, -1, 0, 1, MinorSeventh},
      {"V7/V", 0, false, {2, 6, 9, 0}, 2, 6, 0, 2, DominantSeventh},
      {"viio7", 0, false, {11, 2, 5, 8}, 11, 11, 8, 2, DiminishedSeventh},
      {"iio65", 0, false, {2, 5, 8, 11}, 5, -1, 11, 1, DiminishedSeventh},
      {"I7", 0, false, {0, 4, 7, 10}, 0, -1, 10, 0, DominantSeventh},
      {"N6", 0, false, {1, 5, 8}, 5, -1, -1, 1, MajorTriad},
      {"Ger6", 0, false, {8, 0, 3, 6}, 8, 6, 8, 1, GermanSixth},
      {"It6", 0, false, {8, 0, 6}, 8, 6, 8, 1, ItalianSixth},
      {"viio", 9, true, {8, 11, 2}, 8, 8, -1, 2, DiminishedTriad},  // raised leading tone in A minor
      {"bVI", 0, false, {8, 0, 3}, 8, -1, -1, 0, MajorTriad},
      {"IVM7", 0, false, {5, 9, 0, 4}, 5, -1, -1, 1, MajorSeventh},
      {"V+", 0, false, {7, 11, 3}, 7, -1, -1, 2, AugmentedTriad},
      {"I64", 0, false, {0, 4, 7}, 7, -1, -1, 0, MajorTriad},
      {"V42", 0, false, {7, 11, 2, 5}, 5, 11, 5, 2, DominantSeventh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Chord ch = parse_chord_symbol(c.text, c.tonic, c.minor);
    ASSERT_NE(ch.keyMode, kFailedParse);
    EXPECT_EQ(tones(ch), c.tones);
    EXPECT_EQ(ch.bass, c.bass);
    EXPECT_EQ(ch.rising, c.rising);
    EXPECT_EQ(ch.falling, c.falling);
    EXPECT_EQ(ch.function, c.function);
    EXPECT_EQ(ch.quality, c.quality);
    EXPECT_EQ(std::string(ch.name.data(), strnlen(ch.name.data(), 10)), std::string(c.text).substr(0, 10));
  }
  EXPECT_EQ(parse_chord_symbol("V7/V", 0, false).keyTonic, 7);
  for (const char* bad : {"viih", "V9", "iV", "Vx", "", "x", "V7/", "V/Q"})
    EXPECT_EQ(parse_chord_symbol(bad, 0, false).keyMode, kFailedParse) << bad;
}

TEST(ChordSymbols, RealisedDiatonically) {
  struct Case {
    const char* text;
    int tonic;
    bool minor;
    std::vector<int> tones;
    int quality, bass;
  };
  const Case cases[] = {
      {"V", 0, true, {7, 0, 2}, MajorTriad, 7},
      {"V7", 0, true, {7, 0, 2, 5}, MajorTriad, 7},
      {"viio7", 0, true, {0, 2, 5}, MajorTriad, 0},
      {"Ger6", 0, false, {9, 0, 4, 7}, MinorSeventh, 9},
      {"N6", 0, false, {2, 5, 9}, MinorTriad, 5},
      {"viio7", 0, false, {11, 2, 5, 9}, HalfDiminishedSeventh, 11},
      {"bVI", 0, false, {9, 0, 4}, MinorTriad, 9},
      {"V7/VII", 0, false, {7, 11, 2}, MajorTriad, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Chord r = realise_chord(parse_chord_symbol(c.text, c.tonic, c.minor), c.tonic, c.minor);
    EXPECT_EQ(tones(r), c.tones);
    EXPECT_EQ(r.quality, c.quality);
    EXPECT_EQ(r.bass, c.bass);
  }
  EXPECT_EQ(realise_chord(parse_chord_symbol("V7/VII", 0, false), 0, false).falling, -1);
  // The empty chord stays empty.
  const Chord e = realise_chord(empty_chord(), 0, false);
  EXPECT_EQ(e.toneCount, 0u);
}

TEST(Scales, SnapStepAndRanges) {
  EXPECT_EQ(snap_to_scale(0, false, 61), 62);
  EXPECT_EQ(snap_to_scale(0, false, 66), 67);
  EXPECT_EQ(snap_to_scale(0, true, 71), 72);
  const KeyScale cmaj = key_scale(0, false);
  EXPECT_EQ(step_in_scale(64, 1, cmaj), 65);
  EXPECT_EQ(step_in_scale(60, -2, cmaj), 57);
  EXPECT_EQ(step_in_scale(60, 0, cmaj), 60);
  Pool pool;
  EXPECT_EQ(scale_pitches_in_range(0, false, 0, 127, pool), 75u);
  EXPECT_EQ(scale_pitches_in_range(0, false, 200, 300, pool), 0u);
  // A wanted size no pool reaches falls back to the key after 24 draws.
  Rng a{99}, b{99};
  EXPECT_EQ(pick_scale_pitches(0, false, 60, 72, 50, a, pool), 8u);
  for (int i = 0; i < 24; ++i) b.next();
  EXPECT_EQ(a.state, b.state);
}

TEST(Scales, FigureWalk) {
  Pool pool;
  const std::size_t n = scale_pitches_in_range(0, false, 60, 84, pool);
  // One note sits at the start index; no rest draws with probability 0.
  FigureRequest one{1, 0.0, 0.5, 120, false};
  Rng r{7};
  Rng copy = r;
  Figure f;
  figure_walk(0, r, pool, n, nullptr, one, f);
  ASSERT_EQ(f.count, 1u);
  copy.next();
  const int g = int(n) - 1;
  EXPECT_EQ(f.pitch[0], pool[std::size_t((0.3 * copy.next() + 0.18) * g)]);
  // Ending on a chord tone.
  const Chord ch = realise_chord(parse_chord_symbol("V", 0, false), 0, false);
  FigureRequest req{16, 0.2, 0.5, 60, true};
  for (std::uint32_t seed = 1; seed < 40; ++seed) {
    Rng s{seed};
    figure_walk(0, s, pool, n, &ch, req, f);
    ASSERT_EQ(f.count, 16u);
    EXPECT_FALSE(f.rest[15]);
    EXPECT_TRUE(ch.has_tone(f.pitch[15]) || pc_mod(f.pitch[15]) == 0);
    for (std::uint64_t i = 0; i < f.count; ++i)
      if (!f.rest[i]) {
        EXPECT_TRUE(f.duration[i] == 60 || f.duration[i] == 120 || f.duration[i] == 180);
      }
  }
  // Empty input: no draws.
  Rng e{5};
  EXPECT_EQ(figure_walk(0, e, pool, 0, nullptr, req, f), 0u);
  EXPECT_EQ(e.state, 5u);
  // A slot equal to every run's hash (an all-rest figure hashes alike each
  // time): eight runs, the slot kept.
  const FigureRequest rests{4, 1.0, 0, 60, false};
  Rng w{3};
  std::uint64_t memory = 0;
  const std::uint64_t first = figure_walk_fresh(0, w, pool, n, nullptr, rests, memory, f);
  EXPECT_EQ(memory, first);
  const std::uint32_t before = w.state;
  figure_walk_fresh(0, w, pool, n, nullptr, rests, memory, f);
  EXPECT_EQ(memory, first);
  Rng eight{before};
  for (int i = 0; i < 8; ++i) figure_walk(0, eight, pool, n, nullptr, rests, f);
  EXPECT_EQ(eight.state, w.state);
}

}  // namespace
}  // namespace tonewright::classical

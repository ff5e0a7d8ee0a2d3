#include "tonewright/engine/src/classical/plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tonewright/engine/src/classical/instruments.h"

namespace tonewright::classical {
namespace {

struct PlanCase {
  std::uint8_t style;
  std::uint32_t tonic;
  bool minor;
  const char* kind;
  std::uint32_t beats, sixteenths;
  double tempo;
  std::uint64_t sections;
};

TEST(Plan, Seed2024InEveryStyle) {
  const PlanCase cases[] = {
      {Cinematic, 5, false, "Adventure", 2, 6, 104.34, 11},
      {Baroque, 5, false, "Vivace", 4, 4, 126.83, 10},
      {Classical, 5, false, "Menuetto", 3, 4, 127.30, 11},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.kind);
    const MovementPlan p = plan_movement(2024, c.style, 0);
    EXPECT_EQ(p.tonic, c.tonic);
    EXPECT_EQ(p.minor, c.minor);
    EXPECT_STREQ(movement_kind(c.style, p.kindIndex).name, c.kind);
    EXPECT_EQ(p.beatsPerBar, c.beats);
    EXPECT_EQ(p.sixteenthsPerBeat, c.sixteenths);
    EXPECT_NEAR(p.tempo, c.tempo, 0.01);
    EXPECT_EQ(p.sectionCount, c.sections);
    EXPECT_NEAR(p.pieceDraw, 0.7408, 1e-4);
    EXPECT_TRUE(p.sections[p.sectionCount - 1].closingBar);
    EXPECT_TRUE(p.sections[p.sectionCount - 1].ritardando);
    for (std::size_t i = 0; i + 1 < p.sectionCount; ++i) EXPECT_FALSE(p.sections[i].closingBar || p.sections[i].ritardando);
    for (std::size_t i = p.sectionCount; i < kMaxSections; ++i) EXPECT_EQ(p.sections[i].bars, 0u);
  }
  // The cinematic climax and outro are in A flat major; the trio in B flat.
  const MovementPlan cin = plan_movement(2024, Cinematic, 0);
  for (int i = 7; i <= 10; ++i) {
    EXPECT_EQ(cin.sections[std::size_t(i)].tonic, 8u);
    EXPECT_FALSE(cin.sections[std::size_t(i)].minor);
  }
  const MovementPlan cls = plan_movement(2024, Classical, 0);
  EXPECT_EQ(cls.sections[5].formLabel, 10);  // Trio
  EXPECT_EQ(cls.sections[5].tonic, 10u);
  const MovementPlan bar = plan_movement(2024, Baroque, 0);
  // The short form: the last episode starts where the ritornello before it is.
  EXPECT_EQ(bar.sections[7].kind, ModulatingEpisode);
  EXPECT_EQ(bar.sections[7].tonic, (5u + 9) % 12);
  EXPECT_TRUE(bar.sections[7].minor);
  EXPECT_EQ(bar.sections[7].secondTonic, 5u);
}

TEST(Plan, MovementsAlternateFastAndSlowAndArePure) {
  for (std::uint32_t seed : {1u, 2024u, 77777u, 0xFFFFFFFFu})
    for (std::uint8_t style = 0; style < 4; ++style) {
      const MovementPlan a = plan_movement(seed, style, 0), b = plan_movement(seed, style, 1);
      EXPECT_NE(movement_kind(style, a.kindIndex).fast, movement_kind(style, b.kindIndex).fast);
      EXPECT_EQ(a.pieceDraw, b.pieceDraw);
      const MovementPlan again = plan_movement(seed, style, 1);
      EXPECT_EQ(std::memcmp(&again.sections, &b.sections, sizeof b.sections), 0);
      EXPECT_EQ(again.tempo, b.tempo);
      EXPECT_GE(b.sectionCount, 10u);
      EXPECT_LE(b.sectionCount, 15u);
      const MovementPlan e = plan_movement_with_ensemble(seed, style, 2, 1);
      EXPECT_EQ(e.ensemble, 2);
      EXPECT_EQ(e.tempo, b.tempo);
      EXPECT_EQ(std::memcmp(&e.sections, &b.sections, sizeof b.sections), 0);
      // Movement numbers of any size plan.
      EXPECT_GE(plan_movement(seed, style, 4000000000u).sectionCount, 10u);
    }
}

TEST(Plan, CompoundMetersSlowOnlyAbove96) {
  // Every 6/8 tempo is either at most 96 or came from above 96 scaled by 0.78.
  int compound = 0;
  for (std::uint32_t seed = 0; seed < 400; ++seed) {
    const MovementPlan p = plan_movement(seed, Romantic, seed % 3);
    if (!p.compound) continue;
    ++compound;
    const MovementKind& k = movement_kind(Romantic, p.kindIndex);
    const bool scaled = p.tempo < k.tempoMin;
    if (scaled) EXPECT_GT(p.tempo / 0.78, 96.0);
    else EXPECT_LE(p.tempo, std::max(96.0, k.tempoMax));
  }
  EXPECT_GT(compound, 20);
}

TEST(Plan, StyleIndexClampsToCinematic) {
  EXPECT_EQ(style_from_index(0), Baroque);
  EXPECT_EQ(style_from_index(2), Romantic);
  EXPECT_EQ(style_from_index(3), Cinematic);
  EXPECT_EQ(style_from_index(7), Cinematic);
  EXPECT_EQ(style_index(Classical), 1);
}

TEST(Instruments, SectionsCoverEveryInstrument) {
  const int expected[kInstruments] = {0, 0, 0, 0, 1, 2, 2, 2, 2, 3, 3, 3, 3, 5, 6, 6, 7, 8, 5, 9, 4, 8, 5};
  int perSection[kSections] = {};
  for (std::size_t i = 0; i < kInstruments; ++i) {
    EXPECT_EQ(instrument_section(i), expected[i]);
    ++perSection[instrument_section(i)];
    EXPECT_LE(INSTRUMENTS[i].low, INSTRUMENTS[i].high);
  }
  for (int n : perSection) EXPECT_GE(n, 1);
  EXPECT_STREQ(MIXER_SECTIONS[4].key, "piano");
  EXPECT_EQ(MIXER_SECTIONS[4].defaultMix, 170);
}

}  // namespace
}  // namespace tonewright::classical

#include "tonewright/engine/src/classical/orch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace tonewright::classical {
namespace {

using fx::testing::dominant_frequency;
using fx::testing::rms;

constexpr float kRate = 48000;

struct Rendered {
  std::vector<float> mono;  // left + right of all three buses
  std::size_t endedAt = 0;  // frames until no voice was active, 0 when still sounding
};

Rendered render(Orchestra& o, std::size_t frames) {
  Rendered r;
  std::vector<float> near(256), far(256), send(256);
  for (std::size_t done = 0; done < frames; done += 128) {
    std::fill(near.begin(), near.end(), 0.0f);
    std::fill(far.begin(), far.end(), 0.0f);
    std::fill(send.begin(), send.end(), 0.0f);
    orch_render(o, near.data(), far.data(), send.data(), 128);
    for (std::size_t i = 0; i < 128; ++i) r.mono.push_back(near[2 * i] + near[2 * i + 1] + far[2 * i] + far[2 * i + 1]);
    if (!r.endedAt && !o.sounding()) r.endedAt = done + 128;
  }
  return r;
}

OrchestraNote note(int inst, int pitch, double seconds, float vel = 0.7f, int art = 0) {
  OrchestraNote n;
  n.instrument = std::uint8_t(inst);
  n.pitch = pitch;
  n.duration = std::uint64_t(seconds * kRate);
  n.velocity = n.endVelocity = vel;
  n.articulation = std::uint8_t(art);
  return n;
}

double hz(int pitch) { return 440 * std::pow(2.0, (pitch - 69) / 12.0); }

TEST(Orchestra, PitchedInstrumentsSoundTheirNotes) {
  struct Case {
    int inst, pitch, art;
  };
  const Case cases[] = {
      {VnI, 69, 0},   {VnII, 67, 0},  {Va, 60, 0},    {Vc, 48, 0},  {Cb, 40, 0},          {Fl, 76, 0},
      {Ob, 69, 0},    {Cl, 62, 0},    {Bn, 50, 0},    {Hn, 57, 0},  {Tp, 72, 0},          {Tb, 52, 0},
      {Tu, 40, 0},    {Harp, 67, 0},  {Harpsichord, 64, 0}, {Choir, 67, 0}, {Celesta, 84, 0}, {Piano, 60, 0},
      {Glockenspiel, 88, 0}, {Marimba, 64, 0}, {VnI, 74, 3},  {Timpani, 45, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(INSTRUMENTS[c.inst].name);
    auto o = orchestra_voices_new(kRate);
    orch_note_on(*o, note(c.inst, c.pitch, 1.0, 0.7f, c.art));
    const Rendered r = render(*o, std::size_t(0.8 * kRate));
    const std::size_t a = std::size_t(0.15 * kRate), b = std::size_t(0.55 * kRate);
    const double f = hz(c.pitch);
    const double measured = dominant_frequency(r.mono, kRate, f * 0.8, f * 1.25, a, b, 1.0);
    // Within a quarter tone; vibrato, detune and inharmonicity stay well inside.
    EXPECT_NEAR(1200 * std::log2(measured / f), 0.0, 50.0) << measured;
    EXPECT_GT(rms(r.mono, a, b), 1e-4);
    for (float x : r.mono) ASSERT_TRUE(std::isfinite(x));
  }
}

TEST(Orchestra, SustainedEnvelopeAttacksHoldsAndReleases) {
  auto o = orchestra_voices_new(kRate);
  orch_note_on(*o, note(VnI, 69, 1.0));
  const Rendered r = render(*o, std::size_t(2 * kRate));
  const double early = rms(r.mono, 0, 480), held = rms(r.mono, std::size_t(0.5 * kRate), std::size_t(0.9 * kRate));
  EXPECT_LT(early, held * 0.3);  // rising over the first 10 ms
  const double tail = rms(r.mono, std::size_t(1.3 * kRate), std::size_t(1.4 * kRate));
  EXPECT_LT(tail, held * 1e-3);
  // A 0.16 s release: ended soon after the note's end.
  ASSERT_GT(r.endedAt, 0u);
  EXPECT_NEAR(double(r.endedAt) / kRate, 1.16, 0.02);
  // Legato releases last 0.22 s, short ones 0.08 s.
  for (auto [art, release] : {std::pair{1, 0.22}, std::pair{2, 0.08}}) {
    auto o2 = orchestra_voices_new(kRate);
    orch_note_on(*o2, note(VnI, 69, 0.5, 0.7f, art));
    const Rendered r2 = render(*o2, std::size_t(1.5 * kRate));
    EXPECT_NEAR(double(r2.endedAt) / kRate, 0.5 + release, 0.02) << art;
  }
}

TEST(Orchestra, LengthRulesOfStruckAndPluckedInstruments) {
  struct Case {
    int inst, art;
    double seconds, ends;
  };
  const Case cases[] = {
      {Timpani, 0, 3.0, 0.05 + 2.5},  // a stroke rings 0.05 s plus its release, then is cut
      {GranCassa, 0, 3.0, 0.05 + 1.6},
      {Harp, 0, 0.1, 0.6 + 1.6},  // at least 0.6 s before the release
      {Marimba, 0, 0.05, 0.35 + 0.25},
      {Harpsichord, 0, 0.5, 0.5 + 0.08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(INSTRUMENTS[c.inst].name);
    auto o = orchestra_voices_new(kRate);
    orch_note_on(*o, note(c.inst, c.inst == GranCassa ? 36 : 57, c.seconds, 0.7f, c.art));
    const Rendered r = render(*o, std::size_t((c.ends + 0.5) * kRate));
    ASSERT_GT(r.endedAt, 0u);
    EXPECT_NEAR(double(r.endedAt) / kRate, c.ends, 0.01);
  }
  // A roll keeps its length and is struck again every 58 to 78 ms.
  auto o = orchestra_voices_new(kRate);
  orch_note_on(*o, note(Timpani, 45, 1.0, 0.5f, 7));
  const OrchestraVoice& v = o->voices[0];
  EXPECT_EQ(v.length, std::uint64_t(kRate));
  std::vector<std::uint64_t> strokes;
  std::vector<float> near(256), far(256), send(256);
  std::uint64_t last = ~0ull;
  for (int q = 0; q < 375; ++q) {
    orch_render(*o, near.data(), far.data(), send.data(), 128);
    if (v.stroke_start != last) strokes.push_back(v.stroke_start), last = v.stroke_start;
  }
  ASSERT_GT(strokes.size(), 10u);
  for (std::size_t i = 1; i < strokes.size(); ++i) {
    const double gap = double(strokes[i] - strokes[i - 1]) / kRate;
    EXPECT_GE(gap, 0.058 - 1e-3);
    EXPECT_LE(gap, 0.078 + 1e-3);
  }
  // A note of duration 0 sounds for one sample.
  auto z = orchestra_voices_new(kRate);
  orch_note_on(*z, note(Fl, 72, 0));
  EXPECT_EQ(z->voices[0].length, 1u);
}

TEST(Orchestra, PlacementSeatingAndSpread) {
  auto angle = [](float l, float r) { return std::atan2(double(r), double(l)) * 4 / M_PI - 1; };
  // A single-player violin: one sub-voice on side B, pan within the jitter.
  auto o = orchestra_voices_new(kRate);
  OrchestraNote n = note(VnI, 69, 1.0);
  n.singlePlayer = 1;
  orch_note_on(*o, n);
  const OrchestraVoice& v = o->voices[0];
  EXPECT_EQ(v.sub_voices, 1u);
  EXPECT_EQ(v.side[0], 1);
  EXPECT_NEAR(1200 * std::log2(v.detune[0]), 0.0, 1.0);
  EXPECT_NEAR(angle(v.pan_gains[2], v.pan_gains[3]), -0.46, 0.131);
  // Cymbals follow the struck pitch, never beyond 0.75.
  for (auto [pitch, pan] : {std::pair{50, 0.25}, std::pair{55, -0.4}}) {
    auto c = orchestra_voices_new(kRate);
    orch_note_on(*c, note(Cymbals, pitch, 1.0));
    EXPECT_NEAR(angle(c->voices[0].pan_gains[0], c->voices[0].pan_gains[1]), pan, 0.071);
  }
  // Baroque seating moves the second violins and the cellos.
  auto b = orchestra_voices_new(kRate);
  b->baroque_seating = 1;
  OrchestraNote vn2 = note(VnII, 67, 1.0);
  vn2.singlePlayer = 1;
  orch_note_on(*b, vn2);
  EXPECT_NEAR(angle(b->voices[0].pan_gains[2], b->voices[0].pan_gains[3]), 0.36, 0.121);
  // A section of five spreads its players over two positions.
  auto s = orchestra_voices_new(kRate);
  orch_note_on(*s, note(VnI, 69, 1.0));
  const OrchestraVoice& sv = s->voices[0];
  EXPECT_EQ(sv.sub_voices, 5u);
  EXPECT_EQ(sv.side[0] + sv.side[1] + sv.side[2] + sv.side[3] + sv.side[4], 3);
  EXPECT_LT(angle(sv.pan_gains[0], sv.pan_gains[1]), angle(sv.pan_gains[2], sv.pan_gains[3]));
}

TEST(Orchestra, SectionGainsStealingAndReleaseAll) {
  auto o = orchestra_voices_new(kRate);
  o->section_targets[0] = 0;
  std::vector<float> near(256), far(256), send(256);
  for (int k = 0; k < 10; ++k) orch_render(*o, near.data(), far.data(), send.data(), 128);
  EXPECT_NEAR(o->section_gains[0], std::pow(0.8, 10), 1e-5);
  // 160 notes take every voice; the 161st replaces the weakest.
  auto full = orchestra_voices_new(kRate);
  for (int i = 0; i < 160; ++i) orch_note_on(*full, note(VnI, 60 + i % 20, 5.0));
  orch_render(*full, near.data(), far.data(), send.data(), 128);
  orch_note_on(*full, note(Fl, 80, 5.0));
  int flutes = 0;
  for (const OrchestraVoice& v : full->voices) flutes += v.instrument == Fl ? 1 : 0;
  EXPECT_EQ(flutes, 1);
  // Releasing everything moves every sounding voice into its release at once.
  fx::testing::AllocationWatch watch;
  orch_release_all(*full);
  for (const OrchestraVoice& v : full->voices) EXPECT_LE(v.length, v.age);
  for (int q = 0; q < 200 && full->sounding(); ++q) orch_render(*full, near.data(), far.data(), send.data(), 128);
  EXPECT_FALSE(full->sounding());
  EXPECT_EQ(watch.count(), 0u);
  EXPECT_GT(full->section_meters[0], 0.0f);
}

TEST(Orchestra, PianoRingsUntilItsFollowerFalls) {
  auto o = orchestra_voices_new(kRate);
  orch_note_on(*o, note(Piano, 60, 0.3));
  const Rendered r = render(*o, std::size_t(4 * kRate));
  const double held = rms(r.mono, 2400, 9600);
  const double damped = rms(r.mono, std::size_t(1.2 * kRate), std::size_t(1.3 * kRate));
  EXPECT_LT(damped, held * 0.01);  // the dampers stop the note soon after its release
  ASSERT_GT(r.endedAt, 0u);
  // A note above the dampers keeps ringing after its release.
  auto high = orchestra_voices_new(kRate);
  orch_note_on(*high, note(Piano, 95, 0.1));
  const Rendered h = render(*high, std::size_t(0.6 * kRate));
  EXPECT_GT(rms(h.mono, std::size_t(0.4 * kRate), std::size_t(0.5 * kRate)), 1e-5);
  EXPECT_LE(high->voices[0].partial_count, 56u);
}

}  // namespace
}  // namespace tonewright::classical

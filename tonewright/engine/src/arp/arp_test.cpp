#include "tonewright/engine/src/arp/arp.h"

#include <gtest/gtest.h>

#include <vector>

namespace tonewright {
namespace {

constexpr std::uint8_t C4 = 60, E4 = 64, G4 = 67;

std::vector<int> pattern_of(ArpSettings s, std::vector<std::uint8_t> keys) {
  ArpState a = arp_state_new(s, 48000);
  SeqState q = seq_state_new();
  for (auto k : keys) arp_note_input(a, q, k, 0.9f);
  return std::vector<int>(a.pattern.begin(), a.pattern.end());
}

ArpSettings mode(std::uint8_t m, std::uint8_t octaves = 1, std::uint8_t octave_mode = 0) {
  ArpSettings s;
  s.enabled = 1;
  s.mode = m;
  s.octaveRange = octaves;
  s.octaveMode = octave_mode;
  return s;
}

TEST(Arp, PatternsByModeAndOctaveMode) {
  struct Row {
    ArpSettings settings;
    std::vector<int> expected;
  } rows[] = {
      {mode(0, 2), {60, 64, 67, 72, 76, 79}},
      {mode(0, 2, 3), {60, 64, 67, 72, 76, 79, 79, 76, 72, 67, 64, 60}},
      {mode(2), {60, 64, 67, 67, 64, 60}},
      {mode(3), {60, 64, 67, 64, 60}},
      {mode(1, 2), {79, 76, 72, 67, 64, 60}},
      {mode(4), {64, 60, 67}},
      {mode(7, 2), {60, 72}},
      {mode(0, 2, 2), {60, 64, 67, 72, 76, 79, 76, 72, 67, 64}},
      {mode(0, 2, 4), {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60}},
  };
  for (const Row& r : rows) {
    std::vector<std::uint8_t> keys =
        r.settings.mode == 4 ? std::vector<std::uint8_t>{E4, C4, G4} : std::vector<std::uint8_t>{G4, C4, E4};
    EXPECT_EQ(pattern_of(r.settings, keys), r.expected) << int(r.settings.mode) << "/" << int(r.settings.octaveMode);
  }
  ArpSettings five = mode(0);
  five.length = 5;
  EXPECT_EQ(pattern_of(five, {C4, E4, G4}), (std::vector<int>{60, 64, 67, 60, 64}));
  five.length = 2;
  EXPECT_EQ(pattern_of(five, {C4, E4, G4}), (std::vector<int>{60, 64}));
  // Random once is a permutation of the up run; random octaves keep pitch classes.
  auto shuffled = pattern_of(mode(5, 2), {C4, E4, G4});
  std::vector<int> sorted = shuffled;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{60, 64, 67, 72, 76, 79}));
  for (int n : pattern_of(mode(0, 3, 5), {C4, E4, G4})) {
    EXPECT_TRUE(n % 12 == 0 || n % 12 == 4 || n % 12 == 7);
    EXPECT_LE(n, 127);
  }
}

TEST(Arp, HighNotesAreCappedAndHugeSourcesStayInBounds) {
  ArpSettings s = mode(0, 6, 3);
  s.length = 32;
  s.latch = 1;
  ArpState a = arp_state_new(s, 48000);
  SeqState q = seq_state_new();
  for (int n = 0; n < 128; ++n) arp_note_input(a, q, static_cast<std::uint8_t>(n), 1.0f);
  EXPECT_LE(a.pattern.size(), a.pattern.capacity());
  for (int n = 0; n < 128; ++n) arp_note_off(a, static_cast<std::uint8_t>(n));
  EXPECT_TRUE(a.keysDown);  // latched
  a.settings.mode = 4;
  a.settings.length = 0;
  arp_rebuild(a);
  EXPECT_LE(a.pattern.size(), a.pattern.capacity());
  ArpStepEvents out;
  arp_advance(a, 48000, out);
  ASSERT_FALSE(out.empty());
  for (const ArpStepEvent& e : out) {
    for (int i = 0; i < e.count; ++i) EXPECT_LE(e.notes[static_cast<std::size_t>(i)], 127);
  }
}

TEST(Arp, StepTimingAndSwingAt120Bpm) {
  ArpSettings s = mode(0);
  s.division = 10;  // 1/16
  s.tempo = 120;
  ArpState a = arp_state_new(s, 48000);
  SeqState q = seq_state_new();
  arp_note_input(a, q, C4, 0.7f);
  ArpStepEvents out;
  arp_advance(a, 0, out);  // the first step fires at once
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(a.samplesToNext, 6000u);
  EXPECT_EQ(out[0].gate, 4500u);  // 75 % of the straight step
  EXPECT_FLOAT_EQ(out[0].velocity, 0.7f);
  out.clear();
  arp_advance(a, 17999, out);
  EXPECT_EQ(out.size(), 2u);
  EXPECT_EQ(a.samplesToNext, 1u);

  ArpSettings sw = s;
  sw.swing = 75;
  ArpState b = arp_state_new(sw, 48000);
  arp_note_input(b, q, C4, 0.7f);
  arp_note_input(b, q, E4, 0.7f);
  out.clear();
  arp_advance(b, 0, out);
  EXPECT_EQ(b.samplesToNext, 3000u);  // odd steps arrive early
  EXPECT_EQ(out[0].gate, 6750u);      // the even step carries the long gate
  out.clear();
  arp_advance(b, 3000, out);
  EXPECT_EQ(b.samplesToNext, 9000u);
}

TEST(Arp, RatchetsAtFullChance) {
  ArpSettings s = mode(0);
  s.ratchet = 100;
  s.chance = 100;
  ArpState a = arp_state_new(s, 48000);
  SeqState q = seq_state_new();
  arp_note_input(a, q, C4, 1.0f);
  ArpStepEvents out;
  arp_advance(a, 0, out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].ratchets, 8);
  EXPECT_EQ(out[0].interval, 750u);
  EXPECT_EQ(out[0].gate, std::max<std::uint64_t>(750 * 75 / 100, 4));
}

TEST(Arp, ChordFormsEachStepFromHeldPitchClasses) {
  ArpState a = arp_state_new(mode(7, 2), 48000);
  SeqState q = seq_state_new();
  for (auto k : {C4, E4, G4}) arp_note_input(a, q, k, 1.0f);
  ArpStepEvents out;
  arp_advance(a, 6000, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(std::vector<int>(out[0].notes.begin(), out[0].notes.begin() + out[0].count),
            (std::vector<int>{60, 64, 67}));
  EXPECT_EQ(std::vector<int>(out[1].notes.begin(), out[1].notes.begin() + out[1].count),
            (std::vector<int>{72, 76, 79}));
}

TEST(Arp, LatchKeepsSteppingAndANewKeyReplaces) {
  ArpSettings s = mode(0);
  s.latch = 1;
  ArpState a = arp_state_new(s, 48000);
  SeqState q = seq_state_new();
  arp_note_input(a, q, C4, 1.0f);
  arp_note_input(a, q, E4, 1.0f);
  arp_note_off(a, C4);
  arp_note_off(a, E4);
  EXPECT_TRUE(a.keysDown);  // the last pattern stays latched
  EXPECT_EQ(std::vector<int>(a.pattern.begin(), a.pattern.end()), (std::vector<int>{64}));
  arp_note_input(a, q, G4, 1.0f);
  EXPECT_EQ(std::vector<int>(a.pattern.begin(), a.pattern.end()), (std::vector<int>{67}));
  ArpState b = arp_state_new(mode(0), 48000);
  arp_note_input(b, q, C4, 1.0f);
  arp_note_off(b, C4);
  EXPECT_FALSE(b.keysDown);
  EXPECT_TRUE(b.pattern.empty());
}

TEST(Arp, Names) {
  EXPECT_EQ(arp_mode_parse("UPANDDN"), 3);
  EXPECT_EQ(arp_mode_parse("up "), 255);
  EXPECT_EQ(arp_mode_name(200), "phrase");
  EXPECT_EQ(arp_octave_mode_parse("Alt2"), 4);
  EXPECT_EQ(arp_octave_mode_name(9), "random");
  EXPECT_EQ(seq_direction_parse(" Ping-Pong "), 2);
  EXPECT_EQ(seq_direction_parse("reverse"), 1);
  EXPECT_EQ(seq_direction_parse("fwd"), 0);
  EXPECT_EQ(seq_direction_parse(""), 255);
  EXPECT_EQ(seq_direction_parse("sideways"), 255);
}

SeqState sequencer(std::uint8_t direction, std::uint16_t length = 4) {
  SeqState q = seq_state_new();
  q.settings.enabled = 1;
  q.settings.direction = direction;
  q.settings.tracks[0].on = 1;
  q.settings.tracks[0].length = length;
  for (auto& st : q.settings.tracks[0].steps) st.on = 1;
  q.running = true;
  sequencer_reset_positions(q);
  return q;
}

std::vector<int> visits(SeqState q, int steps) {
  std::vector<int> out;
  SeqNoteEvents ev;
  for (int i = 0; i < steps; ++i) {
    sequencer_advance(q, 6000, 48000, ev);
    out.push_back(q.currentStep[0]);
  }
  return out;
}

TEST(Sequencer, Directions) {
  EXPECT_EQ(visits(sequencer(0), 6), (std::vector<int>{0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(visits(sequencer(1), 5), (std::vector<int>{3, 2, 1, 0, 3}));
  EXPECT_EQ(visits(sequencer(2), 8), (std::vector<int>{0, 1, 2, 3, 2, 1, 0, 1}));
  for (int s : visits(sequencer(3), 50)) {
    EXPECT_GE(s, 0);
    EXPECT_LT(s, 4);
  }
}

TEST(Sequencer, NotesRatchetsSwingAndChance) {
  SeqState q = sequencer(0, 1);
  auto& step = q.settings.tracks[0].steps[0];
  step.note = -12;
  q.transposeNote = 5;
  SeqNoteEvents ev;
  sequencer_advance(q, 1, 48000, ev);
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].note, 0);
  EXPECT_EQ(ev[0].start, 0u);
  EXPECT_EQ(ev[0].gate, 3600u);  // 60 % of 6000
  step.note = 24;
  step.ratchet = 9;
  q.transposeNote = 120;
  ev.clear();
  sequencer_advance(q, 6000, 48000, ev);
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].note, 127);
  EXPECT_EQ(ev[1].start, ev[0].start + 1500);
  EXPECT_EQ(ev[0].gate, 900u);

  SeqState sw = sequencer(0, 1);
  sw.settings.swing = 75;
  ev.clear();
  sequencer_advance(sw, 1, 48000, ev);
  EXPECT_DOUBLE_EQ(sw.timeToNext, 2999.0);  // 3000-sample wait after step 0

  SeqState never = sequencer(0, 1);
  never.settings.tracks[0].steps[0].chance = 0;
  ev.clear();
  for (int i = 0; i < 20; ++i) sequencer_advance(never, 6000, 48000, ev);
  EXPECT_EQ(ev.size(), 0u);
  SeqState half = sequencer(0, 1);
  half.settings.tracks[0].steps[0].chance = 50;
  ev.clear();
  for (int i = 0; i < 200; ++i) sequencer_advance(half, 6000, 48000, ev);
  EXPECT_GT(ev.size(), 60u);
  EXPECT_LT(ev.size(), 140u);
}

TEST(Sequencer, FullQueueDropsTheNewestEvents) {
  SeqState q = sequencer(0, 1);
  for (auto& t : q.settings.tracks) {
    t.on = 1;
    t.length = 1;
    t.steps[0].on = 1;
    t.steps[0].ratchet = 4;
  }
  SeqNoteEvents ev;
  sequencer_advance(q, 6000 * 20, 48000, ev);
  EXPECT_EQ(ev.size(), ev.capacity());
}

}  // namespace
}  // namespace tonewright

#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "tonewright/engine/src/classical/composer.h"
#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"

namespace tonewright::classical {
namespace {

bool same(const std::vector<ScoreNote>& a, const std::vector<ScoreNote>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(ScoreNote)) != 0) return false;
  return true;
}

TEST(Compose, MovementsAreDeterministicAndResetEqualsNew) {
  for (std::uint8_t style = 0; style < 4; ++style)
    for (std::uint8_t ens = 0; ens < 3; ++ens) {
      SCOPED_TRACE(int(style) * 10 + ens);
      const MovementScore a = compose_movement(2024 + style, style, ens, 1);
      const MovementScore b = compose_movement(2024 + style, style, ens, 1);
      EXPECT_TRUE(same(a.notes, b.notes));
      EXPECT_GT(a.notes.size(), 100u);
      // A reset composer composes as a new one.
      MovementPlan other = plan_movement(99, Romantic, 0);
      auto c = composer_new(other);
      for (std::size_t i = 0; i < other.sectionCount; ++i) compose_section(*c, i, 0);
      MovementPlan plan = plan_movement(2024 + style, style, 1);
      plan.ensemble = ens;
      composer_reset(*c, plan);
      std::vector<ScoreNote> again;
      std::int64_t start = 0;
      for (std::size_t i = 0; i < plan.sectionCount; ++i) {
        compose_section(*c, i, start);
        again.insert(again.end(), c->notes.begin(), c->notes.end());
        start += c->sectionLength;
      }
      EXPECT_TRUE(same(a.notes, again));
      EXPECT_EQ(start, a.totalTicks);
    }
}

TEST(Compose, NotesKeepTheirRules) {
  for (std::uint32_t seed : {1u, 2024u, 31337u})
    for (std::uint8_t style = 0; style < 4; ++style)
      for (std::uint8_t ens = 0; ens < 3; ++ens) {
        MovementPlan plan = plan_movement(seed, style, seed % 2);
        plan.ensemble = ens;
        auto c = composer_new(plan);
        std::int64_t start = 0;
        std::set<int> instruments;
        for (std::size_t i = 0; i < plan.sectionCount; ++i) {
          compose_section(*c, i, start);
          for (std::size_t k = 0; k < c->notes.size(); ++k) {
            const ScoreNote& n = c->notes[k];
            ASSERT_LT(n.instrument, kInstruments);
            instruments.insert(n.instrument);
            EXPECT_GE(n.duration, 1);
            EXPECT_GE(n.start, start);
            EXPECT_GE(n.velocity, 0.02f);
            EXPECT_LE(n.velocity, 1.0f);
            EXPECT_GE(n.endVelocity, 0.02f);
            EXPECT_LE(n.endVelocity, 1.0f);
            if (n.instrument != GranCassa && n.instrument != Cymbals) {
              EXPECT_GE(n.pitch, INSTRUMENTS[n.instrument].low);
              EXPECT_LE(n.pitch, INSTRUMENTS[n.instrument].high);
              const ChordEvent* e = chord_at(*c, n.start - start);
              ASSERT_NE(e, nullptr);
              EXPECT_TRUE(scale_has(key_scale(e->tonic, e->minor), n.pitch));
            }
            if (k > 0) {
              const ScoreNote& p = c->notes[k - 1];
              EXPECT_TRUE(p.start < n.start || (p.start == n.start && p.pitch <= n.pitch));
            }
          }
          start += c->sectionLength;
        }
        if (ens == PianoSolo) EXPECT_EQ(instruments, std::set<int>{Piano});
        else EXPECT_GT(instruments.size(), 5u);
      }
}

TEST(Compose, ScoreOfTheCinematicConcerto) {
  const MovementScore s = compose_movement(2024, Cinematic, PianoConcerto, 0);
  EXPECT_EQ(s.bars, 44);
  EXPECT_EQ(s.barTicks, 1440);
  EXPECT_EQ(s.beats, 2);
  // Eleven sections of at least four bars, plus the closing bar.
  EXPECT_GE(s.totalTicks, 45 * 1440);
  bool piano = false, orchestra = false;
  for (const ScoreNote& n : s.notes) {
    piano = piano || n.instrument == Piano;
    orchestra = orchestra || n.instrument < Piano;
    EXPECT_LT(n.start, s.totalTicks);
  }
  EXPECT_TRUE(piano && orchestra);
}

TEST(Compose, SectionIndexBeyondThePlanUsesTheLastRecord) {
  MovementPlan plan = plan_movement(2024, Classical, 1);
  auto c = composer_new(plan);
  compose_section(*c, 60, 0);
  EXPECT_GT(c->notes.size(), 0u);
  EXPECT_EQ(c->plan.sections[plan.sectionCount - 1].closingBar, true);
  // The closing bar is part of the section.
  EXPECT_EQ(c->sectionLength % bar_ticks(plan), 0);
  EXPECT_GE(c->sectionLength, std::int64_t(plan.sections[plan.sectionCount - 1].bars + 1) * bar_ticks(plan));
}

TEST(Compose, ComposingASectionAllocatesNothing) {
  MovementPlan plan = plan_movement(5, Romantic, 0);
  plan.ensemble = PianoConcerto;
  auto c = composer_new(plan);
  std::int64_t start = 0;
  fx::testing::AllocationWatch watch;
  for (std::size_t i = 0; i < plan.sectionCount; ++i) {
    compose_section(*c, i, start);
    start += c->sectionLength;
  }
  EXPECT_EQ(watch.count(), 0u);
}

// A Composer holding the given chords in root position, one bar each.
std::unique_ptr<Composer> chords_in_c(std::uint8_t style, std::initializer_list<const char*> symbols) {
  MovementPlan plan = plan_movement(1, style, 0);
  plan.beatsPerBar = 4;
  plan.sixteenthsPerBeat = 4;
  auto c = composer_new(plan);
  std::int64_t t = 0;
  for (const char* s : symbols) {
    ChordEvent& e = c->chords[c->chordCount++];
    e.chord = realise_chord(parse_chord_symbol(s, 0, false), 0, false);
    e.start = t;
    e.length = 1920;
    t += 1920;
  }
  c->sectionLength = t;
  return c;
}

TEST(BassLine, SmoothestOctaves) {
  auto a = chords_in_c(Baroque, {"I", "V", "I"});
  bass_line(*a);
  EXPECT_EQ(a->chords[0].bass, 48);
  EXPECT_EQ(a->chords[1].bass, 43);
  EXPECT_EQ(a->chords[2].bass, 48);
  EXPECT_NEAR(a->search.cost[2][1], 1.583, 0.002);
  EXPECT_EQ(a->lastBass, 48);
  auto b = chords_in_c(Baroque, {"I", "IV", "V", "I"});
  bass_line(*b);
  EXPECT_EQ(b->chords[0].bass, 48);
  EXPECT_EQ(b->chords[1].bass, 41);
  EXPECT_EQ(b->chords[2].bass, 43);
  EXPECT_EQ(b->chords[3].bass, 48);
  // The cinematic register.
  for (std::uint32_t seed = 0; seed < 30; ++seed) {
    const MovementScore s = compose_movement(seed, Cinematic, Orchestra, 0);
    (void)s;
  }
  auto c = chords_in_c(Cinematic, {"I", "IV", "V", "vi", "ii", "iii", "I"});
  bass_line(*c);
  for (std::size_t i = 0; i < c->chordCount; ++i) {
    EXPECT_GE(c->chords[i].bass, 31);
    EXPECT_LE(c->chords[i].bass, 52);
  }
}

TEST(HarmonicPlan, TemplateTimesAndClosingBar) {
  // Find section and template draws that pick "I | V7 I" and then "IV | V".
  for (std::uint32_t seed = 1;; ++seed) {
    Rng probeS{seed}, probeT{seed * 7919u};
    const double u1 = probeS.next(), b1 = probeT.next();
    if (!(u1 < 0.2 && b1 >= 0.25 && b1 < 0.5)) continue;
    auto c = chords_in_c(Baroque, {});
    c->plan.style = Baroque;
    c->plan.compound = false;
    FormSection s;
    s.kind = OpenTheme;
    s.bars = 4;
    Rng sec{seed}, tem{seed * 7919u};
    harmonic_plan(*c, s, sec, tem);
    ASSERT_EQ(c->chordCount, 5u);
    const std::int64_t starts[5] = {0, 1920, 2880, 3840, 5760}, lengths[5] = {1920, 960, 960, 1920, 1920};
    const int roots[5] = {0, 7, 0, 5, 7};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(c->chords[std::size_t(i)].start, starts[i]);
      EXPECT_EQ(c->chords[std::size_t(i)].length, lengths[i]);
      EXPECT_EQ(c->chords[std::size_t(i)].chord.root, roots[i]);
    }
    EXPECT_EQ(c->sectionLength, 7680);
    s.closingBar = true;
    Rng sec2{seed}, tem2{seed * 7919u};
    harmonic_plan(*c, s, sec2, tem2);
    EXPECT_EQ(c->chords[4].length, 3840);
    EXPECT_EQ(c->sectionLength, 9600);
    break;
  }
}

TEST(HarmonicPlan, LocalKeysAndRhythmInSixEight) {
  // "@vi i iv | V7 i | @ii iv V | i V" is the third text of Baroque major slot 6.
  for (std::uint32_t seed = 1;; ++seed) {
    Rng probeT{seed};
    if (probeT.next() < 2.0 / 3.0) continue;
    auto c = chords_in_c(Baroque, {});
    FormSection s;
    s.kind = Sequence;
    s.bars = 4;
    Rng sec{seed ^ 0x55u}, tem{seed};
    harmonic_plan(*c, s, sec, tem);
    ASSERT_EQ(c->chordCount, 8u);
    EXPECT_EQ(c->chords[0].tonic, 9);
    EXPECT_EQ(c->chords[0].minor, 1);
    EXPECT_EQ(c->chords[2].chord.root, 4);  // E of A minor's dominant
    EXPECT_EQ(c->chords[4].tonic, 2);
    EXPECT_EQ(c->chords[4].minor, 1);
    EXPECT_EQ(c->chords[4].start, 2 * 1920);
    EXPECT_EQ(c->sectionLength, 4 * 1920);
    // In 6/8 a two-chord bar is 6 + 6 sixteenths.
    c->plan.beatsPerBar = 2;
    c->plan.sixteenthsPerBeat = 6;
    c->plan.compound = true;
    Rng sec2{seed ^ 0x55u}, tem2{seed};
    harmonic_plan(*c, s, sec2, tem2);
    EXPECT_EQ(c->chords[0].length, 720);
    EXPECT_EQ(c->chords[1].length, 720);
    EXPECT_EQ(c->chords[4].start, 2 * 1440);
    break;
  }
}

}  // namespace
}  // namespace tonewright::classical

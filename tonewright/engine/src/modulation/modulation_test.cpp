#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "tonewright/engine/src/modulation/envelope.h"
#include "tonewright/engine/src/modulation/lfo.h"
#include "tonewright/engine/src/modulation/routes.h"

namespace tonewright {
namespace {

// Samples until the output first reaches `target` (within eps), or -1.
int samples_until(Envelope& e, float target, int limit, float eps = 1e-4f) {
  for (int i = 1; i <= limit; ++i) {
    if (std::fabs(envelope_next(e) - target) <= eps) return i;
  }
  return -1;
}

TEST(Envelope, StageTimingAt48k) {
  Envelope e = envelope_settings_new(0, 0.01f, 0, 0.1f, 0.8f, 0.2f, 48000);
  envelope_start(e, 1.0f);
  int attack = samples_until(e, 1.0f, 2000);
  EXPECT_NEAR(attack, 480, 2);
  int decay = samples_until(e, 0.8f, 10000, 1e-6f);
  EXPECT_NEAR(decay, 4800, 2);
  for (int i = 0; i < 10000; ++i) ASSERT_NEAR(envelope_next(e), 0.8f, 1e-6);
  EXPECT_EQ(e.stage, kEnvSustain);
  envelope_release(e);
  int release = samples_until(e, 0.0f, 20000, 0.0f);
  EXPECT_NEAR(release, 9600, 2);
  EXPECT_EQ(e.stage, kEnvIdle);
}

TEST(Envelope, ReleaseDuringAttackWithAndWithoutFreerun) {
  for (int freerun = 0; freerun < 2; ++freerun) {
    Envelope e = envelope_settings_new(0, 0.01f, 0, 0.01f, 0.5f, 0.01f, 48000);
    e.freerun = static_cast<std::uint8_t>(freerun);
    envelope_start(e, 1.0f);
    float v = 0;
    for (int i = 0; i < 240; ++i) v = envelope_next(e);
    envelope_release(e);
    if (!freerun) {
      EXPECT_EQ(e.stage, kEnvRelease);
      EXPECT_NEAR(e.releaseFrom, v, 1e-6);
    } else {
      EXPECT_EQ(e.stage, kEnvAttack);
      EXPECT_TRUE(e.pending);
      float peak = 0;
      while (e.stage != kEnvRelease) peak = std::max(peak, envelope_next(e));
      EXPECT_FLOAT_EQ(peak, 1.0f);
      EXPECT_FLOAT_EQ(e.releaseFrom, 0.5f);
    }
  }
}

TEST(Envelope, ReleaseAtZeroSustainEndsAtOnce) {
  Envelope e = envelope_settings_new(0, 0.001f, 0, 0.001f, 0.0f, 1.0f, 48000);
  envelope_start(e, 1.0f);
  for (int i = 0; i < 500; ++i) envelope_next(e);
  ASSERT_EQ(e.stage, kEnvSustain);
  envelope_release(e);
  EXPECT_EQ(e.stage, kEnvIdle);
  EXPECT_EQ(envelope_next(e), 0.0f);
}

TEST(Envelope, EndlessLoopRepeatsUntilReleased) {
  Envelope e = envelope_settings_new(0.001f, 0.001f, 0, 0.01f, 0.5f, 0.01f, 48000);
  Envelope endless = e;
  endless.envLoop = 255;
  endless.stageLoop = 0;
  envelope_start(endless, 1.0f);
  int restarts = 0;
  for (int i = 0; i < 48000; ++i) {
    std::uint8_t before = endless.stage;
    envelope_next(endless);
    restarts += before == kEnvAttack && endless.stage == kEnvDelay;
    ASSERT_NE(endless.stage, kEnvSustain);
  }
  EXPECT_GT(restarts, 10);
  envelope_release(endless);
  EXPECT_EQ(endless.stage == kEnvRelease || endless.stage == kEnvIdle, true);
}

TEST(Envelope, LoopCountTwoRunsTwoAttacks) {
  Envelope e = envelope_settings_new(0, 0.001f, 0, 0.01f, 0.5f, 0.01f, 48000);
  e.envLoop = 2;
  envelope_start(e, 1.0f);
  int attacks_done = 0;
  for (int i = 0; i < 4000; ++i) {
    std::uint8_t before = e.stage;
    envelope_next(e);
    attacks_done += before == kEnvAttack && e.stage != kEnvAttack;
    attacks_done += before == kEnvAttack && e.stage == kEnvAttack && e.time == 0 && e.value == 0;
  }
  EXPECT_EQ(attacks_done, 2);
  EXPECT_EQ(e.stage, kEnvSustain);
}

TEST(Envelope, StepsAndVelocity) {
  Envelope e = envelope_settings_new(0, 0.01f, 0, 0.1f, 1.0f, 0.1f, 1000);
  e.quantize = 4;
  envelope_start(e, 1.0f);
  std::vector<float> seen;
  for (int i = 0; i < 12; ++i) {
    float v = envelope_next(e);
    if (seen.empty() || seen.back() != v) seen.push_back(v);
  }
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));

  struct Row {
    float amount, velocity, factor;
  } rows[] = {{64, 0.5f, 0.5f}, {-64, 0.5f, 1.5f}, {0, 0.5f, 1.0f}, {32, 0.0f, 0.5f}};
  for (const Row& r : rows) {
    Envelope s = envelope_settings_new(0, 0.0001f, 0, 0.1f, 1.0f, 0.1f, 1000);
    s.velEnv = r.amount;
    envelope_start(s, r.velocity);
    envelope_next(s);
    EXPECT_FLOAT_EQ(envelope_next(s), r.factor) << r.amount;
  }
}

TEST(Lfo, WaveValues) {
  EXPECT_FLOAT_EQ(lfo_wave(kLfoSquare, 0.5f), -1.0f);
  EXPECT_FLOAT_EQ(lfo_wave(kLfoTriangle, 0.25f), 0.0f);
  EXPECT_FLOAT_EQ(lfo_wave(kLfoSawUp, 1.25f), -0.5f);
  EXPECT_FLOAT_EQ(lfo_wave(kLfoTriangle, 0.0f), -1.0f);
  EXPECT_FLOAT_EQ(lfo_wave(kLfoPulse27, 0.26f), 1.0f);
  EXPECT_FLOAT_EQ(lfo_wave(kLfoPulse27, 0.28f), -1.0f);
  EXPECT_NEAR(lfo_wave(kLfoSine, 0.25f), 1.0f, 1e-6);
  EXPECT_NEAR(lfo_wave(200, 0.75f), -1.0f, 1e-6);
  for (float p = 0; p < 1; p += 0.001f) {
    float n = lfo_wave(kLfoNoise, p);
    ASSERT_GE(n, -1.0f);
    ASSERT_LE(n, 1.0f);
  }
}

TEST(Lfo, DelayFadeOneShotAndRandomShapes) {
  LfoState l;
  l.sampleRate = 1000;
  l.rate = 10;
  l.delay = 1.0f;
  l.wave = kLfoSquare;
  for (int i = 0; i < 999; ++i) ASSERT_EQ(lfo_next(l), 0.0f) << i;
  float after = 0;
  for (int i = 0; i < 10; ++i) after = std::max(after, std::fabs(lfo_next(l)));
  EXPECT_EQ(after, 1.0f);

  LfoState one;
  one.sampleRate = 1000;
  one.rate = 10;
  one.oneShot = 1;
  one.wave = kLfoSawUp;
  for (int i = 0; i < 110; ++i) lfo_next(one);
  EXPECT_TRUE(one.done);
  EXPECT_EQ(lfo_next(one), 0.0f);

  LfoState sh;
  sh.sampleRate = 1000;
  sh.rate = 10;
  sh.wave = kLfoSampleHold;
  std::vector<std::pair<float, int>> runs;
  for (int i = 0; i < 350; ++i) {
    float v = lfo_next(sh);
    if (runs.empty() || runs.back().first != v) runs.push_back({v, 0});
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 3u);
  EXPECT_NEAR(runs[1].second, 100, 1);  // one value per cycle

  LfoState rnd;
  rnd.sampleRate = 1000;
  rnd.rate = 10;
  rnd.wave = kLfoRandom;
  float prev = lfo_next(rnd);
  for (int i = 1; i < 300; ++i) {
    float v = lfo_next(rnd);
    ASSERT_LT(std::fabs(v - prev), 0.05f);  // glides, never jumps
    prev = v;
  }
}

TEST(Routes, FixedTableKeepsThirtyTwo) {
  std::vector<ModRoute> many(40, amplitude_route());
  many[31].amount = 7.0f;
  RouteTable t = fixed_table_from_slice(many.data(), many.size());
  EXPECT_EQ(t.count, 32u);
  EXPECT_EQ(t.routes[31].amount, 7.0f);
  std::vector<ModRoute> few(3, amplitude_route());
  RouteTable u = fixed_table_from_slice(few.data(), few.size());
  EXPECT_EQ(u.count, 3u);
  for (std::size_t i = 3; i < 32; ++i) {
    EXPECT_EQ(u.routes[i].dest, kDstLevel);
    EXPECT_EQ(u.routes[i].source, kSrcVelocity);
    EXPECT_EQ(u.routes[i].amount, 0.0f);
  }
}

// The sustain shortcut of envelope_next against the full stage machine, through
// whole notes with steps, velocity scaling, loops and deferred releases.
TEST(Envelope, SustainShortcutMatchesTheStageMachine) {
  struct Row {
    float sustain, velEnv, velCurve;
    std::uint8_t quantize, freerun, envLoop;
  } rows[] = {{0.8f, 0, 0, 0, 0, 0},    {0.5f, 32, 20, 0, 0, 0}, {0.3f, 0.0005f, 0, 0, 0, 0}, {0.6f, -0.002f, 0, 0, 1, 0},
              {0.7f, 0, 0, 4, 0, 0},    {0.0f, 0, 0, 1, 0, 0},   {1.0f, 0, 0, 0, 1, 2},       {0.4f, 0, 0, 0, 0, 255}};
  for (const Row& r : rows) {
    Envelope a = envelope_settings_new(0.001f, 0.002f, 0.001f, 0.003f, r.sustain, 0.002f, 48000);
    a.velEnv = r.velEnv;
    a.velCurve = r.velCurve;
    a.quantize = r.quantize;
    a.freerun = r.freerun;
    a.envLoop = r.envLoop;
    a.level = 0.9f;
    envelope_start(a, 0.6f);
    Envelope b = a;
    for (int i = 0; i < 1200; ++i) {
      if (i == 150 || i == 900) {
        envelope_release(a);
        envelope_release(b);
      }
      if (i == 600) {
        envelope_start(a, 0.6f);
        envelope_start(b, 0.6f);
      }
      ASSERT_EQ(envelope_next(a), envelope_next_stage(b)) << r.sustain << " " << i;
      ASSERT_EQ(a.stage, b.stage);
      ASSERT_EQ(a.value, b.value);
    }
  }
}

// The block forms against sample-by-sample calls, to the bit: every wave,
// delay and fade-in, one-shot ends inside a block, smoothing and quantizing.
TEST(Lfo, BlocksGiveTheValuesAndStatesOfSingleSteps) {
  for (std::uint8_t wave = 0; wave <= kLfoStep; ++wave) {
    // Variants 3 and 4 take the plain form part of the way: after a fade-in
    // ends inside a block, and until a one-shot ends inside one.
    for (int variant = 0; variant < 5; ++variant) {
      LfoState a;
      a.sampleRate = 44100;
      a.rate = 7.3f + 50.0f * static_cast<float>(variant);
      a.wave = wave;
      a.phase = 0.3f;
      a.delay = variant == 1 || variant == 3 ? 0.001f : 0.0f;
      a.fadeIn = variant == 1 || variant == 3 ? 0.002f : 0.0f;
      a.oneShot = variant == 2 || variant == 4;
      a.smooth = variant == 1 ? 0.4f : 0.0f;
      a.quantize = variant == 2 ? 4 : 0;
      for (std::size_t k = 0; k < a.stepValues.size(); ++k) a.stepValues[k] = std::sin(static_cast<float>(k));
      LfoState b = a, idle_a = a, idle_b = a;
      std::vector<float> want, got(900);
      for (std::size_t k = 0; k < 900; ++k) want.push_back(lfo_next(a));
      for (std::size_t k = 0; k < 900; ++k) lfo_advance_idle(idle_a);
      for (std::size_t at = 0, next = 1; at < 900; at += next, next = 2 * next + 1) {
        const std::size_t len = std::min<std::size_t>(next, 900 - at);
        lfo_next_block(b, got.data(), len);
        lfo_advance_idle_block(idle_b, len);
        ASSERT_EQ(0, std::memcmp(got.data(), want.data() + at, len * sizeof(float))) << int(wave) << " " << at;
      }
      EXPECT_TRUE(0 == std::memcmp(&a.phase, &b.phase, sizeof(float)) && a.cycles == b.cycles && a.done == b.done &&
                  0 == std::memcmp(&a.time, &b.time, sizeof(float)) &&
                  0 == std::memcmp(&a.smoothed, &b.smoothed, sizeof(float)));
      EXPECT_TRUE(0 == std::memcmp(&idle_a.phase, &idle_b.phase, sizeof(float)) && idle_a.cycles == idle_b.cycles &&
                  idle_a.done == idle_b.done && 0 == std::memcmp(&idle_a.time, &idle_b.time, sizeof(float)));
    }
  }
}

// Idle LFOs advanced side by side against one at a time: groups of one to
// five, some done from the start, one-shots ending inside a block.
TEST(Lfo, IdleGroupsAdvanceAsSingleLfos) {
  for (std::size_t group = 1; group <= 5; ++group) {
    std::array<LfoState, 5> single{}, side{};
    for (std::size_t j = 0; j < group; ++j) {
      LfoState& l = single[j];
      l.sampleRate = j == 2 ? 48000.0f : 44100.0f;
      l.rate = 3.0f + 97.0f * static_cast<float>(j);
      l.phase = 0.1f * static_cast<float>(j);
      l.time = 0.25f * static_cast<float>(j);
      l.oneShot = j % 2 == 1;
      l.done = j == 4;
      side[j] = l;
    }
    std::array<LfoState*, 5> lfos{};
    for (std::size_t j = 0; j < group; ++j) lfos[j] = &side[j];
    for (std::size_t at = 0, next = 1; at < 2000; at += next, next = 2 * next + 1) {
      const std::size_t len = std::min<std::size_t>(next, 2000 - at);
      for (std::size_t j = 0; j < group; ++j) {
        for (std::size_t k = 0; k < len; ++k) lfo_advance_idle(single[j]);
      }
      lfo_advance_idle_blocks(lfos.data(), group, len);
      for (std::size_t j = 0; j < group; ++j) {
        ASSERT_TRUE(0 == std::memcmp(&single[j].phase, &side[j].phase, sizeof(float)) &&
                    0 == std::memcmp(&single[j].time, &side[j].time, sizeof(float)) &&
                    single[j].cycles == side[j].cycles && single[j].done == side[j].done)
            << group << " " << j << " " << at;
      }
    }
  }
}

}  // namespace
}  // namespace tonewright

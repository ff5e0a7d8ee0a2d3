#include "caverla/engine/src/reverb/reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::reverb {
namespace {

using tonewright::fx::testing::decay_time_60;
using tonewright::fx::testing::rms;
using tonewright::fx::testing::tone_amplitude;

constexpr float kRate = 48000.0f;

ReverbParams params(ReverbType type, float time) {
  ReverbParams p;
  p.kind = static_cast<std::uint8_t>(type);
  p.timeS = time;
  p.hiDamp = 0.0f;
  p.loDamp = 0.0f;
  p.predelayMs = 0.0f;
  return p;
}

struct Render {
  std::vector<float> left, right;
};

// The response to a unit impulse, or to `input` when given.
Render render(ReverbEngine& r, std::size_t n, const std::vector<float>& input = {1.0f}) {
  Render out;
  out.left.reserve(n);
  out.right.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = i < input.size() ? input[i] : 0.0f;
    const StereoSample s = r.process(x, x, 1.0f);
    out.left.push_back(s.left);
    out.right.push_back(s.right);
  }
  return out;
}

TEST(ReverbEngine, DecayTimeFollowsTheSettingForEveryAlgorithmFamily) {
  struct Case {
    ReverbType type;
    float time;
  } cases[] = {{ReverbType::Room, 0.8f}, {ReverbType::Hall, 1.5f}, {ReverbType::Hall, 3.0f},
               {ReverbType::Chamber, 2.0f}, {ReverbType::Plate, 1.5f}, {ReverbType::Moorer, 2.0f},
               {ReverbType::Lx224, 2.0f}};
  for (const Case& k : cases) {
    ReverbEngine r(kRate);
    r.update(params(k.type, k.time));
    const Render out = render(r, static_cast<std::size_t>(kRate * k.time * 1.3f));
    const double rt = decay_time_60(out.left, kRate, 0);
    EXPECT_NEAR(rt, k.time, 0.2 * k.time) << "type " << int(k.type) << " time " << k.time;
  }
}

// The output level glides 0.001 of the way a sample, seconds at the lowest
// rates; after a reset (or on a new engine) nothing has sounded, so the first
// settings must sound at their own level, not glide from earlier ones.
TEST(ReverbEngine, AResetEngineSoundsAsANewOneDoesAtEveryRate) {
  const auto energy_db = [](ReverbEngine& r, float rate) {
    const Render out = render(r, static_cast<std::size_t>(4.0f * rate), {0.5f});
    double sum = 0.0;
    for (std::size_t i = 0; i < out.left.size(); ++i) sum += out.left[i] * out.left[i] + out.right[i] * out.right[i];
    return 10.0 * std::log10(sum);
  };
  for (float rate : {45.0f, 600.0f, 44100.0f, 48000.0f, 96000.0f}) {
    const ReverbParams wanted = params(ReverbType::Lx224, 30.0f);
    // Settled at the wanted level long ago, then emptied.
    ReverbEngine settled(rate);
    settled.update(wanted);
    render(settled, static_cast<std::size_t>(rate) + 5000, {});
    settled.reset();
    settled.update(wanted);
    const double settled_db = energy_db(settled, rate);
    EXPECT_GT(settled_db, -60.0) << rate;

    ReverbEngine fresh(rate);
    fresh.update(wanted);
    EXPECT_NEAR(energy_db(fresh, rate), settled_db, 0.3) << rate;

    ReverbEngine used(rate);
    used.update(params(ReverbType::Hall, 0.5f));
    render(used, static_cast<std::size_t>(rate), {0.5f});
    used.reset();
    used.update(wanted);
    EXPECT_NEAR(energy_db(used, rate), settled_db, 0.3) << rate;
  }
}

// A reset that finds nothing played since the engine was built leaves its
// memory as it is; one after playing must empty every line, whatever the
// type ran through them.
TEST(ReverbEngine, AResetAfterPlayingEmptiesEveryLineAndOneBeforeChangesNothing) {
  const auto peak = [](const Render& out) {
    float m = 0.0f;
    for (std::size_t i = 0; i < out.left.size(); ++i) m = std::max({m, std::fabs(out.left[i]), std::fabs(out.right[i])});
    return m;
  };
  for (ReverbType type : {ReverbType::Room, ReverbType::Hall, ReverbType::Plate, ReverbType::Chamber,
                          ReverbType::Moorer, ReverbType::Shimmer, ReverbType::Lx224}) {
    const ReverbParams p = params(type, 4.0f);
    ReverbEngine fresh(kRate), reset_first(kRate);
    fresh.update(p);
    reset_first.reset();
    reset_first.update(p);
    const Render a = render(fresh, 4800), b = render(reset_first, 4800);
    EXPECT_EQ(a.left, b.left) << int(type);
    EXPECT_EQ(a.right, b.right) << int(type);

    // Still ringing loudly when reset; then silence in gives silence out.
    ASSERT_GT(peak(render(fresh, 4800, {})), 1e-3f) << int(type);
    fresh.reset();
    fresh.update(p);
    EXPECT_EQ(peak(render(fresh, 2 * 48000, {})), 0.0f) << int(type);
  }
}

TEST(ReverbEngine, FreezeHoldsTheTailAndIgnoresNewInput) {
  ReverbEngine r(kRate);
  ReverbParams p = params(ReverbType::Hall, 2.0f);
  r.update(p);
  std::vector<float> burst(4800);
  for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = std::sin(0.05f * float(i)) * 0.5f;
  render(r, 9600, burst);
  p.freeze = true;
  r.update(p);
  render(r, 2400);
  // Loud input after the 20 ms ramp must not enter the frozen tail.
  std::vector<float> loud(48000, 0.8f);
  const Render held = render(r, 4 * 48000, loud);
  const double early = rms(held.left, 24000, 48000), late = rms(held.left, 168000, 192000);
  EXPECT_GT(early, 1e-3);
  EXPECT_NEAR(20.0 * std::log10(late / early), 0.0, 1.0);
  for (float v : held.left) ASSERT_TRUE(std::isfinite(v));
}

TEST(ReverbEngine, FrozenCombsHoldTheirTailAndIgnoreNewInput) {
  // Four seconds of held tail pass many times round every comb line. The
  // eight combs beat against each other, so the level wanders a little.
  for (ReverbType type : {ReverbType::Plate, ReverbType::Moorer}) {
    ReverbEngine quiet(kRate), loud(kRate);
    ReverbParams p = params(type, 2.0f);
    std::vector<float> burst(4800);
    for (std::size_t i = 0; i < burst.size(); ++i) burst[i] = std::sin(0.05f * float(i)) * 0.5f;
    for (ReverbEngine* r : {&quiet, &loud}) {
      r->update(p);
      render(*r, 9600, burst);
      p.freeze = true;
      r->update(p);
      render(*r, 2400);
      p.freeze = false;
    }
    const Render held = render(quiet, 4 * 48000, {0.0f});
    const Render fed = render(loud, 4 * 48000, std::vector<float>(4 * 48000, 0.8f));
    for (std::size_t i = 0; i < held.left.size(); ++i) {
      ASSERT_EQ(held.left[i], fed.left[i]) << int(type) << " at " << i;
      ASSERT_TRUE(std::isfinite(held.left[i]));
    }
    const double early = rms(held.left, 24000, 48000), late = rms(held.left, 168000, 192000);
    EXPECT_GT(early, 1e-3) << int(type);
    EXPECT_NEAR(20.0 * std::log10(late / early), 0.0, 6.0) << int(type);
  }
}

TEST(ReverbEngine, TypeChangesSwitchAtOnceWhenFreshAndFadeWhenRunning) {
  ReverbEngine r(kRate);
  r.update(params(ReverbType::Plate, 2.0f));
  EXPECT_EQ(r.type(), ReverbType::Plate);  // fresh: no fade
  render(r, 4800, std::vector<float>(4800, 0.3f));
  r.update(params(ReverbType::Room, 2.0f));
  EXPECT_EQ(r.type(), ReverbType::Plate);  // running: the old type fades out first
  r.update(params(ReverbType::Chamber, 2.0f));
  const Render out = render(r, 1200, std::vector<float>(1200, 0.3f));
  EXPECT_EQ(r.type(), ReverbType::Chamber);  // two changes in one fade end on the latest
  // The fade reaches silence at 480 samples, then rises again from cleared lines.
  EXPECT_LT(std::fabs(out.left[479]), 1e-6f);
  EXPECT_LT(std::fabs(out.left[470]), 0.05f * (std::fabs(out.left[10]) + 1e-3f) + 1e-3f);
  for (std::size_t i = 1; i < out.left.size(); ++i) ASSERT_LT(std::fabs(out.left[i] - out.left[i - 1]), 0.05f);
}

TEST(ReverbEngine, WidthZeroIsMonoAndDensityZeroLeavesOnlyEarlyReflections) {
  ReverbEngine mono(kRate);
  ReverbParams p = params(ReverbType::Hall, 1.5f);
  p.width = 0.0f;
  mono.update(p);
  std::vector<float> noise(4800);
  std::uint32_t s = 1;
  for (auto& v : noise) v = float(int(s = s * 1664525u + 1013904223u) >> 8) / 8388608.0f * 0.5f;
  std::vector<float> left_only(noise);
  Render out;
  for (std::size_t i = 0; i < 24000; ++i) {
    const float x = i < noise.size() ? noise[i] : 0.0f;
    const StereoSample y = mono.process(x, 0.0f, 1.0f);
    out.left.push_back(y.left);
    out.right.push_back(y.right);
  }
  for (std::size_t i = 0; i < out.left.size(); ++i) ASSERT_FLOAT_EQ(out.left[i], out.right[i]);

  ReverbEngine dry(kRate);
  p = params(ReverbType::Hall, 3.0f);
  p.density = 0.0f;
  dry.update(p);
  const Render tail = render(dry, 48000);
  EXPECT_GT(rms(tail.left, 0, 4800), 1e-4);     // the early taps, within 100 ms
  EXPECT_EQ(rms(tail.left, 9600, 48000), 0.0);  // no tank at all
}

TEST(ReverbEngine, ToneTiltsTheOutput) {
  auto band_ratio = [](float tone) {
    ReverbEngine r(kRate);
    ReverbParams p = params(ReverbType::Hall, 1.0f);
    p.tone = tone;
    r.update(p);
    const Render out = render(r, 24000);
    return tone_amplitude(out.left, 8000.0, kRate, 2400, 24000) / tone_amplitude(out.left, 150.0, kRate, 2400, 24000);
  };
  const double flat = band_ratio(0.0f), dark = band_ratio(-64.0f), thin = band_ratio(64.0f);
  EXPECT_LT(dark, flat * 0.1);
  EXPECT_GT(thin, flat * 10.0);
}

TEST(ReverbEngine, ShimmerAddsTheOctaveAbove) {
  auto octave_share = [](ReverbType type) {
    ReverbEngine r(kRate);
    ReverbParams p = params(type, 3.0f);
    p.density = 1.0f;
    r.update(p);
    std::vector<float> tone(24000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.4f * std::sin(2.0f * float(M_PI) * 300.0f * float(i) / kRate);
    const Render out = render(r, 96000, tone);
    return tone_amplitude(out.left, 600.0, kRate, 48000, 96000) / tone_amplitude(out.left, 300.0, kRate, 48000, 96000);
  };
  EXPECT_GT(octave_share(ReverbType::Shimmer), 4.0 * octave_share(ReverbType::Hall));
}

TEST(ReverbEngine, StaysBoundedAndFiniteAtTheExtremes) {
  for (int type = 0; type < kReverbTypeCount; ++type) {
    ReverbEngine r(kRate);
    ReverbParams p = params(static_cast<ReverbType>(type), 90.0f);
    p.warm = 2.5f;
    p.size = 1.0f;
    p.modDepth = 1.0f;
    p.stereoIn = true;
    p.shimmerFat = true;
    p.shimmerPitch = 1e9f;  // clamped to 24
    p.predelayMs = std::nanf("");
    r.update(p);
    float peak = 0.0f;
    for (int i = 0; i < 48000; ++i) {
      const float x = (i % 97 < 40) ? 1.0f : -1.0f;
      const StereoSample y = r.process(x, -x, 1.0f);
      ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << type;
      peak = std::max(peak, std::fabs(y.left));
    }
    EXPECT_LT(peak, 100.0f) << type;
  }
}

// The shortest time with the largest size, the ends of the ranges the layer
// clamps to (and a time below the range, which clamps there), as the engine
// runs them: with denormals flushed. Every sample stays finite and the tail
// dies away, at the rates hosts use.
TEST(ReverbEngine, EveryTypeStaysFiniteAtTheShortestTimeAndLargestSize) {
  tonewright::fx::ScopedFlushDenormals flushed;
  struct Case {
    float size, time;
  } cases[] = {{1.0f, 0.05f}, {1.0f, -3.0f}, {127.0f / 128.0f, 0.05f}};
  for (float rate : {48000.0f, 192000.0f}) {
    for (int type = 0; type < kReverbTypeCount; ++type) {
      for (const Case& c : cases) {
        if (rate > 48000.0f && &c != &cases[0]) continue;  // the high rate for the first case only
        ReverbEngine r(rate);
        ReverbParams p = params(static_cast<ReverbType>(type), c.time);
        p.size = c.size;
        p.loDamp = 1.0f;
        p.predelayMs = 20.0f;
        r.update(p);
        const auto n = static_cast<std::size_t>(rate);
        const auto burst = static_cast<std::size_t>(0.05f * rate);
        float peak = 0.0f, last = 0.0f;
        for (std::size_t i = 0; i < n; ++i) {
          const float x = i < burst ? 0.5f * std::sin(0.05f * float(i)) : 0.0f;
          const StereoSample y = r.process(x, x, 1.0f);
          ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right))
              << "rate " << rate << " type " << type << " size " << c.size << " time " << c.time << " at " << i;
          peak = std::max(peak, std::fabs(y.left));
          if (i >= n - n / 10) last = std::max(last, std::fabs(y.left));
        }
        EXPECT_GT(peak, 0.01f) << "rate " << rate << " type " << type;
        EXPECT_LT(last, 0.01f * peak) << "rate " << rate << " type " << type << " size " << c.size << " time " << c.time;
      }
    }
  }
}

// A 220 Hz sine through the reverb, `change` applied to its settings between
// two blocks after one second. Returns how far the energy above 4 kHz in any
// 10 ms window of the 0.6 s after the change rises over the highest window of
// the half second before it (in dB), counting nothing below 90 dB under the
// output's peak. `later`, when given, is applied 0.3 s after `change`.
double click_over_steady(float rate, ReverbType type, const std::function<void(ReverbParams&)>& change,
                         const std::function<void(ReverbParams&)>& later = {}) {
  ReverbEngine r(rate);
  ReverbParams p;
  p.kind = static_cast<std::uint8_t>(type);
  const std::size_t block = static_cast<std::size_t>(rate / 200.0f);  // 5 ms, a whole number of windows apart
  const std::size_t at = 200 * block, n = 320 * block;
  std::vector<float> out(n);
  for (std::size_t b = 0; b < n; b += block) {
    if (b == at) change(p);
    if (b == at + 60 * block && later) later(p);
    r.update(p);
    for (std::size_t i = b; i < b + block; ++i) {
      const float x = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * double(i) / rate));
      out[i] = r.process(x, x, 1.0f).left;
    }
  }
  return tonewright::fx::testing::click_rise(out, rate, at, 2 * block).over_steady;
}

TEST(ReverbEngine, SettingChangesAndTypeSwitchesAreFreeOfClicks) {
  // Every setting that changes how the tank is read or fed glides or
  // cross-fades: no change lifts the energy above 4 kHz more than a few dB
  // (a jump used to lift it 45 to 80 dB, up to 30 dB under the peak).
  struct Change {
    const char* name;
    std::function<void(ReverbParams&)> apply;
  };
  const std::vector<Change> changes = {
      {"time", [](ReverbParams& p) { p.timeS = 0.5f; }},
      {"size up", [](ReverbParams& p) { p.size = 1.0f; }},
      {"size down", [](ReverbParams& p) { p.size = 0.0f; }},
      {"diffusion", [](ReverbParams& p) { p.diffusion = 1.0f; }},
      {"pre-delay", [](ReverbParams& p) { p.predelayMs = 21.0f; }},
      {"freeze", [](ReverbParams& p) { p.freeze = true; }},
      {"density", [](ReverbParams& p) { p.density = 1.0f; }},
      {"early level", [](ReverbParams& p) { p.erLevel = 1.0f; }},
      {"width", [](ReverbParams& p) { p.width = 0.0f; }},
      {"tone", [](ReverbParams& p) { p.tone = -40.0f; }},
      {"low damping", [](ReverbParams& p) { p.loDamp = 1.0f; }},
      {"modulation", [](ReverbParams& p) { p.modDepth = 1.0f; }},
      {"type", [](ReverbParams& p) { p.kind = static_cast<std::uint8_t>(p.kind == 2 ? ReverbType::Hall : ReverbType::Plate); }},
  };
  for (ReverbType type : {ReverbType::Hall, ReverbType::Plate, ReverbType::Moorer, ReverbType::Room, ReverbType::Lx224}) {
    for (const Change& c : changes) {
      EXPECT_LT(click_over_steady(48000.0f, type, c.apply), 6.0) << c.name << " type " << int(type);
    }
  }
  for (float rate : {44100.0f, 96000.0f}) {
    for (ReverbType type : {ReverbType::Hall, ReverbType::Plate, ReverbType::Lx224}) {
      for (const Change& c : changes) {
        EXPECT_LT(click_over_steady(rate, type, c.apply), 6.0) << c.name << " type " << int(type) << " at " << rate;
      }
    }
  }
  // Freeze released glides back as well.
  for (ReverbType type : {ReverbType::Hall, ReverbType::Plate, ReverbType::Lx224}) {
    EXPECT_LT(click_over_steady(
                  48000.0f, type, [](ReverbParams& p) { p.freeze = true; }, [](ReverbParams& p) { p.freeze = false; }),
              6.0)
        << int(type);
  }
}

TEST(ReverbEngine, BlocksGiveWhatSampleBySampleGives) {
  // Blocks of several sizes, with settings that change between blocks, give
  // the same samples as one call a sample, for every type and at low and
  // high rates (where the plate's stretches are shortest and longest).
  struct Case {
    const char* name;
    std::function<void(ReverbParams&, int block)> change;
  };
  const std::vector<Case> cases = {
      {"defaults", [](ReverbParams&, int) {}},
      {"stereo in, warmth, tone", [](ReverbParams& p, int) { p.stereoIn = true, p.warm = 1.5f, p.tone = -30.0f; }},
      {"deep fast modulation", [](ReverbParams& p, int) { p.modDepth = 1.0f, p.modRate = 40.0f, p.size = 0.0f; }},
      {"longest pre-delay", [](ReverbParams& p, int) { p.predelayMs = 1000.0f, p.size = 1.0f; }},
      // A new level after steady running: the smoothed gain glides to it.
      {"time", [](ReverbParams& p, int b) { p.timeS = b >= 1 ? 4.0f : 1.5f; }},
      {"changes", [](ReverbParams& p, int b) {
         if (b == 6) p.size = 0.9f;
         if (b == 12) p.freeze = true;
         if (b == 20) p.freeze = false;
         if (b == 26) p.predelayMs = 120.0f;
         if (b == 30) p.kind = static_cast<std::uint8_t>(p.kind == 2 ? ReverbType::Moorer : ReverbType::Plate);
       }},
  };
  for (float rate : {8000.0f, 48000.0f, 96000.0f}) {
    const std::size_t n = static_cast<std::size_t>(rate * 0.4f);
    std::vector<float> l(n), r(n), mix(n);
    for (std::size_t i = 0; i < n; ++i) {
      l[i] = i < n / 3 ? std::sin(0.031f * float(i)) * 0.6f : 0.0f;
      r[i] = i < n / 3 ? std::sin(0.017f * float(i) + 1.0f) * 0.4f : 0.0f;
      mix[i] = 0.5f + 0.5f * std::sin(0.001f * float(i));
    }
    for (int type = 0; type < kReverbTypeCount; ++type) {
      for (const Case& c : cases) {
        for (std::size_t block : {std::size_t{1}, std::size_t{37}, std::size_t{256}}) {
          ReverbEngine one(rate), many(rate);
          ReverbParams p = params(static_cast<ReverbType>(type), 1.5f);
          std::vector<float> bl(n), br(n);
          for (std::size_t at = 0, b = 0; at < n; at += block, ++b) {
            c.change(p, static_cast<int>(b * block / 256));
            one.update(p);
            many.update(p);
            const std::size_t m = std::min(block, n - at);
            for (std::size_t i = at; i < at + m; ++i) {
              const StereoSample w = one.process(l[i], r[i], mix[i]);
              bl[i] = w.left, br[i] = w.right;
            }
            std::vector<float> ol(m), orr(m);
            many.process_block(&l[at], &r[at], &mix[at], ol.data(), orr.data(), m);
            for (std::size_t i = 0; i < m; ++i) {
              ASSERT_EQ(ol[i], bl[at + i]) << c.name << " type " << type << " rate " << rate << " block " << block
                                           << " at " << at + i;
              ASSERT_EQ(orr[i], br[at + i]) << c.name << " type " << type << " rate " << rate << " at " << at + i;
            }
          }
        }
      }
    }
  }
}

TEST(ReverbEngine, UpdateAndProcessAllocateNothing) {
  ReverbEngine r(kRate);
  tonewright::fx::testing::AllocationWatch watch;
  for (int type = 0; type < kReverbTypeCount; ++type) {
    ReverbParams p = params(static_cast<ReverbType>(type), 2.0f);
    p.shimmerFat = type % 2 == 0;
    r.update(p);
    for (int i = 0; i < 2000; ++i) r.process(0.1f, -0.1f, 0.5f);
  }
  EXPECT_EQ(watch.count(), 0u);
}

}  // namespace
}  // namespace caverla::reverb

#include "caverla/engine/src/rev7/rev7.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::rev7 {
namespace {

using tonewright::fx::testing::decay_time_60;
using tonewright::fx::testing::rms;

constexpr float kRate = 48000.0f;

Rev7Settings settings(Rev7Mode mode) {
  Rev7Settings s;
  s.mode = mode;
  s.predelayMs = 0;
  s.width = 128;  // each side hears its own channel
  return s;
}

struct Render {
  std::vector<float> left, right;
};

Render render(Rev7Engine& unit, std::size_t n, const std::vector<float>& input = {1.0f}, float right_gain = 1.0f) {
  Render out;
  out.left.reserve(n);
  out.right.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = i < input.size() ? input[i] : 0.0f;
    const StereoSample y = unit.process(x, right_gain * x);
    out.left.push_back(y.left);
    out.right.push_back(y.right);
  }
  return out;
}

std::vector<float> noise(std::size_t n, unsigned seed, float level = 0.3f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-level, level);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

TEST(Rev7Engine, RunsItsCoreAtTheReducedRate) {
  const std::tuple<float, int, float> cases[] = {
      {48000, 0, 31250}, {48000, 1, 15625}, {48000, 2, 15625}, {22050, 0, 22050}, {96000, 0, 31250}, {44100, 1, 15625}};
  for (const auto& [rate, mode, internal] : cases) {
    Rev7Engine unit(rate);
    Rev7Settings s;
    s.rate = static_cast<std::uint8_t>(mode);
    unit.update(rev7_params(s, 0.0f));
    EXPECT_EQ(unit.internal_rate(), internal) << rate << " " << mode;
  }
}

TEST(Rev7Engine, ReverbDecayFollowsTheTime) {
  // The springs lose 1.24 times as fast as the time says, by design.
  const std::tuple<Rev7Mode, float, float> cases[] = {
      {Rev7Mode::Hall, 2.0f, 2.0f},  {Rev7Mode::Hall, 4.0f, 4.0f},          {Rev7Mode::Room, 1.0f, 1.0f},
      {Rev7Mode::Plate, 2.5f, 2.5f}, {Rev7Mode::Early, 1.5f, 1.5f},         {Rev7Mode::Spring, 2.0f, 2.0f / 1.24f},
      {Rev7Mode::Spring, 3.5f, 3.5f / 1.24f}};
  for (const auto& [mode, time, expected] : cases) {
    Rev7Settings s = settings(mode);
    s.timeS = time;
    s.high = 100;  // no extra high-frequency loss
    s.erLevel = 0;
    s.bits = 32;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    const Render out = render(unit, static_cast<std::size_t>(kRate * (0.2f + 0.5f * time)));
    EXPECT_NEAR(decay_time_60(out.left, kRate, 4800, -3.0, -25.0), expected, 0.2 * expected)
        << int(mode) << " " << time;
  }
}

TEST(Rev7Engine, APreDelayOfPSamplesDelaysByPMinusOne) {
  // The chorus carries the pre-delayed mid straight to the output.
  auto onset = [](float predelay) {
    Rev7Settings s = settings(Rev7Mode::Chorus);
    s.predelayMs = predelay;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    const Render out = render(unit, 9600);
    for (std::size_t i = 0; i < out.left.size(); ++i)
      if (out.left[i] != 0.0f) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(onset(0), 0);
  EXPECT_EQ(onset(1.0f / 48.0f), 0);
  EXPECT_EQ(onset(10), 479);
  EXPECT_EQ(onset(5), 239);
}

TEST(Rev7Engine, AFloatTailGatesToExactZeroAndAShortWordTruncatesItself) {
  for (std::uint8_t bits : {32, 16, 8}) {
    Rev7Settings s = settings(Rev7Mode::Hall);
    s.timeS = 0.5f;
    s.bits = bits;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    tonewright::fx::ScopedFlushDenormals flush;  // as on the audio thread
    const Render out = render(unit, 192000, noise(4800, 1));
    // 1.7 T after the input ends the writes stop dithering; the float memory
    // then writes zeros, the quantised one truncates toward zero.
    bool silent_end = true;
    for (std::size_t i = 4800 + 96000; i < out.left.size(); ++i) silent_end = silent_end && out.left[i] == 0.0f;
    EXPECT_TRUE(silent_end) << int(bits);
    EXPECT_GT(rms(out.left, 4800, 9600), 1e-3) << int(bits);
  }
  // A coarse word leaves a louder, rougher tail than a fine one before it stops.
  auto tail = [](std::uint8_t bits) {
    Rev7Settings s = settings(Rev7Mode::Hall);
    s.timeS = 2.0f;
    s.bits = bits;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    const Render out = render(unit, 48000, noise(2400, 2));
    const auto clean = [&] {
      Rev7Settings f = s;
      f.bits = 32;
      Rev7Engine u(kRate);
      u.update(rev7_params(f, 0.0f));
      return render(u, 48000, noise(2400, 2));
    }();
    std::vector<float> diff(out.left.size());
    for (std::size_t i = 0; i < diff.size(); ++i) diff[i] = out.left[i] - clean.left[i];
    return rms(diff, 24000, 48000);
  };
  EXPECT_GT(tail(8), 10.0 * tail(16));
}

TEST(Rev7Engine, FreezeHoldsTheTailForeverAndShutsTheInput) {
  Rev7Settings s = settings(Rev7Mode::Hall);
  s.timeS = 0.5f;
  Rev7Engine unit(kRate);
  unit.update(rev7_params(s, 0.0f));
  render(unit, 9600, noise(9600, 3));
  s.freeze = true;
  unit.update(rev7_params(s, 0.0f));
  render(unit, 2400);
  const Render out = render(unit, 192000, noise(192000, 4));  // input while frozen is not heard
  const double early = rms(out.left, 0, 9600), late = rms(out.left, 182400, 192000);
  EXPECT_GT(early, 1e-3);
  EXPECT_NEAR(20.0 * std::log10(late / early), 0.0, 1.5);
}

// The gain a gate applies, sample by sample: the gated output over the same
// core ungated (the early mode runs the same tank), scaled to 1 when open.
std::vector<float> gate_gain(Rev7Mode mode, float size, const std::vector<float>& input) {
  auto run = [&](Rev7Mode m) {
    Rev7Settings s = settings(m);
    s.size = size;
    s.timeS = 3.0f;
    s.erLevel = 0;
    s.bits = 32;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    return render(unit, input.size(), input).left;
  };
  const auto gated = run(mode), open = run(Rev7Mode::Early);
  std::vector<float> g(input.size(), -1.0f);  // -1: too quiet to tell
  float top = 0.0f;
  for (std::size_t i = 0; i < g.size(); ++i) {
    if (std::fabs(open[i]) > 1e-4f) g[i] = gated[i] / open[i], top = std::max(top, g[i]);
  }
  for (float& v : g)
    if (v >= 0.0f) v /= top;
  return g;
}

// First index at or after `from` where the gain passes `level` going `up` (or down).
std::size_t crossing(const std::vector<float>& g, std::size_t from, float level, bool up) {
  for (std::size_t i = from; i < g.size(); ++i) {
    if (g[i] < 0.0f) continue;
    if (up ? g[i] >= level : g[i] <= level) return i;
  }
  return g.size();
}

TEST(Rev7Engine, TheGateOpensInTwoHoldsBySizeAndClosesInEighteenMilliseconds) {
  // A quiet passage fills the tank without opening the gate; then a hit.
  std::vector<float> in = noise(24000, 5, 0.003f);
  const auto hit = noise(4800, 6);
  in.insert(in.end(), hit.begin(), hit.end());
  in.resize(96000, 0.0f);
  for (float size : {0.0f, 128.0f}) {
    const auto g = gate_gain(Rev7Mode::Gate, size, in);
    for (std::size_t i = 0; i < 24000; ++i) ASSERT_LE(g[i], 0.0f) << i;
    const std::size_t opening = crossing(g, 24000, 0.05f, true), open = crossing(g, 24000, 0.99f, true);
    EXPECT_NEAR(static_cast<double>(open - opening), 0.94 * 96, 6) << size;
    const std::size_t closing = crossing(g, 28800, 0.99f, false), shut = crossing(g, 28800, 0.01f, false);
    EXPECT_NEAR(static_cast<double>(shut - closing), 0.98 * 864, 12) << size;
    static std::size_t first_close = 0;
    if (size == 0.0f) first_close = closing;
    else EXPECT_NEAR(static_cast<double>(closing - first_close), 0.42 * kRate, 48.0);  // 0.42 s more hold
  }
  // The reverse gate stays shut while opening and swells through the hold.
  const auto r = gate_gain(Rev7Mode::Reverse, 64.0f, in);
  EXPECT_LT(*std::max_element(r.begin() + 24000, r.begin() + 24200), 0.01f);
  const std::size_t swell = crossing(r, 28800, 0.02f, true), full = crossing(r, swell, 0.98f, true);
  const double hold = (0.08 + 0.42 * 0.5) * kRate;
  EXPECT_NEAR(static_cast<double>(full - swell), 0.96 * hold, 0.02 * hold);
  const std::size_t mid = (swell + full) / 2;
  EXPECT_NEAR(r[mid], 0.5f, 0.05f);
  // and, once the hold is over, closes faster than the plain gate.
  std::size_t last_open = full;
  for (std::size_t i = full; i < r.size(); ++i)
    if (r[i] >= 0.999f) last_open = i;
  const std::size_t closed = crossing(r, last_open, 0.01f, false);
  EXPECT_GT(closed - last_open, 0.003 * kRate);
  EXPECT_LT(closed - last_open, 0.007 * kRate);
}

TEST(Rev7Engine, AModeChangeIsImmediateWhenFreshAndFadesThroughSilenceOtherwise) {
  Rev7Engine unit(kRate);
  Rev7Settings s = settings(Rev7Mode::Hall);
  unit.update(rev7_params(s, 0.0f));
  s.mode = Rev7Mode::Plate;
  unit.update(rev7_params(s, 0.0f));
  EXPECT_EQ(unit.mode(), Rev7Mode::Plate);
  EXPECT_FALSE(unit.fading());
  render(unit, 24000, noise(24000, 6));
  s.mode = Rev7Mode::Chorus;
  unit.update(rev7_params(s, 0.0f));
  const Render out = render(unit, 960, noise(960, 7));
  EXPECT_EQ(unit.mode(), Rev7Mode::Chorus);
  EXPECT_LT(rms(out.left, 440, 520), 0.15 * rms(out.left, 0, 48));
  // A rate change fades the same way and clears the core.
  s.rate = 1;
  unit.update(rev7_params(s, 0.0f));
  EXPECT_TRUE(unit.fading());
  render(unit, 480);
  EXPECT_EQ(unit.internal_rate(), 15625.0f);
}

// The sum of the response over [begin, end) (the tone filter keeps the sum).
double area(const std::vector<float>& x, double begin, double end) {
  double s = 0.0;
  for (auto i = static_cast<std::size_t>(begin); i < static_cast<std::size_t>(end) && i < x.size(); ++i) s += x[i];
  return s;
}

TEST(Rev7Effects, DelayAndEchoRepeatAtTheirTimesWithTheirFeedback) {
  for (Rev7Mode mode : {Rev7Mode::Delay, Rev7Mode::Echo}) {
    for (float feedback : {0.0f, 64.0f, 128.0f}) {
      Rev7Settings s = settings(mode);
      s.delayAMs = 100;
      s.delayBMs = 150;
      s.feedback = feedback;
      s.high = 100;
      // 16 bits: with float memory a write below the dither threshold is
      // zero, which would drop the tone filter's one-sample tail.
      s.bits = 16;
      Rev7Engine unit(kRate);
      unit.update(rev7_params(s, 0.0f));
      const Render out = render(unit, 48000);
      const double level = std::pow(10.0, 2.9 / 20.0);
      const double gain = std::min(0.95, 0.95 * feedback / 128.0);
      // Each echo is 4800 (left) or 7200 (right) samples after the last; the
      // first carries the unit's level, each later one the feedback more.
      EXPECT_NEAR(area(out.left, 4790, 4900) / level, 1.0, 0.002) << int(mode) << " " << feedback;
      EXPECT_NEAR(area(out.right, 7190, 7300) / level, 1.0, 0.01);
      EXPECT_NEAR(area(out.left, 9590, 9700) / level, gain, 0.002) << int(mode) << " " << feedback;
      EXPECT_NEAR(area(out.right, 14390, 14500) / level, gain, 0.002);
      EXPECT_NEAR(area(out.left, 0, 4790), 0.0, 1e-6);
    }
  }
}

TEST(Rev7Effects, AmplitudeDepthSwingsTheEchoSidesInOppositePhase) {
  Rev7Settings s = settings(Rev7Mode::Delay);
  s.delayAMs = s.delayBMs = 1;
  s.feedback = 0;
  s.amDepth = 128;
  s.modHz = 2;
  s.bits = 32;
  s.high = 100;
  Rev7Engine unit(kRate);
  unit.update(rev7_params(s, 0.0f));
  const Render out = render(unit, 48000, std::vector<float>(48000, 0.2f));
  float lo = 1, hi = 0;
  for (std::size_t i = 4800; i < out.left.size(); ++i) {
    lo = std::min(lo, out.left[i]);
    hi = std::max(hi, out.left[i]);
    EXPECT_NEAR(out.left[i] + out.right[i], out.left[4800] + out.right[4800], 0.02f);
  }
  EXPECT_NEAR(lo, 0.0f, 0.005f);
  EXPECT_NEAR(hi, 0.2f * std::pow(10.0f, 2.9f / 20.0f), 0.005f);
}

// Sample positions of the strongest peaks in [begin, end), at least `gap` apart.
std::vector<std::size_t> peaks(const std::vector<float>& x, std::size_t begin, std::size_t end, int count, int gap) {
  std::vector<std::size_t> found;
  std::vector<float> y(x.begin() + begin, x.begin() + end);
  for (int n = 0; n < count; ++n) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < y.size(); ++i)
      if (std::fabs(y[i]) > std::fabs(y[best])) best = i;
    found.push_back(best + begin);
    for (int k = -gap; k <= gap; ++k) {
      const auto j = static_cast<std::ptrdiff_t>(best) + k;
      if (j >= 0 && j < static_cast<std::ptrdiff_t>(y.size())) y[j] = 0.0f;
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

TEST(Rev7Effects, ChorusAndEnsembleVoicesSitAtTheirDelays) {
  const std::pair<Rev7Mode, std::vector<float>> cases[] = {{Rev7Mode::Chorus, {11, 16, 21}},
                                                           {Rev7Mode::Ensemble, {13, 17.5f, 22, 26.5f}}};
  for (const auto& [mode, delays] : cases) {
    Rev7Settings s = settings(mode);
    s.modDepth = 0;
    s.feedback = 0;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    render(unit, 48000, {0.0f});  // the level glides from the construction mode's to this one's
    const Render out = render(unit, 2400);
    const auto found = peaks(out.left, 100, 2000, static_cast<int>(delays.size()), 48);
    for (std::size_t k = 0; k < delays.size(); ++k) EXPECT_NEAR(found[k], delays[k] * 48.0f, 1.0f) << int(mode);
    // The dry mid beside them, at the mode's level.
    const float level = std::pow(10.0f, (mode == Rev7Mode::Chorus ? -0.8f : -1.2f) / 20.0f);
    EXPECT_NEAR(out.left[0], 0.6f * level, 1e-4f) << int(mode);
  }
}

TEST(Rev7Effects, ChorusDepthAndRateMoveTheVoices) {
  // One click every 25 ms; the first voice's echo wanders around 11 ms with
  // the set depth, at 0.83 times the set rate.
  auto wander = [](float depth) {
    Rev7Settings s = settings(Rev7Mode::Chorus);
    s.modDepth = depth;
    s.modHz = 2.0f;
    s.feedback = 0;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    std::vector<float> in(96000, 0.0f);
    for (std::size_t i = 0; i < in.size(); i += 1200) in[i] = 1.0f;
    const Render out = render(unit, in.size(), in);
    std::vector<double> delay;
    for (std::size_t at = 0; at + 1200 <= out.left.size(); at += 1200) {
      const auto p = peaks(out.left, at + 400, at + 660, 1, 4);
      delay.push_back((static_cast<double>(p[0]) - static_cast<double>(at)) / 48.0);
    }
    return delay;
  };
  const auto d = wander(32.0f);  // a quarter: 1.375 ms of depth
  const double lo = *std::min_element(d.begin(), d.end()), hi = *std::max_element(d.begin(), d.end());
  EXPECT_NEAR(hi - lo, 1.375 * 2.304, 0.15);  // the voice's wave spans 2.30 times its depth
  EXPECT_NEAR(0.5 * (hi + lo), 11.0 - 1.375 * 0.347, 0.15);
  // Two full cycles of 1.66 Hz in 2 s: the delays come back to where they were.
  const std::size_t period = static_cast<std::size_t>(std::lround(40.0 / 1.66));
  for (std::size_t i = 0; i + period < d.size(); i += 7) EXPECT_NEAR(d[i], d[i + period], 0.12) << i;
  const auto still = wander(0.0f);
  EXPECT_EQ(*std::min_element(still.begin(), still.end()), *std::max_element(still.begin(), still.end()));
}

TEST(Rev7Effects, ModulationFeedbackRecirculatesTheVoices) {
  // The right side's first voice at 12.2 ms comes round again at 24.4 ms,
  // weighted by the feedback over the voice count and the voices' sum.
  for (float feedback : {0.0f, 64.0f, 128.0f}) {
    Rev7Settings s = settings(Rev7Mode::Chorus);
    s.modDepth = 0;
    s.feedback = feedback;
    s.high = 100;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    render(unit, 48000, {0.0f});
    const Render out = render(unit, 2400, {0.05f});
    const double first = area(out.right, 12.2 * 48 - 30, 12.2 * 48 + 30);
    const double second = area(out.right, 24.4 * 48 - 30, 24.4 * 48 + 30);
    const double gm = std::min(0.94, 0.88 * feedback / 128.0);
    EXPECT_NEAR(second / first, gm / 3.0 / std::sqrt(3.0), 0.003) << feedback;
  }
}

TEST(Rev7Effects, TheFlangerCombsAtItsSweepWithItsFeedback) {
  Rev7Settings s = settings(Rev7Mode::Flanger);
  s.modDepth = 0;
  s.modHz = 0.02f;  // the sweep barely moves in 50 ms
  s.feedback = 128;
  s.high = 100;
  Rev7Engine unit(kRate);
  unit.update(rev7_params(s, 0.0f));
  const Render out = render(unit, 2400, {0.05f});
  // Left starts at the bottom of its sweep, 0.35 ms; each pass adds it again.
  const double a = area(out.left, 10, 24), b = area(out.left, 27, 41), c = area(out.left, 44, 58);
  EXPECT_NEAR(b / a, 0.88, 0.02);
  EXPECT_NEAR(c / b, 0.88, 0.02);
}

// Period, in samples, of the envelope of `x` (its local maxima over windows).
double envelope_period(const std::vector<float>& x, std::size_t begin, int window) {
  std::vector<float> env;
  for (std::size_t i = begin; i + window <= x.size(); i += window) {
    float m = 0.0f;
    for (int k = 0; k < window; ++k) m = std::max(m, std::fabs(x[i + k]));
    env.push_back(m);
  }
  // Count rising crossings of the envelope's midpoint.
  const auto [lo, hi] = std::minmax_element(env.begin(), env.end());
  const float mid = 0.5f * (*lo + *hi);
  std::vector<std::size_t> ups;
  for (std::size_t i = 1; i < env.size(); ++i)
    if (env[i - 1] < mid && env[i] >= mid) ups.push_back(i);
  if (ups.size() < 2) return 0.0;
  return static_cast<double>(ups.back() - ups.front()) / static_cast<double>(ups.size() - 1) * window;
}

TEST(Rev7Effects, TremoloAndPhaserMoveAtTheSetRate) {
  for (float hz : {1.0f, 3.0f}) {
    Rev7Settings s = settings(Rev7Mode::Tremolo);
    s.modHz = hz;
    s.modDepth = 128;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    std::vector<float> tone(144000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * std::sin(6.2831853f * 1000.0f * i / kRate);
    const Render out = render(unit, tone.size(), tone);
    EXPECT_NEAR(envelope_period(out.left, 0, 96), kRate / hz, 0.02 * kRate / hz) << hz;
    // Full depth: each side is silent where the other is loudest.
    float lo = 1.0f;
    for (std::size_t i = 0; i + 96 <= out.left.size(); i += 96) {
      float m = 0.0f;
      for (int k = 0; k < 96; ++k) m = std::max(m, std::fabs(out.left[i + k]));
      lo = std::min(lo, m);
    }
    EXPECT_LT(lo, 0.01f);

    s.mode = Rev7Mode::Phaser;
    Rev7Engine phaser(kRate);
    phaser.update(rev7_params(s, 0.0f));
    const Render swept = render(phaser, tone.size(), tone);
    // The notch sweeps up and back down past the tone: two dips a cycle.
    EXPECT_NEAR(envelope_period(swept.left, 0, 96), 0.5 * kRate / hz, 0.03 * kRate / hz) << hz;
  }
}

TEST(Rev7Effects, FeedbackOfOneGivesTheLargestStableLoops) {
  // Delay feedback 0.95 and modulation feedback 0.94: even at full feedback a
  // burst dies away.
  for (Rev7Mode mode : {Rev7Mode::Delay, Rev7Mode::Chorus, Rev7Mode::Flanger, Rev7Mode::Phaser}) {
    Rev7Settings s = settings(mode);
    s.feedback = 128;
    s.delayAMs = s.delayBMs = 20;
    s.modDepth = 64;
    Rev7Engine unit(kRate);
    unit.update(rev7_params(s, 0.0f));
    const Render out = render(unit, 480000, noise(4800, 8));
    EXPECT_LT(rms(out.left, 470000, 480000), 0.01 * rms(out.left, 4800, 9600)) << int(mode);
  }
}

TEST(Rev7Engine, EveryModeStaysFiniteAndBoundedAtEveryRateAndWord) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (int mode = 0; mode < kModes; ++mode) {
      for (std::uint8_t conv : {0, 2}) {
        Rev7Settings s;
        s.mode = static_cast<Rev7Mode>(mode);
        s.timeS = 10.0f;
        s.size = 128;
        s.feedback = 128;
        s.modDepth = 128;
        s.stereoIn = true;
        s.bits = conv == 0 ? 16 : 8;
        s.rate = conv;
        Rev7Engine unit(rate);
        unit.update(rev7_params(s, 2.5f));
        const auto x = noise(static_cast<std::size_t>(rate / 10), 9, 1.0f);
        float peak = 0.0f;
        bool finite = true;
        for (std::size_t i = 0; i < static_cast<std::size_t>(rate / 2); ++i) {
          const float in = i < x.size() ? x[i] : 0.0f;
          const StereoSample y = unit.process(in, -0.5f * in);
          finite = finite && std::isfinite(y.left) && std::isfinite(y.right);
          peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
        }
        EXPECT_TRUE(finite) << rate << " " << mode;
        EXPECT_LT(peak, 16.0f) << rate << " " << mode;
      }
    }
  }
}

TEST(Rev7Catalogue, ListsTheModesAndEveryRomPreset) {
  const auto c = rev7_catalogue();
  const auto& modes = c.find("modes")->as_array();
  ASSERT_EQ(modes.size(), 15u);
  EXPECT_EQ(modes[12].find("id")->as_string(), "reverbflange");
  EXPECT_EQ(modes[12].find("name")->as_string(), "Reverb Flange");
  const bool reverb[15] = {true, true, true, true, false, true, true, false, false, false, false, false, false, false, false};
  for (int m = 0; m < 15; ++m) {
    EXPECT_EQ(modes[m].find("reverb")->as_bool(), reverb[m]) << m;
    EXPECT_EQ(modes[m].find("delay")->as_bool(), m == 7 || m == 8) << m;
  }
  const auto& presets = c.find("presets")->as_array();
  ASSERT_EQ(presets.size(), 30u);
  EXPECT_EQ(presets[0].find("name")->as_string(), "LARGE HALL");
  EXPECT_EQ(presets[0].find("rt")->as_double(), 3.0);
  EXPECT_EQ(presets[2].find("rt")->as_double(), 4.5);
  EXPECT_EQ(presets[9].find("mode")->as_string(), "reverbflange");
  EXPECT_EQ(presets[9].find("modeName")->as_string(), "Reverb Flange");
  EXPECT_EQ(presets[9].find("rt")->as_double(), 0.01);
  EXPECT_NEAR(presets[9].find("voice")->find("timeS")->as_double(), 1.6, 1e-6);
  EXPECT_EQ(presets[9].find("voice")->find("mode")->as_string(), "reverbflange");
  EXPECT_EQ(presets[29].find("name")->as_string(), "LIVE REFERENCE");
  EXPECT_EQ(presets[29].find("voice")->find("width")->as_double(), 96.0);
}

}  // namespace
}  // namespace caverla::rev7

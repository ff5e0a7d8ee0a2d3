#include "caverla/engine/src/t246/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::t246 {
namespace {

CoreSettings program(int p, double delay_ms = 0.0) {
  CoreSettings s;
  s.program = static_cast<std::uint8_t>(p);
  s.delay = delay_ms;
  return s;
}

struct Out {
  std::vector<float> left, right;
};
Out run(T246Machine& m, const std::vector<float>& in) {
  Out o{std::vector<float>(in.size()), std::vector<float>(in.size())};
  for (std::size_t k = 0; k < in.size(); k += 32) {
    const int n = static_cast<int>(std::min<std::size_t>(32, in.size() - k));
    m.process(&in[k], n, &o.left[k], &o.right[k]);
  }
  return o;
}

TEST(T246Machine, ProcessingBeforePrepareIsSilent) {
  T246Machine m;
  std::vector<float> in(64, 0.5f), l(64, 1.0f), r(64, 1.0f);
  m.process(in.data(), 64, l.data(), r.data());
  for (int k = 0; k < 64; ++k) ASSERT_EQ(l[k] + r[k], 0.0f);
}

TEST(T246Machine, PreDelayInInternalSamples) {
  T246Machine m;
  m.prepare(48000, 32);
  EXPECT_EQ(m.latency(), 31);
  const std::pair<double, int> cases[] = {{10, 264}, {999, 26347}, {5000, 26347}, {-3, 0}, {NAN, 0}};
  for (auto [ms, samples] : cases) {
    m.apply_settings(program(0, ms));
    EXPECT_EQ(m.delay_samples(), samples) << ms;
  }
}

TEST(T246Machine, TheOnsetFollowsThePreDelay) {
  // The s program's first direct tap is its input itself: an impulse comes out
  // after the pre-delay and the converters' fixed latency.
  const auto onset = [](double delay_ms) {
    T246Machine m;
    m.prepare(48000, 32);
    CoreSettings s = program(0, delay_ms);
    m.apply_settings(s);
    m.reset();
    std::vector<float> in(48000, 0.0f);
    in[0] = 0.5f;
    const Out o = run(m, in);
    float top = 0.0f;
    for (float v : o.left) top = std::max(top, std::fabs(v));
    int k = 0;
    while (std::fabs(o.left[k]) < 0.5f * top) ++k;
    return k;
  };
  const int base = onset(0.0);
  // The machine's and the converter's latency, plus the analogue filters' own
  // group delay of a few samples.
  EXPECT_GE(base, 31 + 19);
  EXPECT_LE(base, 31 + 19 + 10);
  EXPECT_NEAR(onset(100.0) - base, 4800, 1);
  EXPECT_NEAR(onset(500.0) - base, 24000, 1);
}

TEST(T246Machine, AProgramChangeCrossFadesAndASecondOneWaits) {
  T246Machine m;
  m.prepare(48000, 32);
  std::vector<float> in(32, 0.1f), l(32), r(32);
  m.process(in.data(), 32, l.data(), r.data());
  m.apply_settings(program(2));
  EXPECT_EQ(m.program(), 2);
  EXPECT_EQ(m.crossfade_left(), T246Machine::kCrossfade);
  m.process(in.data(), 32, l.data(), r.data());
  EXPECT_LT(m.crossfade_left(), T246Machine::kCrossfade);
  m.apply_settings(program(3));
  EXPECT_TRUE(m.settings_pending());
  EXPECT_EQ(m.program(), 2);
  // Settings for the current program apply at once, even during the fade.
  CoreSettings same = program(2);
  same.rt = 3.0;
  m.apply_settings(same);
  EXPECT_FALSE(m.settings_pending());
  m.apply_settings(program(3));
  for (int k = 0; k < 60 && m.program() != 3; ++k) m.process(in.data(), 32, l.data(), r.data());
  EXPECT_EQ(m.program(), 3);
  // It started in the chunk that applied it, of 17 or 18 internal samples.
  EXPECT_GE(m.crossfade_left(), T246Machine::kCrossfade - 18);
  EXPECT_LE(m.crossfade_left(), T246Machine::kCrossfade - 17);
}

TEST(T246Machine, TheLowPassFadesOutAndSwitchesOff) {
  T246Machine m;
  m.prepare(48000, 32);
  CoreSettings s = program(0);
  s.lowpass = 2.0;
  m.apply_settings(s);
  m.reset();
  EXPECT_TRUE(m.lowpass_on());
  const std::vector<float> noise = [] {
    std::vector<float> v(48000);
    std::uint32_t x = 7;
    for (float& f : v) f = static_cast<float>(static_cast<std::int32_t>(x = x * 1664525u + 1013904223u) * 2e-11);
    return v;
  }();
  const Out dark = run(m, noise);
  s.lowpass = 12.0;
  m.apply_settings(s);
  EXPECT_FALSE(m.lowpass_on());
  const Out open = run(m, noise);
  // A first difference stands for the level above a few kilohertz.
  const auto edge = [](const std::vector<float>& y) {
    double e = 0, total = 0;
    for (std::size_t k = 24000; k < y.size(); ++k) e += std::pow(y[k] - y[k - 1], 2), total += y[k] * y[k];
    return e / total;
  };
  EXPECT_GT(edge(open.left), 4 * edge(dark.left));
}

TEST(T246Machine, SixteenBitStorageAddsHissAtItsLevel) {
  const float L = 0.35523f;
  for (bool sixteen : {false, true}) {
    T246Machine m;
    m.prepare(48000, 32);
    m.set_level(L);
    CoreSettings s = program(0);
    s.sixteenBit = sixteen;
    m.apply_settings(s);
    m.reset();
    const Out o = run(m, std::vector<float>(96000, 0.0f));
    const double level = tonewright::fx::testing::rms(o.left, 48000, 96000);
    if (!sixteen) {
      EXPECT_EQ(level, 0.0);
    } else {
      EXPECT_NEAR(level / (9.988148764833458e-6 * L), 1.0, 0.1);
      EXPECT_NE(o.left[50000], o.right[50000]);
    }
  }
}

}  // namespace
}  // namespace caverla::t246

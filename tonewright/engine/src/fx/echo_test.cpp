#include "tonewright/engine/src/fx/echo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace tonewright::fx {
namespace {

constexpr float kRate = 48000.0f;

struct Render {
  std::vector<float> left, right;
};

Render render_impulse(MultitapEcho& echo, std::size_t samples, float in_left = 1.0f,
                      float in_right = 1.0f) {
  Render r;
  for (std::size_t i = 0; i < samples; ++i) {
    StereoSample y = echo_process(echo, i == 0 ? in_left : 0.0f, i == 0 ? in_right : 0.0f);
    r.left.push_back(y.left);
    r.right.push_back(y.right);
  }
  return r;
}

std::size_t argmax(const std::vector<float>& x, std::size_t begin, std::size_t end) {
  std::size_t best = begin;
  for (std::size_t i = begin; i < end && i < x.size(); ++i) {
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  }
  return best;
}

EchoSettings plain(float time, float feedback, float taps) {
  EchoSettings s;
  s.timeS = time;
  s.feedback = feedback;
  s.feedbackTone = 0.0f;
  s.taps = taps;
  return s;
}

TEST(Echo, FirstEchoFallsAtTheEchoTimeInSamples) {
  for (float time : {0.01f, 0.1f, 0.25f}) {
    MultitapEcho echo = echo_new(kRate);
    echo_configure(echo, plain(time, 0.0f, 1.0f), 120.0f);
    Render r = render_impulse(echo, 20000);
    auto expected = static_cast<std::size_t>(time * kRate);
    EXPECT_EQ(argmax(r.left, 0, r.left.size()), expected) << time;
    EXPECT_NEAR(r.left[expected], 2.0f * tanh_pade(0.5f), 1e-4f);
    EXPECT_EQ(argmax(r.right, 0, r.right.size()), expected);
  }
}

TEST(Echo, TapsSoundAtMultiplesOfTheTimeUpToThreeSeconds) {
  MultitapEcho echo = echo_new(kRate);
  echo_configure(echo, plain(1.0f, 0.0f, 8.0f), 120.0f);
  Render r = render_impulse(echo, static_cast<std::size_t>(3.6f * kRate));
  for (int k = 1; k <= 3; ++k) {
    auto at = static_cast<std::size_t>(k * kRate);
    EXPECT_GT(std::fabs(r.left[at]), 0.05f) << k;
  }
  // Later multiples pass 3 s and end the tap loop: nothing after the third.
  EXPECT_LT(testing::peak(r.left, static_cast<std::size_t>(3.01f * kRate)), 1e-6f);
}

TEST(Echo, SyncTakesTheNoteValueAtTheTempo) {
  MultitapEcho echo = echo_new(kRate);
  EchoSettings s = plain(2.0f, 0.0f, 1.0f);
  s.sync = true;
  s.div = 10;  // an eighth note: 0.25 s at 120 bpm
  echo_configure(echo, s, 120.0f);
  Render r = render_impulse(echo, 20000);
  EXPECT_EQ(argmax(r.left, 0, r.left.size()), 12000u);
}

TEST(Echo, BounceCrossesEveryRepeatToTheOtherSide) {
  MultitapEcho echo = echo_new(kRate);
  EchoSettings s = plain(0.05f, 100.0f, 1.0f);
  s.pan = EchoPan::bounce;
  echo_configure(echo, s, 120.0f);
  Render r = render_impulse(echo, static_cast<std::size_t>(0.3f * kRate), 1.0f, 0.0f);
  const std::size_t d = static_cast<std::size_t>(0.05f * kRate);
  // The input enters on the left; the first repeat sounds left, the next right.
  EXPECT_GT(std::fabs(r.left[d]), 0.1f);
  EXPECT_LT(std::fabs(r.right[d]), 1e-6f);
  EXPECT_GT(testing::peak(r.right, 2 * d - 4, 2 * d + 4), 0.05f);
  EXPECT_LT(testing::peak(r.left, 2 * d - 4, 2 * d + 4), 1e-6f);
}

TEST(Echo, PatternPlacesTapsOnTheirSides) {
  MultitapEcho echo = echo_new(kRate);
  EchoSettings s = plain(0.5f, 0.0f, 3.0f);
  s.pattern = true;
  s.first = EchoFirst::right;
  s.leftCount = 1;
  s.rightCount = 2;
  s.leftDiv = s.rightDiv = 10;  // 0.25 s steps at 120 bpm
  echo_configure(echo, s, 120.0f);
  Render r = render_impulse(echo, 40000);
  // Taps 0 and 1 on the right at 0.25 s and 0.5 s, tap 2 on the left at 0.75 s.
  EXPECT_GT(r.right[12000], 0.1f);
  EXPECT_LT(std::fabs(r.left[12000]), 1e-4f);
  EXPECT_GT(r.right[24000], 0.1f);
  EXPECT_GT(r.left[36000], 0.1f);
  EXPECT_LT(std::fabs(r.right[36000]), 1e-4f);
}

TEST(Echo, RandomFirstSideIsReproducibleAndUsesBothSides) {
  EchoSettings s = plain(0.05f, 0.0f, 2.0f);
  s.pattern = true;
  s.first = EchoFirst::random;
  s.leftDiv = s.rightDiv = 7;  // sixteenths at 120 bpm
  auto run = [&]() {
    MultitapEcho echo = echo_new(kRate);
    echo_configure(echo, s, 120.0f);
    Render r;
    for (int i = 0; i < 16 * 24000; ++i) {
      const float in = (i % 24000) < 50 ? 0.5f : 0.0f;
      StereoSample y = echo_process(echo, in, in);
      r.left.push_back(y.left);
      r.right.push_back(y.right);
    }
    return r;
  };
  Render a = run(), b = run();
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  // The first tap lands on the left or the right as the coin falls.
  int left_first = 0, right_first = 0;
  for (int burst = 0; burst < 16; ++burst) {
    const std::size_t at = burst * 24000 + 6000;  // the first tap, a sixteenth after the burst
    const float l = testing::peak(a.left, at, at + 60), r = testing::peak(a.right, at, at + 60);
    if (l > 2.0f * r) ++left_first;
    if (r > 2.0f * l) ++right_first;
  }
  EXPECT_GT(left_first, 0);
  EXPECT_GT(right_first, 0);
}

TEST(Echo, WetToneDarkensOrThinsTheEcho) {
  auto band_ratio = [](float wet_tone) {
    MultitapEcho echo = echo_new(kRate);
    EchoSettings s = plain(0.01f, 0.0f, 1.0f);
    s.wetTone = wet_tone;
    echo_configure(echo, s, 120.0f);
    std::vector<float> out;
    std::uint32_t seed = 5;
    for (int i = 0; i < 24000; ++i) {
      const float in = 0.2f * (static_cast<float>(xorshift32(seed)) / 4294967296.0f - 0.5f);
      out.push_back(echo_process(echo, in, in).left);
    }
    auto band = [&](double lo, double hi) {
      double sum = 0.0;
      for (double f = lo; f < hi; f *= 1.05) sum += testing::tone_amplitude(out, f, kRate, 2400, 24000);
      return sum;
    };
    return band(6000.0, 12000.0) / band(100.0, 200.0);
  };
  const double flat = band_ratio(0.0f);
  EXPECT_LT(band_ratio(-64.0f), 0.3 * flat);  // a low-pass at 360 Hz
  EXPECT_GT(band_ratio(64.0f), 3.0 * flat);   // a high-pass at 6 kHz
}

TEST(Echo, FeedbackIsBoundedAndSilenceReturnsWhenFedSilence) {
  MultitapEcho echo = echo_new(kRate);
  EchoSettings s = plain(0.02f, 128.0f, 8.0f);
  echo_configure(echo, s, 120.0f);
  float loudest = 0.0f;
  for (int i = 0; i < 48000; ++i) {
    StereoSample y = echo_process(echo, 3.0f, -3.0f);
    ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right));
    loudest = std::max({loudest, std::fabs(y.left), std::fabs(y.right)});
  }
  EXPECT_LE(loudest, 2.0f);
  for (float v : echo.left_line) ASSERT_LE(std::fabs(v), 2.0f);
  s.feedback = 64.0f;
  echo_configure(echo, s, 120.0f);
  float tail = 0.0f;
  for (int i = 0; i < 96000; ++i) {
    StereoSample y = echo_process(echo, 0.0f, 0.0f);
    if (i > 72000) tail = std::max({tail, std::fabs(y.left), std::fabs(y.right)});
  }
  EXPECT_LT(tail, 1e-6f);
}

// One enormous sample (a damaged host buffer, an infinite upstream gain) must
// not leave NaN circulating in the feedback line.
TEST(Echo, AnEnormousInputLeavesTheLinesFiniteAndDecaying) {
  for (float huge : {3e5f, 1e30f, INFINITY}) {
    MultitapEcho echo = echo_new(kRate);
    echo_configure(echo, plain(0.02f, 64.0f, 4.0f), 120.0f);
    echo_process(echo, huge, -huge);
    float tail = 0.0f;
    for (int i = 0; i < 96000; ++i) {
      StereoSample y = echo_process(echo, 0.0f, 0.0f);
      ASSERT_TRUE(std::isfinite(y.left) && std::isfinite(y.right)) << huge << " at " << i;
      if (i > 72000) tail = std::max({tail, std::fabs(y.left), std::fabs(y.right)});
    }
    for (float v : echo.left_line) ASSERT_TRUE(std::isfinite(v)) << huge;
    EXPECT_LT(tail, 1e-6f) << huge;
  }
}

TEST(Echo, ChangingTheTimeGlidesInsteadOfJumping) {
  MultitapEcho echo = echo_new(kRate);
  echo_configure(echo, plain(0.1f, 0.0f, 1.0f), 120.0f);
  echo_configure(echo, plain(0.2f, 0.0f, 1.0f), 120.0f);
  // The running delay speeds up gradually (a speed that jumped would bend the
  // pitch with a corner), never moves more than half a sample a sample, and
  // lands on the new time without overshooting it.
  const float from = echo.smoothed_main_delay, to = 0.2f * kRate;
  float before = from, fastest = 0.0f;
  echo_process(echo, 0.0f, 0.0f);
  EXPECT_GT(echo.smoothed_main_delay - before, 0.0f);
  EXPECT_LT(echo.smoothed_main_delay - before, 0.01f);
  for (int i = 0; i < static_cast<int>(kRate); ++i) {
    before = echo.smoothed_main_delay;
    echo_process(echo, 0.0f, 0.0f);
    fastest = std::max(fastest, echo.smoothed_main_delay - before);
    ASSERT_LE(echo.smoothed_main_delay, to + 1e-3f) << i;
  }
  EXPECT_NEAR(fastest, 0.5f, 0.01f);
  EXPECT_NEAR(echo.smoothed_main_delay, to, 0.5f);  // single precision stops it within a fraction of a sample
}

TEST(Echo, ConfigureAndProcessAllocateNothing) {
  MultitapEcho echo = echo_new(kRate);
  EchoSettings s = plain(0.3f, 90.0f, 4.0f);
  s.pattern = true;
  s.first = EchoFirst::random;
  s.pan = EchoPan::pan;
  s.wetTone = -20.0f;
  testing::AllocationWatch watch;
  for (int block = 0; block < 20; ++block) {
    echo_configure(echo, s, 133.0f);
    for (int i = 0; i < 256; ++i) echo_process(echo, 0.1f, -0.1f);
  }
  EXPECT_EQ(watch.count(), 0u);
}

TEST(Echo, ResetSilencesTheLines) {
  MultitapEcho echo = echo_new(kRate);
  echo_configure(echo, plain(0.01f, 100.0f, 2.0f), 120.0f);
  for (int i = 0; i < 4800; ++i) echo_process(echo, 0.5f, 0.5f);
  echo_reset(echo);
  float loudest = 0.0f;
  for (int i = 0; i < 4800; ++i) {
    StereoSample y = echo_process(echo, 0.0f, 0.0f);
    loudest = std::max(loudest, std::fabs(y.left));
  }
  EXPECT_EQ(loudest, 0.0f);
}

}  // namespace
}  // namespace tonewright::fx

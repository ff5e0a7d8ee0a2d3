#include "tonewright/engine/src/rack/limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"

namespace tonewright::rack {
namespace {

TEST(Limiter, LookAheadFollowsTheSampleRate) {
  struct Case {
    float rate;
    std::size_t n;
  } cases[] = {{44100, 132}, {48000, 144}, {8000, 24}, {1000, 4}, {96000, 288}};
  for (const Case& c : cases) EXPECT_EQ(limiter_new(c.rate).lookahead, c.n) << c.rate;
}

TEST(Limiter, LatencyEqualsTheLookAhead) {
  Limiter l = limiter_new(48000);
  std::vector<float> left(1000, 0.0f), right(1000, 0.0f);
  left[10] = 0.5f;
  right[20] = -0.25f;
  limiter_process(l, left, right, 1.0f);
  for (std::size_t i = 0; i < left.size(); ++i) {
    EXPECT_EQ(left[i], i == 10 + 144 ? 0.5f : 0.0f) << i;
    EXPECT_EQ(right[i], i == 20 + 144 ? -0.25f : 0.0f) << i;
  }
}

// Whatever comes in (peaks far above full scale, steps, spikes, a final gain
// of 100, infinities and NaN), nothing leaves above -1 dBFS.
TEST(Limiter, NoOutputSampleRisesAboveTheCeiling) {
  Limiter l = limiter_new(48000);
  std::uint32_t seed = 7;
  float worst = 0.0f;
  for (int block = 0; block < 200; ++block) {
    std::vector<float> left(256), right(256);
    for (int i = 0; i < 256; ++i) {
      seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
      const float r = float(seed) / 4294967296.0f;
      left[i] = (r - 0.5f) * (block % 3 == 0 ? 40.0f : 1.5f);
      right[i] = (i % 37 == 0) ? 12.0f * (r - 0.3f) : 0.3f * r;
    }
    if (block == 50) left[3] = std::numeric_limits<float>::infinity();
    if (block == 60) right[9] = std::numeric_limits<float>::quiet_NaN();
    const float gain = block % 5 == 0 ? 100.0f : 1.0f;
    LimiterPeaks peaks = limiter_process(l, left, right, gain);
    for (int i = 0; i < 256; ++i) {
      ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i]));
      worst = std::max({worst, std::fabs(left[i]), std::fabs(right[i])});
    }
    EXPECT_LE(peaks.left, kLimiterCeiling);
    EXPECT_LE(peaks.right, kLimiterCeiling);
  }
  EXPECT_LE(worst, kLimiterCeiling);
  EXPECT_GT(worst, 0.85f);  // it limits, it does not simply attenuate
}

TEST(Limiter, ASpikeIsHeldAtTheCeilingAndTheRestRecovers) {
  Limiter l = limiter_new(44100);
  std::vector<float> left(20000, 0.1f), right(20000, 0.1f);
  left[1000] = 1.0f;
  limiter_process(l, left, right, 1.0f);
  const std::size_t n = 132;
  // The quiet samples around the spike are turned down with it...
  EXPECT_NEAR(left[1000 + n - 1], 0.1f * kLimiterCeiling, 1e-6f);
  EXPECT_NEAR(left[1000], 0.1f * kLimiterCeiling, 1e-6f);
  // ...the spike itself leaves at the ceiling, never above it...
  EXPECT_NEAR(left[1000 + n], kLimiterCeiling, 1e-6f);
  // ...and the gain recovers with the 80 ms release.
  EXPECT_NEAR(left[1000 + n + 3528 * 4], 0.1f, 0.001f);
  EXPECT_LT(left[1000 + n + 3528], 0.1f * 0.99f);
}

TEST(Limiter, SilenceStaysSilentWithUnitGain) {
  Limiter l = limiter_new(48000);
  std::vector<float> left(512, 0.0f), right(512, 0.0f);
  LimiterPeaks p = limiter_process(l, left, right, 1.0f);
  EXPECT_EQ(p.left, 0.0f);
  EXPECT_EQ(p.right, 0.0f);
  EXPECT_EQ(l.gain, 1.0f);
  EXPECT_EQ(limiter_process(l, {}, {}, 1.0f).left, 0.0f);
}

TEST(Limiter, BlocksOfAnyLengthGiveTheSameOutputAndAllocateNothing) {
  std::vector<float> signal(5000);
  for (std::size_t i = 0; i < signal.size(); ++i) signal[i] = 1.5f * std::sin(0.01f * float(i));
  Limiter whole = limiter_new(48000);
  std::vector<float> wl = signal, wr = signal;
  limiter_process(whole, wl, wr, 1.0f);
  Limiter parts = limiter_new(48000);
  std::vector<float> pl = signal, pr = signal;
  fx::testing::AllocationWatch watch;
  for (std::size_t at = 0, len = 1; at < signal.size(); at += len, len = len * 2 % 997 + 1) {
    len = std::min(len, signal.size() - at);
    limiter_process(parts, std::span(pl).subspan(at, len), std::span(pr).subspan(at, len), 1.0f);
  }
  EXPECT_EQ(watch.count(), 0u);
  EXPECT_EQ(pl, wl);
}

TEST(Limiter, ZeroGainSilencesAfterTheBufferedAudio) {
  Limiter l = limiter_new(48000);
  std::vector<float> left(144, 0.5f), right(144, 0.5f);
  limiter_process(l, left, right, 1.0f);
  std::vector<float> l2(400, 0.5f), r2(400, 0.5f);
  limiter_process(l, l2, r2, 0.0f);
  EXPECT_EQ(l2[143], 0.5f);
  EXPECT_EQ(l2[144], 0.0f);
}

}  // namespace
}  // namespace tonewright::rack

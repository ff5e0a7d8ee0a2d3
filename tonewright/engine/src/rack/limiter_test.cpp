#include "tonewright/engine/src/rack/limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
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

// The window's peak taken by scanning every pair in it, sample by sample: what
// the running peak and the silent-block path must give to the bit.
struct ScanLimiter {
  std::size_t n;
  std::vector<float> left, right;
  std::size_t position = 0;
  float gain = 1.0f, release;
  explicit ScanLimiter(const Limiter& l) : n(l.lookahead), left(n, 0.0f), right(n, 0.0f), release(l.release) {}
  void process(std::span<float> l, std::span<float> r, float g) {
    for (std::size_t i = 0; i < l.size(); ++i) {
      const float dl = left[position], dr = right[position];
      float il = l[i] * g, ir = r[i] * g;
      if (!std::isfinite(il)) il = 0.0f;
      if (!std::isfinite(ir)) ir = 0.0f;
      left[position] = il;
      right[position] = ir;
      float peak = std::max(std::fabs(dl), std::fabs(dr));
      for (std::size_t k = 0; k < n; ++k) peak = std::max({peak, std::fabs(left[k]), std::fabs(right[k])});
      const float target = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0f;
      if (target < gain) {
        gain = target;
      } else {
        gain += (target - gain) * release;
      }
      l[i] = std::clamp(dl * gain, -kLimiterCeiling, kLimiterCeiling);
      r[i] = std::clamp(dr * gain, -kLimiterCeiling, kLimiterCeiling);
      if (++position == n) position = 0;
    }
  }
};

// Bursts above the ceiling, quiet passages, exact silence long enough to put
// the limiter to rest while its gain still recovers, negative zeros, a NaN and
// blocks of every length: the output is the scanning limiter's, bit for bit.
TEST(Limiter, RunningPeakAndRestingGiveTheScanningLimitersOutputExactly) {
  for (float rate : {48000.0f, 1000.0f}) {
    Limiter fast = limiter_new(rate);
    ScanLimiter slow(fast);
    std::uint32_t seed = 11;
    std::size_t len = 1;
    int recovering = 0;
    for (int block = 0; block < 400; ++block) {
      len = len * 3 % 701 + 1;
      std::vector<float> l(len), r(len);
      const int phase = block % 8;
      for (std::size_t i = 0; i < len; ++i) {
        seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
        const float u = float(seed) / 4294967296.0f - 0.5f;
        if (phase < 2) {
          l[i] = 6.0f * u, r[i] = 0.5f * u;
        } else if (phase == 2) {
          l[i] = 0.01f * u, r[i] = i % 2 ? -0.0f : 0.0f;
        } else {
          l[i] = r[i] = 0.0f;
        }
      }
      if (block == 97 && len > 3) l[2] = std::numeric_limits<float>::quiet_NaN();
      const float gain = block % 13 == 0 ? 2.0f : 1.0f;
      std::vector<float> sl = l, sr = r;
      if (phase > 3 && fast.gain < 1.0f) ++recovering;
      limiter_process(fast, l, r, gain);
      slow.process(sl, sr, gain);
      for (std::size_t i = 0; i < len; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(sl[i])) << block << " " << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(sr[i])) << block << " " << i;
      }
      ASSERT_EQ(fast.gain, slow.gain) << block;
    }
    EXPECT_GT(recovering, 20) << rate;  // silences came while the gain still recovered
  }
}

TEST(Limiter, ClearedLimiterMatchesANewOne) {
  Limiter used = limiter_new(48000);
  std::vector<float> l(700, 3.0f), r(700, -3.0f);
  limiter_process(used, l, r, 1.0f);
  limiter_clear(used);
  Limiter fresh = limiter_new(48000);
  std::vector<float> a(300), b(300);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = b[i] = 2.0f * std::sin(0.05f * float(i));
  std::vector<float> c = a, d = b;
  limiter_process(used, a, b, 1.0f);
  limiter_process(fresh, c, d, 1.0f);
  EXPECT_EQ(a, c);
  EXPECT_EQ(b, d);
}

}  // namespace
}  // namespace tonewright::rack

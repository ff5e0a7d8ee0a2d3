#include "caverla/engine/src/ir/fft.h"
#include "caverla/engine/src/ir/fft128.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

namespace caverla::ir {
namespace {

TEST(Fft, MatchesADirectDftAtEverySizeInUse) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (std::uint32_t n : {4u, 8u, 512u, 2048u, 4096u}) {
    std::vector<float> re(n), im(n);
    for (std::uint32_t i = 0; i < n; ++i) re[i] = u(rng), im[i] = u(rng);
    std::vector<double> want_re(n), want_im(n);
    for (std::uint32_t k = 0; k < n; ++k) {
      for (std::uint32_t j = 0; j < n; ++j) {
        const double a = -2.0 * M_PI * double(j) * double(k) / double(n);
        want_re[k] += re[j] * std::cos(a) - im[j] * std::sin(a);
        want_im[k] += re[j] * std::sin(a) + im[j] * std::cos(a);
      }
    }
    FftPlan plan(n);
    fft(plan, re.data(), im.data());
    // Error of a float FFT grows like log2(n) times the signal's norm.
    const double tolerance = 2e-6 * std::sqrt(double(n)) * std::log2(double(n)) * 4;
    for (std::uint32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(re[k], want_re[k], tolerance) << "n " << n << " bin " << k;
      ASSERT_NEAR(im[k], want_im[k], tolerance) << "n " << n << " bin " << k;
    }
  }
}

TEST(Fft, InverseByConjugationRestoresTheSignal) {
  const std::uint32_t n = 16384;
  std::vector<float> x(n), re(n), im(n, 0.0f);
  for (std::uint32_t i = 0; i < n; ++i) x[i] = re[i] = std::sin(0.01f * float(i)) + 0.25f * float(i % 7);
  FftPlan plan(n);
  fft(plan, re.data(), im.data());
  for (auto& v : im) v = -v;
  fft(plan, re.data(), im.data());
  for (std::uint32_t i = 0; i < n; ++i) ASSERT_NEAR(re[i] / float(n), x[i], 2e-4f);
}

// The whole transform reorders in tiles and fuses passes in pairs; the
// one-pass-at-a-time form must give the same bits at every size.
TEST(Fft, WholeTransformEqualsPermuteAndSinglePasses) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (std::uint32_t n : {4u, 8u, 16u, 32u, 256u, 512u, 2048u, 4096u, 8192u, 16384u, 32768u}) {
    std::vector<float> re(n), im(n);
    for (std::uint32_t i = 0; i < n; ++i) re[i] = u(rng), im[i] = u(rng);
    std::vector<float> step_re = re, step_im = im;
    FftPlan plan(n);
    fft(plan, re.data(), im.data());
    std::vector<float> swapped_re = step_re, swapped_im = step_im;
    for (std::uint32_t i = 0; i < n; ++i) {
      swapped_re[plan.reversed(i)] = step_re[i];
      swapped_im[plan.reversed(i)] = step_im[i];
    }
    plan.permute(step_re.data(), step_im.data());
    ASSERT_EQ(step_re, swapped_re) << "n " << n;
    ASSERT_EQ(step_im, swapped_im) << "n " << n;
    for (std::uint32_t a = 2; a <= n; a *= 2) plan.pass(step_re.data(), step_im.data(), a);
    ASSERT_EQ(re, step_re) << "n " << n;
    ASSERT_EQ(im, step_im) << "n " << n;
  }
}

// Decimation in frequency takes natural order and leaves the bins
// bit-reversed; its steps, one by one, agree with the whole transform.
TEST(Fft, DecimationInFrequencyGivesTheBinsBitReversed) {
  std::mt19937 rng(13);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (std::uint32_t n : {4u, 8u, 16u, 32u, 64u, 512u, 4096u, 8192u}) {
    std::vector<float> re(n), im(n);
    for (std::uint32_t i = 0; i < n; ++i) re[i] = u(rng), im[i] = u(rng);
    std::vector<float> want_re = re, want_im = im;
    FftPlan plan(n);
    fft(plan, want_re.data(), want_im.data());
    for (std::uint32_t step = 0; step < plan.pass_steps(); ++step) plan.dif_pass_step(re.data(), im.data(), step);
    const double tolerance = 2e-6 * std::sqrt(double(n)) * std::log2(double(n)) * 4;
    for (std::uint32_t k = 0; k < n; ++k) {
      ASSERT_NEAR(re[plan.reversed(k)], want_re[k], tolerance) << "n " << n << " bin " << k;
      ASSERT_NEAR(im[plan.reversed(k)], want_im[k], tolerance) << "n " << n << " bin " << k;
    }
  }
}

TEST(RealFft, MatchesTheComplexTransformBothWays) {
  std::mt19937 rng(12);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  for (std::uint32_t n : {8u, 16u, 32u, 128u, 512u, 1024u, 4096u, 8192u, 16384u, 32768u}) {
    std::vector<float> x(n);
    for (auto& v : x) v = u(rng);
    std::vector<float> want_re = x, want_im(n, 0.0f);
    FftPlan plan(n);
    fft(plan, want_re.data(), want_im.data());
    RealFft real(n);
    ASSERT_EQ(real.bins(), n / 2 + 1);
    std::vector<float> re(n), im(n);
    real.forward(x.data(), re.data(), im.data());
    const double tolerance = 2e-6 * std::sqrt(double(n)) * std::log2(double(n)) * 4;
    std::vector<bool> taken(n / 2 + 1, false);
    for (std::uint32_t k = 0; k <= n / 2; ++k) {
      const std::uint32_t at = real.position(k);
      ASSERT_LE(at, n / 2);
      ASSERT_FALSE(taken[at]) << "n " << n << " bin " << k;
      taken[at] = true;
      ASSERT_NEAR(re[at], want_re[k], tolerance) << "n " << n << " bin " << k;
      ASSERT_NEAR(im[at], want_im[k], tolerance) << "n " << n << " bin " << k;
    }
    // The inverse of those bins gives the samples back, any even stretch of them.
    const std::vector<float> bins_re(re.begin(), re.begin() + n / 2 + 1);
    const std::vector<float> bins_im(im.begin(), im.begin() + n / 2 + 1);
    for (std::uint32_t from : {0u, n / 2, n - 4}) {
      const std::uint32_t count = n - from;
      std::vector<float> out(count);
      real.inverse(bins_re.data(), bins_im.data(), re.data(), im.data(), from, count, out.data());
      for (std::uint32_t i = 0; i < count; ++i) ASSERT_NEAR(out[i], x[from + i], 1e-5f) << "n " << n << " at " << from + i;
    }
  }
}

// The 64-sample stage's transform: twice the real transform's bins, each bin
// at its own position, and an inverse of a product that gives the last half
// of the circular convolution.
TEST(Fft128, GivesTwiceTheBinsAndTheTailOfACircularConvolution) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(128), h(128, 0.0f);
  for (auto& v : x) v = u(rng);
  for (int i = 0; i < 64; ++i) h[i] = u(rng);
  std::vector<float> xr(kFft128Bins), xi(kFft128Bins), hr(kFft128Bins), hi(kFft128Bins);
  rfft128_forward(x.data(), x.data() + 64, xr.data(), xi.data());
  rfft128_forward(h.data(), h.data() + 64, hr.data(), hi.data());
  std::vector<bool> taken(kFft128Bins, false);
  for (std::uint32_t k = 0; k <= 64; ++k) {
    double want_re = 0, want_im = 0;
    for (std::uint32_t j = 0; j < 128; ++j) {
      const double a = -2.0 * M_PI * double(j) * double(k) / 128.0;
      want_re += 2.0 * x[j] * std::cos(a), want_im += 2.0 * x[j] * std::sin(a);
    }
    const std::uint32_t at = fft128_position(k);
    ASSERT_LT(at, kFft128Bins);
    ASSERT_FALSE(taken[at]) << k;
    taken[at] = true;
    EXPECT_NEAR(xr[at], want_re, 2e-5) << "bin " << k;
    EXPECT_NEAR(xi[at], want_im, 2e-5) << "bin " << k;
  }
  std::vector<float> yr(kFft128Bins), yi(kFft128Bins), tail(64);
  for (std::uint32_t b = 0; b < kFft128Bins; ++b) {
    yr[b] = hr[b] * xr[b] - hi[b] * xi[b];
    yi[b] = hr[b] * xi[b] + hi[b] * xr[b];
  }
  rfft128_inverse_tail(yr.data(), yi.data(), tail.data());
  for (int n = 64; n < 128; ++n) {
    double want = 0;
    for (int j = 0; j < 64; ++j) want += double(h[j]) * x[(n - j + 128) % 128];
    EXPECT_NEAR(tail[n - 64], want, 2e-5) << n;
  }
}

TEST(Fft, RefusesSizesThatAreNotPowersOfTwo) {
  for (std::uint32_t n : {0u, 2u, 3u, 12u, 1000u}) {
    try {
      FftPlan plan(n);
      FAIL() << n;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "the FFT size must be a power of two");
    }
  }
}

}  // namespace
}  // namespace caverla::ir

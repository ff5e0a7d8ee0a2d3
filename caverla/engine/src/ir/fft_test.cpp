#include "caverla/engine/src/ir/fft.h"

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

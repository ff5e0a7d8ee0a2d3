#include "caverla/engine/src/spectrum/spectrum.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "caverla/engine/src/ir/fft.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"

namespace caverla::spectrum {
namespace {

void push_sine(Spectrum& s, double amplitude, double bin, int count, int start = 0) {
  for (int i = start; i < start + count; ++i) {
    s.push(static_cast<float>(amplitude * std::sin(2.0 * M_PI * bin * i / 2048.0)));
  }
}

TEST(Spectrum, AFullScaleSineOnABinDrivesThatBinTowardOne) {
  Spectrum s(48000.0f);
  push_sine(s, 1.0, 100, 2048);
  s.compute();
  EXPECT_NEAR(s.levels()[100], 0.35f, 1e-3f);  // 35 % of the way per analysis
  for (int i = 0; i < 30; ++i) s.compute();
  EXPECT_NEAR(s.levels()[100], 1.0f, 1e-3f);
  // The Hann window leaks into the neighbours by half (-6 dB), and no further.
  EXPECT_NEAR(s.levels()[101], (96.0f - 6.02f) / 96.0f, 2e-3f);
  EXPECT_LT(s.levels()[103], 0.05f);
  EXPECT_LT(s.levels()[300], 0.05f);
}

TEST(Spectrum, ASineAtMinus48DbSettlesAtHalf) {
  Spectrum s(48000.0f);
  push_sine(s, std::pow(10.0, -48.0 / 20.0), 200, 2048);
  for (int i = 0; i < 40; ++i) s.compute();
  EXPECT_NEAR(s.levels()[200], 0.5f, 1e-3f);
}

TEST(Spectrum, SilenceAfterClearAndDecayOnceTheRingIsSilent) {
  Spectrum s(48000.0f);
  push_sine(s, 1.0, 64, 2048);
  s.compute();
  s.clear();
  s.compute();
  for (float v : s.levels()) ASSERT_EQ(v, 0.0f);
  push_sine(s, 1.0, 64, 2048);
  for (int i = 0; i < 40; ++i) s.compute();
  for (int i = 0; i < 2048; ++i) s.push(0.0f);
  const float before = s.levels()[64];
  s.compute();
  EXPECT_NEAR(s.levels()[64], before * 0.65f, 1e-4f);
}

TEST(Spectrum, CoversOnlyTheLast2048Samples) {
  Spectrum s(48000.0f);
  s.push(1000.0f);  // overwritten by the 2049th push
  push_sine(s, 1.0, 10, 2048, 1);
  Spectrum clean(48000.0f);
  push_sine(clean, 1.0, 10, 2048, 1);
  s.compute();
  clean.compute();
  for (std::uint32_t k = 0; k < Spectrum::kBins; ++k) ASSERT_FLOAT_EQ(s.levels()[k], clean.levels()[k]);
}

// A block pushed at once is its frames' mid pushed one by one, whatever its
// length and where the ring stands; clearing the levels keeps the samples.
TEST(Spectrum, ABlockPushedAtOnceIsItsFramesPushedOneByOne) {
  Spectrum whole(48000.0f), single(48000.0f);
  std::vector<float> l(3000), r(3000);
  for (std::size_t i = 0; i < l.size(); ++i) {
    l[i] = static_cast<float>(std::sin(0.05 * double(i)));
    r[i] = static_cast<float>(0.3 * std::cos(0.21 * double(i)));
  }
  for (std::size_t n : {1u, 37u, 2047u, 64u, 3000u, 100u}) {
    whole.push_mid(l.data(), r.data(), n);
    for (std::size_t i = 0; i < n; ++i) single.push((l[i] + r[i]) * 0.5f);
    whole.compute();
    single.compute();
    ASSERT_EQ(whole.levels(), single.levels()) << n;
  }
  whole.clear_levels();
  for (float v : whole.levels()) ASSERT_EQ(v, 0.0f);
  whole.compute();
  std::size_t heard = 0;
  for (std::uint32_t k = 0; k < Spectrum::kBins; ++k) heard += whole.levels()[k] > 0.0f;
  EXPECT_GT(heard, 100u);  // the samples were still there
}

// Bins far below -96 dB and above 0 dB skip the logarithm; every bin still
// takes exactly the level the whole formula gives, at every level from
// -140 to +12 dB, with the ring's start anywhere.
TEST(Spectrum, EveryLevelIsTheFormulasOwn) {
  for (float db = -140.0f; db <= 12.0f; db += 3.7f) {
    Spectrum s(48000.0f);
    const float amplitude = std::pow(10.0f, db / 20.0f);
    std::vector<float> ring(Spectrum::kSize);
    for (std::uint32_t i = 0; i < 2048 + 777; ++i) {
      const float x = amplitude * std::sin(0.0123f * float(i * i % 9973)) * (1.0f + 0.5f * std::sin(0.001f * float(i)));
      s.push(x);
      ring[(i + Spectrum::kSize - 777) % Spectrum::kSize] = x;
    }
    s.compute();
    std::vector<float> re(Spectrum::kSize), im(Spectrum::kSize, 0.0f);
    for (std::uint32_t n = 0; n < Spectrum::kSize; ++n)
      re[n] = ring[n] * (0.5f - 0.5f * std::cos(static_cast<float>(n) * 6.2831855f * (1.0f / 2048.0f)));
    ir::FftPlan plan(Spectrum::kSize);
    ir::fft(plan, re.data(), im.data());
    for (std::uint32_t k = 0; k < Spectrum::kBins; ++k) {
      const float a = std::sqrt(re[k] * re[k] + im[k] * im[k]) / 512.0f;
      const float v = std::clamp((20.0f * std::log10(std::max(a, 1e-9f)) + 96.0f) / 96.0f, 0.0f, 1.0f);
      ASSERT_EQ(s.levels()[k], (0.0f + (v - 0.0f) * 0.35f)) << db << " dB, bin " << k;
    }
  }
}

TEST(Spectrum, AnalysisAllocatesNothing) {
  Spectrum s(48000.0f);
  tonewright::fx::testing::AllocationWatch watch;
  for (int i = 0; i < 4096; ++i) s.push(0.1f);
  s.compute();
  EXPECT_EQ(watch.count(), 0u);
}

}  // namespace
}  // namespace caverla::spectrum

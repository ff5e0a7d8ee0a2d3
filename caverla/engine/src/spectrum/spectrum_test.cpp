#include "caverla/engine/src/spectrum/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(Spectrum, AnalysisAllocatesNothing) {
  Spectrum s(48000.0f);
  tonewright::fx::testing::AllocationWatch watch;
  for (int i = 0; i < 4096; ++i) s.push(0.1f);
  s.compute();
  EXPECT_EQ(watch.count(), 0u);
}

}  // namespace
}  // namespace caverla::spectrum

#include "tonewright/engine/src/fx/grain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace tonewright::fx {
namespace {

TEST(GrainShifter, SizesFollowTheSampleRate) {
  struct Case {
    float rate, grain_ms, jitter_ms;
    std::uint64_t n;
    std::int32_t j;
  } cases[] = {
      {44100, 70, 5, 3087, 221}, {44100, 60, 5, 2646, 221}, {44100, 130, 7, 5733, 309},
      {48000, 70, 5, 3360, 240}, {48000, 60, 5, 2880, 240}, {48000, 130, 7, 6240, 336},
      {48000, 0, 0, 32, 0},      {48000, -5, 0, 32, 0},     {0, 70, 5, 32, 0},
  };
  for (const Case& c : cases) {
    GrainShifter v = grain_shifter_new(c.rate, c.grain_ms, c.jitter_ms);
    EXPECT_EQ(v.grain_length, c.n) << c.rate << " " << c.grain_ms;
    EXPECT_EQ(v.ring.size(), 5 * c.n + 8);
    EXPECT_EQ(v.restart_period, c.n / 3);
    EXPECT_EQ(v.jitter, c.j);
    EXPECT_EQ(v.window[0], 0.0f);
  }
  GrainShifter even = grain_shifter_new(48000, 70, 5);
  EXPECT_FLOAT_EQ(even.window[even.grain_length / 2], 1.0f);
}

// The shimmer's intervals must sound as set: a rate of 2 an octave up, 0.5
// an octave down, 2^(7/12) a fifth up.
TEST(GrainShifter, PitchRatioEqualsTheRate) {
  constexpr double kRate = 48000.0;
  constexpr double kIn = 300.0;
  for (double ratio : {2.0, 0.5, std::pow(2.0, 7.0 / 12.0), 1.0}) {
    GrainShifter v = grain_shifter_new(float(kRate), 70.0f, 5.0f);
    v.target_rate = float(ratio);
    grain_shifter_clear(v);
    std::vector<float> out;
    for (int i = 0; i < 48000; ++i) {
      out.push_back(grain_shifter_process(v, float(std::sin(2.0 * M_PI * kIn * i / kRate))));
    }
    double f = testing::dominant_frequency(out, kRate, 100.0, 1000.0, 12000, 36000);
    // Grain restarts smear the line a little; a wrong law lands far away
    // (at 1 + rate the octave would sound at 900 Hz).
    EXPECT_NEAR(f, kIn * ratio, 0.035 * kIn * ratio) << ratio;
    double wanted = testing::tone_amplitude(out, kIn * ratio, kRate, 12000, 36000);
    double wrong = testing::tone_amplitude(out, kIn * (1.0 + ratio), kRate, 12000, 36000);
    EXPECT_GT(wanted, 4.0 * wrong) << ratio;
  }
}

TEST(GrainShifter, FirstOutputIsSilentAndSilenceStaysSilent) {
  GrainShifter v = grain_shifter_new(48000, 60, 5);
  EXPECT_EQ(grain_shifter_process(v, 1.0f), 0.0f);
  for (int i = 0; i < 20000; ++i) grain_shifter_process(v, 0.3f * std::sin(i * 0.05f));
  float tail = 0.0f;
  for (int i = 0; i < 30000; ++i) {
    float y = grain_shifter_process(v, 0.0f);
    if (i >= 15000) tail = std::max(tail, std::fabs(y));
  }
  EXPECT_EQ(tail, 0.0f);
}

TEST(GrainShifter, RateGlidesTowardsItsTarget) {
  GrainShifter v = grain_shifter_new(48000, 70, 5);
  v.target_rate = 2.0f;
  for (int i = 0; i < 200; ++i) grain_shifter_process(v, 0.0f);
  EXPECT_NEAR(v.rate, 1.0f + (1.0f - std::pow(0.995f, 200.0f)), 1e-4f);
  v.target_rate = 0.5f;
  grain_shifter_clear(v);
  EXPECT_EQ(v.rate, 0.5f);
}

TEST(GrainShifter, ProcessAllocatesNothing) {
  GrainShifter v = grain_shifter_new(48000, 130, 7);
  v.target_rate = 4.0f;
  testing::AllocationWatch watch;
  for (int i = 0; i < 10000; ++i) grain_shifter_process(v, 0.1f);
  EXPECT_EQ(watch.count(), 0u);
}

}  // namespace
}  // namespace tonewright::fx

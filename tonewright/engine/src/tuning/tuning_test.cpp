#include "tonewright/engine/src/tuning/tuning.h"

#include <gtest/gtest.h>

namespace tonewright {
namespace {

TEST(Tuning, NamesAreMatchedWithoutCaseAndUntrimmed) {
  ASSERT_TRUE(build_tuning("Just"));
  ASSERT_TRUE(build_tuning("JUST"));
  EXPECT_NEAR((*build_tuning("JUST"))[1], 11.7313f, 1e-4);
  EXPECT_FALSE(build_tuning(" just"));
  EXPECT_FALSE(build_tuning("custom"));
  TuningTable zero{};
  EXPECT_EQ(*build_tuning(""), zero);
  EXPECT_EQ(*build_tuning("Equal"), zero);
}

TEST(Tuning, MeantoneIsComputedFromQuarterCommaFifths) {
  TuningTable m = *build_tuning("meantone");
  const float expected[12] = {0,         -23.9510f, -6.8431f,  10.2647f,  -13.6863f, 3.4216f,
                              -20.5294f, -3.4216f,  -27.3726f, -10.2647f, 6.8431f,   -17.1079f};
  for (int k = 0; k < 12; ++k) EXPECT_NEAR(m[k], expected[k], 1e-4) << k;
}

TEST(Tuning, CustomCentsAreClampedAndPadded) {
  TuningTable t = tuning_from_cents({5.0f, -150.0f});
  EXPECT_EQ(t[0], 5.0f);
  EXPECT_EQ(t[1], -100.0f);
  for (int k = 2; k < 12; ++k) EXPECT_EQ(t[k], 0.0f);
}

TEST(Tuning, PitchWrapsBelowTheRoot) {
  TuningTable t{};
  t[0] = 10.0f;
  t[11] = -20.0f;
  EXPECT_FLOAT_EQ(tuned_pitch(63, t, 3, 0, 0), 63.1f);
  EXPECT_FLOAT_EQ(tuned_pitch(62, t, 3, 0, 0), 61.8f);
  TuningTable rast = *build_tuning("rast");
  EXPECT_FLOAT_EQ(tuned_pitch(64, rast, 0, 0, 0), 63.5f);
  EXPECT_FLOAT_EQ(tuned_pitch(71, rast, 0, 0, 0), 70.5f);
  EXPECT_FLOAT_EQ(tuned_pitch(60, rast, 0, 2.0f, 0.5f), 62.5f);
  TuningTable half{};
  half[1] = 50.0f;
  EXPECT_FLOAT_EQ(tuned_pitch(3, half, 2, 0, 0), 3.5f);
  EXPECT_FLOAT_EQ(tuned_pitch(1, half, 2, 0, 0), 1.0f);
}

}  // namespace
}  // namespace tonewright

#include "tonewright/engine/src/genmusic/dsp/compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace tonewright::genmusic {
namespace {

double db(double v) { return 20 * std::log10(v); }

TEST(GenCompressor, QuietSignalIsDelayedTimesMakeup) {
  GenCompressor c = compressor_new(48000, -14, 18, 3.5, 0.004, 0.2);
  EXPECT_EQ(c.delay_frames, 288u);
  // The detector starts at 0, so a new compressor ducks briefly and recovers.
  for (int i = 0; i < 96000; ++i) compressor_process(c, 0, 0);
  std::vector<float> out;
  for (int i = 0; i < 2000; ++i) {
    float x = 0.05f * std::sin(i * 0.01f);
    out.push_back(compressor_process(c, x, -x).first);
  }
  EXPECT_NEAR(c.compressor_gain, 1.0, 1e-4);
  const float m = c.output_gain;
  EXPECT_NEAR(m, c.makeup, 1e-6);
  for (int i = 288; i < 2000; ++i) ASSERT_NEAR(out[i], 0.05f * std::sin((i - 288) * 0.01f) * m, 1e-6);
  for (int i = 0; i < 288; ++i) ASSERT_EQ(out[i], 0.0f);
}

TEST(GenCompressor, StaticCurve) {
  // Knee 0: linear to the threshold, then the constant ratio.
  GenCompressor lim = compressor_new(48000, -3, 0, 20, 0.0005, 0.1);
  EXPECT_NEAR(compressor_curve(lim, 0.5), 0.5, 1e-12);
  for (double in_db : {0.0, 6.0, 12.0}) {
    double y = db(compressor_curve(lim, std::pow(10, in_db / 20)));
    EXPECT_NEAR(y, -3 + (in_db + 3) / 20, 0.05) << in_db;
  }
  // A soft knee: between the threshold and the knee the slope eases from 1 to 1/ratio.
  GenCompressor c = compressor_new(48000, -14, 18, 3.5, 0.004, 0.2);
  auto slope = [&c](double at_db) {
    double a = std::pow(10, at_db / 20), b = a * 1.01;
    return (db(compressor_curve(c, b)) - db(compressor_curve(c, a))) / (db(b) - db(a));
  };
  EXPECT_NEAR(slope(-20), 1.0, 1e-6);
  EXPECT_GT(slope(-12), slope(-6));
  EXPECT_NEAR(slope(10), 1 / 3.5, 0.01);
}

// Steady-state output level of a sine of `level_db` through the compressor.
double steady_level_db(GenCompressor c, double level_db) {
  const double a = std::pow(10, level_db / 20);
  double peak = 0;
  for (int i = 0; i < 48000 * 2; ++i) {
    float x = float(a * std::sin(2 * std::numbers::pi * 440 * i / 48000.0));
    float y = compressor_process(c, x, x).first;
    if (i > 48000 * 3 / 2) peak = std::max(peak, double(std::fabs(y)));
  }
  return db(peak);
}

TEST(GenCompressor, GainCurveOfSteadyTones) {
  GenCompressor c = compressor_new(48000, -14, 18, 3.5, 0.004, 0.2);
  const double mk = db(c.makeup);
  // Well below the threshold: unity plus make-up.
  EXPECT_NEAR(steady_level_db(c, -30), -30 + mk, 0.2);
  // Above the knee every 6 dB in gives about 6 / 3.5 dB out; inside it more.
  double a = steady_level_db(c, 12), b = steady_level_db(c, 6), k = steady_level_db(c, -6);
  EXPECT_NEAR(a - b, 6 / 3.5, 0.6);
  EXPECT_GT(b - k, a - b);
  EXPECT_LT(b - k, 12);
  GenCompressor lim = compressor_new(48000, -3, 0, 20, 0.0005, 0.1);
  EXPECT_LT(steady_level_db(lim, 12), steady_level_db(lim, 0) + 1.5);
}

TEST(GenCompressor, LoudFrameIsCaughtByTheLookAhead) {
  GenCompressor c = compressor_new(48000, -3, 0, 20, 0.0005, 0.1);
  for (int i = 0; i < 96000 + 7; ++i) compressor_process(c, 0, 0);
  const double before = c.compressor_gain;
  compressor_process(c, 1, 1);  // the gain follows only from the next division
  EXPECT_EQ(c.compressor_gain, before);
  float out = 0;
  for (int i = 0; i < 288; ++i) out = compressor_process(c, 1, 1).first;
  EXPECT_LT(out, 1.0f);  // the first loud frame leaves already attenuated
  EXPECT_GT(out, 0.0f);
}

}  // namespace
}  // namespace tonewright::genmusic

#include "platform/plugin/params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tramsel::platform::plugin {
namespace {

TEST(Params, NormalisedPositionsFollowEachCurve) {
  Param linear({"pan", "pan", ParamKind::Float, 0, 1, 0.5f});
  Param transpose({"transpose", "transpose", ParamKind::Float, -24, 24, 0});
  Param root({"fxReverbTime", "fxReverbTime", ParamKind::Float, 0.12f, 90, 2.4f, 0.5f});
  Param quarter({"l1rtime", "Layer 1 Reverb Time", ParamKind::Float, 0.12f, 90, 2, 0.25f, " s"});
  Param pre({"l1rpre", "Layer 1 Reverb Pre-delay", ParamKind::Float, 0.5f, 250, 20, 0.5f, " ms"});
  Param echo({"l1etime", "Layer 1 Echo Time", ParamKind::Float, 0.001f, 3, 0.35f, 0.25f, " s"});
  EXPECT_DOUBLE_EQ(linear.normalized(), 0.5);
  EXPECT_DOUBLE_EQ(transpose.to_normalized(0), 0.5);
  EXPECT_NEAR(root.normalized(), std::sqrt((2.4 - 0.12) / 89.88), 1e-6);
  EXPECT_NEAR(root.normalized(), 0.1593, 1e-4);
  EXPECT_NEAR(quarter.to_plain(0.5), 5.7375, 1e-4);
  EXPECT_NEAR(pre.to_plain(0.5), 62.875, 1e-4);
  EXPECT_NEAR(echo.to_plain(0.5), 0.1884375, 1e-6);
  for (double n : {0.0, 0.1, 0.37, 0.5, 0.99, 1.0}) EXPECT_NEAR(root.to_normalized(root.to_plain(n)), n, 1e-6);
}

TEST(Params, IntegersRoundAndSwitchesTurnOnAboveHalf) {
  Param algo({"fmAlgo", "fmAlgo", ParamKind::Integer, 0, 143, 1});
  Param voices({"voices", "voices", ParamKind::Integer, 1, 16, 8});
  Param mono({"mono", "mono", ParamKind::Boolean, 0, 1, 0});
  EXPECT_EQ(algo.to_plain(0.5), 72);  // 71.5 away from zero
  EXPECT_EQ(algo.to_plain(0), 0);
  EXPECT_EQ(algo.to_plain(1), 143);
  algo.set_plain(143);
  EXPECT_EQ(algo.plain(), 143);
  EXPECT_EQ(algo.step_count(), 143u);
  voices.set_plain(0);
  EXPECT_EQ(voices.plain(), 1);
  EXPECT_EQ(mono.to_plain(0.5), 0);
  EXPECT_EQ(mono.to_plain(0.500001), 1);
  EXPECT_EQ(mono.step_count(), 1u);
}

TEST(Params, OutOfRangeAndNotANumberEnterClamped) {
  Param gain({"finalGain", "finalGain", ParamKind::Float, 0, 2, 1});
  gain.set_plain(5);
  EXPECT_EQ(gain.plain(), 2);
  gain.set_plain(-1);
  EXPECT_EQ(gain.plain(), 0);
  gain.set_plain(NAN);
  EXPECT_EQ(gain.plain(), 1);
  gain.set_normalized(NAN);
  EXPECT_EQ(gain.plain(), 1);
  gain.set_normalized(7);
  EXPECT_EQ(gain.plain(), 2);
}

TEST(Params, TextsReadBackWithTheirUnits) {
  Param master({"master", "Master", ParamKind::Float, -60, 6, 0, 1, " dB"});
  Param mono({"mono", "mono", ParamKind::Boolean, 0, 1, 0});
  Param algo({"fmAlgo", "fmAlgo", ParamKind::Integer, 0, 143, 1});
  EXPECT_EQ(master.text(-6.5), "-6.5 dB");
  EXPECT_EQ(master.parse("-6.5 dB"), -6.5);
  EXPECT_EQ(master.parse("  +3 "), 3);
  EXPECT_EQ(master.parse("99 dB"), 6);
  EXPECT_FALSE(master.parse("loud"));
  EXPECT_FALSE(master.parse(""));
  EXPECT_FALSE(master.parse("1e999"));
  EXPECT_EQ(mono.text(1), "On");
  EXPECT_EQ(mono.parse("off"), 0);
  EXPECT_EQ(algo.text(72), "72");
  for (float v : {0.1f, 1.0f / 3.0f, -59.999f}) EXPECT_EQ(float(*master.parse(master.text(v))), v);
}

TEST(Params, SmootherRampsLinearlyOverItsTime) {
  Smoother s;
  s.reset(48000, 20, 0);
  s.set_target(1);
  float first = s.next();
  EXPECT_NEAR(first, 1.0f / 960, 1e-6);
  s.skip(958);
  EXPECT_LT(s.current(), 1);
  EXPECT_EQ(s.next(), 1);
  EXPECT_TRUE(s.settled());
  Smoother none;
  none.reset(48000, 0, 0);
  none.set_target(3);
  EXPECT_EQ(none.next(), 3);
}

TEST(Params, HostIdsAreStableHashesOfTheTextIds) {
  EXPECT_EQ(host_param_id("finalGain"), host_param_id("finalGain"));
  EXPECT_NE(host_param_id("finalGain"), host_param_id("patchLevel"));
  EXPECT_LT(host_param_id("particle"), 0x80000000u);
}

}  // namespace
}  // namespace tramsel::platform::plugin

#include "tonewright/plugin/src/lib/host_params.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tonewright {
namespace {

TEST(HostParams, TheListFollowsTheTableWhateverThePatch) {
  HostParams params;
  auto list = params.host_param_list();
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list.front()->id(), "finalGain");
  EXPECT_EQ(list.back()->id(), "particle");
  for (std::size_t i = 0; i < kHostParams; ++i) {
    EXPECT_EQ(list[i]->id(), PARAM_SPECS[i].id);
    EXPECT_EQ(list[i]->spec().name, PARAM_SPECS[i].id);  // the id is the display name
    EXPECT_EQ(list[i]->plain(), PARAM_SPECS[i].default_value) << PARAM_SPECS[i].id;
  }
  EXPECT_EQ(param_spec("fxReverbTime").patch_key, "fxReverbTime");
  EXPECT_EQ(param_spec("transpose").patch_key, "globalPitch");
  EXPECT_EQ(param_spec("oscLevel").patch_key, "vcaOscsLevel");
}

TEST(HostParams, NormalisedPositionsOfANewInstance) {
  HostParams p;
  auto& time = p[22];
  EXPECT_NEAR(time.normalized(), std::sqrt((2.4 - 0.12) / 89.88), 1e-6);
  EXPECT_NEAR(time.normalized(), 0.1593, 1e-4);
  EXPECT_DOUBLE_EQ(p[2].normalized(), 0.5);  // pan
  EXPECT_DOUBLE_EQ(p[18].to_normalized(0), 0.5);  // transpose
  EXPECT_DOUBLE_EQ(p[18].to_plain(0), -24);
  EXPECT_DOUBLE_EQ(p[18].to_plain(1), 24);
  // fmAlgo: both ends; 0.5 gives 72 (71.5 rounded away from zero).
  EXPECT_EQ(p[12].to_plain(0), 0);
  EXPECT_EQ(p[12].to_plain(1), 143);
  EXPECT_EQ(p[12].to_plain(0.5), 72);
  p[14].set_normalized(0);
  EXPECT_EQ(p[14].plain(), 1);  // voices never below 1
  EXPECT_EQ(p[15].to_plain(0.5), 0);  // mono on only above 0.5
  EXPECT_EQ(p[15].to_plain(0.51), 1);
  // Floats smooth over 20 ms, the integers and the switch do not.
  EXPECT_EQ(p[0].spec().smoothing_ms, 20);
  EXPECT_EQ(p[12].spec().smoothing_ms, 0);
  EXPECT_EQ(p[15].spec().kind, tramsel::platform::plugin::ParamKind::Boolean);
}

TEST(HostParams, SnapshotsTakeIntegersAsFloatsAndTheSwitchAsOneOrZero) {
  HostParams p;
  p[15].set_plain(1);
  p[14].set_plain(5);
  auto v = p.values();
  EXPECT_EQ(v[15], 1.0f);
  EXPECT_EQ(v[14], 5.0f);
  EXPECT_EQ(v[12], 1.0f);
}

TEST(HostParamsDeathTest, AnIdOutsideTheTableStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(param_spec("nope"), "parameter missing from PARAM_SPECS");
}

}  // namespace
}  // namespace tonewright

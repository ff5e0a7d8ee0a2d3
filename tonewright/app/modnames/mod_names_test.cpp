#include "tonewright/app/modnames/mod_names.h"

#include <gtest/gtest.h>

namespace tonewright {
namespace {

TEST(ModNames, Tables) {
  struct Case {
    std::uint8_t (*parse)(std::string_view);
    std::string_view text;
    std::uint8_t index;
  } cases[] = {
      {stage_loop_parse, "delayAttack", 0}, {stage_loop_parse, "DELAYhold", 1},
      {stage_loop_parse, "delaydecay", 2},  {stage_loop_parse, "delay", kNoModName},
      {stage_loop_parse, " delayHold", kNoModName},
      {trig_sync_parse, "poly", 0},         {trig_sync_parse, "Single", 1},
      {trig_sync_parse, "OFF", 2},          {trig_sync_parse, "single ", kNoModName},
      {trig_sync_parse, "", kNoModName},
      {env_source_parse, "self", 0},        {env_source_parse, "ENV2", 2},
      {env_source_parse, "env3", 3},        {env_source_parse, "env4", kNoModName},
      {env_source_parse, "s\xc3\x89lf", kNoModName},
  };
  for (const Case& c : cases) EXPECT_EQ(c.parse(c.text), c.index) << c.text;
}

}  // namespace
}  // namespace tonewright

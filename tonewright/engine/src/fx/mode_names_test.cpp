#include "tonewright/engine/src/fx/mode_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tonewright::fx {
namespace {

TEST(ModeNames, ReverbTypeParseFoldsAsciiCaseOnly) {
  struct Case {
    const char* text;
    int index;
  } cases[] = {
      {"hall", 1},   {"HALL", 1},    {"HaLl", 1},     {" hall", 255}, {"hall ", 255},
      {"room", 0},   {"plate", 2},   {"chamber", 3},  {"moorer", 4},  {"shimmer", 5},
      {"lx224", 6},  {"LUSH", 6},    {"lush", 6},     {"L224", 6},    {"t246", 1},
      {"L480", 1},   {"REV7", 1},    {"", 255},       {"halls", 255}, {"h\xc3\x84ll", 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reverb_type_parse(c.text), c.index) << c.text;
  }
  EXPECT_EQ(reverb_machine_parse("lx224"), 255);
}

TEST(ModeNames, EveryTableRoundTripsAndHasItsNoMatchCode) {
  for (int i = 0; i < 7; ++i) EXPECT_EQ(reverb_type_parse(std::string(reverb_type_name(i))), i);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chorus_type_parse(std::string(chorus_type_name(i))), i);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(pedal_parse(std::string(pedal_name(i))), i);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(amp_model_parse(std::string(amp_model_name(i))), i);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(cabinet_parse(std::string(cabinet_name(i))), i);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(wah_mode_parse(std::string(wah_mode_name(i))), i);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(rotary_mode_parse(std::string(rotary_mode_name(i))), i);
  EXPECT_EQ(chorus_type_parse("juno"), 255);
  EXPECT_EQ(pedal_parse("Klon"), 8);
  EXPECT_EQ(amp_model_parse("5150"), 7);
  EXPECT_EQ(cabinet_parse("User"), 8);
  EXPECT_EQ(wah_mode_parse("a"), 2);
  EXPECT_EQ(rotary_mode_parse("leslie"), 2);
  EXPECT_EQ(echo_pattern_side_parse("Random"), 2);
  EXPECT_EQ(echo_pattern_side_parse("up"), 255);
  EXPECT_EQ(echo_pan_mode_parse("BOUNCE"), 1);
  EXPECT_EQ(echo_pan_mode_parse("sweep"), 255);
}

TEST(ModeNames, IndexesBeyondATableNameItsLastEntry) {
  EXPECT_EQ(reverb_type_name(6), "lx224");
  EXPECT_EQ(reverb_type_name(7), "lx224");
  EXPECT_EQ(reverb_type_name(255), "lx224");
  EXPECT_EQ(chorus_type_name(9), "solina");
  EXPECT_EQ(pedal_name(200), "klon");
  EXPECT_EQ(amp_model_name(12), "modern");
  EXPECT_EQ(cabinet_name(9), "user");
  EXPECT_EQ(wah_mode_name(2), "manual");
  EXPECT_EQ(rotary_mode_name(7), "leslie122");
  EXPECT_EQ(default_rotary_mode(), "cabinet");
}

}  // namespace
}  // namespace tonewright::fx

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "caverla/engine/src/factory_machines/l480_rom.h"
#include "caverla/engine/src/factory_machines/rev7_rom.h"

namespace caverla {
namespace {

int row_of(const L480RomPreset* row) { return row ? static_cast<int>(row - l480_rom_table().data()) : -1; }

TEST(L480Rom, HoldsItsBanksInOrder) {
  const auto table = l480_rom_table();
  ASSERT_EQ(table.size(), 207u);
  EXPECT_EQ(table[0].name, "LARGE HALL");
  EXPECT_EQ(table[35].name, "ILLUSION");
  EXPECT_EQ(l480_bank_name(table[35].bank), "BANK 0");
  EXPECT_EQ(table[206].name, "MEM");
  EXPECT_EQ(l480_bank_name(table[206].bank), "MULTI BAND");
  EXPECT_EQ(table[56].name, "MONO      6S");
  EXPECT_EQ(l480_bank_name(22), "BANK 0");
  // Every bank's rows are together.
  std::set<int> closed;
  int previous = -1;
  for (const L480RomPreset& r : table) {
    if (r.bank != previous) {
      EXPECT_FALSE(closed.count(r.bank)) << r.name;
      if (previous >= 0) closed.insert(previous);
      previous = r.bank;
    }
  }
  EXPECT_EQ(closed.size(), 21u);
}

TEST(L480Rom, FindsPlainNamesAndBankPaths) {
  const std::pair<const char*, int> cases[] = {
      {"large hall", 0},           {"Large Hall", 0},          {"LARGE HALL  ", 0},
      {"LARGE HALL\xE2\x80\x83", 0}, {"  LARGE HALL", -1},       {"MEDIUM HALL", 2},
      {"TEST & REF/MEDIUM HALL", 166}, {"CLOSET", 123},         {"6 voice chor/closet", 195},
      {"CONCERT HALL", 165},       {"concert hall/dark hall", 173}, {"HALLS/LARGE HALL", 0},
      {"HALLS/LARGE HALL ", -1},   {"HALLS /LARGE HALL", -1},  {"ROOMS/LARGE HALL", -1},
      {"", -1},                    {"   ", -1},                 {"/", -1},
      {"BANK 0/DOUBLER", 38},      {"MONO 6S", -1},             {"mono      6s", 56},
  };
  for (const auto& [text, row] : cases) EXPECT_EQ(row_of(find_480l_bank(text)), row) << '"' << text << '"';
}

struct Expected {
  const char* name;
  L480Family family;
  float timeS, size, diffusion, motion, predelayMs, erLevel, hiDamp, loDamp;
};

TEST(L480Rom, ConvertsRowsByFamilyAndKeywords) {
  const Expected cases[] = {
      {"HALLS/LARGE HALL", L480Family::Hall, 3.155f, 108.9f, 84, 64, 30, 64, 58, 26},
      {"ROOMS/SMALL CHAMB.", L480Family::Ambience, 0.426f, 20.23f, 60, 64, 8, 84, 76, 38},
      {"AMBIENCE/GATED AMB.", L480Family::Ambience, 0.405f, 42.23f, 60, 64, 8, 84, 102, 38},
      {"PST AMBIENCE/PRIME CHORUS", L480Family::Ambience, 1.305f, 66.10f, 60, 98, 8, 84, 76, 38},
      {"CONCERT HALL/VOCAL PLATE", L480Family::Plate, 1.598f, 70.77f, 110, 64, 16, 40, 32, 12},
      {"RICH PLATES/SILVER PLATE", L480Family::Plate, 1.497f, 69.03f, 120, 64, 6, 40, 10, 12},
      {"BANK 0/VOC WHISPERS", L480Family::Effect, 1.100f, 72.10f, 90, 64, 34, 60, 64, 26},
      {"SAMPLERS/STERE0 RC10", L480Family::Effect, 2.900f, 106.10f, 90, 64, 24, 60, 64, 26},
      {"WILD SPACES/INSIDE OUT", L480Family::Space, 7.742f, 128, 92, 64, 44, 56, 64, 20},
      {"RICH PLATES/6VC KORUS", L480Family::Plate, 3.19f, 98.1f, 110, 64, 6, 40, 32, 12},
  };
  for (const Expected& e : cases) {
    const L480RomPreset* row = find_480l_bank(e.name);
    ASSERT_NE(row, nullptr) << e.name;
    const L480Settings s = l480_rom_preset(*row);
    EXPECT_EQ(s.preset, e.name);
    EXPECT_EQ(s.family, e.family) << e.name;
    EXPECT_NEAR(s.timeS, e.timeS, 0.002f) << e.name;
    EXPECT_NEAR(s.size, e.size, 0.01f) << e.name;
    EXPECT_EQ(s.diffusion, e.diffusion) << e.name;
    EXPECT_EQ(s.motion, e.motion) << e.name;
    EXPECT_EQ(s.predelayMs, e.predelayMs) << e.name;
    EXPECT_EQ(s.erLevel, e.erLevel) << e.name;
    EXPECT_EQ(s.hiDamp, e.hiDamp) << e.name;
    EXPECT_EQ(s.loDamp, e.loDamp) << e.name;
    EXPECT_EQ(s.width, 96);
    EXPECT_FALSE(s.freeze || s.stereoIn);
  }
  // A scale of 255 or more all acts as 255.
  const L480Settings a = l480_rom_preset(*find_480l_bank("STERE0 RC10"));
  const L480Settings b = l480_rom_preset(*find_480l_bank("MONO   RC20"));
  EXPECT_EQ(a.timeS, b.timeS);
  EXPECT_EQ(a.size, b.size);
  // Every row stays inside the clamps.
  for (const L480RomPreset& r : l480_rom_table()) {
    const L480Settings s = l480_rom_preset(r);
    EXPECT_TRUE(s.size >= 0 && s.size <= 128 && s.timeS >= 0.15f && s.timeS <= 30 && s.predelayMs <= 250) << r.name;
  }
}

TEST(L480Rom, SettersChangeWhatTheySayOrNothing) {
  EXPECT_EQ(parse_480l_type(" Ambience "), L480Family::Ambience);
  EXPECT_FALSE(parse_480l_type("ambient"));
  EXPECT_FALSE(parse_480l_type(""));

  L480Settings s = l480_rom_preset(*find_480l_bank("ROOMS/LARGE ROOM"));
  L480Settings before = s;
  EXPECT_FALSE(set_l480_type(s, "hall"));
  EXPECT_EQ(s.family, L480Family::Hall);
  EXPECT_EQ(s.preset, "");
  before.family = L480Family::Hall;
  before.preset.clear();
  EXPECT_EQ(s, before);
  EXPECT_EQ(set_l480_type(s, " Plates"), std::optional<std::string>("unknown 480L family  Plates"));
  EXPECT_EQ(s, before);

  s.stereoIn = true;
  s.freeze = true;
  EXPECT_FALSE(set_l480_preset(s, "jazz hall"));
  EXPECT_EQ(s.preset, "HALLS/JAZZ HALL");
  EXPECT_TRUE(s.stereoIn);
  EXPECT_FALSE(s.freeze);
  const L480Settings kept = s;
  EXPECT_EQ(set_l480_preset(s, "NOWHERE"), std::optional<std::string>("unknown 480L preset NOWHERE"));
  EXPECT_EQ(s, kept);
}

TEST(L224Voices, FindsEachVoiceByItsWholeNameAndKeepsTheConverter) {
  ASSERT_EQ(l224_voices().size(), 10u);
  EXPECT_EQ(l224_voices()[0].name, "L224 Init");
  EXPECT_EQ(l224_voices()[9].name, "L224 Infinite");
  for (const char* name : {"l224 long hall", "L224 LONG HALL", "L224 Long Hall"}) {
    L224Settings s;
    EXPECT_FALSE(find_l224_voice(s, name)) << name;
    EXPECT_EQ(s.preset, "L224 Long Hall");
    EXPECT_EQ(s.program, L224Program::P2);
    EXPECT_FLOAT_EQ(s.timeS, 2.3f);
    EXPECT_EQ(s.width, 112);
  }
  for (const char* name : {"Long Hall", "L224  Long Hall", " L224 Long Hall", "L224 Long Hall ", ""}) {
    L224Settings s;
    const L224Settings before = s;
    EXPECT_EQ(find_l224_voice(s, name), "unknown L224 voice " + std::string(name));
    EXPECT_EQ(s, before);
  }
  L224Settings s;
  s.freeze = s.tank = s.stereoIn = true;
  s.sixteenBit = false;
  s.bits = 8;
  s.rate = 2;
  EXPECT_FALSE(find_l224_voice(s, "L224 Infinite"));
  EXPECT_FALSE(s.freeze);
  EXPECT_TRUE(s.tank && s.stereoIn && !s.sixteenBit && s.bits == 8 && s.rate == 2);
  EXPECT_FLOAT_EQ(s.timeS, 4.2f);
}

struct Rev7Expected {
  const char* name;
  Rev7Mode mode;
  float timeS, high, low, size, predelayMs, delayA, delayB, feedback, modHz, modDepth;
};

TEST(Rev7Rom, ConvertsRowsWithTheirModeProfiles) {
  const Rev7Expected cases[] = {
      {"LARGE HALL", Rev7Mode::Hall, 3.0f, 100, 0, 64, 3, 12, 50, 48, 0.5f, 0},
      {"SMALL HALL", Rev7Mode::Hall, 2.0f, 100, 0, 29.5f, 4, 12, 50, 48, 0.5f, 0},
      {"EARLY REF. 1", Rev7Mode::Early, 1.0f, 60, 0, 50, 0, 12, 50, 48, 0.5f, 0},
      {"DELAY L,R", Rev7Mode::Delay, 1.0f, 70, 0, 72, 0, 1000, 2000, 128, 0.5f, 0},
      {"STEREO ECHO", Rev7Mode::Echo, 1.0f, 55, 0, 72, 0, 1700, 1780, 11.52f, 0.5f, 0},
      {"REVERB FLANGE", Rev7Mode::ReverbFlange, 1.6f, 70, 0, 72, 0, 12, 50, 15.36f, 1.1f, 102.4f},
      {"CHORUS A", Rev7Mode::Chorus, 1.0f, 80, 0, 72, 0, 12, 50, 51.2f, 0.2f, 64},
      {"SYMPHONIC", Rev7Mode::Ensemble, 1.0f, 85, 0, 72, 0, 12, 50, 0, 0.7f, 64},
      {"TREMOLO", Rev7Mode::Tremolo, 1.0f, 95, 0, 72, 0, 12, 50, 0, 6.0f, 64},
      {"ECHO ROOM", Rev7Mode::Hall, 1.6f, 60, 0, 98.5f, 3, 12, 50, 48, 0.5f, 0},
      {"ELECTRIC BASS A", Rev7Mode::Room, 1.2f, 55, 87, 18, 5, 12, 50, 48, 0.5f, 0},
      {"HANDCLAPS", Rev7Mode::Room, 1.2f, 55, 0, 18, 1, 12, 50, 48, 0.5f, 0},
  };
  Rev7Settings current;
  current.width = 40;
  current.stereoIn = true;
  current.bits = 8;
  current.rate = 1;
  current.freeze = true;
  current.amDepth = 100;
  for (const Rev7Expected& e : cases) {
    Rev7Settings s = current;
    ASSERT_FALSE(find_rev7_preset(s, e.name)) << e.name;
    EXPECT_EQ(s.preset, e.name);
    EXPECT_EQ(s.mode, e.mode) << e.name;
    EXPECT_NEAR(s.timeS, e.timeS, 1e-5f) << e.name;
    EXPECT_EQ(s.high, e.high) << e.name;
    EXPECT_EQ(s.low, e.low) << e.name;
    EXPECT_NEAR(s.size, e.size, 1e-4f) << e.name;
    EXPECT_EQ(s.predelayMs, e.predelayMs) << e.name;
    EXPECT_EQ(s.delayAMs, e.delayA) << e.name;
    EXPECT_EQ(s.delayBMs, e.delayB) << e.name;
    EXPECT_NEAR(s.feedback, e.feedback, 1e-4f) << e.name;
    EXPECT_NEAR(s.modHz, e.modHz, 1e-6f) << e.name;
    EXPECT_NEAR(s.modDepth, e.modDepth, 1e-4f) << e.name;
    EXPECT_EQ(s.amDepth, 0);
    EXPECT_FALSE(s.freeze);
    EXPECT_TRUE(s.width == 40 && s.stereoIn && s.bits == 8 && s.rate == 1);
  }
}

TEST(Rev7Rom, LooksPresetsUpByExactNameAndModesByFoldedName) {
  ASSERT_EQ(rev7_rom_table().size(), 30u);
  Rev7Settings s;
  EXPECT_EQ(find_rev7_preset(s, "large hall"), std::optional<std::string>("unknown REV7 preset large hall"));
  EXPECT_EQ(s, Rev7Settings{});
  EXPECT_FALSE(find_rev7_preset(s, "  LARGE HALL  "));
  EXPECT_EQ(s.preset, "LARGE HALL");
  EXPECT_EQ(find_rev7_preset(s, "   "), std::optional<std::string>("unknown REV7 preset    "));

  for (const char* name : {"Hall", "HALL", " tremolo "}) EXPECT_FALSE(set_rev7_mode(s, name)) << name;
  EXPECT_EQ(s.mode, Rev7Mode::Tremolo);
  for (const char* name : {"reverb flange", "mod", "delays"}) {
    const Rev7Settings before = s;
    EXPECT_EQ(set_rev7_mode(s, name), "unknown REV7 mode " + std::string(name));
    EXPECT_EQ(s, before);
  }
  // Setting the mode that is set reloads its profile and keeps time, tone and converter.
  s.timeS = 4.5f;
  s.high = 12;
  s.bits = 12;
  s.modHz = 9;
  s.amDepth = 50;
  s.freeze = true;
  s.preset = "X";
  EXPECT_FALSE(set_rev7_mode(s, "tremolo"));
  EXPECT_EQ(s.modHz, 5.0f);
  EXPECT_EQ(s.amDepth, 0);
  EXPECT_FALSE(s.freeze);
  EXPECT_EQ(s.preset, "");
  EXPECT_TRUE(s.timeS == 4.5f && s.high == 12 && s.bits == 12);
}

TEST(Rev7Rom, ReverbRowsOfSmallSizeGetTheSmallestRoom) {
  for (const Rev7RomPreset& row : rev7_rom_table()) {
    Rev7Settings s;
    s = rev7_rom_presets(row, s);
    const bool takes_size = row.mode == Rev7Mode::Hall || row.mode == Rev7Mode::Room || row.mode == Rev7Mode::Plate ||
                            row.mode == Rev7Mode::Spring || row.mode == Rev7Mode::Gate || row.mode == Rev7Mode::Reverse;
    if (takes_size && row.size <= 18) { EXPECT_EQ(s.size, 18) << row.name; }
    if (row.high == 100) { EXPECT_EQ(s.high, 100) << row.name; }
  }
}

}  // namespace
}  // namespace caverla

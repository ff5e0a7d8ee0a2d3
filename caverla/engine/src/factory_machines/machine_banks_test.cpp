#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>

#include "caverla/engine/src/factory_machines/complex.h"
#include "caverla/engine/src/factory_machines/lush.h"
#include "caverla/engine/src/factory_machines/machine_set.h"
#include "caverla/engine/src/factory_machines/rev7_rom.h"

namespace caverla {
namespace {

const std::vector<Preset>& machine_set() {
  static const std::vector<Preset> built = [] {
    FactoryProblems problems;
    std::vector<Preset> set = bank_machine_set(&problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    return set;
  }();
  return built;
}

const Preset& find(const std::vector<Preset>& list, std::string_view category, std::string_view name) {
  for (const Preset& p : list)
    if (p.category == category && p.name == name) return p;
  throw std::runtime_error("no preset " + std::string(category) + "/" + std::string(name));
}

std::vector<std::string> words(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

void expect_machine_layout(const Preset& p) {
  EXPECT_TRUE(p.layers[0].on) << p.name;
  EXPECT_EQ(p.layers[0].route, Route::Serial);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(p.layers[i], off_layer()) << p.name;
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(p.strips[i], ChannelStrip{}) << p.name;
}

TEST(MachineSet, NoteLineNamesTheRomAndTheConverter) {
  MachineRow row{.warm = 15, .name = "Mid Hall Stage", .rom = "MEDIUM+STAGE"};
  EXPECT_EQ(machine_note_line(row, "480L"), " One 480L layer, from \"MEDIUM+STAGE\": Vintage 15 %.");
  row.warm.reset();
  EXPECT_EQ(machine_note_line(row, "480L"), " One 480L layer, from \"MEDIUM+STAGE\".");
  row.rom = "L224 Init";
  EXPECT_EQ(machine_note_line(row, "L224", "Taps"), " One L224 layer, from \"L224 Init\": Taps, 16-bit, Native.");
  row.bits = 32;
  row.rate = 2;
  row.warm = 70;
  EXPECT_EQ(machine_note_line(row, "REV7"), " One REV7 layer, from \"L224 Init\": Float, Alias, Vintage 70 %.");
  row.bits = 9;
  row.rate = 7;
  EXPECT_EQ(machine_note_line(row, "REV7"), " One REV7 layer, from \"L224 Init\": 16-bit, Native, Vintage 70 %.");
}

TEST(MachineSet, HoldsFiftyPresetsForEachUnitInTableOrder) {
  const std::vector<Preset>& set = machine_set();
  ASSERT_EQ(set.size(), 150u);
  EXPECT_EQ(set[0].name, "Hall Long Tail");
  EXPECT_EQ(set[49].name, "Warehouse");
  EXPECT_EQ(set[50].name, "Taps Studio A");
  EXPECT_EQ(set[99].name, "Alias Wide Room");
  EXPECT_EQ(set[100].name, "Big Hall 7");
  EXPECT_EQ(set[149].name, "Broken Spring");
  std::map<std::string, int> folders;
  for (std::size_t i = 0; i < set.size(); ++i) {
    const Preset& p = set[i];
    const MachineRow& row = i < 50 ? machine_rows_480l()[i] : i < 100 ? machine_rows_l224()[i - 50]
                                                                      : machine_rows_rev7()[i - 100];
    ++folders[p.category];
    expect_machine_layout(p);
    EXPECT_EQ(p.strips[0].vintage, row.warm.has_value()) << p.name;
    EXPECT_EQ(p.strips[0].warm, row.warm.value_or(50)) << p.name;
  }
  EXPECT_EQ(folders["L224/Taps"], 17);
  EXPECT_EQ(folders["L224/Tank"], 17);
  EXPECT_EQ(folders["L224/Lo-Fi"], 16);
  int warm480 = 0;
  for (std::size_t i = 0; i < 50; ++i) warm480 += set[i].strips[0].vintage;
  EXPECT_EQ(warm480, 15);
  EXPECT_EQ(machine_set(), bank_machine_set());
}

struct L480Expected {
  const char* bank;
  const char* family;
  const char* name;
  float decay, size;
};

TEST(MachineSet, The480lSetConvertsItsRomPresets) {
  const L480Expected expected[] = {
      {"HALLS", "Hall", "Hall Long Tail", 3.800f, 108.90f},
      {"HALLS", "Hall", "Hall Stage Front", 3.155f, 108.90f},
      {"HALLS", "Hall", "Mid Hall Piano", 2.000f, 96.90f},
      {"HALLS", "Hall", "Mid Hall Stage", 2.586f, 96.90f},
      {"HALLS", "Hall", "Small Hall Vocal", 1.803f, 78.90f},
      {"HALLS", "Hall", "Small Stage", 1.803f, 78.90f},
      {"HALLS", "Hall", "Church Large", 5.000f, 103.43f},
      {"HALLS", "Hall", "Church Small", 1.581f, 74.77f},
      {"HALLS", "Hall", "Jazz Club Hall", 1.742f, 84.63f},
      {"HALLS", "Hall", "Auto Park", 2.797f, 99.97f},
      {"ROOMS", "Room", "Music Club", 0.760f, 63.43f},
      {"ROOMS", "Room", "Room Large Live", 0.984f, 77.03f},
      {"ROOMS", "Room", "Room Medium", 0.690f, 61.03f},
      {"ROOMS", "Room", "Room Small", 0.520f, 46.23f},
      {"ROOMS", "Room", "Very Small Room", 0.496f, 45.17f},
      {"ROOMS", "Room", "Wood Room Large", 0.888f, 67.83f},
      {"ROOMS", "Room", "Wood Room Small", 0.780f, 64.10f},
      {"ROOMS", "Ambience", "Chamber Large", 0.616f, 44.50f},
      {"ROOMS", "Ambience", "Chamber Small", 0.426f, 20.23f},
      {"ROOMS", "Room", "Small & Bright", 0.593f, 49.43f},
      {"WILD SPACES", "Space", "Brick Wall Hot", 3.025f, 104.10f},
      {"WILD SPACES", "Space", "Buckram", 4.850f, 116.63f},
      {"WILD SPACES", "Space", "Big Bottom", 5.254f, 124.90f},
      {"WILD SPACES", "Space", "10W-40", 3.219f, 105.43f},
      {"WILD SPACES", "Space", "Silica Beads", 5.471f, 120.90f},
      {"WILD SPACES", "Space", "Inside Out", 7.742f, 128.00f},
      {"WILD SPACES", "Space", "Ricochet", 3.025f, 104.10f},
      {"PLATES", "Plate", "Plate A Vocal", 1.210f, 64.10f},
      {"PLATES", "Plate", "Snare Plate Hot", 0.974f, 64.23f},
      {"PLATES", "Plate", "Small Plate", 0.944f, 50.10f},
      {"PLATES", "Plate", "Thin Plate", 1.210f, 64.10f},
      {"PLATES", "Plate", "Fat Plate Warm", 1.963f, 77.03f},
      {"CONCERT HALL", "Plate", "Rich Plate Large", 3.000f, 76.10f},
      {"CONCERT HALL", "Plate", "Drum Plate", 1.074f, 66.37f},
      {"CONCERT HALL", "Plate", "Vocal Plate 480", 1.598f, 70.77f},
      {"CONCERT HALL", "Plate", "Vox Plate 2", 1.730f, 73.03f},
      {"RICH PLATES", "Plate", "Guitar Plate", 1.024f, 65.30f},
      {"RICH PLATES", "Plate", "Horn Plate", 1.365f, 66.77f},
      {"RICH PLATES", "Plate", "Silver Plate Long", 2.800f, 69.03f},
      {"TEST & REF", "Hall", "Gold Hall", 1.430f, 80.10f},
      {"CONCERT HALL", "Hall", "Bright Hall", 1.430f, 80.10f},
      {"CONCERT HALL", "Hall", "Dark Hall Warm", 1.430f, 80.10f},
      {"TEST & REF", "Hall", "Guitar Hall", 1.144f, 80.10f},
      {"CONCERT HALL", "Hall", "Reggae Hall", 1.430f, 80.10f},
      {"CONCERT HALL", "Hall", "Olivers Well", 1.430f, 80.10f},
      {"RANDOM SPACE", "Ambience", "Ambience Large", 0.736f, 42.23f},
      {"RANDOM SPACE", "Ambience", "Ambience Medium", 0.736f, 42.23f},
      {"RANDOM SPACE", "Ambience", "Strong Ambience", 0.835f, 46.37f},
      {"AMBIENCE", "Ambience", "Gated Ambience", 0.405f, 42.23f},
      {"PST AMBIENCE", "Ambience", "Warehouse", 0.673f, 39.57f},
  };
  const std::vector<Preset>& set = machine_set();
  for (std::size_t i = 0; i < 50; ++i) {
    const Preset& p = set[i];
    const L480Expected& e = expected[i];
    const L480Settings& s = p.layers[0].l480;
    EXPECT_EQ(p.name, e.name);
    EXPECT_EQ(p.layers[0].kind, LayerKind::L480);
    EXPECT_EQ(p.category, std::string("480L/") + e.family) << p.name;
    EXPECT_EQ(p.tags, words({"480L", e.family})) << p.name;
    EXPECT_EQ(s.preset, std::string(e.bank) + "/" + std::string(machine_rows_480l()[i].rom)) << p.name;
    EXPECT_NEAR(s.timeS, e.decay, 0.0006) << p.name;
    EXPECT_NEAR(s.size, e.size, 0.006) << p.name;
    EXPECT_FALSE(s.freeze);
    EXPECT_FALSE(s.stereoIn);
    EXPECT_EQ(p.layers[0].l480Mix, machine_rows_480l()[i].mix);
  }
  const Preset& tail = set[0];
  EXPECT_EQ(tail.layers[0].l480.timeS, 3.8f);
  EXPECT_EQ(tail.note,
            "The large hall stretched to 3.8 s: wide, slow and smooth. One 480L layer, from \"LARGE HALL\".");
  EXPECT_EQ(set[3].note,
            "The medium hall with stage reflections, a touch warm. One 480L layer, from \"MEDIUM+STAGE\": Vintage "
            "15 %.");
  const Preset& gated = find(set, "480L/Ambience", "Gated Ambience");
  EXPECT_TRUE(gated.strips[0].vintage);
  EXPECT_EQ(gated.strips[0].warm, 65);
  EXPECT_EQ(find(set, "480L/Hall", "Small Hall Vocal").layers[0].l480.predelayMs, 60);
}

TEST(MachineSet, TheL224SetAppliesVoicesAndConverters) {
  const std::vector<Preset>& set = machine_set();
  for (std::size_t i = 50; i < 100; ++i) {
    EXPECT_EQ(set[i].layers[0].kind, LayerKind::L224);
    EXPECT_EQ(set[i].layers[0].l224.preset, machine_rows_l224()[i - 50].rom);
    EXPECT_EQ(set[i].layers[0].l224.timeS, *machine_rows_l224()[i - 50].time);
  }
  const Preset& flt = find(set, "L224/Taps", "Taps Float Hall");
  EXPECT_FALSE(flt.layers[0].l224.sixteenBit);
  EXPECT_EQ(flt.layers[0].l224.bits, 16);
  EXPECT_EQ(flt.tags, words({"L224", "Taps", "Float"}));
  EXPECT_TRUE(flt.note.ends_with(" One L224 layer, from \"L224 Long Hall\": Taps, Float, Native.")) << flt.note;

  const Preset& lofi = find(set, "L224/Lo-Fi", "Lo-Fi Hall");
  EXPECT_TRUE(lofi.layers[0].l224.tank);
  EXPECT_EQ(lofi.layers[0].l224.rate, 1);
  EXPECT_EQ(lofi.tags, words({"L224", "Lo-Fi"}));
  EXPECT_TRUE(lofi.note.ends_with(": Tank, 16-bit, Lo-Fi, Vintage 20 %.")) << lofi.note;

  const Preset& endless = find(set, "L224/Taps", "Taps Endless");
  const L224Settings& e = endless.layers[0].l224;
  EXPECT_EQ(e.timeS, 12);
  EXPECT_EQ(e.size, 120);
  EXPECT_EQ(e.predelayMs, 26);
  EXPECT_EQ(e.program, L224Program::P6);
  EXPECT_EQ(e.preset, "L224 Infinite");
  EXPECT_FALSE(endless.strips[0].vintage);
  EXPECT_EQ(endless.strips[0].warm, 50);

  const Preset& crushed = find(set, "L224/Lo-Fi", "Crushed Drums");
  EXPECT_TRUE(crushed.strips[0].vintage);
  EXPECT_EQ(crushed.strips[0].warm, 80);
  EXPECT_EQ(crushed.layers[0].l224.bits, 8);
  EXPECT_EQ(crushed.tags, words({"L224", "Lo-Fi", "8-bit"}));
  EXPECT_EQ(find(set, "L224/Tank", "Tank Snare").tags, words({"L224", "Tank", "12-bit"}));
  EXPECT_EQ(find(set, "L224/Lo-Fi", "Alias Plate").tags, words({"L224", "Lo-Fi", "Alias"}));
  EXPECT_EQ(find(set, "L224/Tank", "Tank Infinite").layers[0].l224.size, 128);
  EXPECT_EQ(find(set, "L224/Taps", "Taps Vocal Room").layers[0].l224Mix, 24);
}

TEST(MachineSet, TheRev7SetFilesByTheRomPresetsMode) {
  const std::vector<Preset>& set = machine_set();
  const std::pair<const char*, const char*> folders[] = {
      {"Organ Hall", "REV7/Room"},       {"Snare Room Hot", "REV7/Room"},      {"8-Bit Room", "REV7/Room"},
      {"Concert Strings", "REV7/Hall"},  {"Echo Room", "REV7/Hall"},           {"Live Reference", "REV7/Hall"},
      {"Dusty Strings", "REV7/Hall"},    {"Symphonic", "REV7/Ensemble"},       {"Reverb Flange", "REV7/Reverb Flange"},
      {"Delay L R", "REV7/Delay"},       {"Early 12-Bit", "REV7/Early"},       {"Tremolo Pan", "REV7/Tremolo"},
  };
  for (const auto& [name, folder] : folders) EXPECT_NO_THROW(find(set, folder, name)) << name;
  const std::pair<const char*, std::vector<std::string>> tags[] = {
      {"Kick Room", words({"REV7", "Room"})},
      {"Float Hall", words({"REV7", "Hall", "Float"})},
      {"Spring Alias", words({"REV7", "Spring", "Alias"})},
      {"Crushed Gate", words({"REV7", "Gate", "8-bit", "Alias"})},
      {"Dusty Strings", words({"REV7", "Hall", "12-bit", "Lo-Fi"})},
  };
  for (const auto& tag : tags) {
    const auto& name = tag.first;
    auto it = std::find_if(set.begin() + 100, set.end(), [&](const Preset& p) { return p.name == name; });
    ASSERT_NE(it, set.end());
    EXPECT_EQ(it->tags, tag.second) << name;
  }

  const Preset& big = set[100];
  Rev7Settings rom;
  ASSERT_FALSE(find_rev7_preset(rom, "LARGE HALL"));
  rom.timeS = 3.2f;
  rom.size = 110;
  EXPECT_EQ(big.layers[0].rev7, rom);
  EXPECT_EQ(big.layers[0].rev7.predelayMs, 3);
  EXPECT_EQ(big.layers[0].rev7Mix, 28);
  EXPECT_TRUE(big.note.ends_with(" One REV7 layer, from \"LARGE HALL\": 16-bit, Native.")) << big.note;

  const Preset& delay = find(set, "REV7/Delay", "Delay L R");
  EXPECT_EQ(delay.layers[0].rev7.delayAMs, 1000);
  EXPECT_EQ(delay.layers[0].rev7.delayBMs, 2000);
  EXPECT_EQ(delay.layers[0].rev7.feedback, 128);
  EXPECT_EQ(delay.layers[0].rev7.preset, "DELAY L,R");

  const Preset& ballad = find(set, "REV7/Hall", "Hall Ballad");
  EXPECT_TRUE(ballad.strips[0].vintage);
  EXPECT_EQ(ballad.strips[0].warm, 20);
  EXPECT_EQ(ballad.layers[0].rev7.predelayMs, 60);
  EXPECT_EQ(find(set, "REV7/Room", "Handclap Room").layers[0].rev7.bits, 12);
}

TEST(MachineSet, RowsNamingWhatTheUnitsLackAreReportedAndLeftOut) {
  const MachineRow rows[] = {{.name = "Good", .rom = "LARGE HALL"}, {.name = "Bad", .rom = "NO SUCH"}};
  FactoryProblems problems;
  EXPECT_EQ(machine_set_480l(rows, &problems).size(), 1u);
  EXPECT_EQ(machine_set_rev7(rows, &problems).size(), 1u);
  EXPECT_TRUE(machine_set_l224(rows, &problems).empty());
  EXPECT_EQ(problems.size(), 4u);
  EXPECT_EQ(problems[0], "a 480L machine preset names a ROM preset that exists: \"unknown 480L preset NO SUCH\"");
}

TEST(LushFolder, EightyLushLayersInTenSubfolders) {
  const std::vector<Preset> lush = bank_lush();
  ASSERT_EQ(lush.size(), 80u);
  std::map<std::string, int> folders;
  std::set<std::string> names;
  for (std::size_t i = 0; i < lush.size(); ++i) {
    const Preset& p = lush[i];
    const LushPresetRow& row = lush_rows()[i];
    ++folders[p.category];
    EXPECT_TRUE(names.insert(p.name).second) << p.name;
    EXPECT_EQ(p.tags.front(), "Lush");
    EXPECT_EQ(p.layers[0].reverb.kind, ReverbType::Lx224);
    EXPECT_EQ(p.layers[0].reverb.timeS, row.timeS);
    EXPECT_EQ(p.layers[0].reverb.tone, row.tone);
    EXPECT_EQ(p.layers[0].reverbMix, row.mix);
    EXPECT_EQ(p.layers[0].reverb.lxBits, 16);
    EXPECT_EQ(p.note, row.description);
    EXPECT_EQ(p.strips[0].vintage, row.warm.has_value());
    expect_machine_layout(p);
  }
  EXPECT_EQ(folders, (std::map<std::string, int>{{"Lush/Halls", 6},   {"Lush/Plates", 6},  {"Lush/Chambers", 6},
                                                  {"Lush/Rooms", 6},   {"Lush/Vintage", 6}, {"Lush/Spaces", 10},
                                                  {"Lush/Motion", 10}, {"Lush/Studio", 10}, {"Lush/Long", 10},
                                                  {"Lush/Textures", 10}}));
  EXPECT_EQ(lush[0].name, "Concert Hall 224");
  EXPECT_EQ(lush[0].category, "Lush/Halls");
  EXPECT_EQ(lush[0].tags, words({"Lush", "Hall", "Classic"}));
  EXPECT_EQ(lush[0].strips[0].warm, 50);
  EXPECT_EQ(lush[79].name, "Haze");
  EXPECT_EQ(lush[79].category, "Lush/Textures");
  EXPECT_EQ(lush[29].name, "Hot Chamber");
  EXPECT_TRUE(lush[29].strips[0].vintage);
  EXPECT_EQ(lush[29].strips[0].warm, 100);
  EXPECT_NE(lush[0].to_json().find("\"kind\": \"lx224\""), std::string::npos);
}

struct ComplexBank {
  const char* folder;
  std::vector<Preset> (*build)();
  std::size_t count;
};
const ComplexBank kComplex[] = {{"Complex/Chains", bank_complex_1, 10},
                                {"Complex/Kinetic", bank_complex_2, 10},
                                {"Complex/Cascades", bank_complex_3, 10},
                                {"Complex/Kitchens", bank_complex_4, 9},
                                {"Complex/Machines", bank_complex_5, 10}};

TEST(ComplexChains, EveryChainRunsFourSerialLayers) {
  for (const ComplexBank& bank : kComplex) {
    SCOPED_TRACE(bank.folder);
    const std::vector<Preset> list = bank.build();
    ASSERT_EQ(list.size(), bank.count);
    EXPECT_EQ(list, bank.build());
    for (const Preset& p : list) {
      EXPECT_EQ(p.category, bank.folder);
      EXPECT_EQ(p.tags.front(), "Complex");
      EXPECT_EQ(p.strips[0].volumeDb, 0) << p.name;
      for (std::size_t n = 0; n < 4; ++n) {
        const LayerParams& l = p.layers[n];
        EXPECT_TRUE(l.on);
        EXPECT_EQ(l.route, Route::Serial);
        EXPECT_EQ(l.duck, 0);
        EXPECT_EQ(l.kind == LayerKind::Ir, l.ir.on) << p.name << " " << n;
        EXPECT_EQ(l.kind == LayerKind::Ir, !l.irRef.empty()) << p.name << " " << n;
        EXPECT_TRUE(l.l480.preset.empty() && l.l224.preset.empty() && l.rev7.preset.empty());
        if (n > 0) {
          EXPECT_LE(p.strips[n].volumeDb, p.strips[n - 1].volumeDb) << p.name;
        }
        ChannelStrip strip;
        strip.volumeDb = p.strips[n].volumeDb;
        EXPECT_EQ(p.strips[n], strip);
      }
      if (p.name != "Four Machines") {
        EXPECT_EQ(p.layers[3].kind, LayerKind::Ir) << p.name;
      }
    }
  }
}

TEST(ComplexChains, LayersKeepWhatTheirRowsLeaveOut) {
  const std::vector<Preset> chains = bank_complex_1();
  EXPECT_EQ(chains[0].layers[3].irRef, "factory:SE-70 - 19 Live Room");
  EXPECT_EQ(chains[4].layers[3].irRef, "factory:Iso Booth A 3' Direct");
  EXPECT_EQ(chains[0].layers[0].reverbMix, 30);
  EXPECT_EQ(chains[7].layers[0].echo.mix, 30);
  EXPECT_FALSE(chains[7].layers[0].echo.pingPong);
  for (std::size_t i : {6u, 8u, 9u}) EXPECT_EQ(chains[i].layers[2].reverb.kind, ReverbType::Hall);
  EXPECT_EQ(chains[2].tags.size(), 2u);
  EXPECT_EQ(chains[3].tags.size(), 2u);
  // The spring of "Spring Run" takes the mode, the rest of the record stays the default.
  Rev7Settings spring;
  spring.mode = Rev7Mode::Spring;
  spring.timeS = 1.6f;
  EXPECT_EQ(chains[5].layers[1].rev7, spring);

  const std::vector<Preset> kinetic = bank_complex_2();
  EXPECT_EQ(kinetic[3].layers[3].irRef, "factory:1. Hall");
  EXPECT_EQ(kinetic[3].layers[2].reverb.kind, ReverbType::Hall);
  EXPECT_EQ(kinetic[3].layers[0].echo.taps, 3);
  EXPECT_EQ(kinetic[9].layers[2].reverb.timeS, 2);
  EXPECT_EQ(kinetic[2].layers[0].echo.pan, EchoPan::Off);
  EXPECT_EQ(kinetic[4].layers[3].ir.mix, 16);
  EXPECT_EQ(kinetic[8].layers[3].ir.mix, 16);

  const std::vector<Preset> cascades = bank_complex_3();
  EXPECT_EQ(cascades[7].tags.size(), 2u);
  EXPECT_EQ(cascades[3].layers[0].reverb.timeS, 2);
  EXPECT_EQ(cascades[8].layers[0].reverb.modDepth, 46);
  EXPECT_EQ(cascades[0].layers[3].irRef, "factory:CUSTOM_museum hall");
  for (const Preset& p : cascades)
    for (std::size_t n = 0; n < 3; ++n) {
      EXPECT_EQ(p.layers[n].reverb.predelayMs, 20);
      EXPECT_EQ(p.layers[n].reverb.loDamp, 32);
    }

  const std::vector<Preset> kitchens = bank_complex_4();
  const LayerParams& t246 = kitchens[2].layers[0];
  EXPECT_EQ(t246.kind, LayerKind::T246);
  EXPECT_EQ(t246.t246.delay, 12);
  EXPECT_EQ(t246.t246.rt, 7);
  EXPECT_EQ(t246.t246Mix, 24);
  EXPECT_EQ(kitchens[1].layers[2].reverb.timeS, 2);
  EXPECT_EQ(kitchens[3].layers[0].reverb.predelayMs, 120);
  EXPECT_EQ(kitchens[8].layers[3].ir.mix, 60);
  EXPECT_EQ(kitchens[8].strips[3].volumeDb, -12);

  const std::vector<Preset> machines = bank_complex_5();
  const Preset& four = machines[8];
  EXPECT_EQ(four.tags, words({"Complex", "480L", "L224", "REV7"}));
  EXPECT_EQ(four.layers[3].kind, LayerKind::T246);
  EXPECT_EQ(four.strips[3].volumeDb, -8);
  EXPECT_EQ(machines[4].layers[0].kind, LayerKind::L480);
  EXPECT_EQ(machines[4].layers[0].l480Mix, 30);
  EXPECT_EQ(machines[4].layers[0].l480, L480Settings{});
  EXPECT_EQ(machines[5].layers[0].l224, L224Settings{});
  EXPECT_EQ(machines[6].layers[0].rev7.mode, Rev7Mode::Plate);
  EXPECT_EQ(machines[7].layers[0].t246.program, T246Program::M);
}

TEST(ComplexChains, ChainPresetStoresItsArgumentsAsGiven) {
  const Preset p = chain_preset("X", "", {"B", "B"}, "n", default_layers(), {0, -100, 3, 0});
  EXPECT_EQ(p.category, "Complex/");
  EXPECT_EQ(p.tags, words({"B", "B"}));
  EXPECT_EQ(p.strips[1].volumeDb, -100);
  EXPECT_EQ(chain_preset("X", "a/b", {}, "", default_layers(), {}).category, "Complex/a/b");
}

}  // namespace
}  // namespace caverla

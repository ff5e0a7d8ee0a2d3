#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/category_frame.h"
#include "caverla/engine/src/preset/details.h"

namespace caverla {
namespace {

std::vector<Preset> one_bank(void (*append)(std::vector<Preset>&)) {
  std::vector<Preset> list;
  append(list);
  return list;
}

const Preset& by_name(const std::vector<Preset>& list, std::string_view name) {
  auto it = std::find_if(list.begin(), list.end(), [&](const Preset& p) { return p.name == name; });
  if (it == list.end()) throw std::runtime_error("no preset " + std::string(name));
  return *it;
}

int layers_on(const Preset& p) {
  return static_cast<int>(std::count_if(p.layers.begin(), p.layers.end(), [](const LayerParams& l) { return l.on; }));
}

// The next float above or below.
float up(float x) { return std::nextafter(x, 1e9f); }
float down(float x) { return std::nextafter(x, -1e9f); }

TEST(FactoryPresets, MakePresetGivesNeutralStripsAndTheDefaultGlobalSection) {
  Layers layers = default_layers();
  layers[2] = off_layer();
  layers[2].reverb.timeS = 9;
  layers[0].reverbMix = 77;
  const Preset p = make_preset("N", "A/B", {}, "", layers);
  EXPECT_EQ(p.name, "N");
  EXPECT_EQ(p.category, "A/B");
  EXPECT_TRUE(p.tags.empty());
  EXPECT_TRUE(p.note.empty());
  EXPECT_EQ(p.layers, layers);
  for (const ChannelStrip& s : p.strips) EXPECT_EQ(s, ChannelStrip{});
  EXPECT_EQ(p.global.mix, 50);
  EXPECT_EQ(p.global.outputDb, 0);
  EXPECT_EQ(p.order, 0);
  EXPECT_EQ(p.format, "caverla-preset");
  EXPECT_EQ(p.version, 2u);
  // Duplicates are kept, in order.
  EXPECT_EQ(make_preset("N", "A", {"X", "X"}, "n", layers).tags, (std::vector<std::string>{"X", "X"}));
}

TEST(FactoryPresets, DefaultPresetIsTheDefaultDocumentWithTagsAndNote) {
  Preset p = build_default_preset();
  EXPECT_EQ(p.tags, (std::vector<std::string>{"Showcase", "Lush", "Default"}));
  EXPECT_EQ(p.note,
            "The sound Caverla opens with: one Lush layer, 83.7 s, wide and slow, at Mix 63 % with the return "
            "ducked 20 % under what you play.");
  p.tags.clear();
  p.note.clear();
  EXPECT_EQ(p, Preset::default_preset());
}

TEST(CategoryFrame, JitterDrawsFromThePositionWithTheLowestBitSet) {
  struct Case {
    std::uint32_t offset, first;
    int r[5];
  };
  const Case cases[] = {{43, 0, {1449, 2319, 2319, 2925, 2925}},
                        {90, 0, {4974, 4974, 4152, 4152, 6186}},
                        {225, 10, {3333, 5491, 5491, 7649, 7649}},
                        {119, 0, {816, 398, 398, 2556, 2556}}};
  for (const Case& c : cases)
    for (std::uint32_t n = 0; n < 5; ++n)
      EXPECT_EQ(category::bank_jitter(c.first + n, c.offset), static_cast<float>(c.r[n]) / 10000.0f)
          << c.offset << " " << n;
}

struct BankCase {
  const char* folder;
  void (*append)(std::vector<Preset>&);
  const char* first;
  const char* last;
};
const BankCase kBanks[] = {
    {"Drums", bank_drums, "Tight Kit", "Big Drum Room 5"},
    {"Reverse", bank_reverse, "Reverse Swell", "Backwards Cathedral 5"},
    {"Large Spaces", bank_large_spaces, "Concert Hall", "Wide Cathedral 5"},
    {"Small Rooms", bank_small_rooms, "Studio Room", "Dark Room 5"},
    {"Ambient", bank_ambient, "Cloud Wash", "Endless 5"},
    {"Pads", bank_pads, "Soft Pad", "Cathedral Pad 5"},
    {"Plate", bank_plate, "EMT Style", "Plate into Chamber 5"},
    {"Experimental", bank_experimental, "Runaway", "Sweeping Tail 5"},
    {"Vocals", bank_vocals, "Lead Vocal", "Vocal Plate 5"},
    {"Synths", bank_synths, "Vintage 224 Hall", "Synth Cathedral 5"},
};

TEST(CategoryBanks, EachAppendsFiftyInArchetypeOrderUnderItsFolder) {
  for (const BankCase& b : kBanks) {
    SCOPED_TRACE(b.folder);
    std::vector<Preset> list{Preset::named("Before", "X")};
    b.append(list);
    ASSERT_EQ(list.size(), 51u);
    EXPECT_EQ(list[0], Preset::named("Before", "X"));
    EXPECT_EQ(list[1].name, b.first);
    EXPECT_EQ(list[50].name, b.last);
    for (int a = 0; a < 10; ++a) {
      const Preset& head = list[static_cast<std::size_t>(1 + 5 * a)];
      EXPECT_EQ(head.category.rfind(std::string(b.folder) + "/", 0), 0u) << head.category;
      EXPECT_EQ(std::count(head.category.begin(), head.category.end(), '/'), 1);
      for (int v = 1; v < 5; ++v) {
        const Preset& p = list[static_cast<std::size_t>(1 + 5 * a + v)];
        EXPECT_EQ(p.name, head.name + " " + std::to_string(v + 1));
        EXPECT_EQ(p.category, head.category);
        EXPECT_EQ(p.tags, head.tags);
        EXPECT_EQ(p.note, head.note);
      }
    }
    for (std::size_t i = 1; i < list.size(); ++i) {
      const Preset& p = list[i];
      EXPECT_FALSE(p.name.ends_with(" 1")) << p.name;
      for (const ChannelStrip& s : p.strips) EXPECT_EQ(s, ChannelStrip{});
      // Used layers come first; unused ones are default layers switched off.
      bool off_seen = false;
      for (const LayerParams& l : p.layers) {
        EXPECT_EQ(l.route, Route::Serial) << p.name;
        EXPECT_EQ(l.duck, 0) << p.name;
        if (!l.on) {
          off_seen = true;
          EXPECT_EQ(l, off_layer()) << p.name;
        } else {
          EXPECT_FALSE(off_seen) << p.name;
          EXPECT_TRUE(l.kind == LayerKind::Reverb || l.kind == LayerKind::Echo || l.kind == LayerKind::Ir);
          EXPECT_EQ(l.kind == LayerKind::Ir, l.ir.on) << p.name;
          EXPECT_EQ(l.kind == LayerKind::Ir, l.irRef.starts_with("factory:")) << p.name;
          if (l.kind != LayerKind::Ir) {
            EXPECT_TRUE(l.irRef.empty());
          }
        }
      }
    }
    std::vector<Preset> again;
    b.append(again);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), list.begin() + 1));
  }
}

// Layers on in each archetype, archetype 0 first.
TEST(CategoryBanks, ArchetypesUseTheirLayers) {
  const std::pair<void (*)(std::vector<Preset>&), std::array<int, 10>> cases[] = {
      {bank_drums, {1, 2, 1, 1, 1, 2, 1, 1, 1, 1}},       {bank_reverse, {1, 1, 2, 1, 2, 2, 2, 2, 2, 2}},
      {bank_large_spaces, {1, 1, 1, 1, 1, 1, 1, 2, 1, 2}}, {bank_small_rooms, {1, 1, 1, 1, 1, 1, 2, 1, 1, 1}},
      {bank_ambient, {1, 1, 1, 2, 1, 2, 2, 1, 1, 4}},      {bank_pads, {1, 1, 2, 2, 1, 2, 1, 1, 1, 2}},
      {bank_plate, {1, 1, 1, 1, 1, 2, 1, 1, 2, 2}},        {bank_experimental, {4, 1, 1, 1, 3, 2, 1, 2, 1, 1}},
      {bank_vocals, {1, 1, 2, 1, 1, 2, 1, 1, 2, 1}},       {bank_synths, {1, 1, 1, 1, 1, 1, 1, 2, 1, 3}},
  };
  for (const auto& [append, used] : cases) {
    const std::vector<Preset> list = one_bank(append);
    for (std::size_t i = 0; i < 50; ++i) EXPECT_EQ(layers_on(list[i]), used[i / 5]) << list[i].name;
  }
}

struct Value {
  void (*append)(std::vector<Preset>&);
  const char* preset;
  float (*field)(const Preset&);
  float expected;
};
float l1_time(const Preset& p) { return p.layers[0].reverb.timeS; }
float l1_pre(const Preset& p) { return p.layers[0].reverb.predelayMs; }
float l1_size(const Preset& p) { return p.layers[0].reverb.size; }
float l1_mix(const Preset& p) { return p.layers[0].reverbMix; }
float l1_echo(const Preset& p) { return p.layers[0].echo.timeS; }
float l1_ir_delay(const Preset& p) { return p.layers[0].ir.delay; }
float l2_ir_mix(const Preset& p) { return p.layers[1].ir.mix; }
float l2_pre(const Preset& p) { return p.layers[1].reverb.predelayMs; }
float l2_time(const Preset& p) { return p.layers[1].reverb.timeS; }

TEST(CategoryBanks, ValuesFollowTheVariationInSinglePrecision) {
  const Value cases[] = {
      {bank_small_rooms, "Studio Room", l1_pre, 4},
      {bank_small_rooms, "Studio Room 5", l1_pre, 4},
      {bank_small_rooms, "Studio Room 2", l1_time, 1.05f},
      {bank_small_rooms, "Studio Room 5", l1_size, 58},
      {bank_small_rooms, "Small Plate 4", l1_time, up(1.4f)},
      {bank_small_rooms, "Tight Echo 2", l1_echo, down(0.068f)},
      {bank_small_rooms, "Small Chamber 5", l1_time, 0.7f + 4 * 0.1f},
      {bank_experimental, "Runaway 5", l1_time, 60},
      {bank_experimental, "Comb Tuned", l1_size, 9},
      {bank_experimental, "Comb Tuned 3", l1_size, 11},
      {bank_experimental, "Comb Tuned 4", l1_size, 14},
      {bank_large_spaces, "Concert Hall", l1_pre, 34},
      {bank_large_spaces, "Concert Hall 2", l1_pre, 34},
      {bank_large_spaces, "Concert Hall 4", l1_pre, 32},
      {bank_large_spaces, "Concert Hall 5", l1_pre, 36},
      {bank_large_spaces, "Concert Hall 5", l1_time, 7.6000004f},
      {bank_large_spaces, "Concert Hall 5", l1_size, 112},
      {bank_large_spaces, "Great Chamber 4", l1_time, 3.3000002f},
      {bank_large_spaces, "Hall Echo 3", l1_echo, 0.53999996f},
      {bank_large_spaces, "Shimmering Hall 5", l1_time, 9},
      {bank_pads, "Soft Pad 5", l1_time, 6.5f},
      {bank_drums, "Tight Kit 5", l1_mix, 30},
      {bank_drums, "Tight Kit 4", l1_time, 0.86f},
      {bank_drums, "Gated Room 5", l2_ir_mix, 46},
      {bank_drums, "Live Room Kit", l1_pre, 9},
      {bank_drums, "Live Room Kit 2", l1_pre, 9},
      {bank_drums, "Live Room Kit 3", l1_pre, 10},
      {bank_drums, "Live Room Kit 5", l1_pre, 12},
      {bank_drums, "Drum Slap 5", l1_echo, 0.13f},
      {bank_drums, "Big Drum Room 5", l1_pre, 34},
      {bank_plate, "EMT Style 2", l1_time, 2.6000001f},
      {bank_plate, "EMT Style 5", l1_time, 3.8000002f},
      {bank_plate, "EMT Style 5", l1_pre, 12},
      {bank_plate, "Long Plate 3", l1_time, 5.2f},
      {bank_synths, "Vintage 224 Hall 5", l1_time, 10.3f},
      {bank_vocals, "Lead Vocal 4", l1_time, 2},
      {bank_vocals, "Lead Vocal 5", l1_pre, 34},
      {bank_vocals, "Ballad Verb 2", l1_time, 3.6000001f},
      {bank_vocals, "Ballad Verb 3", l1_time, 4},
      {bank_vocals, "Ballad Verb 5", l1_pre, 95},
      {bank_ambient, "Cloud Wash", l1_pre, 40},
      {bank_ambient, "Cloud Wash 3", l1_pre, 40},
      {bank_ambient, "Cloud Wash 4", l1_pre, 50},
      {bank_ambient, "Cloud Wash 5", l1_time, 15},
      {bank_ambient, "Ghost Echo 3", l1_echo, 0.84000003f},
      {bank_ambient, "Ghost Echo 4", l1_echo, 0.96000004f},
      {bank_reverse, "Reverse Swell 5", l1_ir_delay, 140},
      {bank_reverse, "Inhale 5", l1_pre, 240},
      {bank_reverse, "Backwards Echo 4", l1_echo, 0.43f},
      {bank_reverse, "Backwards Echo 5", l1_echo, up(0.48f)},
      {bank_reverse, "Backwards Echo 5", l2_pre, 140},
      {bank_reverse, "Rising Shimmer 5", l2_time, 11},
      {bank_reverse, "Suck Back 5", l1_ir_delay, 180},
  };
  std::map<void (*)(std::vector<Preset>&), std::vector<Preset>> banks;
  for (const Value& c : cases) {
    auto [it, fresh] = banks.try_emplace(c.append);
    if (fresh) c.append(it->second);
    EXPECT_EQ(c.field(by_name(it->second, c.preset)), c.expected) << c.preset;
  }
}

TEST(CategoryBanks, ImpulsePicksCountRoundTheirLists) {
  const std::tuple<void (*)(std::vector<Preset>&), const char*, int, const char*> cases[] = {
      {bank_small_rooms, "Room Response 4", 0, "factory:Iso Booth A 3' Direct"},
      {bank_small_rooms, "Spring Box 5", 0, "factory:1 Rv-6 Spring Reverb"},
      {bank_drums, "Gated Room 3", 1, "factory:SE-70 - 19 Live Room"},
      {bank_drums, "Reverse Kit 3", 0, "factory:SE-70 - 19 Live Room"},
      {bank_drums, "Drum Spring 5", 0, "factory:1 Rv-6 Spring Reverb"},
      {bank_large_spaces, "Hall Response 5", 0, "factory:ORCH_concert hall"},
      {bank_large_spaces, "Reservoir 5", 0, "factory:DRUMS drum room"},
      {bank_experimental, "Reverse Cathedral 4", 0, "factory:CHURCH D25 T50"},
      {bank_plate, "Plate Response 5", 0, "factory:SE-70 - 23 Rich Plate"},
      {bank_synths, "Synth Response 3", 0, "factory:CUSTOM_museum hall"},
      {bank_vocals, "Vocal Response", 0, "factory:1 Room_LL"},
      {bank_ambient, "Ambient Response 5", 0, "factory:ORCH_concert hall"},
      {bank_pads, "Pad Response 2", 0, "factory:Concert Hall"},
      {bank_reverse, "Suck Back", 0, "factory:Concert Hall"},
      {bank_reverse, "Suck Back 5", 0, "factory:SE-70 - 16 Dark Hall"},
      {bank_reverse, "Reverse Gate 5", 0, "factory:SE-70 - 23 Rich Plate"},
  };
  for (const auto& [append, name, layer, ref] : cases)
    EXPECT_EQ(by_name(one_bank(append), name).layers[static_cast<std::size_t>(layer)].irRef, ref) << name;
  // The impulse presets named "reverse" keep their impulse forward.
  for (auto append : {bank_reverse, bank_drums, bank_experimental})
    for (const Preset& p : one_bank(append))
      for (const LayerParams& l : p.layers) EXPECT_FALSE(l.ir.reverse) << p.name;
}

TEST(CategoryBanks, ArchetypesWithoutARuleRepeatTheirLayers) {
  const std::pair<void (*)(std::vector<Preset>&), const char*> cases[] = {
      {bank_small_rooms, "Vocal Booth"}, {bank_large_spaces, "Endless Tail"}, {bank_pads, "Wide Pad"},
      {bank_drums, "Trash Kit"},         {bank_plate, "Plate Stack"},         {bank_vocals, "Choir"},
      {bank_ambient, "Endless"},         {bank_experimental, "Collapsed"},   {bank_synths, "Synth Echo"}};
  for (const auto& [append, name] : cases) {
    const std::vector<Preset> list = one_bank(append);
    const Preset& head = by_name(list, name);
    for (int v = 2; v <= 5; ++v)
      EXPECT_EQ(by_name(list, std::string(name) + " " + std::to_string(v)).layers, head.layers) << name << v;
  }
  // A pick from a four-entry list comes round to its first entry again.
  const std::vector<Preset> reverse = one_bank(bank_reverse);
  EXPECT_EQ(by_name(reverse, "Reverse Gate 5").layers, by_name(reverse, "Reverse Gate").layers);
}

TEST(CategoryBanks, SwitchedOffLayersAndUnheardRecordsKeepTheirDefaults) {
  const std::vector<Preset> small = one_bank(bank_small_rooms), experimental = one_bank(bank_experimental),
                            pads = one_bank(bank_pads), vocals = one_bank(bank_vocals),
                            large = one_bank(bank_large_spaces), ambient = one_bank(bank_ambient);
  const Preset& response = by_name(small, "Room Response");
  EXPECT_EQ(response.layers[0].reverb, ReverbSettings{});
  EXPECT_EQ(response.layers[1].mv4.preset, "Large Hl");
  const Preset& runaway = by_name(experimental, "Runaway 5");
  EXPECT_EQ(runaway.layers[2].kind, LayerKind::Echo);
  EXPECT_EQ(runaway.layers[2].echo.feedback, 92);
  const Preset& pad_echo = by_name(pads, "Pad Echo");
  EXPECT_TRUE(pad_echo.layers[0].echo.sync);
  EXPECT_EQ(pad_echo.layers[0].echo.div, 11);
  EXPECT_EQ(pad_echo.layers[0].echo.timeS, 0.52f);
  EXPECT_EQ(pad_echo.tags, (std::vector<std::string>{"Echo", "Pad"}));
  const Preset& vocal_echo = by_name(vocals, "Vocal Echo");
  EXPECT_EQ(vocal_echo.layers[0].echo.div, 13);
  EXPECT_EQ(vocal_echo.layers[0].echo.pan, EchoPan::Off);
  const Preset& shimmer = by_name(large, "Shimmering Hall");
  EXPECT_EQ(shimmer.layers[0].reverb.shimmerPitch, 12);
  EXPECT_EQ(shimmer.layers[0].reverbMix, 30);
  const Preset& frozen = by_name(ambient, "Frozen Space");
  EXPECT_EQ(frozen.tags, (std::vector<std::string>{"Endless"}));
  EXPECT_FALSE(frozen.layers[0].reverb.freeze);
  EXPECT_EQ(frozen.layers[0].reverb.timeS, 85);
}

// The variation pass over the ten banks as the library lays them out.
std::vector<Preset> category_library() {
  std::vector<Preset> list{build_default_preset()};
  for (const CategoryBank& b : category_banks()) b.append(list);
  return list;
}

TEST(VariationPass, LightsVintageOnTheFourthVariationAndMovesTheFifth) {
  const std::vector<Preset> before = category_library();
  std::vector<Preset> after = before;
  variation_pass(after);
  ASSERT_EQ(after.size(), 501u);
  EXPECT_EQ(after[0], before[0]);
  int lit = 0, moved = 0;
  for (std::size_t pos = 1; pos < after.size(); ++pos) {
    const int v = static_cast<int>((pos - 1) % 5);
    if (v < 3) {
      EXPECT_EQ(after[pos], before[pos]) << after[pos].name;
    }
    if (v == 3 && after[pos] != before[pos]) {
      ++lit;
      EXPECT_EQ(after[pos].layers, before[pos].layers);
      EXPECT_EQ(std::count(after[pos].tags.begin(), after[pos].tags.end(), "Vintage"), 1) << after[pos].name;
    }
    if (v == 4 && after[pos] != before[pos]) ++moved;
  }
  EXPECT_EQ(lit, 86);
  EXPECT_EQ(moved, 65);
  EXPECT_EQ(by_name(after, "Reverse Kit 4"), by_name(before, "Reverse Kit 4"));
  EXPECT_EQ(by_name(after, "Hall Response 4"), by_name(before, "Hall Response 4"));
  EXPECT_EQ(by_name(after, "Gated Room 5"), by_name(before, "Gated Room 5"));
  EXPECT_EQ(by_name(after, "Drum Slap 5"), by_name(before, "Drum Slap 5"));
  EXPECT_EQ(by_name(after, "Shimmering Hall 5"), by_name(before, "Shimmering Hall 5"));

  const Preset& kit = by_name(after, "Tight Kit 4");
  EXPECT_TRUE(kit.strips[0].vintage);
  EXPECT_EQ(kit.strips[0].warm, 30);
  EXPECT_EQ(kit.tags.back(), "Vintage");
  const Preset& slap = by_name(after, "Drum Slap 4");
  EXPECT_FALSE(slap.strips[0].vintage);
  EXPECT_TRUE(slap.strips[1].vintage);
  EXPECT_EQ(slap.strips[1].warm, 80);
  EXPECT_TRUE(slap.note.ends_with(". Vintage is lit on layer 2 at 80 % Warm.")) << slap.note;
  for (const char* name : {"Moorer Hall 4", "Vintage Pad 4", "EMT Style 4"})
    EXPECT_EQ(std::count(by_name(after, name).tags.begin(), by_name(after, name).tags.end(), "Vintage"), 1);
}

TEST(VariationPass, MachineMovesTakeTheUnitProgramAndConverter) {
  std::vector<Preset> list = category_library();
  variation_pass(list);

  const Preset& kit = by_name(list, "Tight Kit 5");
  EXPECT_EQ(kit.layers[0].kind, LayerKind::L480);
  EXPECT_EQ(kit.layers[0].l480.preset, "ROOMS/MEDIUM ROOM");
  EXPECT_EQ(kit.layers[0].l480.timeS, 0.98f);
  EXPECT_EQ(kit.layers[0].l480.predelayMs, 6);
  EXPECT_EQ(kit.layers[0].l480.size, 50);
  EXPECT_EQ(kit.layers[0].l480.width, 84);
  EXPECT_EQ(kit.layers[0].l480Mix, 30);
  EXPECT_TRUE(kit.note.ends_with(" This variation plays layer 1 on the 480L (\"MEDIUM ROOM\").")) << kit.note;
  EXPECT_EQ(kit.tags.back(), "480L");

  const Preset& plate = by_name(list, "Drum Plate 5");
  const L224Settings& p = plate.layers[0].l224;
  EXPECT_EQ(plate.layers[0].kind, LayerKind::L224);
  EXPECT_EQ(p.preset, "L224 Bright Plate");
  EXPECT_FALSE(p.tank);
  EXPECT_TRUE(p.sixteenBit);
  EXPECT_EQ(p.bits, 12);
  EXPECT_EQ(p.rate, 1);
  EXPECT_TRUE(plate.note.ends_with(" This variation plays layer 1 on the L224 (Taps, 12-bit, Lo-Fi).")) << plate.note;

  const Preset& tail = by_name(list, "Endless Tail 5");
  EXPECT_EQ(tail.layers[0].l224.preset, "L224 Cathedral");
  EXPECT_EQ(tail.layers[0].l224.timeS, 30);
  EXPECT_FALSE(tail.layers[0].l224.sixteenBit);
  EXPECT_EQ(tail.layers[0].l224.bits, 16);
  EXPECT_TRUE(tail.note.ends_with("the L224 (Taps, Float).")) << tail.note;

  const Preset& hall = by_name(list, "Concert Hall 5");
  EXPECT_EQ(hall.layers[0].kind, LayerKind::Rev7);
  EXPECT_EQ(hall.layers[0].rev7.preset, "LARGE HALL");
  EXPECT_EQ(hall.layers[0].rev7.bits, 32);
  EXPECT_EQ(hall.layers[0].rev7.timeS, 7.6000004f);
  EXPECT_EQ(hall.layers[0].rev7.predelayMs, 36);
  EXPECT_TRUE(hall.note.ends_with("the REV7 (\"LARGE HALL\", Float).")) << hall.note;
  EXPECT_EQ(hall.tags.back(), "REV7");

  EXPECT_TRUE(by_name(list, "Vocal Booth 5").note.ends_with("the L224 (Tank).")) << by_name(list, "Vocal Booth 5").note;
  EXPECT_EQ(by_name(list, "Vocal Booth 5").layers[0].l224.preset, "L224 Small Booth");
  EXPECT_TRUE(by_name(list, "Vocal Booth 5").layers[0].l224.tank);
  EXPECT_TRUE(by_name(list, "Three Rooms 5").note.ends_with("the REV7 (\"PIANO\", 12-bit, Lo-Fi)."));
  // The rest of the chain stays behind the moved layer.
  EXPECT_EQ(by_name(list, "Three Rooms 5").layers[1].reverb.kind, ReverbType::Plate);
}

TEST(VariationPass, MovedValuesStayInsideTheUnitsRanges) {
  std::vector<Preset> list = category_library();
  variation_pass(list);
  // A plate with 240 ms of pre-delay moves to the REV7, which offers 200 ms.
  const Preset& inhale = by_name(list, "Inhale 5");
  EXPECT_EQ(inhale.layers[0].kind, LayerKind::Rev7);
  EXPECT_EQ(inhale.layers[0].rev7.predelayMs, 200);
  // A 60 s hall moves to the L224, which goes to 30 s.
  EXPECT_EQ(by_name(list, "Runaway 5").layers[0].l224.timeS, 30);
  for (const Preset& p : list) {
    const LayerParams& l = p.layers[0];
    if (l.kind == LayerKind::Rev7) {
      EXPECT_LE(l.rev7.timeS, 10) << p.name;
      EXPECT_LE(l.rev7.predelayMs, 200) << p.name;
    }
  }

  // Short decays are lifted to 0.2 s, and the moved layer drops its ducking.
  std::vector<Preset> changed = category_library();
  LayerParams& kit = changed[5].layers[0];  // "Tight Kit 5", a room on the way to the 480L
  kit.reverb.timeS = 0.1f;
  kit.duck = 40;
  kit.duckReleaseMs = 900;
  variation_pass(changed);
  EXPECT_EQ(changed[5].layers[0].l480.preset, "ROOMS/SMALL ROOM");
  EXPECT_EQ(changed[5].layers[0].l480.timeS, 0.2f);
  EXPECT_EQ(changed[5].layers[0].duck, 0);
  EXPECT_EQ(changed[5].layers[0].duckReleaseMs, 300);
}

TEST(UnitFolders, L224FolderShowsEightVoicesByProgram) {
  FactoryProblems problems;
  const std::vector<Preset> l224 = bank_l224(&problems);
  EXPECT_TRUE(problems.empty());
  const std::tuple<const char*, const char*, const char*> rows[] = {
      {"L224 Init", "L224/Program 3", "L224 \u00b7 P3 1.05 s"},
      {"L224 Close Room", "L224/Program 1", "L224 \u00b7 P1 0.75 s"},
      {"L224 Bright Plate", "L224/Program 1", "L224 \u00b7 P1 1.10 s"},
      {"L224 Dark Chamber", "L224/Program 2", "L224 \u00b7 P2 1.40 s"},
      {"L224 Long Hall", "L224/Program 2", "L224 \u00b7 P2 2.30 s"},
      {"L224 Cathedral", "L224/Program 5", "L224 \u00b7 P5 2.60 s"},
      {"L224 Small Booth", "L224/Program 6", "L224 \u00b7 P6 0.60 s"},
      {"L224 Infinite", "L224/Program 6", "L224 \u00b7 P6 4.20 s"},
  };
  ASSERT_EQ(l224.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const auto& [name, folder, text] = rows[i];
    EXPECT_EQ(l224[i].name, name);
    EXPECT_EQ(l224[i].category, folder);
    EXPECT_EQ(l224[i].note, "Caverla's own voicing \"" + std::string(name) + "\" on one L224 layer (" + text + ").");
    EXPECT_EQ(l224[i].layers[0].l224.preset, name);
    EXPECT_EQ(l224[i].layers[0].l224.bits, 16);
    EXPECT_EQ(l224[i].layers[1], off_layer());
  }
  EXPECT_EQ(l224[1].tags, (std::vector<std::string>{"L224", "Program 1", "Room"}));
  EXPECT_EQ(l224[6].layers[0].l224Mix, 34);
}

TEST(UnitFolders, L480AndRev7FoldersFollowTheRomPresets) {
  FactoryProblems problems;
  const std::vector<Preset> l480 = bank_480l(&problems);
  const std::vector<Preset> rev7 = bank_rev7(&problems);
  EXPECT_TRUE(problems.empty());
  const std::pair<const char*, const char*> l480_rows[] = {
      {"HALLS/LARGE HALL", "480L/Hall"},          {"TEST & REF/CONCERT HALL", "480L/Hall"},
      {"RICH PLATES/SILVER PLATE", "480L/Plate"}, {"CONCERT HALL/LARGE PLATE", "480L/Plate"},
      {"ROOMS/LARGE ROOM", "480L/Room"},          {"WILD SPACES/BRICK WALL", "480L/Space"},
      {"RANDOM SPACE/VERY LG AMB", "480L/Ambience"}, {"HALLS/JAZZ HALL", "480L/Hall"},
  };
  ASSERT_EQ(l480.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    const L480Settings& s = l480[i].layers[0].l480;
    EXPECT_EQ(s.preset, l480_rows[i].first);
    EXPECT_EQ(l480[i].category, l480_rows[i].second);
    EXPECT_FALSE(s.freeze);
    EXPECT_FALSE(s.stereoIn);
    EXPECT_EQ(s.width, 96);
    EXPECT_EQ(l480[i].note, "The 480L's own \"" + l480[i].name + "\" on one 480L layer (480L \u00b7 " + l480[i].name + ").");
  }
  EXPECT_EQ(l480[6].layers[0].l480Mix, 34);
  const char* rev7_folders[] = {"REV7/Hall", "REV7/Hall", "REV7/Plate", "REV7/Spring",
                                "REV7/Early", "REV7/Gate", "REV7/Reverse", "REV7/Echo"};
  ASSERT_EQ(rev7.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(rev7[i].category, rev7_folders[i]);
    EXPECT_EQ(rev7[i].layers[0].rev7.preset, rev7[i].name);
    EXPECT_EQ(rev7[i].layers[0].rev7.width, 96);
    EXPECT_EQ(rev7[i].note, "The REV7's own \"" + rev7[i].name + "\" on one REV7 layer (REV7 \u00b7 " + rev7[i].name + ").");
  }
  EXPECT_EQ(rev7[0].name, l480[0].name);
}

TEST(UnitFolders, ARowNamingWhatTheUnitLacksIsReportedAndLeftOut) {
  const MachineFolderRow rows[] = {{"L224 Init", 30, {"L224"}}, {"L224 Nowhere", 30, {"L224"}}, {"LARGE HALL", 30, {}}};
  FactoryProblems problems;
  const std::vector<Preset> l224 = l224_folder(rows, &problems);
  ASSERT_EQ(l224.size(), 1u);
  EXPECT_EQ(l224[0].name, "L224 Init");
  const std::vector<Preset> l480 = l480_folder(std::span(rows).subspan(1), &problems);
  EXPECT_EQ(l480.size(), 1u);
  const std::vector<Preset> rev7 = rev7_folder(std::span(rows).subspan(0, 1), &problems);
  EXPECT_TRUE(rev7.empty());
  EXPECT_EQ(problems, (FactoryProblems{
                          "an L224 factory preset names a voice that exists: \"unknown L224 voice L224 Nowhere\"",
                          "an L224 factory preset names a voice that exists: \"unknown L224 voice LARGE HALL\"",
                          "a 480L factory preset names a ROM preset that exists: \"unknown 480L preset L224 Nowhere\"",
                          "a REV7 factory preset names a ROM preset that exists: \"unknown REV7 preset L224 Init\"",
                      }));
  // Without a sink the rows are still left out, silently.
  EXPECT_EQ(l224_folder(rows, nullptr).size(), 1u);
}

TEST(UnitFolders, T246FolderHoldsTheClassicSettings) {
  const std::vector<Preset> t246 = bank_t246();
  ASSERT_EQ(t246.size(), 33u);
  std::map<std::string, int> per_folder;
  for (const Preset& p : t246) {
    ++per_folder[p.category];
    EXPECT_EQ(p.tags.size(), 3u);
    EXPECT_EQ(p.layers[0].t246Mix, 35);
    EXPECT_TRUE(p.note.ends_with("), 16-bit and XFMR on.")) << p.note;
  }
  EXPECT_EQ(per_folder, (std::map<std::string, int>{{"T246 Vintage/Short", 6},
                                                      {"T246 Vintage/Medium", 8},
                                                      {"T246 Vintage/Long", 9},
                                                      {"T246 Vintage/EMT 250", 6},
                                                      {"T246 Vintage/Non-linear", 4}}));
  const char* texts[] = {"S 1.0", "N 0.30", "M 1.5", "E 2.0", "M 2.2", "L 3.6", "M 2.6", "N 0.30", "E 1.8",
                         "L 4.5", "L 5.2", "N 0.20", "M 2.6", "N 0.20", "S 0.8", "S 0.9", "S 1.0", "S 1.4",
                         "S 1.6", "E 1.5", "M 2.2", "M 1.8", "E 2.2", "M 2.6", "M 2.6", "E 2.8", "L 3.1",
                         "L 3.1", "E 3.3", "L 4.5", "L 4.5", "L 4.5", "L 6.0"};
  for (std::size_t i = 0; i < 33; ++i)
    EXPECT_EQ(describe_layer(t246[i].layers[0]), "T246 \u00b7 " + std::string(texts[i]) + " s") << t246[i].name;
  EXPECT_EQ(t246[0].note, "The 246's classic setting \"S Drum Room\" on one T246 layer (T246 \u00b7 S 1.0 s), 16-bit and XFMR on.");
  LayerParams plain;
  plain.kind = LayerKind::T246;
  plain.t246Mix = 35;
  EXPECT_EQ(t246[0].layers[0], plain);
  EXPECT_EQ(t246[3].tags, (std::vector<std::string>{"T246", "Vintage", "EMT 250 algorithm"}));
  EXPECT_EQ(t246[10].layers[0].t246.delay, 179);
}

}  // namespace
}  // namespace caverla

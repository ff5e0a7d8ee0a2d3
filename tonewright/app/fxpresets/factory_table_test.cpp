// The factory table against its rules: positions, names, categories and
// moods, which effects each category switches on, the values each field
// takes, the rows given in full, and every preset played through the rack.
#include "tonewright/app/fxpresets/factory_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "base/json/json.h"
#include "base/text/text.h"
#include "tonewright/app/bridge/engine_block.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/engine/src/rack/fx_rack.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;
using Json = json::Value;

// The switches, the effect's name in the category lists, and its fields' prefix.
struct Effect {
  const char* on;
  const char* name;
  const char* prefix;
};
const Effect kEffects[] = {{"chorusOn", "chorus", "chorus"}, {"flangerOn", "flanger", "flanger"},
                           {"phaserOn", "phaser", "phaser"}, {"distOn", "dist", "dist"},
                           {"ampOn", "amp", "amp"},          {"lofiOn", "lofi", "lofi"},
                           {"rotaryOn", "rotary", "rotary"}, {"tremoloOn", "tremolo", "tremolo"},
                           {"vibratoOn", "vibrato", "vibrato"}, {"wahOn", "wah", "wah"},
                           {"eqOn", "eq", "eq"},             {"delayOn", "echo", "delay"},
                           {"bbdOn", "bbd", "bbd"},          {"reverbOn", "reverb", "reverb"}};

const Effect* owner(const std::string& key) {
  for (const Effect& e : kEffects)
    if (key.rfind(e.prefix, 0) == 0) return &e;
  return nullptr;
}

const std::vector<FxPreset>& table() {
  static const std::vector<FxPreset> t = build_factory_fx_presets();
  return t;
}

std::vector<std::string> switched_on(const Json& fx) {
  std::vector<std::string> out;
  for (const Effect& e : kEffects)
    if (fx.find(e.on)->as_bool()) out.push_back(e.name);
  return out;
}

TEST(FactoryFxTable, PositionsNamesCategoriesAndMoods) {
  const auto& t = table();
  ASSERT_EQ(t.size(), 200u);
  EXPECT_EQ(t.front().name, "Lush Long Hall");
  EXPECT_EQ(t.back().name, "Chorus Echo");
  const struct {
    const char* category;
    std::vector<std::pair<int, int>> runs;
  } categories[] = {{"Reverbs", {{1, 14}, {101, 105}, {171, 175}}}, {"Spaces", {{15, 26}, {106, 110}, {176, 180}}},
                    {"Guitars", {{27, 38}, {111, 115}, {181, 186}}}, {"Vibrate", {{39, 48}, {116, 120}, {187, 191}}},
                    {"Weird", {{49, 58}, {121, 125}, {192, 196}}},   {"Delays", {{59, 68}, {126, 130}, {197, 200}}},
                    {"Chorus", {{69, 76}, {131, 135}}},              {"Phaser", {{77, 84}, {136, 140}}},
                    {"Distortion", {{85, 92}, {141, 145}}},          {"Lo-Fi", {{93, 100}, {146, 150}}},
                    {"Ambience", {{151, 155}}},                      {"Pitch", {{156, 160}}},
                    {"Tape", {{161, 165}}},                          {"Texture", {{166, 170}}}};
  for (const auto& c : categories)
    for (auto [from, to] : c.runs)
      for (int i = from; i <= to; ++i) EXPECT_EQ(t[i - 1].category, c.category) << i;
  // A few names at their places.
  const std::map<int, std::string> names = {{32, "Big Muff Doom"}, {71, "Juno I+II"}, {100, "Lo-Fi Echo"},
                                            {123, "Insect Swarm"}, {151, "Amp in a Hall"}, {170, "Metal Sheet"},
                                            {186, "Class A Sparkle"}, {199, "Feedback Sweep"}};
  for (auto& [pos, name] : names) EXPECT_EQ(t[pos - 1].name, name);

  std::map<std::string, int> moods;
  std::set<std::string> folded;
  int dashes = 0;
  for (const FxPreset& p : t) {
    EXPECT_EQ(p.format, "tonewright-fxpreset");
    EXPECT_EQ(p.version, 1u);
    EXPECT_TRUE(folded.insert(tramsel::base::text::ascii_lower(p.name)).second) << p.name;
    EXPECT_GE(p.name.size(), 4u);
    EXPECT_LE(p.name.size(), 22u);
    EXPECT_TRUE(std::all_of(p.name.begin(), p.name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-';
    })) << p.name;
    // Counted in characters: the dash is one.
    std::size_t chars = 0;
    for (unsigned char c : p.note) chars += (c & 0xC0) != 0x80;
    EXPECT_GE(chars, 51u) << p.name;
    EXPECT_LE(chars, 198u) << p.name;
    dashes += p.note.find("—") != std::string::npos;
    ++moods[p.mood];
  }
  EXPECT_EQ(dashes, 6);
  const std::map<std::string, int> want_moods = {{"Warm", 42},     {"Bright", 37}, {"Dark", 28},      {"Evolving", 24},
                                                 {"Spaces", 23},   {"Weird", 23},  {"Aggressive", 23}};
  EXPECT_EQ(moods, want_moods);
  EXPECT_EQ(build_factory_fx_presets(), t);
}

TEST(FactoryFxTable, EachCategorySwitchesOnItsEffects) {
  std::map<std::string, std::map<std::string, int>> by_category;
  std::map<std::size_t, int> sizes;
  for (const FxPreset& p : table()) {
    std::vector<std::string> on = switched_on(fx_to_value(p.fx));
    ++sizes[on.size()];
    for (const std::string& e : on) ++by_category[p.category][e];
  }
  const std::map<std::size_t, int> want_sizes = {{1, 84}, {2, 98}, {3, 18}};
  EXPECT_EQ(sizes, want_sizes);
  using M = std::map<std::string, int>;
  const std::map<std::string, M> want = {
      {"Reverbs", M{{"reverb", 24}, {"eq", 4}, {"chorus", 2}, {"echo", 2}}},
      {"Spaces", M{{"reverb", 22}, {"eq", 6}, {"echo", 3}, {"tremolo", 2}, {"chorus", 1}, {"dist", 1}, {"lofi", 1}, {"vibrato", 1}}},
      {"Guitars", M{{"amp", 23}, {"reverb", 11}, {"echo", 5}, {"chorus", 1}, {"wah", 1}}},
      {"Vibrate", M{{"rotary", 9}, {"tremolo", 7}, {"vibrato", 5}, {"reverb", 4}, {"echo", 2}, {"chorus", 1}, {"phaser", 1},
                    {"dist", 1}, {"eq", 1}}},
      {"Weird", M{{"reverb", 12}, {"eq", 8}, {"tremolo", 5}, {"lofi", 4}, {"vibrato", 4}, {"dist", 3}, {"phaser", 2},
                  {"echo", 2}, {"chorus", 1}, {"flanger", 1}}},
      {"Delays", M{{"echo", 19}, {"reverb", 3}, {"wah", 2}, {"chorus", 1}, {"lofi", 1}}},
      {"Chorus", M{{"chorus", 13}, {"reverb", 2}, {"flanger", 1}, {"tremolo", 1}}},
      {"Phaser", M{{"phaser", 10}, {"flanger", 3}, {"chorus", 1}, {"echo", 1}, {"reverb", 1}, {"eq", 1}}},
      {"Distortion", M{{"dist", 13}, {"eq", 3}, {"reverb", 2}, {"lofi", 1}, {"echo", 1}, {"tremolo", 1}}},
      {"Lo-Fi", M{{"lofi", 12}, {"eq", 3}, {"dist", 2}, {"reverb", 2}, {"tremolo", 2}, {"chorus", 1}, {"echo", 1}}},
      {"Ambience", M{{"amp", 5}, {"reverb", 5}, {"chorus", 1}, {"eq", 1}}},
      {"Pitch", M{{"reverb", 4}, {"vibrato", 4}, {"chorus", 2}}},
      {"Tape", M{{"lofi", 5}, {"vibrato", 3}, {"eq", 3}, {"echo", 1}, {"reverb", 1}}},
      {"Texture", M{{"eq", 5}, {"reverb", 3}, {"phaser", 1}, {"dist", 1}, {"tremolo", 1}, {"vibrato", 1}}}};
  EXPECT_EQ(by_category, want);
}

// Each field's values over the presets that change it: lowest, highest, and
// for texts how many presets take each name. Fields of effects a preset does
// not switch on, and the fields no preset may touch, keep their defaults.
TEST(FactoryFxTable, ValuesStayWithinTheirRangesAndOtherFieldsKeepTheirDefaults) {
  const Json defaults = fx_to_value(fx_settings_default());
  const std::set<std::string> untouched = {"order", "delayMidiTempo", "delayPattern", "delayLeftCount", "delayRightCount",
                                           "delayPingPong", "delayLeftDiv", "delayRightDiv", "delayFirst", "reverbShimmerFat",
                                           "eqMix", "vibratoMix", "bbdOn"};
  std::map<std::string, std::pair<double, double>> span;
  std::map<std::string, std::map<std::string, int>> names;
  for (const FxPreset& p : table()) {
    const Json fx = fx_to_value(p.fx);
    const std::vector<std::string> on = switched_on(fx);
    for (const auto& [key, value] : defaults.as_object()) {
      const Json& v = *fx.find(key);
      const Effect* e = owner(key);
      const bool switched = e && std::find(on.begin(), on.end(), e->name) != on.end();
      if (untouched.count(key) || !switched || key.rfind("bbd", 0) == 0) {
        EXPECT_EQ(v, value) << p.name << " " << key;
        continue;
      }
      if (v.is_string()) {
        ++names[key][std::string(v.as_string())];
      } else if (v.is_number() && !(v == value)) {
        auto [it, fresh] = span.try_emplace(key, v.as_double(), v.as_double());
        it->second.first = std::min(it->second.first, v.as_double());
        it->second.second = std::max(it->second.second, v.as_double());
      } else if (v.is_bool() && key != e->on && !(v == value)) {
        ++names[key][v.as_bool() ? "true" : "false"];
      }
    }
  }
  const std::map<std::string, std::pair<double, double>> want_span = {
      {"chorusRate", {0.14, 0.9}}, {"chorusDepth", {18, 128}}, {"chorusOffset", {120, 200}}, {"chorusFeedback", {8, 20}},
      {"chorusMix", {20, 62}}, {"flangerRate", {0.04, 0.9}}, {"flangerDepth", {40, 120}}, {"flangerOffset", {40, 180}},
      {"flangerFeedback", {8, 96}}, {"flangerMix", {40, 54}}, {"phaserRate", {0.05, 0.7}}, {"phaserDepth", {60, 128}},
      {"phaserOffset", {60, 150}}, {"phaserFeedback", {0, 84}}, {"phaserStages", {2, 12}}, {"phaserMix", {40, 62}},
      {"distDrive", {16, 128}}, {"distTone", {-20, 24}}, {"distAsym", {30, 120}}, {"distCurve", {6, 128}},
      {"distOutput", {-10, 2}}, {"distMix", {30, 90}}, {"ampDrive", {18, 104}}, {"ampPedalDrive", {20, 92}},
      {"ampPedalTone", {-18, 8}}, {"ampPedalLevel", {-6, 2}}, {"ampBass", {-8, 10}}, {"ampMid", {-10, 8}},
      {"ampTreble", {-10, 10}}, {"ampPresence", {-10, 8}}, {"ampDepth", {26, 76}}, {"ampMaster", {60, 92}},
      {"ampSag", {16, 122}}, {"ampSpeaker", {24, 70}}, {"ampGate", {18, 60}}, {"ampOut", {-8, -1}},
      {"lofiBits", {3, 13}}, {"lofiRate", {8000, 36000}}, {"lofiTone", {2600, 11000}}, {"lofiMix", {40, 92}},
      {"rotarySpeed", {8, 120}}, {"rotaryCrossover", {580, 1000}}, {"rotaryDepth", {36, 100}}, {"rotaryInertia", {22, 120}},
      {"rotarySpread", {70, 128}}, {"rotaryMix", {56, 92}}, {"tremoloRate", {0.18, 15}}, {"tremoloDepth", {20, 128}},
      {"tremoloMix", {36, 84}}, {"vibratoRate", {0.22, 11.5}}, {"vibratoDepth", {12, 128}}, {"wahRate", {0.18, 0.4}},
      {"wahDepth", {1.6, 2.4}}, {"wahCutoff", {1100, 1400}}, {"wahQ", {6, 7}}, {"wahMix", {60, 70}},
      {"eqLowGain", {-26, 2}}, {"eqLowFreq", {80, 340}}, {"eqP1Gain", {-5, 10}}, {"eqP1Freq", {200, 260}},
      {"eqP1Q", {1.2, 1.2}}, {"eqP2Gain", {4, 16}}, {"eqP2Freq", {300, 1500}}, {"eqP2Q", {1.1, 7}},
      {"eqP3Gain", {-12, 18}}, {"eqP3Freq", {2600, 4000}}, {"eqP3Q", {8, 8}}, {"eqHighGain", {-26, 6}},
      {"eqHighFreq", {1200, 9000}}, {"delayTime", {0.035, 0.7}}, {"delayDiv", {9, 19}}, {"delayFeedback", {0, 96}},
      {"delayWetTone", {-26, 10}}, {"delayFeedbackTone", {18, 50}}, {"delayTaps", {1, 4}}, {"delayMix", {12, 40}},
      {"delayPanSpeed", {20, 110}}, {"reverbPredelay", {1, 220}}, {"reverbTime", {0.42, 30}}, {"reverbSize", {10, 126}},
      {"reverbDiffusion", {20, 100}}, {"reverbDensity", {24, 100}}, {"reverbErLevel", {0, 120}},
      {"reverbModDepth", {0, 96}}, {"reverbModRate", {0.08, 1.6}}, {"reverbWidth", {40, 128}}, {"reverbTone", {-20, 20}},
      {"reverbHiDamp", {20, 126}}, {"reverbLoDamp", {20, 104}}, {"reverbMix", {12, 62}},
      {"reverbShimmerPitch", {-12, -12}}};
  ASSERT_EQ(span.size(), want_span.size());
  for (auto& [key, range] : want_span) {
    EXPECT_NEAR(span[key].first, range.first, 1e-5) << key;
    EXPECT_NEAR(span[key].second, range.second, 1e-5) << key;
  }
  using M = std::map<std::string, int>;
  const std::map<std::string, M> want_names = {
      {"chorusMode", M{{"junoii", 5}, {"ensemble", 4}, {"junoboth", 4}, {"solina", 4}, {"junoi", 3}, {"classic", 5}}},
      {"ampPedal", M{{"boost", 2}, {"bigmuff", 2}, {"octavefuzz", 2}, {"klon", 2}, {"tubescreamer", 1}, {"fuzzface", 1},
                     {"rat", 1}, {"metalzone", 1}, {"off", 16}}},
      {"ampModel", M{{"bassman", 4}, {"blackface", 4}, {"plexi", 3}, {"jc120", 3}, {"ac30", 3}, {"jcm800", 2}, {"hotrod", 2},
                     {"modern", 2}, {"recto", 1}, {"5150", 1}, {"dumble", 1}, {"tweed", 2}}},
      {"ampCab", M{{"combo112", 7}, {"greenback", 6}, {"closed212", 4}, {"jc120", 3}, {"g12t75", 1}, {"bass810", 1}, {"v30", 6}}},
      {"rotaryMode", M{{"leslie122", 4}, {"cabinet", 5}}},
      {"wahMode", M{{"manual", 1}, {"auto", 2}}},
      {"delayPan", M{{"bounce", 7}, {"pan", 6}, {"off", 24}}},
      {"delaySync", M{{"true", 8}}},
      {"reverbType", M{{"room", 23}, {"plate", 20}, {"shimmer", 14}, {"chamber", 9}, {"moorer", 6}, {"lx224", 4}, {"hall", 20}}}};
  EXPECT_EQ(names, want_names);
}

TEST(FactoryFxTable, RowsGivenInFullAndTheParticleLayers) {
  const auto& t = table();
  FxDto want = fx_settings_default();
  want.phaserOn = true;
  want.phaserRate = 0.22f;
  want.phaserDepth = 128;
  want.phaserOffset = 150;
  want.phaserFeedback = 62;
  want.phaserStages = 12;
  want.phaserMix = 56;
  EXPECT_EQ(t[79].fx, want);
  EXPECT_EQ(t[79].note, "Twelve stages with heavy feedback: a comb so dense it stops sounding like a sweep.");
  want = fx_settings_default();
  want.delayOn = true;
  want.delaySync = true;
  want.delayDiv = 13;
  want.delayFeedback = 44;
  want.delayWetTone = -8;
  want.delayTaps = 1;
  want.delayMix = 26;
  EXPECT_EQ(t[59].fx, want);
  EXPECT_EQ(t[59].mood, "Warm");
  const FxPreset& bridge = t[109];
  EXPECT_EQ(bridge.name, "Under the Bridge");
  EXPECT_EQ(bridge.fx.reverbType, "shimmer");
  EXPECT_EQ(bridge.fx.reverbShimmerPitch, -12);
  EXPECT_EQ(bridge.fx.delayPan, "bounce");
  EXPECT_EQ(bridge.fx.delayPanSpeed, 54);
  // Values beyond the panel's knobs are kept as stored.
  const std::map<std::string, std::pair<float FxDto::*, float>> beyond = {
      {"Jet Flanger", {&FxDto::flangerFeedback, 96}},  {"Chorus Flange Combo", {&FxDto::flangerFeedback, 70}},
      {"Resonant Teeth", {&FxDto::phaserFeedback, 84}}, {"Juno I Shallow", {&FxDto::chorusOffset, 200}},
      {"Underwater", {&FxDto::eqHighGain, -26}},        {"Empty Hall Noise", {&FxDto::eqLowGain, -26}}};
  for (const FxPreset& p : t) {
    auto it = beyond.find(p.name);
    if (it != beyond.end()) {
      EXPECT_EQ(p.fx.*(it->second.first), it->second.second) << p.name;
    }
  }
  const std::map<std::string, ParticleDto> own = {{"Granular Cloud", {true, 0.62f, 0.68f, 0.58f, 0.7f, 0.5f}},
                                                  {"Shimmer Drizzle", {true, 0.44f, 0.18f, 0.82f, 0.56f, 0.62f}},
                                                  {"Insect Swarm", {true, 0.7f, 0.06f, 0.95f, 0.85f, 0.7f}},
                                                  {"Grain Wash", {true, 0.8f, 0.8f, 0.7f, 0.75f, 0.5f}},
                                                  {"Shard Field", {true, 0.55f, 0.08f, 0.3f, 0.9f, 0.68f}}};
  int plain = 0;
  for (const FxPreset& p : t) {
    auto it = own.find(p.name);
    if (it != own.end()) {
      EXPECT_EQ(p.particle, it->second) << p.name;
      continue;
    }
    plain += p.particle == ParticleDto{true, 0, 0.5f, 0.5f, 0.5f, 0.5f};
  }
  EXPECT_EQ(plain, 195);
}

// Every preset through the rack at 48 kHz: a plucked tone and then silence
// come out finite and bounded, and a preset that is on makes some sound.
TEST(FactoryFxTable, EveryPresetPlaysFiniteBoundedAudioThroughTheRack) {
  constexpr float kRate = 48000.0f;
  constexpr std::size_t kBlock = 256, kBlocks = 375;  // two seconds
  for (const FxPreset& p : table()) {
    SynthParams doc = synth_params_default();
    doc.fx = p.fx;
    doc.particle = p.particle;
    EnginePatch block = engine_patch_from_params(doc, kRate, {});
    rack::FxSettings settings = block.fx;
    rack::fx_settings_prepare_block(settings, 120.0f);
    rack::FxRack r = rack::fx_rack_new(kRate);
    std::vector<float> left(kBlock), right(kBlock);
    double energy = 0, peak = 0;
    bool finite = true;
    std::size_t n = 0;
    for (std::size_t b = 0; b < kBlocks; ++b) {
      for (std::size_t i = 0; i < kBlock; ++i, ++n) {
        const float env = n < 24000 ? std::exp(-float(n) / 6000.0f) : 0.0f;
        left[i] = right[i] = 0.5f * env * std::sin(2.0f * 3.14159265f * 220.0f * float(n) / kRate);
      }
      rack::fx_rack_render(r, left, right, settings);
      for (std::size_t i = 0; i < kBlock; ++i) {
        finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
        peak = std::max({peak, double(std::fabs(left[i])), double(std::fabs(right[i]))});
        energy += double(left[i]) * left[i] + double(right[i]) * right[i];
      }
    }
    EXPECT_TRUE(finite) << p.name;
    EXPECT_LE(peak, 4.0) << p.name;
    EXPECT_GT(energy, 1.0) << p.name;
  }
}

}  // namespace
}  // namespace tonewright

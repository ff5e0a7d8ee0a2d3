// The effects settings, the sequencer's fixed shape, FX preset files, the
// players' settings and the listing summaries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/json.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/fxorder/fx_order.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/patch/test_support.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

using record_testing::parse;

FxDto fx_ok(std::string_view text) {
  auto r = deserialize_fx_settings_from_value(parse(text));
  EXPECT_TRUE(r) << text << ": " << r.error().text();
  // The same `fx` member read inside a document from text.
  auto doc = read_synth_params_text(std::string(R"({"fx":)") + std::string(text) + "}");
  EXPECT_TRUE(doc) << doc.error().text();
  if (r && doc) {
    EXPECT_EQ(doc->fx, *r) << text;
  }
  return r ? *r : FxDto{};
}

std::string fx_error(std::string_view text) {
  auto r = deserialize_fx_settings_from_value(parse(text));
  EXPECT_FALSE(r) << text;
  return r ? std::string() : r.error().text();
}

// ------------------------------------------------------------ FxDto

TEST(FxRecord, EmptyFormsAreTheDefault) {
  FxDto def = fx_settings_default();
  EXPECT_EQ(fx_ok("{}"), def);
  EXPECT_EQ(fx_ok("[]"), def);
  EXPECT_EQ(def.order, default_fx_order());
  EXPECT_TRUE(def.bbdCompand);
  EXPECT_TRUE(def.ampCascade);
  EXPECT_FALSE(def.chorusOn || def.reverbOn || def.delayOn || def.ampOn);
  EXPECT_EQ(def.rotaryMode, "cabinet");
  EXPECT_EQ(def.delayFirst, "left");
  EXPECT_EQ(def.bbdModRate, 0.55f);
  EXPECT_EQ(json::Codec<FxDto>::record().size(), 136u);
}

TEST(FxRecord, KindsAreChecked) {
  EXPECT_EQ(fx_ok(R"({"chorusRate":1})").chorusRate, 1.0f);
  EXPECT_EQ(fx_error(R"({"chorusRate":"0.5"})"), "invalid type: string \"0.5\", expected f32");
  EXPECT_EQ(fx_error(R"({"chorusRate":null})"), "invalid type: null, expected f32");
  EXPECT_EQ(fx_error(R"({"chorusRate":true})"), "invalid type: boolean `true`, expected f32");
  EXPECT_EQ(fx_error(R"({"chorusOn":1})"), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(fx_error(R"({"chorusOn":"on"})"), "invalid type: string \"on\", expected a boolean");
  EXPECT_TRUE(fx_ok(R"({"chorusOn":true})").chorusOn);
  EXPECT_EQ(fx_ok(R"({"ChorusOn":true,"other":[1,[2]]})"), fx_settings_default());
  EXPECT_EQ(fx_error(R"("hall")"), "invalid type: string \"hall\", expected struct FxDto");
  EXPECT_EQ(fx_error("7"), "invalid type: integer `7`, expected struct FxDto");
  // Of several bad members the first in key order is reported.
  EXPECT_EQ(fx_error(R"({"wahOn":1,"ampOn":2})"), "invalid type: integer `2`, expected a boolean");
}

TEST(FxRecord, ValuesAndNamesAreHeldAsRead) {
  FxDto fx = fx_ok(R"({"phaserStages":2.7,"reverbMix":400,"reverbType":"PLATE","order":["reverb","Reverb","x"]})");
  EXPECT_EQ(fx.phaserStages, 2.7f);
  EXPECT_EQ(fx.reverbMix, 400.0f);
  EXPECT_EQ(fx.reverbType, "PLATE");
  EXPECT_EQ(fx.order, (std::vector<std::string>{"reverb", "Reverb", "x"}));
  EXPECT_TRUE(fx_ok(R"({"order":[]})").order.empty());
  EXPECT_EQ(fx_error(R"({"order":["reverb",1]})"), "invalid type: integer `1`, expected a string");
  EXPECT_EQ(fx_error(R"({"order":"reverb"})"), "invalid type: string \"reverb\", expected a sequence");
  EXPECT_EQ(fx_ok(R"({"reverbType":"l224"})").reverbType, "lx224");
  EXPECT_EQ(fx_ok(R"({"reverbType":"L224"})").reverbType, "lx224");
  // Beyond the float range: the largest float, so the patch stays writable.
  EXPECT_EQ(fx_ok(R"({"reverbTime":1e39,"reverbSize":-1e39})").reverbTime, std::numeric_limits<float>::max());
}

TEST(FxRecord, RepeatedKeyInTextKeepsTheLast) {
  auto doc = read_synth_params_text(R"({"fx":{"reverbMix":10,"reverbMix":20}})");
  ASSERT_TRUE(doc) << doc.error().text();
  EXPECT_EQ(doc->fx.reverbMix, 20.0f);
}

TEST(FxRecord, PositionalForm) {
  FxDto fx = fx_ok(R"([["echo","reverb"],true,"ensemble"])");
  EXPECT_EQ(fx.order, (std::vector<std::string>{"echo", "reverb"}));
  EXPECT_TRUE(fx.chorusOn);
  EXPECT_EQ(fx.chorusMode, "ensemble");
  EXPECT_EQ(fx.chorusRate, 0.5f);
  EXPECT_EQ(fx_error("[[],1]"), "invalid type: integer `1`, expected a boolean");

  // All 136 fields of the default in order, then one more.
  Json all = Json::array();
  Json keyed = fx_to_value(fx_settings_default());
  const auto& record = json::Codec<FxDto>::record();
  for (std::size_t i = 0; i < record.size(); ++i) all.push_back(*keyed.find(record.key(i)));
  EXPECT_EQ(fx_ok(json::write_compact(all)), fx_settings_default());
  all.push_back(Json("anything"));
  EXPECT_EQ(fx_error(json::write_compact(all)), "invalid length 137, expected fewer elements in array");
}

TEST(FxRecord, FaultInsideFxIsReportedAfterTheValue) {
  auto doc = read_synth_params_text("{\"level\":1,\n \"fx\":{\"chorusOn\":1}, \"pan\":1}");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().text(), "invalid type: integer `1`, expected a boolean at line 2 column 20");
  // A syntax fault inside it keeps its own position.
  doc = read_synth_params_text(R"({"fx":{"chorusOn":tru}})");
  ASSERT_FALSE(doc);
  EXPECT_EQ(doc.error().text(), "expected ident at line 1 column 22");
}

TEST(FxRecord, WrittenWithAll136KeysInDeclarationOrder) {
  std::string text = json::write_compact(fx_settings_default());
  EXPECT_TRUE(text.starts_with(
      R"({"order":["chorus","flanger","phaser","dist","amp","lofi","rotary","tremolo","vibrato","wah","eq","echo","bbd","reverb"],"chorusOn":false,"chorusMode":"classic","chorusRate":0.5,)"));
  EXPECT_TRUE(text.ends_with(R"("ampOut":0.0,"ampMix":100.0,"ampCascade":true})"));
  Json value = fx_to_value(fx_settings_default());
  EXPECT_EQ(value.size(), 136u);
  EXPECT_EQ(value.as_object().begin()->first, "ampBass");
}

// ------------------------------------------------------------ sequencer

void expect_shape(const SeqDto& seq) {
  ASSERT_EQ(seq.tracks.size(), kSeqTracks);
  for (const SeqTrackDto& t : seq.tracks) ASSERT_EQ(t.steps.size(), kSeqSteps);
}

SeqDto seq_both(std::string_view text) {
  auto from_text = read_seq_text(text);
  auto from_value = read_seq_value(parse(text));
  EXPECT_TRUE(from_text) << text << ": " << from_text.error().text();
  EXPECT_TRUE(from_value) << text << ": " << from_value.error().text();
  if (!from_text || !from_value) return {};
  EXPECT_EQ(*from_text, *from_value);
  expect_shape(*from_text);
  return *from_text;
}

TEST(SeqRecord, EightTracksOfSixtyFourSteps) {
  EXPECT_EQ(seq_both("{}"), seq_default());
  EXPECT_EQ(seq_both(R"({"tracks":[]})"), seq_default());
  EXPECT_EQ(seq_both("[true]").enabled, true);
  EXPECT_EQ(seq_both("[true]").tracks, seq_default().tracks);

  SeqDto three = seq_both(R"({"tracks":[{"on":true},[true,8],{"Length":3,"steps":[[true,2]]}]})");
  EXPECT_TRUE(three.tracks[0].on);
  EXPECT_EQ(three.tracks[0].length, 16u);
  EXPECT_EQ(three.tracks[1].length, 8u);
  EXPECT_EQ(three.tracks[2].length, 16u);
  SeqStepDto first = three.tracks[2].steps[0];
  EXPECT_EQ(first, (SeqStepDto{true, 2, 0.8f, 60, 100, 1, 0, 0}));
  EXPECT_EQ(three.tracks[2].steps[1], seq_step_default());
  for (std::size_t t = 3; t < kSeqTracks; ++t) EXPECT_EQ(three.tracks[t], seq_track_default());

  std::string ten = R"({"tracks":[)";
  for (int i = 0; i < 10; ++i) ten += std::string(i ? "," : "") + "{\"length\":" + std::to_string(i) + "}";
  SeqDto cut = seq_both(ten + "]}");
  EXPECT_EQ(cut.tracks[7].length, 7u);

  std::string steps = R"({"tracks":[{"steps":[)";
  for (int i = 0; i < 70; ++i) steps += std::string(i ? "," : "") + "{\"note\":" + std::to_string(i) + "}";
  SeqDto long_steps = seq_both(steps + "]}]}");
  EXPECT_EQ(long_steps.tracks[0].steps[63].note, 63.0f);

  EXPECT_EQ(seq_both(R"({"tracks":[{"steps":[{"foo":1,"modValue":-0.5}]}]})").tracks[0].steps[0].modValue, -0.5f);
  EXPECT_EQ(seq_both(R"({"tracks":[{"length":0},{"length":200}]})").tracks[1].length, 200u);
}

TEST(SeqRecord, Messages) {
  struct Case {
    const char* text;
    const char* text_error;
    const char* value_error;
  } cases[] = {
      {R"({"tracks":[[true,8,[],1]]})", "trailing characters at line 1 column 23",
       "invalid length 4, expected fewer elements in array"},
      {R"([true,[],10,50,"forward","","",false,false,1])", "trailing characters at line 1 column 44",
       "invalid length 10, expected fewer elements in array"},
      {R"({"tracks":[{"length":16.0}]})", "invalid type: floating point `16.0`, expected usize at line 1 column 25",
       "invalid type: floating point `16.0`, expected usize"},
      {R"({"division":-1})", "invalid value: integer `-1`, expected usize at line 1 column 14",
       "invalid value: integer `-1`, expected usize"},
      {R"({"tracks":[{"steps":[{"on":1}]}]})", "invalid type: integer `1`, expected a boolean at line 1 column 28",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"tracks":[{"steps":[{"note":"C"}]}]})", "invalid type: string \"C\", expected f32 at line 1 column 32",
       "invalid type: string \"C\", expected f32"},
      {R"({"name":null})", "invalid type: null, expected a string at line 1 column 12",
       "invalid type: null, expected a string"},
      {R"({"tracks":null})", "invalid type: null, expected a sequence at line 1 column 14",
       "invalid type: null, expected a sequence"},
      {R"({"tracks":[3]})", "invalid type: integer `3`, expected struct SeqTrackDto at line 1 column 12",
       "invalid type: integer `3`, expected struct SeqTrackDto"},
      {R"({"tracks":[{"steps":[true]}]})", "invalid type: boolean `true`, expected struct SeqStepDto at line 1 column 25",
       "invalid type: boolean `true`, expected struct SeqStepDto"},
      {R"({"tracks":[{"length":1,"length":2}]})", "duplicate field `length` at line 1 column 31", nullptr},
      {R"("seq")", "invalid type: string \"seq\", expected struct SeqDto at line 1 column 5",
       "invalid type: string \"seq\", expected struct SeqDto"},
  };
  for (const Case& c : cases) {
    auto t = read_seq_text(c.text);
    ASSERT_FALSE(t) << c.text;
    EXPECT_EQ(t.error().text(), c.text_error) << c.text;
    if (!c.value_error) continue;
    auto v = read_seq_value(parse(c.text));
    ASSERT_FALSE(v) << c.text;
    EXPECT_EQ(v.error().text(), c.value_error) << c.text;
  }
}

TEST(SeqRecord, WritersAndRoundTrips) {
  SeqDto seq = seq_default();
  seq.name = "";
  EXPECT_EQ(json::write_compact(seq_step_default()),
            R"({"on":false,"note":0.0,"velocity":0.8,"gate":60.0,"chance":100.0,"ratchet":1.0,"nudge":0.0,"modValue":0.0})");
  EXPECT_EQ(json::write_compact(seq_step_to_value(seq_step_default())),
            R"({"chance":100.0,"gate":60.0,"modValue":0.0,"note":0.0,"nudge":0.0,"on":false,"ratchet":1.0,"velocity":0.800000011920929})");
  const json::Value track = seq_track_to_value(seq_track_default());
  ASSERT_TRUE(track.find("steps") && track.find("steps")->is_array());
  EXPECT_EQ(track.find("steps")->as_array().size(), kSeqSteps);
  for (const json::Value& step : track.find("steps")->as_array()) EXPECT_EQ(step, seq_step_to_value(seq_step_default()));
  EXPECT_EQ(json::write_compact(*track.find("length")), "16");
  EXPECT_EQ(json::write_compact(*track.find("on")), "false");
  std::string printed = json::write_compact(seq_to_value(seq));
  EXPECT_TRUE(printed.starts_with(R"({"direction":"forward","division":10,"enabled":false,"latch":false,"midiTempo":false,"name":"","origin":"","swing":50.0,"tracks":[{"length":16,"on":false,"steps":[{)"));

  seq.tracks.resize(3);  // as a writer meets it: written whole, fixed on reading
  seq.tracks[2].steps.resize(70, seq_step_default());
  seq.tracks[2].steps[5] = {true, -24, 1, 150, 0, 4, 50, -1};
  seq.direction = "Ping-Pong";
  for (const std::string& text : {json::write_compact(seq), write_seq_pretty(seq), json::write_compact(seq_to_value(seq))}) {
    auto back = read_seq_text(text);
    ASSERT_TRUE(back) << back.error().text();
    expect_shape(*back);
    EXPECT_EQ(back->tracks[2].steps[5], seq.tracks[2].steps[5]);
    EXPECT_EQ(back->direction, "Ping-Pong");
    // Once fixed, the shape survives every further round.
    EXPECT_EQ(*read_seq_text(write_seq_pretty(*back)), *back);
    EXPECT_EQ(*read_seq_value(seq_to_value(*back)), *back);
  }
  std::string pretty = write_seq_pretty(seq_default());
  EXPECT_TRUE(pretty.starts_with("{\n  \"enabled\": false,\n  \"tracks\": [\n    {\n      \"on\": false,\n      \"length\": 16,\n      \"steps\": [\n        {\n          \"on\": false,\n"));
  EXPECT_TRUE(pretty.ends_with("\n  \"latch\": false,\n  \"midiTempo\": false\n}"));
}

// ------------------------------------------------------------ FX preset file

const char* kPresetHead = R"("format":"tonewright-fxpreset","version":1,"name":"Wide","category":"Reverbs")";

TEST(FxPresetFile, RequiredFieldsAndDefaults) {
  auto p = read_fx_preset_text(std::string("{") + kPresetHead + R"(,"fx":{}})");
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_EQ(p->mood, "");
  EXPECT_EQ(p->note, "");
  EXPECT_EQ(p->fx, fx_settings_default());
  EXPECT_EQ(p->particle, particle_default());

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"name":"x"})", "missing field `format` at line 1 column 12"},
      {R"({"format":"a","version":1,"name":"x","category":""})", "missing field `fx` at line 1 column 51"},
      {R"({"format":"a","version":1,"fx":{}})", "missing field `name` at line 1 column 34"},
      {R"({"format":"a","version":-1,"name":"","category":"","fx":{}})",
       "invalid value: integer `-1`, expected u32 at line 1 column 26"},
      {R"({"format":"a","version":1.0,"name":"","category":"","fx":{}})",
       "invalid type: floating point `1.0`, expected u32 at line 1 column 27"},
      {R"({"format":"a","version":1,"name":"","category":"","fx":{},"particle":null})",
       "invalid type: null, expected struct ParticleDto at line 1 column 73"},
      {R"({"format":"a","version":1,"name":"","category":"","fx":{},"mood":null})",
       "invalid type: null, expected a string at line 1 column 69"},
      {"[]", "invalid length 0, expected struct FxPreset with 8 elements at line 1 column 2"},
      {R"(["tonewright-fxpreset",1,"a","b"])",
       "invalid length 6, expected struct FxPreset with 8 elements at line 1 column 33"},
      {R"(["t",1,"a","b","","",{},{},1])", "trailing characters at line 1 column 28"},
      {"null", "invalid type: null, expected struct FxPreset at line 1 column 4"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"format":"a","format":"b"})", "duplicate field `format` at line 1 column 22"},
  };
  for (const Case& c : cases) {
    auto r = read_fx_preset_text(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.error) << c.text;
  }

  auto seven = read_fx_preset_text(R"(["other",7,"a","","","",{"reverbOn":true}] )");
  ASSERT_TRUE(seven) << seven.error().text();
  EXPECT_EQ(seven->format, "other");
  EXPECT_EQ(seven->version, 7u);
  EXPECT_TRUE(seven->fx.reverbOn);
  EXPECT_EQ(seven->particle, particle_default());
}

TEST(FxPresetFile, PrettyTextAndRoundTrip) {
  FxPreset preset;
  preset.format = "tonewright-fxpreset";
  preset.version = 1;
  preset.name = "Quote \" and \\ tab\t";
  preset.category = "";
  preset.fx = fx_settings_default();
  preset.fx.order = {"chorus", "flanger"};
  preset.fx.chorusOn = true;
  preset.fx.ampCascade = false;
  preset.particle = particle_default();
  std::string text = write_fx_preset_pretty(preset);
  EXPECT_TRUE(text.starts_with(
      "{\n  \"format\": \"tonewright-fxpreset\",\n  \"version\": 1,\n  \"name\": \"Quote \\\" and \\\\ tab\\t\",\n"
      "  \"category\": \"\",\n  \"mood\": \"\",\n  \"note\": \"\",\n  \"fx\": {\n    \"order\": [\n"
      "      \"chorus\",\n      \"flanger\"\n    ],\n    \"chorusOn\": true,\n"));
  EXPECT_NE(text.find("    \"ampCascade\": false\n  },\n  \"particle\": {\n    \"on\": true,\n    \"mix\": 0.0,\n"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("    \"pitch\": 0.5\n  }\n}"));
  auto back = read_fx_preset_text(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, preset);
  EXPECT_EQ(write_fx_preset_pretty(*back), text);

  preset.fx.order.clear();
  EXPECT_NE(write_fx_preset_pretty(preset).find("    \"order\": [],\n"), std::string::npos);
}

// ------------------------------------------------------------ players

TEST(PlayerSettings, DefaultsAndKinds) {
  GenDto gen = gen_settings_default();
  EXPECT_EQ(*read_gen_settings_text("{}"), gen);
  EXPECT_EQ(*read_gen_settings_text("[]"), gen);
  EXPECT_EQ(gen.volume, 0.6f * 100.0f);
  EXPECT_GT(gen.volume, 60.0f);
  EXPECT_EQ(gen.seed, 12345u);
  EXPECT_TRUE(gen.sea);
  EXPECT_TRUE(gen.patches.empty());

  GenDto only_on = *read_gen_settings_text("[true]");
  EXPECT_TRUE(only_on.on);
  EXPECT_EQ(only_on.mix, gen.mix);
  EXPECT_EQ(read_gen_settings_text(R"({"mix":[1,2]})")->mix, (std::vector<float>{1, 2}));
  EXPECT_TRUE(read_gen_settings_text(R"({"mix":[]})")->mix.empty());
  EXPECT_EQ(read_gen_settings_text(R"({"seed":4294967295})")->seed, 4294967295u);
  EXPECT_EQ(read_gen_settings_text(R"({"Seed":7})")->seed, 12345u);
  EXPECT_EQ(read_gen_settings_text(R"({"mute":[true,false,true]})")->mute, (std::vector<bool>{true, false, true}));

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"seed":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 18"},
      {R"({"seed":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 10"},
      {R"({"seed":5.0})", "invalid type: floating point `5.0`, expected u32 at line 1 column 11"},
      {R"({"volume":"60"})", "invalid type: string \"60\", expected f32 at line 1 column 14"},
      {R"({"patches":["a",null]})", "invalid type: null, expected a string at line 1 column 20"},
      {R"({"on":true,"on":false})", "duplicate field `on` at line 1 column 15"},
      {"null", "invalid type: null, expected struct GenDto at line 1 column 4"},
      {"[false,1,0,false,0.5,false,60,10,[],[],[],5000,false,true,[],1]", "trailing characters at line 1 column 62"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_gen_settings_text(c.text).error().text(), c.error) << c.text;
  EXPECT_TRUE(read_gen_settings_text("[false,1,0,false,0.5,false,60,10,[],[],[],5000,false,true,[]]"));

  ClsDto cls = cls_settings_default();
  EXPECT_EQ(*read_cls_settings_text("{}"), cls);
  EXPECT_EQ(cls.style, 1u);
  EXPECT_EQ(cls.ensemble, 0u);
  EXPECT_EQ(cls.seed, 2024u);
  EXPECT_TRUE(cls.reverbOn);
  EXPECT_EQ(cls.soundSet, "");
  EXPECT_EQ(read_cls_settings_text(R"({"style":9,"ensemble":7})")->ensemble, 7u);
  EXPECT_EQ(read_cls_settings_text(R"({"soundSet":null})").error().text(),
            "invalid type: null, expected a string at line 1 column 16");
  EXPECT_EQ(read_cls_settings_text("3").error().text(), "invalid type: integer `3`, expected struct ClsDto at line 1 column 1");
}

// ------------------------------------------------------------ listing summaries

TEST(Traits, ReadsOnlyWhatTheFlagsNeed) {
  Traits empty = *read_traits_text("{}");
  EXPECT_TRUE(empty.oscs.empty());
  EXPECT_TRUE(empty.noise.empty());
  EXPECT_TRUE(empty.afilter.on);
  EXPECT_FALSE(empty.fx.reverbOn);
  EXPECT_EQ(empty.fx.reverbType, "");
  EXPECT_EQ(empty.arp, SwitchT{});
  EXPECT_TRUE(empty.fmOn);
  EXPECT_EQ(empty.modIndex, 0.0f);
  EXPECT_EQ(empty.algorithm, 0u);

  // A whole patch passes through: everything else is skipped.
  Traits init = *read_traits_text(write_synth_params_compact(synth_params_default()));
  ASSERT_EQ(init.oscs.size(), 8u);
  EXPECT_EQ(init.oscs[0], (OscT{true, 1.0f, "saw"}));
  EXPECT_FALSE(init.oscs[2].on);
  EXPECT_EQ(init.noise.size(), 2u);
  EXPECT_EQ(init.fx.reverbType, "hall");
  EXPECT_TRUE(init.particle.on);
  EXPECT_EQ(init.algorithm, 1u);
  EXPECT_EQ(init.modIndex, 1.0f);

  Traits t = *read_traits_text(R"({"oscs":[{"level":0.5},[true,1.0,"saw"]],"noise":[{"level":0.5}],
      "arp":{"enabled":true},"particle":{"on":true,"mix":0.5},"algorithm":300,
      "fx":{"reverbOn":true,"reverbType":"Shimmer","order":[1,2]}})");
  EXPECT_EQ(t.oscs[0], (OscT{true, 0.5f, ""}));
  EXPECT_EQ(t.oscs[1], (OscT{true, 1.0f, "saw"}));
  EXPECT_EQ(t.noise[0], (NoiseT{false, 0.5f}));
  EXPECT_EQ(t.arp, (SwitchT{false, true}));
  EXPECT_EQ(t.particle, (SwitchT{true, false}));
  EXPECT_EQ(t.algorithm, 300u);
  EXPECT_EQ(t.fx.reverbType, "Shimmer");

  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"arp":{"enabled":true,"enabled":false}})", "duplicate field `enabled` at line 1 column 32"},
      {R"({"arp":{"on":true,"on":false}})", "duplicate field `on` at line 1 column 22"},
      {R"({"algorithm":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 15"},
      {R"({"algorithm":2.5})", "invalid type: floating point `2.5`, expected u32 at line 1 column 16"},
      {R"({"fx":{"reverbOn":null}})", "invalid type: null, expected a boolean at line 1 column 22"},
      {R"({"oscs":{}})", "invalid type: map, expected a sequence at line 1 column 8"},
      {R"({"mods":[{"source":}]})", "expected value at line 1 column 20"},
      {R"({"oscs":[],"oscs":[]})", "duplicate field `oscs` at line 1 column 17"},
      {R"({"oscs":[5]})", "invalid type: integer `5`, expected struct OscT at line 1 column 10"},
      {R"({"afilter":"on"})", "invalid type: string \"on\", expected struct AFilterT at line 1 column 15"},
      {"{} {}", "trailing characters at line 1 column 4"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_traits_text(c.text).error().text(), c.error) << c.text;
}

}  // namespace
}  // namespace tonewright

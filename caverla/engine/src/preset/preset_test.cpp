#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "caverla/engine/src/preset/preset_json.h"

using namespace caverla;

namespace {

template <class T>
T read_ok(std::string_view text) {
  auto r = json::read_text<T>(text, json::kReverbPolicy);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().text());
  return r ? *r : T{};
}

template <class T>
std::string read_error(std::string_view text) {
  auto r = json::read_text<T>(text, json::kReverbPolicy);
  return r ? "(read)" : r.error().text();
}

std::string preset_error(std::string_view text) {
  auto r = Preset::from_json(text);
  return r ? "(read)" : r.error;
}

// A whole document around the given members (which may override these).
std::string doc(const std::string& members = "", const std::string& version = "2") {
  std::string layers = R"("layers":[{},{},{},{}],"strips":[{},{},{},{}])";
  return "{\"format\":\"caverla-preset\",\"version\":" + version + ",\"name\":\"n\",\"category\":\"c\"," + layers +
         (members.empty() ? "" : "," + members) + "}";
}

}  // namespace

TEST(PresetRecords, EmptyObjectsAndArraysGiveTheDefaults) {
  EXPECT_EQ(read_ok<ReverbSettings>("{}"), ReverbSettings{});
  EXPECT_EQ(read_ok<ReverbSettings>("[]"), ReverbSettings{});
  EXPECT_EQ(read_ok<EchoSettings>("{}"), EchoSettings{});
  EXPECT_EQ(read_ok<EchoSettings>("[]"), EchoSettings{});
  EXPECT_EQ(read_ok<IrSettings>("[]"), IrSettings{});
  EXPECT_EQ(read_ok<T246Settings>("[]"), T246Settings{});
  EXPECT_EQ(read_ok<L480Settings>("[]"), L480Settings{});
  EXPECT_EQ(read_ok<L224Settings>("[]"), L224Settings{});
  EXPECT_EQ(read_ok<Rev7Settings>("[]"), Rev7Settings{});
  EXPECT_EQ(read_ok<P80Settings>("[]"), P80Settings{});
  EXPECT_EQ(read_ok<Mv4Settings>("[]"), Mv4Settings{});
  EXPECT_EQ(read_ok<LayerParams>("{}"), LayerParams{});
  EXPECT_EQ(read_ok<LayerParams>("[]"), LayerParams{});
  EXPECT_EQ(read_ok<ChannelStrip>("{}"), ChannelStrip{});
  EXPECT_EQ(read_ok<GlobalParams>("[]"), GlobalParams{});
}

TEST(PresetRecords, ArrayFormsFillInOrderAndStopAtTheirLength) {
  auto reverb = read_ok<ReverbSettings>(R"(["plate", 35])");
  EXPECT_EQ(reverb.kind, ReverbType::Plate);
  EXPECT_EQ(reverb.predelayMs, 35.0f);
  EXPECT_EQ(reverb.timeS, 2.0f);
  auto echo = read_ok<EchoSettings>("[0.5, true, 13]");
  EXPECT_EQ(echo.timeS, 0.5f);
  EXPECT_TRUE(echo.sync);
  EXPECT_EQ(echo.div, 13);
  EXPECT_EQ(echo.feedback, 64.0f);
  auto ir = read_ok<IrSettings>("[true, 40]");
  EXPECT_TRUE(ir.on);
  EXPECT_EQ(ir.mix, 40.0f);
  auto t246 = read_ok<T246Settings>(R"(["n", 3])");
  EXPECT_EQ(t246.program, T246Program::N);
  EXPECT_EQ(t246.lowpass, 3);
  EXPECT_EQ(t246.delay, 10);
  auto l224 = read_ok<L224Settings>(R"(["1","",1,2,3,4,5,6,7,true,false,true,true,12])");
  EXPECT_EQ(l224.bits, 12);
  EXPECT_EQ(l224.rate, 0);
  auto rev7 = read_ok<Rev7Settings>(R"(["room", "Small"])");
  EXPECT_EQ(rev7.mode, Rev7Mode::Room);
  EXPECT_EQ(rev7.preset, "Small");
  auto p80 = read_ok<P80Settings>(R"([7, "Hall", 60])");
  EXPECT_EQ(p80.algorithm, 7);
  EXPECT_EQ(p80.preset, "Hall");
  EXPECT_EQ(p80.size, 60.0f);
  EXPECT_EQ(p80.lowRt, 3.2f);
  auto mv4 = read_ok<Mv4Settings>(R"([2, "Plate", [1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17]])");
  EXPECT_EQ(mv4.algorithm, 2);
  EXPECT_EQ(mv4.p[16], 17);
  EXPECT_EQ(mv4.bits, 16);
  auto strip = read_ok<ChannelStrip>("[-6, 0.5]");
  EXPECT_EQ(strip.volumeDb, -6.0f);
  EXPECT_EQ(strip.pan, 0.5f);
  EXPECT_EQ(strip.warm, 50.0f);
  auto global = read_ok<GlobalParams>("[3, 80, -2]");
  EXPECT_EQ(global, (GlobalParams{3, 80, -2}));
  auto layer = read_ok<LayerParams>("[false]");
  EXPECT_FALSE(layer.on);
  layer.on = true;
  EXPECT_EQ(layer, LayerParams{});
}

TEST(PresetRecords, RefusalsNameWhatWasExpected) {
  struct Case {
    std::string error;
    const char* expected;
  } cases[] = {
      {read_error<ReverbSettings>(R"({"kind":"Hall"})"),
       "unknown variant `Hall`, expected one of `room`, `hall`, `plate`, `chamber`, `moorer`, `shimmer`, `lush`, `lx224`"},
      {read_error<ReverbSettings>(R"({"lxBits":256})"), "invalid value: integer `256`, expected u8"},
      {read_error<ReverbSettings>(R"({"lxBits":16.0})"), "invalid type: floating point `16.0`, expected u8"},
      {read_error<ReverbSettings>(R"({"freeze":1})"), "invalid type: integer `1`, expected a boolean"},
      {read_error<ReverbSettings>(R"({"width":null})"), "invalid type: null, expected f32"},
      {read_error<ReverbSettings>("[\"hall\",0,0,0,0,0,0,0,0,0,0,0,0,false,false,0,0,false,1]"),
       "invalid length 19, expected fewer elements in array"},
      {read_error<ReverbSettings>("3"), "invalid type: integer `3`, expected struct ReverbSettings"},
      {read_error<EchoSettings>(R"({"pan":"Bounce"})"), "unknown variant `Bounce`, expected one of `off`, `bounce`, `pan`"},
      {read_error<EchoSettings>(R"({"first":"up"})"), "unknown variant `up`, expected one of `left`, `right`, `random`"},
      {read_error<EchoSettings>(R"({"div":10.0})"), "invalid type: floating point `10.0`, expected u8"},
      {read_error<EchoSettings>(R"({"rightDiv":256})"), "invalid value: integer `256`, expected u8"},
      {read_error<IrSettings>(R"({"on":null})"), "invalid type: null, expected a boolean"},
      {read_error<IrSettings>(R"({"mix":"40"})"), "invalid type: string \"40\", expected f32"},
      {read_error<T246Settings>(R"({"program":"S"})"), "unknown variant `S`, expected one of `s`, `m`, `l`, `e`, `n`"},
      {read_error<T246Settings>(R"({"program":{"e":1}})"), "invalid type: integer `1`, expected unit"},
      {read_error<T246Settings>(R"({"program":{}})"), "invalid value: map, expected map with a single key"},
      {read_error<T246Settings>(R"({"delay":12.0})"), "invalid type: floating point `12.0`, expected i32"},
      {read_error<T246Settings>(R"({"delay":2147483648})"), "invalid value: integer `2147483648`, expected i32"},
      {read_error<T246Settings>("null"), "invalid type: null, expected struct T246Settings"},
      {read_error<L224Settings>(R"({"program":5})"), "invalid type: integer `5`, expected string or map"},
      {read_error<L224Settings>(R"({"program":"7"})"), "unknown variant `7`, expected one of `1`, `2`, `3`, `4`, `5`, `6`"},
      {read_error<L224Settings>(R"({"preset":null})"), "invalid type: null, expected a string"},
      {read_error<L480Settings>(R"({"family":"Hall"})"),
       "unknown variant `Hall`, expected one of `hall`, `room`, `plate`, `space`, `ambience`, `effect`"},
      {read_error<Rev7Settings>(R"({"mode":"reverb flange"})"),
       "unknown variant `reverb flange`, expected one of `hall`, `room`, `plate`, `spring`, `early`, `gate`, "
       "`reverse`, `delay`, `echo`, `chorus`, `mod`, `ensemble`, `flanger`, `reverbflange`, `phaser`, `tremolo`"},
      {read_error<Rev7Settings>(R"({"mode":{"plate":null,"room":null}})"), "invalid value: map, expected map with a single key"},
      {read_error<Rev7Settings>(R"({"mode":2})"), "invalid type: integer `2`, expected string or map"},
      {read_error<P80Settings>(R"({"voiceFbk":[1,2,3,4,5]})"), "invalid length 5, expected an array of length 6"},
      {read_error<P80Settings>(R"({"voiceFbk":[1,2,3,4,5,6,7]})"), "invalid length 7, expected fewer elements in array"},
      {read_error<P80Settings>(R"({"voiceFbk":null})"), "invalid type: null, expected an array of length 6"},
      {read_error<P80Settings>(R"({"voiceFbk":[1,"x"]})"), "invalid type: string \"x\", expected f32"},
      {read_error<P80Settings>(R"([4, "", null])"), "invalid type: null, expected f32"},
      {read_error<P80Settings>(R"({"algorithm":4.0})"), "invalid type: floating point `4.0`, expected u8"},
      {read_error<Mv4Settings>(R"({"p":[1,300,3]})"), "invalid value: integer `300`, expected u8"},
      {read_error<Mv4Settings>(R"({"p":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"), "invalid length 16, expected an array of length 17"},
      {read_error<Mv4Settings>(R"({"p":[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]})"), "invalid length 18, expected fewer elements in array"},
      {read_error<Mv4Settings>(R"({"stereoIn":1})"), "invalid type: integer `1`, expected a boolean"},
      {read_error<Mv4Settings>("[3,\"\",[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0],16,0,false,1]"), "invalid length 7, expected fewer elements in array"},
      {read_error<LayerParams>(R"({"kind":"Reverb"})"),
       "unknown variant `Reverb`, expected one of `reverb`, `echo`, `ir`, `t246`, `l480`, `l224`, `rev7`, `p80`, `mv4`"},
      {read_error<LayerParams>(R"({"route":"series"})"), "unknown variant `series`, expected `serial` or `parallel`"},
      {read_error<LayerParams>(R"({"reverbMix":"30"})"), "invalid type: string \"30\", expected f32"},
      {read_error<LayerParams>(R"({"irRef":null})"), "invalid type: null, expected a string"},
      {read_error<LayerParams>("[true,\"reverb\",{},\"x\"]"), "invalid type: string \"x\", expected f32"},
      {read_error<LayerParams>(R"([true,"reverb",{},30,{},{},"",{},30,{},30,{},30,{},30,{},30,{},30,"serial",0,300,0])"),
       "invalid length 23, expected fewer elements in array"},
      {read_error<ChannelStrip>(R"({"mute":1})"), "invalid type: integer `1`, expected a boolean"},
      {read_error<ChannelStrip>(R"({"warm":"50"})"), "invalid type: string \"50\", expected f32"},
      {read_error<ChannelStrip>("[0,0,false,false,false,50,1]"), "invalid length 7, expected fewer elements in array"},
      {read_error<GlobalParams>(R"({"mix":"a","inputDb":true})"), "invalid type: boolean `true`, expected f32"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error, c.expected);
}

TEST(PresetRecords, KeysAreExactAndNothingIsClamped) {
  EXPECT_EQ(read_ok<ReverbSettings>(R"({"predelay":5})"), ReverbSettings{});
  EXPECT_EQ(read_ok<IrSettings>(R"({"lowcut":5})"), IrSettings{});
  EXPECT_EQ(read_ok<LayerParams>(R"({"Kind":"echo"})"), LayerParams{});
  auto layer = read_ok<LayerParams>(R"({"kind":"echo","reverbMix":250,"duck":-5,"reverb":{"size":10,"kind":"lush"},"irRef":""})");
  EXPECT_EQ(layer.kind, LayerKind::Echo);
  EXPECT_EQ(layer.reverbMix, 250.0f);
  EXPECT_EQ(layer.duck, -5.0f);
  EXPECT_EQ(layer.reverb.size, 10.0f);
  EXPECT_EQ(layer.reverb.kind, ReverbType::Lx224);
  EXPECT_EQ(layer.reverb.timeS, 2.0f);
  EXPECT_EQ(read_ok<Rev7Settings>(R"({"mode":"mod"})").mode, Rev7Mode::Chorus);
  EXPECT_EQ(read_ok<T246Settings>(R"({"program":{"e":null},"rt":1,"rt":5})").rt, 5);
  EXPECT_EQ(read_ok<Mv4Settings>(R"({"algorithm":5})").preset, "Large Hl");
  EXPECT_EQ(read_ok<GlobalParams>(R"({"mix":80})"), read_ok<GlobalParams>(R"({"mix":80.0})"));
  // Beyond the float range a number stops at the largest float rather than
  // becoming an infinity on its way to an engine.
  EXPECT_EQ(read_ok<P80Settings>(R"({"size":1e39})").size, std::numeric_limits<float>::max());
  EXPECT_EQ(read_ok<P80Settings>(R"({"size":-1e39})").size, -std::numeric_limits<float>::max());
}

TEST(PresetRecords, TextParsers) {
  EXPECT_EQ(parse_route("Serial"), Route::Serial);
  EXPECT_EQ(parse_route("parallel"), Route::Parallel);
  EXPECT_EQ(parse_route("PARALLEL"), Route::Parallel);
  for (const char* none : {" serial", "series", "par", ""}) EXPECT_FALSE(parse_route(none)) << none;
  EXPECT_EQ(parse_t246_program("S"), T246Program::S);
  EXPECT_EQ(parse_t246_program("n"), T246Program::N);
  for (const char* none : {"", "ss", " s", "x", "short"}) EXPECT_FALSE(parse_t246_program(none)) << none;
}

TEST(PresetDocument, ReadingFaultsGiveOneMessage) {
  std::string layers4 = R"("layers":[{},{},{},{}])";
  std::string strips4 = R"("strips":[{},{},{},{}])";
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF" + doc(), "expected value at line 1 column 1"},
      {doc() + "\n x", "trailing characters at line 2 column 2"},
      {"\"preset\"", "invalid type: string \"preset\", expected struct Preset"},
      {R"({"version":2,"name":"n","category":"c",)" + layers4 + "," + strips4 + "}", "missing field `format`"},
      {R"({"format":"caverla-preset","category":"c"})", "missing field `version`"},
      {doc(R"("format":"Caverla-Preset")"), "not a Caverla preset (format \"Caverla-Preset\")"},
      {doc(R"("format":"x","layers":[{},{},{}])"), "invalid length 3, expected an array of length 4"},
      {doc(R"("layers":[{},{},{},{},{}])"), "invalid length 5, expected fewer elements in array"},
      {doc(R"("strips":{})"), "invalid type: map, expected an array of length 4"},
      {doc("", "2.0"), "invalid type: floating point `2.0`, expected u32"},
      {doc("", "-1"), "invalid value: integer `-1`, expected u32"},
      {doc(R"("order":3000000000)"), "invalid value: integer `3000000000`, expected i32"},
      {doc(R"("tags":["a",5])"), "invalid type: integer `5`, expected a string"},
      {doc(R"("tags":"a")"), "invalid type: string \"a\", expected a sequence"},
      {R"(["caverla-preset",2,"n","c"])", "invalid length 7, expected struct Preset with 10 elements"},
      {R"(["caverla-preset",2,"n","c","",[],0,[{},{},{},{}],[{},{},{},{}],{},1])",
       "invalid length 11, expected fewer elements in array"},
      {doc(R"("global":{"mix":"a","inputDb":null})"), "invalid type: null, expected f32"},
      {doc(R"("x":)" + std::string(127, '[') + std::string(127, ']')), "recursion limit exceeded at line 1 column 242"},
  };
  for (const auto& c : cases) EXPECT_EQ(preset_error(c.text), c.error) << c.text;
  EXPECT_EQ(preset_error(doc(R"("x":)" + std::string(126, '[') + std::string(126, ']'))), "(read)");
  auto nine = Preset::from_json(R"(["caverla-preset",1,"n","c","",[],0,[{},{},{},{}],[{},{},{},{}]])");
  ASSERT_TRUE(nine) << nine.error;
  EXPECT_EQ(nine.preset->global, GlobalParams{});
  EXPECT_EQ(nine.preset->version, 2u);
}

TEST(PresetDocument, OldVersionsHaveTheirGlobalMixHalved) {
  struct Case {
    std::string version;
    std::string global;
    float mix;
  } cases[] = {
      {"1", R"("global":{"mix":150})", 75},
      {"1", R"("global":{"mix":300})", 100},
      {"1", R"("global":{"mix":-10})", 0},
      {"0", R"("global":{"mix":150})", 75},
      {"2", R"("global":{"mix":150})", 150},
      {"9", R"("global":{"mix":150})", 150},
      {"1", R"("global":[0,150])", 150},
      {"1", R"("global":{"inputDb":3})", 50},
      {"1", "", 50},
  };
  for (const auto& c : cases) {
    auto r = Preset::from_json(doc(c.global, c.version));
    ASSERT_TRUE(r) << r.error;
    EXPECT_EQ(r.preset->global.mix, c.mix) << c.version << " " << c.global;
    EXPECT_EQ(r.preset->version, 2u);
  }
  auto whole_array = Preset::from_json(R"(["caverla-preset",1,"n","c","",[],0,[{},{},{},{}],[{},{},{},{}],{"mix":150}])");
  ASSERT_TRUE(whole_array);
  EXPECT_EQ(whole_array.preset->global.mix, 150.0f);
  std::string v1 = Preset::default_preset().to_json();
  v1.replace(v1.find("\"version\": 2"), 12, "\"version\": 1");
  EXPECT_EQ(Preset::from_json(v1).preset->global.mix, 25.0f);
}

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string source_dir() {
  const char* dir = std::getenv("TRAMSEL_SOURCE_DIR");
  return std::string(dir ? dir : ".") + "/caverla/engine/src/preset/testdata/";
}

}  // namespace

TEST(PresetDocument, DefaultPresetHasItsExactText) {
  Preset p = Preset::default_preset();
  std::string text = p.to_json();
  EXPECT_EQ(text, read_file(source_dir() + "default.zqpv"));
  EXPECT_EQ(text.rfind("{\n  \"format\": \"caverla-preset\",\n  \"version\": 2,\n  \"name\": \"Default\",\n"
                       "  \"category\": \"Large Spaces\",\n  \"note\": \"\",\n  \"tags\": [],\n  \"order\": 0,\n"
                       "  \"layers\": [\n    {\n      \"on\": true,\n      \"kind\": \"reverb\",\n      \"reverb\": {\n"
                       "        \"kind\": \"lx224\",\n        \"predelayMs\": 20.0,\n        \"timeS\": 83.7,",
                       0),
            0u);
  EXPECT_NE(text.find("        \"modRate\": 3.72,"), std::string::npos);
  EXPECT_NE(text.find("      \"mv4\": {\n        \"algorithm\": 3,\n        \"preset\": \"Large Hl\",\n"
                      "        \"p\": [\n          77,\n          32,"),
            std::string::npos);
  EXPECT_NE(text.find("          5\n        ],\n        \"bits\": 16,\n        \"rate\": 0,\n"
                      "        \"stereoIn\": false\n      },\n      \"mv4Mix\": 30.0,"),
            std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 77),
            "\n  \"global\": {\n    \"inputDb\": 0.0,\n    \"mix\": 50.0,\n    \"outputDb\": 0.0\n  }\n}");
  EXPECT_EQ(text.find('\r'), std::string::npos);
  for (int i = 1; i < 4; ++i) {
    EXPECT_FALSE(p.layers[i].on);
    EXPECT_EQ(p.layers[i].reverb.kind, ReverbType::Hall);
  }
  auto back = Preset::from_json(text);
  ASSERT_TRUE(back) << back.error;
  EXPECT_EQ(*back.preset, p);
  Preset named = Preset::named("Cathedral", "Large Spaces/Churches");
  EXPECT_EQ(named.name, "Cathedral");
  named.name = p.name;
  named.category = p.category;
  EXPECT_EQ(named, p);
}

TEST(PresetDocument, FourLayersOfDifferentKindsRoundTrip) {
  Preset p = Preset::named("Round \"trip\" \\ é", "A/B");
  p.note = "line\nbreak\ttab";
  p.tags = {"dark", "dark", ""};
  p.order = -7;
  p.layers[0].kind = LayerKind::Echo;
  p.layers[0].echo = {0.375f, true, 13, 80, -3.5f, 70, 2.5f, 44, EchoPan::Bounce, 9, true, 3, 4, true, 7, 12, EchoFirst::Random};
  p.layers[1].on = true;
  p.layers[1].kind = LayerKind::Ir;
  p.layers[1].irRef = "factory:1. Hall";
  p.layers[1].ir.reverse = true;
  p.layers[1].ir.highCut = 12000;
  p.layers[1].route = Route::Parallel;
  p.layers[2].on = true;
  p.layers[2].kind = LayerKind::Mv4;
  p.layers[2].mv4.algorithm = 2;
  p.layers[2].mv4.p = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255};
  p.layers[2].rev7.mode = Rev7Mode::Chorus;
  p.layers[3].on = true;
  p.layers[3].kind = LayerKind::P80;
  p.layers[3].p80.voiceFbk = {90, 80, 70, 60, 50, 1e-7f};
  p.layers[3].p80.preset = "Hall";
  p.layers[3].t246.program = T246Program::E;
  p.layers[3].l224.program = L224Program::P3;
  p.layers[3].l480.family = L480Family::Ambience;
  p.layers[3].duck = 0.1f;
  p.strips[2] = {-6.25f, -1, true, true, true, 12.5f};
  p.global = {-0.04f, 100, 24};
  std::string text = p.to_json();
  auto back = Preset::from_json(text);
  ASSERT_TRUE(back) << back.error;
  EXPECT_EQ(*back.preset, p);
  EXPECT_EQ(back.preset->to_json(), text);
  // A value that no JSON literal holds is written as the nearest finite one.
  p.layers[0].reverbMix = std::numeric_limits<float>::quiet_NaN();
  p.layers[0].duck = std::numeric_limits<float>::infinity();
  auto odd = Preset::from_json(p.to_json());
  ASSERT_TRUE(odd) << odd.error;
  EXPECT_EQ(odd.preset->layers[0].reverbMix, 0.0f);
  EXPECT_EQ(odd.preset->layers[0].duck, std::numeric_limits<float>::max());
}

TEST(PresetDocument, MachineSettingsAsValues) {
  L480Settings l480;
  json::Value v = to_value(l480);
  std::string keys;
  for (const auto& [k, _] : v.as_object()) keys += k + " ";
  EXPECT_EQ(keys, "diffusion erLevel family freeze hiDamp loDamp motion predelayMs preset size stereoIn timeS width ");
  EXPECT_EQ(json::write_compact(*v.find("timeS")), "2.5999999046325684");
  EXPECT_EQ(json::write_compact(*v.find("size")), "92.0");
  L224Settings l224;
  l224.program = L224Program::P4;
  EXPECT_EQ(to_value(l224).find("program")->as_string(), "4");
  EXPECT_EQ(to_value(l224).find("bits")->as_unsigned(), 16u);
  EXPECT_EQ(to_value(l224).size(), 15u);
  Rev7Settings rev7 = read_ok<Rev7Settings>(R"({"mode":"mod"})");
  EXPECT_EQ(to_value(rev7).find("mode")->as_string(), "chorus");
  EXPECT_EQ(to_value(rev7).size(), 22u);
  P80Settings p80;
  p80.size = std::numeric_limits<float>::infinity();
  json::Value pv = to_value(p80);
  EXPECT_EQ(pv.size(), 26u);
  EXPECT_EQ(pv.find("voiceFbk")->size(), 6u);
  EXPECT_EQ(pv.find("preset")->as_string(), "");
  EXPECT_TRUE(pv.find("size")->is_number());
}

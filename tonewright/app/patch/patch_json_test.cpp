// The patch document's JSON forms: both readers, the writers, and the
// missing-member rules, with the messages users see.
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/patch/test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json/reader.h"
#include "base/json/writer.h"
#include "tonewright/app/patch/defaults.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

using record_testing::parse;

Json args_with(std::string_view params) {
  Json args = Json::object();
  args.set("params", parse(params));
  return args;
}

std::string read_error(std::string_view text) {
  auto r = read_synth_params_text(text);
  EXPECT_FALSE(r.ok()) << text;
  return r ? std::string() : r.error().text();
}

std::string value_error(std::string_view params) {
  auto r = read_synth_params_value(args_with(params));
  EXPECT_FALSE(r.ok()) << params;
  return r ? std::string() : r.error().text();
}

SynthParams read_ok(std::string_view text) {
  auto r = read_synth_params_text(text);
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r ? *r : SynthParams{};
}

SynthParams value_ok(std::string_view params) {
  auto r = read_synth_params_value(args_with(params));
  EXPECT_TRUE(r.ok()) << r.error().text();
  return r ? *r : SynthParams{};
}

// ------------------------------------------------------------ document, text

TEST(PatchText, EmptyFormsGiveTheInitPatch) {
  SynthParams init = synth_params_default();
  EXPECT_EQ(read_ok("{}"), init);
  EXPECT_EQ(read_ok("[]"), init);
  EXPECT_EQ(read_ok(" \t\r\n{ }\n "), init);
  EXPECT_EQ(value_ok("{}"), init);
  EXPECT_EQ(value_ok("[]"), init);
}

TEST(PatchText, MembersGivenReplaceTheInitPatchs) {
  SynthParams p = read_ok(R"({"level":100,"oscs":[
      {"source":"saw","octave":0,"tune":0,"ratio":0,"level":1},
      ["sine","",1,0,0,0.5],
      {"source":"wt:3","octave":-1,"tune":0.5,"ratio":2,"level":0}]})");
  EXPECT_EQ(p.level, 100.0f);
  ASSERT_EQ(p.oscs.size(), 3u);
  EXPECT_EQ(p.oscs[1].octave, 1);
  EXPECT_EQ(p.oscs[2].octave, -1);
  EXPECT_EQ(p.noise, synth_params_default().noise);
  EXPECT_EQ(p.envs.size(), 5u);

  std::string nine = R"({"oscs":[)";
  for (int i = 0; i < 9; ++i) nine += std::string(i ? "," : "") + R"(["sine","",0,0,0,0])";
  nine += "]}";
  SynthParams p9 = read_ok(nine);
  EXPECT_EQ(p9.oscs.size(), 9u);
  EXPECT_EQ(read_ok(write_synth_params_compact(p9)).oscs.size(), 9u);
}

TEST(PatchText, KeysAreExactAndEscapesDecoded) {
  EXPECT_EQ(read_ok(R"({"Level":3})").level, 64.0f);
  EXPECT_EQ(read_ok(R"({"\u006cevel":3})").level, 3.0f);
  EXPECT_EQ(read_ok(R"({"fx":{},"":1,"LEVEL":2})"), synth_params_default());
}

TEST(PatchText, PositionalForm) {
  SynthParams p = read_ok("[[],[],[]]");
  EXPECT_TRUE(p.mods.empty());
  EXPECT_TRUE(p.oscs.empty());
  EXPECT_TRUE(p.noise.empty());
  EXPECT_EQ(p.envs, synth_params_default().envs);

  // A whole document written positionally reads back equal.
  SynthParams init = synth_params_default();
  Json value = synth_params_to_value(init);
  std::string positional = "[" + json::write_compact(value.find("mods") ? *value.find("mods") : Json()) + "," +
                           json::write_compact(*value.find("oscs")) + "," + json::write_compact(*value.find("noise")) +
                           ",-1,1,1.0,0.0,true,true,8]";
  EXPECT_EQ(read_ok(positional), init);
}

TEST(PatchText, Messages) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"null", "invalid type: null, expected struct SynthParams at line 1 column 4"},
      {"5", "invalid type: integer `5`, expected struct SynthParams at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}{}", "trailing characters at line 1 column 3"},
      {"{\"level\":1,\"level\":1}", "duplicate field `level` at line 1 column 18"},
      {"{\"voices\":8.0}", "invalid type: floating point `8.0`, expected u8 at line 1 column 13"},
      {"{\"voices\":300}", "invalid value: integer `300`, expected u8 at line 1 column 13"},
      {"{\"voices\":-1}", "invalid value: integer `-1`, expected u8 at line 1 column 12"},
      {"{\"algorithm\":-1}", "invalid value: integer `-1`, expected u8 at line 1 column 15"},
      {"{\"solo\":3000000000}", "invalid value: integer `3000000000`, expected i32 at line 1 column 18"},
      {"{\"fmOn\":1}", "invalid type: integer `1`, expected a boolean at line 1 column 9"},
      {"{\"tuning\":null}", "invalid type: null, expected a string at line 1 column 14"},
      {"{\"level\":\"64\"}", "invalid type: string \"64\", expected f32 at line 1 column 13"},
      {"{\"oscs\":{}}", "invalid type: map, expected a sequence at line 1 column 8"},
      {"{\"envs\":null}", "invalid type: null, expected a sequence at line 1 column 12"},
      {"{\"level\" 1}", "expected `:` at line 1 column 10"},
      {"{\"level\":1 \"pan\":1}", "expected `,` or `}` at line 1 column 12"},
      {"{\"level\":1,}", "trailing comma at line 1 column 12"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"{\"x\":[1,{\"a\":}]}", "expected value at line 1 column 14"},
      {"{\"level\":1", "EOF while parsing an object at line 1 column 10"},
      {"{\"mods\":[", "EOF while parsing a list at line 1 column 9"},
      {"{\"tuning\":\"eq", "EOF while parsing a string at line 1 column 13"},
      {"{\"level\":1e400}", "number out of range at line 1 column 14"},
      {"{\"tuning\":\"a\\qb\"}", "invalid escape at line 1 column 14"},
      {"{\"tuning\":\"a\tb\"}", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 13"},
      {"{\"vca\":{}}", "missing field `oscsLevel` at line 1 column 9"},
      {"{\"mods\":[[\"a\",\"b\"]]}", "invalid length 2, expected struct ModDto with 3 elements at line 1 column 18"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_error(c.text), c.message) << c.text;
}

TEST(PatchText, ThirtyFourElementsAreTooMany) {
  std::string full = write_synth_params_compact(synth_params_default());
  Json value = parse(full);
  // Rebuild the init patch in declaration order as an array.
  const char* keys[] = {"mods", "oscs", "noise", "solo", "algorithm", "modIndex", "ringAmount", "fmOn", "ringOn",
                        "voices", "mono", "glide", "midiChannel", "mpe", "bendRange", "globalPitch", "tuning",
                        "tuningRoot", "tuningCents", "level", "pan", "analog", "analogOn", "dfilter", "afilter",
                        "vca", "fx", "particle", "finalGain", "arp", "seq", "lfos", "envs"};
  std::string array = "[";
  for (const char* key : keys) array += std::string(array.size() > 1 ? "," : "") + json::write_compact(*value.find(key));
  EXPECT_EQ(read_ok(array + "]"), synth_params_default());
  EXPECT_EQ(read_ok(array + "] "), synth_params_default());
  EXPECT_TRUE(read_error(array + ",1]").starts_with("trailing characters at line 1 column "));
  EXPECT_TRUE(read_error(array + ",]").starts_with("trailing comma at line 1 column "));
  EXPECT_EQ(value_error(array + ",1]"), "params: invalid length 34, expected fewer elements in array");
  EXPECT_EQ(value_ok(array + "]"), synth_params_default());
}

TEST(PatchText, SkippedValuesMayNestWithoutLimitButMustBeWellFormed) {
  std::string deep = R"({"junk":)" + std::string(5000, '[') + std::string(5000, ']') + R"(,"level":5})";
  EXPECT_EQ(read_ok(deep).level, 5.0f);
  EXPECT_EQ(read_error(R"({"junk":[1,2,]})"), "trailing comma at line 1 column 14");
  EXPECT_EQ(read_error(R"({"junk":[1,2,}]})"), "expected value at line 1 column 14");
}

TEST(PatchText, NestingBudget) {
  // Skipped members are not counted; the `fx` member is read whole as a value
  // first, so whatever it holds is, and 127 open levels are the most.
  auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_EQ(read_ok(R"({"junk":)" + nested(300) + "}"), synth_params_default());
  EXPECT_EQ(read_ok(R"({"fx":{"junk":)" + nested(125) + "}}"), synth_params_default());
  EXPECT_EQ(read_error(R"({"fx":{"junk":)" + nested(126) + "}}"), "recursion limit exceeded at line 1 column 140");
  EXPECT_EQ(read_error(R"({"oscs":[{"env":)" + nested(5) + "}]}"),
            "invalid type: sequence, expected f32 at line 1 column 17");
}

// Routing names, controller and note numbers the engine has no slot for are
// kept as read: only the bridge maps them, and it must check them there.
TEST(PatchText, NumbersBeyondTheEnginesSlotsAreKept) {
  SynthParams p = read_ok(R"({"mods":[["env9","osc12Ratio",1],["lfo9+","lfo7Rate",2],["cc300","pitch",3]],
      "solo":77,"seq":{"tracks":[{"length":500,"steps":[{"note":200,"ratchet":99}]}]},"tuningRoot":200})");
  EXPECT_EQ(p.mods[0].source, "env9");
  EXPECT_EQ(p.mods[2].source, "cc300");
  EXPECT_EQ(p.solo, 77);
  EXPECT_EQ(p.seq.tracks[0].length, 500u);
  EXPECT_EQ(p.seq.tracks[0].steps[0].note, 200.0f);
  EXPECT_EQ(p.tuningRoot, 200);
  EXPECT_EQ(read_ok(write_synth_params_compact(p)), p);
}

TEST(PatchValue, Messages) {
  EXPECT_EQ(value_ok(R"({"voices":4})").voices, 4);
  EXPECT_EQ(value_ok(R"({"foo":[1,{"x":2}]})"), synth_params_default());
  EXPECT_EQ(value_ok(R"({"level":1})").level, 1.0f);
  EXPECT_EQ(value_error(R"({"voices":8.0})"), "params: invalid type: floating point `8.0`, expected u8");
  // Members are visited in key order, whatever order the page wrote them in.
  EXPECT_EQ(value_error(R"({"tuning":5,"algorithm":true})"),
            "params: invalid type: boolean `true`, expected u8");
  EXPECT_EQ(value_error(R"({"envs":null})"), "params: invalid type: null, expected a sequence");
  EXPECT_EQ(value_error("3"), "params: invalid type: integer `3`, expected struct SynthParams");
  EXPECT_EQ(value_error(R"({"fx":{"chorusOn":1}})"), "params: invalid type: integer `1`, expected a boolean");

  auto missing = read_synth_params_value(Json::object());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().text(), "params: invalid type: null, expected struct SynthParams");
  auto not_object = read_synth_params_value(parse("[1]"));
  ASSERT_FALSE(not_object);
  EXPECT_EQ(not_object.error().text(), "params: invalid type: null, expected struct SynthParams");

  EXPECT_EQ(value_ok(R"({"envs":[{},[0.5],{"attack":2}]})").envs.size(), 3u);
}

TEST(PatchValue, FxIsRewrittenAsFromText) {
  const char* doc = R"({"fx":{"reverbType":"T246","reverbT246Program":"l","reverbOn":true}})";
  SynthParams from_text = read_ok(doc);
  SynthParams from_value = value_ok(doc);
  EXPECT_EQ(from_text.fx.reverbType, "lx224");
  EXPECT_EQ(from_text.fx.reverbTime, 6.0f);
  EXPECT_EQ(from_text, from_value);
}

// ------------------------------------------------------------ writers

TEST(PatchWrite, CompactTextShape) {
  std::string text = write_synth_params_compact(synth_params_default());
  EXPECT_TRUE(text.starts_with(R"({"mods":[{"source":"env2","dest":"cutoff","amount":40.0},)"));
  EXPECT_TRUE(text.ends_with("\"velCurve\":0.0,\"velEnv\":0.0}]}"));
  EXPECT_EQ(text.find_first_of(" \t\n"), std::string::npos);
  EXPECT_NE(text.find(R"("mods":[{"source":"env2","dest":"cutoff","amount":40.0},{"source":"modwheel","dest":"lfo1Rate","amount":8.0},{"source":"pitchbend","dest":"pitch","amount":1.0},{"source":"polyat","dest":"cutoff","amount":32.0},{"source":"mpex","dest":"cutoff","amount":32.0},{"source":"mpey","dest":"cutoff","amount":32.0}])"),
            std::string::npos);
  EXPECT_NE(text.find(R"(,"vca":{"oscsLevel":128.0,"vcaLevel":128.0,"initialLevel":0.0,"lfo3Amount":0.0,"velocityEnv":64.0,"polyat":0.0},)"),
            std::string::npos);
  EXPECT_NE(text.find(R"(,"particle":{"on":true,"mix":0.0,"size":0.5,"density":0.5,"spread":0.5,"pitch":0.5},"finalGain":1.0,"arp":{"enabled":false,"latch":false,"division":10,"octaveMode":"up","octaveRange":1,"gate":75.0,"mode":"up","length":0,"tempo":120.0,"swing":50.0,"ratchet":0.0,"chance":0.0,"midiTempo":false},"seq":{"enabled":false,"tracks":[{"on":false,"length":16,"steps":[{"on":false,"note":0.0,"velocity":0.8,"gate":60.0,"chance":100.0,"ratchet":1.0,"nudge":0.0,"modValue":0.0},)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("noise":[{"on":false,"kind":"white","level":0.0,"pan":0.5,"invert":false,"initialLevel":128.0,"envLevel":0.0,"envSource":"self","velocity":0.0,"polyat":0.0,"env":{"delay":0.0,"attack":0.005,"hold":0.0,"decay":0.1,"sustain":0.7,"release":0.2,"attackCurve":0.0,"decayCurve":0.0,"releaseCurve":0.0,"quantize":0.0,"legato":false,"reset":false,"freerun":false,"invert":false,"envLoop":"off","stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0}},)"),
            std::string::npos);
  EXPECT_NE(text.find(R"(,"solo":-1,"algorithm":1,"modIndex":1.0,"ringAmount":0.0,"fmOn":true,"ringOn":true,"voices":8,"mono":false,"glide":0.0,"midiChannel":"omni","mpe":false,"bendRange":2.0,"globalPitch":0.0,"tuning":"equal","tuningRoot":0,"tuningCents":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0],"level":64.0,"pan":0.5,"analog":0.0,"analogOn":true,"dfilter":{"kind":"lpStn12","morphDrive":0.0,"cutoff":128.0,"reso":0.0,"envAmt":0.0,"lfoAmt":0.0,"keytrack":0.0,"level":64.0,"drivePos":"pre","on":true},"afilter":{"model":"mini","preDrive":16.0,"cutoff":128.0,"reso":0.0,"envAmt":0.0,"lfoAmt":0.0,"keytrack":100.0,"on":true},)"),
            std::string::npos);
  EXPECT_NE(text.find(R"("lfos":[{"rate":4.0,"wave":"Sine","dest":"cutoff","amount":800.0,"delay":0.0,"fadeIn":0.0,"phase":0.0,"level":1.0,"trigSync":"poly","oneShot":false,"quantize":0.0,"smooth":0.0,"sync":false,"div":10.0,"midiTempo":false,"steps":8.0,"semiLock":false,"stepValues":[]},)"),
            std::string::npos);
}

TEST(PatchWrite, OscDefaultCompact) {
  SynthParams p;
  p = synth_params_default();
  p.oscs = {osc_default()};
  std::string text = write_synth_params_compact(p);
  EXPECT_NE(text.find(R"("oscs":[{"source":"sine","wtName":"","octave":0,"tune":0.0,"ratio":0.0,"level":0.0,"on":true,"pan":0.5,"mode":"freq","width":64.0,"pitchMode":"semitone","invert":false,"phase":0.0,"feedback":0.0,"keytrack":100.0,"initialLevel":128.0,"envLevel":0.0,"envSource":"self","velocity":0.0,"polyat":0.0,"env":{"delay":0.0,"attack":0.005,"hold":0.0,"decay":0.1,"sustain":0.7,"release":0.2,"attackCurve":0.0,"decayCurve":0.0,"releaseCurve":0.0,"quantize":0.0,"legato":false,"reset":false,"freerun":false,"invert":false,"envLoop":"off","stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0},"superDetune":0.5,"superMix":0.6,"ksDamping":0.3,"ksBrightness":0.5,"ksDispersion":0.3,"ksDecay":0.5,"ksExcite":"guitar","ksSub":false,"dx7Algorithm":0.0,"dx7Feedback":0.3,"dx7Ratios":[1.0,1.0,1.0,1.0,1.0,1.0],"dx7Levels":[0.8,0.8,0.8,0.8,0.8,0.8],"dx7Decay":0.5}])"),
            std::string::npos);
}

TEST(PatchWrite, ValueFormKeysInByteOrderAndFloatsWidened) {
  Json v = synth_params_to_value(synth_params_default());
  const json::Object& members = v.as_object();
  ASSERT_EQ(members.size(), 33u);
  EXPECT_EQ(members.begin()->first, "afilter");
  EXPECT_EQ(members.rbegin()->first, "voices");
  std::string printed = json::write_compact(v);
  EXPECT_TRUE(printed.starts_with(R"({"afilter":{"cutoff":128.0,"envAmt":0.0,"keytrack":100.0,"lfoAmt":0.0,"model":"mini","on":true,"preDrive":16.0,"reso":0.0},"algorithm":1,"analog":0.0,"analogOn":true,"arp":{"chance":0.0,"division":10,"enabled":false,"gate":75.0,)"))
      << printed.substr(0, 300);
  EXPECT_NE(printed.find(R"("particle":{"density":0.5,"mix":0.0,"on":true,"pitch":0.5,"size":0.5,"spread":0.5})"),
            std::string::npos);
  EXPECT_NE(printed.find(R"("solo":-1)"), std::string::npos);
  // The exact single-precision values, widened.
  EXPECT_NE(printed.find(R"("attack":0.009999999776482582)"), std::string::npos);
  EXPECT_NE(printed.find(R"("sustain":0.800000011920929)"), std::string::npos);
  EXPECT_NE(printed.find(R"("superMix":0.6000000238418579)"), std::string::npos);
  EXPECT_NE(printed.find(R"("dx7Feedback":0.30000001192092896)"), std::string::npos);
  // stepValues sorts before steps.
  std::size_t lfo = printed.find(R"("lfos":[{)");
  ASSERT_NE(lfo, std::string::npos);
  EXPECT_LT(printed.find("stepValues", lfo), printed.find("\"steps\"", lfo));

  SynthParams p = synth_params_default();
  p.glide = 0.1f;
  EXPECT_NE(json::write_compact(synth_params_to_value(p)).find(R"("glide":0.10000000149011612)"), std::string::npos);
  EXPECT_NE(write_synth_params_compact(p).find(R"("glide":0.1,)"), std::string::npos);
}

TEST(PatchWrite, StringsAreEscaped) {
  SynthParams p = synth_params_default();
  p.tuning = "a\"b\\c\td\x1f/\xc3\xa9";
  std::string text = write_synth_params_compact(p);
  EXPECT_NE(text.find(R"("tuning":"a\"b\\c\td\u001f/é")"), std::string::npos);
  EXPECT_EQ(read_ok(text).tuning, p.tuning);
}

// A patch with every section filled and every list of another length than
// the init patch's, so that any field written or read in the wrong place
// shows in the round trip.
SynthParams full_patch() {
  SynthParams p = synth_params_default();
  p.mods = {{"lfo2+", "osc3Ratio", -12.5f}, {"cc74", "aCutoff", 0.25f}};
  p.oscs.resize(9, osc_default());
  for (std::size_t i = 0; i < p.oscs.size(); ++i) {
    OscDto& o = p.oscs[i];
    o.source = "wt:" + std::to_string(i);
    o.wtName = "Table " + std::to_string(i);
    o.octave = static_cast<std::int32_t>(i) - 4;
    o.tune = 1.5f * i;
    o.ratio = 0.25f + i;
    o.level = 0.125f * i;
    o.on = i % 2 == 0;
    o.pan = 0.1f * i;
    o.mode = "pdsaw";
    o.width = 3;
    o.pitchMode = "ratio";
    o.invert = true;
    o.phase = 90;
    o.feedback = 7;
    o.keytrack = -200;
    o.initialLevel = 64;
    o.envLevel = -128;
    o.envSource = "env2";
    o.velocity = 12;
    o.polyat = -3;
    o.env.delay = 0.3f;
    o.env.envLoop = "inf";
    o.env.legato = true;
    o.superDetune = 0.01f;
    o.superMix = 0.99f;
    o.ksDamping = 0.7f;
    o.ksBrightness = 0.2f;
    o.ksDispersion = 0.9f;
    o.ksDecay = 0.4f;
    o.ksExcite = "glass";
    o.ksSub = true;
    o.dx7Algorithm = 31;
    o.dx7Feedback = 1;
    o.dx7Ratios = {0.5f, 15};
    o.dx7Levels = {};
    o.dx7Decay = 1e-7f;
  }
  p.noise = {noise_default()};
  p.noise[0].on = true;
  p.noise[0].kind = "Pink";
  p.noise[0].env.stageLoop = "delayhold";
  p.solo = 9;
  p.algorithm = 69;
  p.modIndex = 3.75f;
  p.ringAmount = 0.5f;
  p.fmOn = false;
  p.ringOn = false;
  p.voices = 255;
  p.mono = true;
  p.glide = 4.5f;
  p.midiChannel = "16";
  p.mpe = true;
  p.bendRange = 24;
  p.globalPitch = -24;
  p.tuning = "custom";
  p.tuningRoot = 11;
  p.tuningCents = {-100, 3.25f, 1e13f, -0.0f, 1.5e-7f};
  p.level = 128;
  p.pan = 1;
  p.analog = 0.3f;
  p.analogOn = false;
  p.dfilter = {"vowel", 12, 99, 128, -64, 64, 200, 0, "post", false};
  p.afilter = {"acid", 1, 2, 3, 4, 5, 6, false};
  p.vca = {1, 2, 3, 4, 5, 6};
  p.fx = fx_settings_default();
  p.fx.order = {"reverb", "Reverb", "nonsense"};
  p.fx.chorusOn = true;
  p.fx.chorusMode = "JunoII";
  p.fx.reverbType = "PLATE";
  p.fx.phaserStages = 2.7f;
  p.fx.reverbMix = 400;
  p.fx.ampCascade = false;
  p.fx.bbdCompand = false;
  p.fx.delayFirst = "random";
  p.fx.eqP3Q = 9.5f;
  p.particle = {false, 0.3f, 0.1f, 0.2f, 0.4f, 0.6f};
  p.finalGain = 2;
  p.arp = {true, true, 17, "alt2", 6, 150, "phrase", 32, 240, 75, 127, 100, true};
  p.seq = seq_default();
  p.seq.enabled = true;
  p.seq.division = 17;
  p.seq.direction = "pingpong";
  p.seq.name = "Walk";
  p.seq.origin = "user";
  p.seq.latch = true;
  p.seq.tracks[7].on = true;
  p.seq.tracks[7].length = 200;
  p.seq.tracks[7].steps[63] = {true, -24, 1, 150, 0, 4, 50, -1};
  p.lfos = {default_lfo()};
  p.lfos[0].stepValues = {128, -128, 0.5f};
  p.lfos[0].sync = true;
  p.lfos[0].semiLock = true;
  p.envs = {env_default(), env_default(), env_default(), env_default(), env_default(), env_default()};
  p.envs[5].quantize = 2.5f;
  return p;
}

TEST(PatchRoundTrip, TextValueAndTextAgain) {
  for (const SynthParams& p : {synth_params_default(), full_patch()}) {
    std::string text = write_synth_params_compact(p);
    SynthParams back = read_ok(text);
    EXPECT_EQ(back, p);
    EXPECT_EQ(write_synth_params_compact(back), text);

    Json value = synth_params_to_value(p);
    auto from_value = read_synth_params_json(value);
    ASSERT_TRUE(from_value) << from_value.error().text();
    EXPECT_EQ(*from_value, p);
    // The value printed as text reads back too.
    EXPECT_EQ(read_ok(json::write_compact(value)), p);
  }
}

TEST(PatchRoundTrip, NonFiniteFloatsStayReadable) {
  SynthParams p = synth_params_default();
  p.level = std::numeric_limits<float>::infinity();
  p.pan = std::numeric_limits<float>::quiet_NaN();
  p.envs[0].attack = -std::numeric_limits<float>::infinity();
  SynthParams back = read_ok(write_synth_params_compact(p));
  EXPECT_EQ(back.level, std::numeric_limits<float>::max());
  EXPECT_EQ(back.pan, 0.0f);
  EXPECT_EQ(back.envs[0].attack, -std::numeric_limits<float>::max());
  EXPECT_TRUE(read_synth_params_json(synth_params_to_value(p)).ok());
}

TEST(PatchRoundTrip, FloatBeyondSinglePrecisionKeepsTheDocumentReadable) {
  SynthParams p = read_ok(R"({"level":1e39,"pan":-1e300,"tuningCents":[1e39]})");
  EXPECT_TRUE(std::isinf(p.level) || p.level == std::numeric_limits<float>::max());
  std::string again = write_synth_params_compact(p);
  SynthParams back = read_ok(again);
  EXPECT_EQ(back.level, std::numeric_limits<float>::max());
  EXPECT_EQ(back.pan, -std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace tonewright

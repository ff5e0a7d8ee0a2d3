// The record layer, proved on a few records declared here as fixtures.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "base/json/json.h"

namespace json = tramsel::base::json;
using json::Value;

namespace fixture {

// An envelope: every field optional, taken from the record's default.
struct EnvDto {
  float delay = 0.0f, attack = 0.01f, hold = 0.0f, decay = 0.1f, sustain = 0.8f, release = 0.2f;
  float attackCurve = 0.0f, decayCurve = 0.0f, releaseCurve = 0.0f, quantize = 0.0f;
  bool legato = false, reset = false, freerun = false, invert = false;
  std::string envLoop = "off", stageLoop = "delayAttack";
  float level = 128.0f, velCurve = 0.0f, velEnv = 0.0f;
  bool operator==(const EnvDto&) const = default;
};

const json::Record<EnvDto>& json_record(std::type_identity<EnvDto>) {
  using json::from_default;
  static const json::Record<EnvDto> r = json::Record<EnvDto>("EnvDto")
                                            .field("delay", &EnvDto::delay, from_default)
                                            .field("attack", &EnvDto::attack, from_default)
                                            .field("hold", &EnvDto::hold, from_default)
                                            .field("decay", &EnvDto::decay, from_default)
                                            .field("sustain", &EnvDto::sustain, from_default)
                                            .field("release", &EnvDto::release, from_default)
                                            .field("attackCurve", &EnvDto::attackCurve, from_default)
                                            .field("decayCurve", &EnvDto::decayCurve, from_default)
                                            .field("releaseCurve", &EnvDto::releaseCurve, from_default)
                                            .field("quantize", &EnvDto::quantize, from_default)
                                            .field("legato", &EnvDto::legato, from_default)
                                            .field("reset", &EnvDto::reset, from_default)
                                            .field("freerun", &EnvDto::freerun, from_default)
                                            .field("invert", &EnvDto::invert, from_default)
                                            .field("envLoop", &EnvDto::envLoop, from_default)
                                            .field("stageLoop", &EnvDto::stageLoop, from_default)
                                            .field("level", &EnvDto::level, from_default)
                                            .field("velCurve", &EnvDto::velCurve, from_default)
                                            .field("velEnv", &EnvDto::velEnv, from_default);
  return r;
}

// A filter whose first field is optional and the rest required.
struct FilterDto {
  std::string model;
  float cutoff = 0, reso = 0;
  bool on = true;
};

const json::Record<FilterDto>& json_record(std::type_identity<FilterDto>) {
  static const json::Record<FilterDto> r = json::Record<FilterDto>("FilterDto")
                                               .field("model", &FilterDto::model, "ladder")
                                               .field("cutoff", &FilterDto::cutoff)
                                               .field("reso", &FilterDto::reso)
                                               .field("on", &FilterDto::on, true);
  return r;
}

// Integer kinds, a list, a nested record, an alias, an optional text.
struct Voice {
  std::uint8_t voices = 8;
  std::uint32_t seed = 0;
  std::int32_t solo = -1;
  std::uint64_t length = 0;
  float spread = 0;
  std::vector<float> cents;
  EnvDto env;
  std::optional<std::string> label;
  Value extra;
};

const json::Record<Voice>& json_record(std::type_identity<Voice>) {
  using json::from_default;
  static const json::Record<Voice> r = json::Record<Voice>("Voice")
                                           .field("voices", &Voice::voices, 8)
                                           .field("seed", &Voice::seed, 0u)
                                           .field("solo", &Voice::solo, -1)
                                           .field<json::UsizeCodec>("length", &Voice::length, 0u)
                                           .field("spread", &Voice::spread, from_default)
                                           .field("cents", &Voice::cents, from_default)
                                           .field("env", &Voice::env, from_default)
                                           .field("label", &Voice::label, std::nullopt)
                                           .field("extra", &Voice::extra, from_default)
                                           .alias("superSpread", "spread");
  return r;
}

// The reverb's strip and global section, with an enumeration and a fixed
// array, read tree-first.
enum class Route { Serial, Parallel };

const json::Enum<Route>& json_enum(std::type_identity<Route>) {
  static const json::Enum<Route> e{{"serial", Route::Serial}, {"parallel", Route::Parallel}};
  return e;
}

enum class Algo { Room, Hall, Lush };

const json::Enum<Algo>& json_enum(std::type_identity<Algo>) {
  static const json::Enum<Algo> e{{"room", Algo::Room}, {"hall", Algo::Hall}, {"lush", Algo::Lush, false}, {"lx224", Algo::Lush}};
  return e;
}

struct ChannelStrip {
  float volumeDb = 0, pan = 0;
  bool mute = false, solo = false, vintage = false;
  float warm = 50;
  bool operator==(const ChannelStrip&) const = default;
};

const json::Record<ChannelStrip>& json_record(std::type_identity<ChannelStrip>) {
  static const json::Record<ChannelStrip> r = json::Record<ChannelStrip>("ChannelStrip")
                                                  .field("volumeDb", &ChannelStrip::volumeDb, 0.0f)
                                                  .field("pan", &ChannelStrip::pan, 0.0f)
                                                  .field("mute", &ChannelStrip::mute, false)
                                                  .field("solo", &ChannelStrip::solo, false)
                                                  .field("vintage", &ChannelStrip::vintage, false)
                                                  .field("warm", &ChannelStrip::warm, 50.0f);
  return r;
}

struct GlobalParams {
  float inputDb = 0, mix = 50, outputDb = 0;
};

const json::Record<GlobalParams>& json_record(std::type_identity<GlobalParams>) {
  static const json::Record<GlobalParams> r = json::Record<GlobalParams>("GlobalParams")
                                                  .field("inputDb", &GlobalParams::inputDb, 0.0f)
                                                  .field("mix", &GlobalParams::mix, 50.0f)
                                                  .field("outputDb", &GlobalParams::outputDb, 0.0f);
  return r;
}

struct Doc {
  std::string format;
  std::array<ChannelStrip, 4> strips;
  GlobalParams global;
  Route route = Route::Serial;
  Algo algo = Algo::Room;
};

const json::Record<Doc>& json_record(std::type_identity<Doc>) {
  static const json::Record<Doc> r = json::Record<Doc>("Doc")
                                         .field("format", &Doc::format)
                                         .field("strips", &Doc::strips)
                                         .field("global", &Doc::global, GlobalParams{})
                                         .field("route", &Doc::route, Route::Serial)
                                         .field("algo", &Doc::algo, Algo::Room);
  return r;
}

}  // namespace fixture

using fixture::ChannelStrip;
using fixture::Doc;
using fixture::EnvDto;
using fixture::FilterDto;
using fixture::GlobalParams;
using fixture::Voice;

namespace {

template <class T>
std::string error_of(std::string_view text, const json::Policy& policy = json::kSynthPolicy) {
  auto r = json::read_text<T>(text, policy);
  return r ? "(read)" : r.error().text();
}

template <class T>
std::string value_error_of(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "(bad fixture) " + v.error().text();
  auto r = json::read_value<T>(*v);
  return r ? "(read)" : r.error().text();
}

constexpr const char* kEnvDefault =
    R"({"delay":0.0,"attack":0.01,"hold":0.0,"decay":0.1,"sustain":0.8,"release":0.2,"attackCurve":0.0,)"
    R"("decayCurve":0.0,"releaseCurve":0.0,"quantize":0.0,"legato":false,"reset":false,"freerun":false,)"
    R"("invert":false,"envLoop":"off","stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0})";

}  // namespace

TEST(JsonRecord, BothFormsFillMissingFieldsFromTheDefaults) {
  for (const char* text : {"{}", "[]", " { } ", "[\n]"}) {
    auto r = json::read_text<EnvDto>(text);
    ASSERT_TRUE(r) << text << ": " << r.error().text();
    EXPECT_EQ(*r, EnvDto{}) << text;
  }
  auto keyed = json::read_text<EnvDto>(R"({"release":3,"Attack":1,"envLoop":"Inf"})");
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->release, 3.0f);
  EXPECT_EQ(keyed->attack, 0.01f);  // "Attack" is not "attack"
  EXPECT_EQ(keyed->envLoop, "Inf");
  auto positional = json::read_text<EnvDto>("[0.5, 1]");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->delay, 0.5f);
  EXPECT_EQ(positional->attack, 1.0f);
  EXPECT_EQ(positional->decay, 0.1f);
  auto escaped_key = json::read_text<EnvDto>(R"({"\u0072elease":2})");
  ASSERT_TRUE(escaped_key);
  EXPECT_EQ(escaped_key->release, 2.0f);
}

TEST(JsonRecord, WritersPutEveryFieldInItsOrder) {
  EXPECT_EQ(json::write_compact(EnvDto{}), kEnvDefault);
  Value v = json::to_value(EnvDto{});
  std::string keys;
  for (const auto& [k, _] : v.as_object()) keys += k + ",";
  EXPECT_EQ(keys,
            "attack,attackCurve,decay,decayCurve,delay,envLoop,freerun,hold,invert,legato,level,quantize,release,"
            "releaseCurve,reset,stageLoop,sustain,velCurve,velEnv,");
  EXPECT_EQ(json::write_compact(*v.find("attack")), "0.009999999776482582");
  EXPECT_EQ(json::write_compact(*v.find("sustain")), "0.800000011920929");
  // The value form reads back to the identical floats.
  auto back = json::read_value<EnvDto>(v);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, EnvDto{});
  EXPECT_EQ(json::write_pretty(ChannelStrip{}),
            "{\n  \"volumeDb\": 0.0,\n  \"pan\": 0.0,\n  \"mute\": false,\n  \"solo\": false,\n"
            "  \"vintage\": false,\n  \"warm\": 50.0\n}");
}

TEST(JsonRecord, DirectTextFaultsCarryTheirPosition) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"legato":1})", "invalid type: integer `1`, expected a boolean at line 1 column 11"},
      {R"({"level":"x"})", "invalid type: string \"x\", expected f32 at line 1 column 12"},
      {R"({"envLoop":null})", "invalid type: null, expected a string at line 1 column 15"},
      {R"({"level":1,"level":1})", "duplicate field `level` at line 1 column 18"},
      {R"({"level":[1]})", "invalid type: sequence, expected f32 at line 1 column 9"},
      {"[0,0,0,0,0,0,0,0,0,0,1]", "invalid type: integer `1`, expected a boolean at line 1 column 22"},
      {"[0,0,0,0,0,0,0,0,0,0,false,false,false,false,\"\",\"\",0,0,0,9]",
       "trailing characters at line 1 column 58"},
      {"[0,0,0,0,0,0,0,0,0,0,false,false,false,false,\"\",\"\",0,0,0,]", "trailing comma at line 1 column 58"},
      {"\"env\"", "invalid type: string \"env\", expected struct EnvDto at line 1 column 5"},
      {"null", "invalid type: null, expected struct EnvDto at line 1 column 4"},
      {"7", "invalid type: integer `7`, expected struct EnvDto at line 1 column 1"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {R"({"junk":[1,{"a":]})", "expected value at line 1 column 17"},
      {R"({"level":1,})", "trailing comma at line 1 column 12"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<EnvDto>(c.text), c.error) << c.text;
}

TEST(JsonRecord, RequiredFieldsAndTheirCounts) {
  EXPECT_EQ(error_of<FilterDto>(R"({"reso":1})"), "missing field `cutoff` at line 1 column 10");
  EXPECT_EQ(error_of<FilterDto>("[]"), "invalid length 1, expected struct FilterDto with 4 elements at line 1 column 2");
  EXPECT_EQ(error_of<FilterDto>(R"(["svf", 1])"), "invalid length 2, expected struct FilterDto with 4 elements at line 1 column 10");
  auto three = json::read_text<FilterDto>(R"(["svf", 1, 2])");
  ASSERT_TRUE(three);
  EXPECT_TRUE(three->on);
  auto keyed = json::read_text<FilterDto>(R"({"reso":2,"cutoff":1})");
  ASSERT_TRUE(keyed);
  EXPECT_EQ(keyed->model, "ladder");
  EXPECT_EQ(value_error_of<FilterDto>(R"({"model":"x"})"), "missing field `cutoff`");
  EXPECT_EQ(value_error_of<FilterDto>(R"(["a",1,2,true,5])"), "invalid length 5, expected fewer elements in array");
}

TEST(JsonRecord, NumberKindsAndRanges) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"voices":8.0})", "invalid type: floating point `8.0`, expected u8"},
      {R"({"voices":256})", "invalid value: integer `256`, expected u8"},
      {R"({"voices":-1})", "invalid value: integer `-1`, expected u8"},
      {R"({"voices":-0.0})", "invalid type: floating point `-0.0`, expected u8"},
      {R"({"voices":1e2})", "invalid type: floating point `100.0`, expected u8"},
      {R"({"seed":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"seed":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"solo":3000000000})", "invalid value: integer `3000000000`, expected i32"},
      {R"({"solo":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"length":-5})", "invalid value: integer `-5`, expected usize"},
      {R"({"length":18446744073709551616})", "invalid type: floating point `18446744073709552000.0`, expected usize"},
      {R"({"spread":true})", "invalid type: boolean `true`, expected f32"},
      {R"({"cents":null})", "invalid type: null, expected a sequence"},
      {R"({"cents":[1,"2"]})", "invalid type: string \"2\", expected f32"},
      {R"({"env":5})", "invalid type: integer `5`, expected struct EnvDto"},
      {R"({"label":5})", "invalid type: integer `5`, expected a string"},
  };
  EXPECT_EQ(error_of<Voice>(R"({"spread":1e400})"), "number out of range at line 1 column 15");
  for (const auto& c : cases) {
    std::string direct = error_of<Voice>(c.text);
    EXPECT_EQ(direct.substr(0, direct.find(" at line")), c.error) << c.text;
    EXPECT_EQ(value_error_of<Voice>(c.text).substr(0, std::string(c.error).size()), c.error) << c.text;
  }
  auto v = json::read_text<Voice>(
      R"({"voices":255,"seed":4294967295,"solo":-2147483648,"length":18446744073709551615,"spread":1e40,)"
      R"("cents":[1,0.5,-2],"label":null,"env":{"attack":2}})");
  ASSERT_TRUE(v) << v.error().text();
  EXPECT_EQ(v->voices, 255);
  EXPECT_EQ(v->seed, 4294967295u);
  EXPECT_EQ(v->solo, std::numeric_limits<std::int32_t>::min());
  EXPECT_EQ(v->length, std::numeric_limits<std::uint64_t>::max());
  // Beyond the float range a number stops at the largest float, never infinity.
  EXPECT_EQ(v->spread, std::numeric_limits<float>::max());
  EXPECT_EQ(v->cents, (std::vector<float>{1, 0.5f, -2}));
  EXPECT_FALSE(v->label);
  EXPECT_EQ(v->env.attack, 2.0f);
  EXPECT_EQ(v->env.decay, 0.1f);
}

TEST(JsonRecord, AliasesFillTheFieldOfTheirKey) {
  auto a = json::read_text<Voice>(R"({"superSpread":0.3})");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->spread, 0.3f);
  EXPECT_EQ(error_of<Voice>(R"({"superSpread":0.3,"spread":1})"), "duplicate field `spread` at line 1 column 27");
  // In a parsed value both keys exist once each, and still name one field.
  EXPECT_EQ(value_error_of<Voice>(R"({"spread":1,"superSpread":0.3})"), "duplicate field `spread`");
  EXPECT_EQ(json::to_value(Voice{}).find("superSpread"), nullptr);
}

TEST(JsonRecord, SkippedValuesAreNotCountedAgainstTheBudget) {
  std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_TRUE(json::read_text<EnvDto>(R"({"junk":)" + deep + R"(,"level":3})"));
  EXPECT_EQ(error_of<EnvDto>(R"({"junk":[[[)"), "EOF while parsing a list at line 1 column 11");
  // A known value nested inside the record: 1 + 126 open is fine, 1 + 127 not.
  EXPECT_TRUE(json::read_text<Voice>(R"({"extra":)" + std::string(126, '[') + std::string(126, ']') + "}"));
  EXPECT_EQ(error_of<Voice>(R"({"extra":)" + std::string(127, '[') + std::string(127, ']') + "}"),
            "recursion limit exceeded at line 1 column 136");
}

TEST(JsonRecord, TreeFirstPolicyKeepsTheLastKeyAndTakesKeysInByteOrder) {
  using json::kReverbPolicy;
  auto last = json::read_text<ChannelStrip>(R"({"warm":1,"warm":2})", kReverbPolicy);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->warm, 2.0f);
  EXPECT_EQ(error_of<GlobalParams>(R"({"mix":"a","inputDb":null})", kReverbPolicy),
            "invalid type: null, expected f32");
  EXPECT_EQ(error_of<GlobalParams>("[1,2,3,4]", kReverbPolicy), "invalid length 4, expected fewer elements in array");
  EXPECT_EQ(error_of<GlobalParams>("[1,2,", kReverbPolicy), "EOF while parsing a value at line 1 column 5");
  EXPECT_EQ(error_of<GlobalParams>("\"x\"", kReverbPolicy), "invalid type: string \"x\", expected struct GlobalParams");
  auto strip = json::read_text<ChannelStrip>("[-6, 0.5]", kReverbPolicy);
  ASSERT_TRUE(strip);
  EXPECT_EQ(strip->volumeDb, -6.0f);
  EXPECT_EQ(strip->pan, 0.5f);
  EXPECT_EQ(strip->warm, 50.0f);
}

TEST(JsonRecord, EnumerationsAndFixedArrays) {
  using json::kReverbPolicy;
  const std::string strips = R"("strips":[{},{},{},{}])";
  auto doc = [&](const std::string& extra) { return "{\"format\":\"f\"," + strips + extra + "}"; };
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {doc(R"(,"route":"Serial")"), "unknown variant `Serial`, expected `serial` or `parallel`"},
      {doc(R"(,"algo":"Hall")"), "unknown variant `Hall`, expected one of `room`, `hall`, `lush`, `lx224`"},
      {doc(R"(,"route":{"parallel":1})"), "invalid type: integer `1`, expected unit"},
      {doc(R"(,"route":{})"), "invalid value: map, expected map with a single key"},
      {doc(R"(,"route":{"serial":null,"parallel":null})"), "invalid value: map, expected map with a single key"},
      {doc(R"(,"route":3)"), "invalid type: integer `3`, expected string or map"},
      {R"({"format":"f","strips":[{},{},{}]})", "invalid length 3, expected an array of length 4"},
      {R"({"format":"f","strips":[{},{},{},{},{}]})", "invalid length 5, expected fewer elements in array"},
      {R"({"format":"f","strips":{}})", "invalid type: map, expected an array of length 4"},
      {R"({"format":"f","strips":[{},{},{},{"mute":1}]})", "invalid type: integer `1`, expected a boolean"},
      {R"({"strips":[]})", "invalid length 0, expected an array of length 4"},
      {R"({"global":{}})", "missing field `format`"},
      {R"(["f"])", "invalid length 1, expected struct Doc with 5 elements"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of<Doc>(c.text, kReverbPolicy), c.error) << c.text;
  auto d = json::read_text<Doc>(doc(R"(,"route":{"parallel":null},"algo":"lush")"), kReverbPolicy);
  ASSERT_TRUE(d) << d.error().text();
  EXPECT_EQ(d->route, fixture::Route::Parallel);
  EXPECT_EQ(d->algo, fixture::Algo::Lush);
  std::string written = json::write_compact(*d);
  EXPECT_NE(written.find(R"("route":"parallel","algo":"lx224")"), std::string::npos) << written;
  // The same records read straight from text give the same messages, with positions.
  EXPECT_EQ(error_of<Doc>(doc(R"(,"route":"x")")), "unknown variant `x`, expected `serial` or `parallel` at line 1 column 48");
}

TEST(JsonRecord, WrittenRecordsReadBackEqual) {
  EnvDto e;
  e.attack = 1e-7f;
  e.level = -0.0f;
  e.envLoop = "tab\there \"quoted\" \\ \x01 é";
  e.stageLoop = "";
  e.velEnv = std::numeric_limits<float>::infinity();
  for (const auto& text : {json::write_compact(e), json::write_pretty(e)}) {
    auto back = json::read_text<EnvDto>(text);
    ASSERT_TRUE(back) << text << ": " << back.error().text();
    EXPECT_EQ(back->envLoop, e.envLoop);
    EXPECT_TRUE(std::signbit(back->level));
    EXPECT_EQ(back->velEnv, std::numeric_limits<float>::max());
    EnvDto expected = e;
    expected.velEnv = std::numeric_limits<float>::max();
    EXPECT_EQ(*back, expected);
    EXPECT_EQ(json::write_compact(*back), json::write_compact(expected));
  }
}

TEST(JsonRecord, MapsOfAnyKeys) {
  using Shares = std::map<std::string, std::string, std::less<>>;
  auto m = json::read_text<Shares>(R"({"Z":"\\\\srv\\data","A":"x","Z":"y"})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_EQ(json::write_pretty(*m), "{\n  \"A\": \"x\",\n  \"Z\": \"y\"\n}");
  EXPECT_EQ(error_of<Shares>(R"({"Z":1})"), "invalid type: integer `1`, expected a string at line 1 column 6");
  EXPECT_EQ(error_of<Shares>("[]"), "invalid type: sequence, expected a map at line 1 column 0");
}

namespace fixture {

// The editor's strict records: a write header in object or array form with
// repeated keys refused, and the association backup whose bytes are fixed.
struct WriteHdr {
  std::string drive;
  std::vector<std::string> path;
  std::string tag;
  bool append = false, last = false;
  std::int64_t mtime = 0;
};

const json::Record<WriteHdr>& json_record(std::type_identity<WriteHdr>) {
  static const json::Record<WriteHdr> r = json::Record<WriteHdr>("WriteHdr")
                                              .field("drive", &WriteHdr::drive)
                                              .field("path", &WriteHdr::path)
                                              .field("tag", &WriteHdr::tag)
                                              .field("append", &WriteHdr::append)
                                              .field("last", &WriteHdr::last)
                                              .field("mtime", &WriteHdr::mtime);
  return r;
}

struct Original {
  std::optional<std::string> prog_id, handler_name;
  bool had_value = false;
  std::uint64_t captured_at = 0;
};

const json::Record<Original>& json_record(std::type_identity<Original>) {
  static const json::Record<Original> r = json::Record<Original>("Original")
                                              .field("prog_id", &Original::prog_id)
                                              .field("handler_name", &Original::handler_name)
                                              .field("had_value", &Original::had_value)
                                              .field("captured_at", &Original::captured_at);
  return r;
}

struct Backup {
  std::map<std::string, Original, std::less<>> associations;
};

const json::Record<Backup>& json_record(std::type_identity<Backup>) {
  static const json::Record<Backup> r =
      json::Record<Backup>("Backup").field("associations", &Backup::associations);
  return r;
}

}  // namespace fixture

TEST(JsonRecord, EditorPolicyRefusesRepeatedKeysInBothForms) {
  using fixture::WriteHdr;
  using json::kEditorPolicy;
  auto keyed = json::read_text<WriteHdr>(
      R"({"mtime":1700000000123,"last":true,"x":[1],"append":false,"tag":"k3x9w2","path":["a","b.txt"],"drive":"C"})",
      kEditorPolicy);
  ASSERT_TRUE(keyed) << keyed.error().text();
  EXPECT_EQ(keyed->path, (std::vector<std::string>{"a", "b.txt"}));
  EXPECT_EQ(keyed->mtime, 1700000000123);
  auto positional = json::read_text<WriteHdr>(R"(["C",["a"],"t",true,false,-5])", kEditorPolicy);
  ASSERT_TRUE(positional);
  EXPECT_TRUE(positional->append);
  EXPECT_EQ(positional->mtime, -5);
  EXPECT_EQ(error_of<WriteHdr>(R"({"tag":"a","tag":"b"})", kEditorPolicy), "duplicate field `tag` at line 1 column 16");
  EXPECT_EQ(error_of<WriteHdr>(R"({"drive":"C","path":[],"tag":"t","append":true,"last":true})", kEditorPolicy),
            "missing field `mtime` at line 1 column 59");
  EXPECT_EQ(error_of<WriteHdr>(R"(["C",[],"t",true,false])", kEditorPolicy),
            "invalid length 5, expected struct WriteHdr with 6 elements at line 1 column 23");
  EXPECT_EQ(error_of<WriteHdr>(R"(["C",[],"t",true,false,0,1])", kEditorPolicy),
            "trailing characters at line 1 column 26");
}

TEST(JsonRecord, AssociationBackupHasItsExactBytes) {
  using fixture::Backup;
  fixture::Backup b;
  b.associations["txt"] = {"txtfile", "Text Document", true, 1700000000123};
  b.associations["md"] = {std::nullopt, std::nullopt, false, 0};
  std::string text = json::write_pretty(b);
  EXPECT_EQ(text,
            "{\n"
            "  \"associations\": {\n"
            "    \"md\": {\n"
            "      \"prog_id\": null,\n"
            "      \"handler_name\": null,\n"
            "      \"had_value\": false,\n"
            "      \"captured_at\": 0\n"
            "    },\n"
            "    \"txt\": {\n"
            "      \"prog_id\": \"txtfile\",\n"
            "      \"handler_name\": \"Text Document\",\n"
            "      \"had_value\": true,\n"
            "      \"captured_at\": 1700000000123\n"
            "    }\n"
            "  }\n"
            "}");
  auto back = json::read_text<Backup>(text, json::kEditorPolicy);
  ASSERT_TRUE(back);
  EXPECT_EQ(json::write_pretty(*back), text);
  EXPECT_EQ(error_of<Backup>(R"({"associations":{"txt":{"prog_id":null,"handler_name":null,"had_value":true}}})",
                             json::kEditorPolicy),
            "missing field `captured_at` at line 1 column 76");
}

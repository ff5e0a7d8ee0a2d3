// Each section and nested record read in both forms, from text and from a
// value: missing fields, required fields, aliases, the messages they give.
#include <gtest/gtest.h>

#include "base/json/json.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

// Reads `text` as T both straight from the text and from its parsed value;
// both must agree. Returns the text reader's outcome.
template <class T>
json::Result<T> read_both(std::string_view text) {
  auto from_text = json::read_text<T>(text);
  auto parsed = json::parse(text);
  if (parsed) {
    auto from_value = json::read_value<T>(*parsed);
    EXPECT_EQ(from_text.ok(), from_value.ok()) << text;
    if (from_text.ok() && from_value.ok()) {
      EXPECT_EQ(*from_text, *from_value) << text;
    }
  }
  return from_text;
}

template <class T>
T ok(std::string_view text) {
  auto r = read_both<T>(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().text());
  return r.ok() ? *r : T{};
}

// The message without its position, the same from text and from a value.
template <class T>
std::string fails(std::string_view text) {
  auto from_text = json::read_text<T>(text);
  EXPECT_FALSE(from_text.ok()) << text;
  if (from_text.ok()) return {};
  auto parsed = json::parse(text);
  if (parsed) {
    auto from_value = json::read_value<T>(*parsed);
    EXPECT_FALSE(from_value.ok()) << text;
    if (!from_value.ok()) {
      EXPECT_EQ(from_value.error().message, from_text.error().message) << text;
    }
  }
  return from_text.error().message;
}

// Only the value reader's message (it differs for surplus elements).
template <class T>
std::string value_fails(std::string_view text) {
  auto r = json::read_value<T>(*json::parse(text));
  EXPECT_FALSE(r.ok()) << text;
  return r.ok() ? std::string() : r.error().text();
}

TEST(OscRecord, MissingFieldsTakeTheirOwnValuesNotTheRecordDefault) {
  OscDto o = ok<OscDto>(R"({"source":"saw","octave":0,"tune":0,"ratio":0,"level":1})");
  EXPECT_EQ(o.source, "saw");
  EXPECT_EQ(o.level, 1.0f);
  EXPECT_TRUE(o.on);
  EXPECT_EQ(o.pan, 0.5f);
  EXPECT_EQ(o.mode, "freq");
  EXPECT_EQ(o.width, 64.0f);
  EXPECT_EQ(o.pitchMode, "semitone");
  EXPECT_EQ(o.keytrack, 100.0f);
  EXPECT_EQ(o.initialLevel, 128.0f);
  EXPECT_EQ(o.envSource, "self");
  EXPECT_EQ(o.superDetune, 0.5f);  // mid-range, not 64 against 0..1
  EXPECT_EQ(o.superMix, 0.3f);
  EXPECT_EQ(o.ksDamping, 0.3f);
  EXPECT_EQ(o.ksBrightness, 0.5f);
  EXPECT_EQ(o.ksDispersion, 0.3f);
  EXPECT_EQ(o.ksDecay, 0.5f);
  EXPECT_EQ(o.ksExcite, "guitar");
  EXPECT_EQ(o.dx7Feedback, 0.3f);
  EXPECT_EQ(o.dx7Ratios, std::vector<float>(6, 1.0f));
  EXPECT_EQ(o.dx7Levels, std::vector<float>(6, 0.8f));
  EXPECT_EQ(o.dx7Decay, 0.5f);
  EXPECT_EQ(o.env, env_default());  // not the oscillator envelope of osc_default
  EXPECT_EQ(o.wtName, "");
  EXPECT_FALSE(o.invert || o.ksSub);
  EXPECT_EQ(o.phase + o.feedback + o.envLevel + o.velocity + o.polyat + o.dx7Algorithm, 0.0f);

  // Positional, with the same five values.
  EXPECT_EQ(ok<OscDto>(R"(["saw","",0,0,0,1])"), o);
}

TEST(OscRecord, RequiredFieldsAndLengths) {
  EXPECT_EQ(fails<OscDto>(R"({"source":"saw","octave":0,"tune":0,"ratio":0})"), "missing field `level`");
  EXPECT_EQ(fails<OscDto>("{}"), "missing field `source`");
  EXPECT_EQ(fails<OscDto>(R"(["sine"])"), "invalid length 2, expected struct OscDto with 34 elements");
  EXPECT_EQ(fails<OscDto>(R"(["sine","",0,0,0])"), "invalid length 5, expected struct OscDto with 34 elements");
  EXPECT_EQ(fails<OscDto>("[]"), "invalid length 0, expected struct OscDto with 34 elements");
  EXPECT_EQ(fails<OscDto>(R"({"source":"saw","octave":1.0,"tune":0,"ratio":0,"level":1})"),
            "invalid type: floating point `1.0`, expected i32");
  EXPECT_EQ(fails<OscDto>(R"({"source":"saw","octave":1e0,"tune":0,"ratio":0,"level":1})"),
            "invalid type: floating point `1.0`, expected i32");
  EXPECT_EQ(fails<OscDto>(R"({"source":"saw","octave":3000000000,"tune":0,"ratio":0,"level":1})"),
            "invalid value: integer `3000000000`, expected i32");
  EXPECT_EQ(fails<OscDto>("\"saw\""), "invalid type: string \"saw\", expected struct OscDto");
  EXPECT_EQ(fails<OscDto>(R"({"source":null,"octave":0,"tune":0,"ratio":0,"level":1})"),
            "invalid type: null, expected a string");

  const std::string full = R"(["saw","",0,0,0,1,true,0.5,"freq",64,"semitone",false,0,0,100,128,0,"self",0,0,[],0,0,0,0,0,0,"piano",true,0,0,[],[2],0.5)";
  EXPECT_EQ(ok<OscDto>(full + "]").ksExcite, "piano");
  EXPECT_EQ(json::read_text<OscDto>(full + ",1]").error().message, "trailing characters");
  EXPECT_EQ(value_fails<OscDto>(full + ",1]"), "invalid length 35, expected fewer elements in array");
}

TEST(OscRecord, AliasesFillTheirKeysFieldAndCountAsIt) {
  const char* base = R"("source":"saw","octave":0,"tune":0,"ratio":0,"level":1)";
  OscDto o = ok<OscDto>(std::string("{") + base + R"(,"superSpread":0.2,"superMangle":0.7})");
  EXPECT_EQ(o.superDetune, 0.2f);
  EXPECT_EQ(o.superMix, 0.7f);
  std::string written = json::write_compact(o);
  EXPECT_NE(written.find("\"superDetune\":0.2"), std::string::npos);
  EXPECT_EQ(written.find("superSpread"), std::string::npos);
  for (const char* pair : {R"(,"superDetune":0.1,"superSpread":0.2)", R"(,"superSpread":0.2,"superDetune":0.1)"})
    EXPECT_EQ(fails<OscDto>(std::string("{") + base + pair + "}"), "duplicate field `superDetune`");
  EXPECT_EQ(fails<OscDto>(std::string("{") + base + R"(,"superMangle":0.1,"superMix":0.2})"),
            "duplicate field `superMix`");
}

TEST(OscRecord, ListsKeepTheirLengthAndTheirForms) {
  auto patch = read_synth_params_text(R"({"oscs":[["saw","",0,0,0,1,true,0.5,"freq",64,"semitone",false,0,0,100,128,0,"self",0,0,[],0,0,0,0,0,0,"piano",true,0,0,[],[2],0.5],
                                                {"source":"saw","octave":0,"tune":0,"ratio":0,"level":1,"dx7Ratios":[]}]})");
  ASSERT_TRUE(patch) << patch.error().text();
  ASSERT_EQ(patch->oscs.size(), 2u);
  EXPECT_EQ(patch->oscs[0].env, env_default());  // an empty positional env
  EXPECT_TRUE(patch->oscs[0].dx7Ratios.empty());
  EXPECT_EQ(patch->oscs[0].dx7Levels, std::vector<float>{2.0f});
  EXPECT_EQ(patch->oscs[0].ksExcite, "piano");
  EXPECT_TRUE(patch->oscs[1].dx7Ratios.empty());
  EXPECT_NE(write_synth_params_compact(*patch).find("\"dx7Ratios\":[]"), std::string::npos);
  EXPECT_EQ(read_synth_params_text(R"({"oscs":[1]})").error().text(),
            "invalid type: integer `1`, expected struct OscDto at line 1 column 10");
}

TEST(LfoRecord, RequiredFirstFourAndTheirMissingValues) {
  EXPECT_EQ(fails<LfoDto>("{}"), "missing field `rate`");
  EXPECT_EQ(fails<LfoDto>(R"({"Rate":2,"wave":"Sine","dest":"off","amount":0})"), "missing field `rate`");
  EXPECT_EQ(fails<LfoDto>(R"({"rate":2})"), "missing field `wave`");
  EXPECT_EQ(fails<LfoDto>("[]"), "invalid length 0, expected struct LfoDto with 18 elements");
  EXPECT_EQ(fails<LfoDto>(R"([2,"Saw Up","pitch"])"), "invalid length 3, expected struct LfoDto with 18 elements");
  LfoDto keyed = ok<LfoDto>(R"({"rate":2,"wave":"Saw Up","dest":"pitch","amount":0.5})");
  EXPECT_EQ(ok<LfoDto>(R"([2,"Saw Up","pitch",0.5])"), keyed);
  EXPECT_EQ(keyed.level, 1.0f);
  EXPECT_EQ(keyed.div, 10.0f);
  EXPECT_EQ(keyed.steps, 8.0f);
  EXPECT_EQ(keyed.trigSync, "poly");
  EXPECT_TRUE(keyed.stepValues.empty());
  EXPECT_EQ(json::write_compact(keyed),
            R"({"rate":2.0,"wave":"Saw Up","dest":"pitch","amount":0.5,"delay":0.0,"fadeIn":0.0,"phase":0.0,"level":1.0,"trigSync":"poly","oneShot":false,"quantize":0.0,"smooth":0.0,"sync":false,"div":10.0,"midiTempo":false,"steps":8.0,"semiLock":false,"stepValues":[]})");
  EXPECT_EQ(fails<LfoDto>(R"({"rate":2,"wave":"x","dest":"off","amount":0,"trigSync":null})"),
            "invalid type: null, expected a string");
  EXPECT_EQ(fails<LfoDto>(R"({"rate":2,"wave":"x","dest":"off","amount":0,"stepValues":[1,null]})"),
            "invalid type: null, expected f32");
  EXPECT_EQ(fails<LfoDto>(R"({"rate":2,"wave":"x","dest":"off","amount":0,"oneShot":1})"),
            "invalid type: integer `1`, expected a boolean");
  std::vector<float> hundred(100, 1.5f);
  LfoDto many = keyed;
  many.stepValues = hundred;
  EXPECT_EQ(ok<LfoDto>(json::write_compact(many)).stepValues.size(), 100u);
  EXPECT_EQ(value_fails<LfoDto>("[1,\"a\",\"b\",0,0,0,0,1,\"poly\",false,0,0,false,10,false,8,false,[],1]"),
            "invalid length 19, expected fewer elements in array");
}

TEST(ModRecord, ThreeRequiredFields) {
  EXPECT_EQ(ok<ModDto>(R"(["lfo1","cutoff",12])"), (ModDto{"lfo1", "cutoff", 12.0f}));
  EXPECT_EQ(ok<ModDto>(R"({"source":"ENV1","dest":"CUTOFF","amount":40,"comment":"x"})"),
            (ModDto{"ENV1", "CUTOFF", 40.0f}));
  EXPECT_EQ(fails<ModDto>(R"(["lfo1","cutoff"])"), "invalid length 2, expected struct ModDto with 3 elements");
  EXPECT_EQ(fails<ModDto>(R"({"dest":"pitch","amount":1})"), "missing field `source`");
  EXPECT_EQ(fails<ModDto>("{}"), "missing field `source`");
  EXPECT_EQ(json::read_text<ModDto>(R"({"source":"a","source":"b","dest":"c","amount":1})").error().text(),
            "duplicate field `source` at line 1 column 22");

  // set_mods reads its list from a value.
  auto none = read_mod_value(json::Value());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().text(), "invalid type: null, expected a sequence");
  auto empty = read_mod_value(*json::parse("[]"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_EQ(read_mod_value(*json::parse("[1]")).error().text(), "invalid type: integer `1`, expected struct ModDto");
}

TEST(EnvRecord, EverythingOptional) {
  EXPECT_EQ(ok<EnvDto>("{}"), env_default());
  EXPECT_EQ(ok<EnvDto>("[]"), env_default());
  EnvDto e = ok<EnvDto>(R"({"release":3,"Attack":1})");
  EXPECT_EQ(e.release, 3.0f);
  EXPECT_EQ(e.attack, 0.01f);
  e = ok<EnvDto>("[0.5,1]");
  EXPECT_EQ(e.delay, 0.5f);
  EXPECT_EQ(e.attack, 1.0f);
  EXPECT_EQ(e.sustain, 0.8f);
  EXPECT_EQ(fails<EnvDto>("[0,0,0,0,0,0,0,0,0,0,1]"), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(ok<EnvDto>(R"({"envLoop":"Inf","stageLoop":"DELAYHOLD"})").stageLoop, "DELAYHOLD");
  EXPECT_EQ(fails<EnvDto>("5"), "invalid type: integer `5`, expected struct EnvDto");
  EXPECT_EQ(json::write_compact(env_default()),
            R"({"delay":0.0,"attack":0.01,"hold":0.0,"decay":0.1,"sustain":0.8,"release":0.2,"attackCurve":0.0,"decayCurve":0.0,"releaseCurve":0.0,"quantize":0.0,"legato":false,"reset":false,"freerun":false,"invert":false,"envLoop":"off","stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0})");
  EXPECT_EQ(json::write_compact(json::to_value(env_default())),
            R"({"attack":0.009999999776482582,"attackCurve":0.0,"decay":0.10000000149011612,"decayCurve":0.0,"delay":0.0,"envLoop":"off","freerun":false,"hold":0.0,"invert":false,"legato":false,"level":128.0,"quantize":0.0,"release":0.20000000298023224,"releaseCurve":0.0,"reset":false,"stageLoop":"delayAttack","sustain":0.800000011920929,"velCurve":0.0,"velEnv":0.0})");
  EXPECT_EQ(ok<EnvDto>(json::write_compact(json::to_value(env_default()))), env_default());
  EXPECT_EQ(value_fails<EnvDto>("[0,0,0,0,0,0,0,0,0,0,false,false,false,false,\"off\",\"x\",1,0,0,1]"),
            "invalid length 20, expected fewer elements in array");
}

TEST(VcaRecord, AllSixRequired) {
  EXPECT_EQ(fails<VcaDto>("{}"), "missing field `oscsLevel`");
  EXPECT_EQ(fails<VcaDto>(R"({"oscsLevel":1,"initialLevel":1,"lfo3Amount":0,"velocityEnv":0})"),
            "missing field `vcaLevel`");
  EXPECT_EQ(fails<VcaDto>("[128,128,0,0]"), "invalid length 4, expected struct VcaDto with 6 elements");
  EXPECT_EQ(fails<VcaDto>("[128,128,0]"), "invalid length 3, expected struct VcaDto with 6 elements");
  EXPECT_EQ(ok<VcaDto>("[128,128,0,0,64,0]"), synth_params_default().vca);
  EXPECT_EQ(ok<VcaDto>(R"({"oscsLevel":1,"vcaLevel":300,"initialLevel":1,"lfo3Amount":0,"velocityEnv":0,"polyat":-100,"x":[]})").vcaLevel,
            300.0f);
  EXPECT_EQ(fails<VcaDto>(R"({"OscsLevel":1,"VcaLevel":300,"InitialLevel":1,"Lfo3Amount":0,"VelocityEnv":0,"Polyat":-100})"),
            "missing field `oscsLevel`");
  EXPECT_EQ(json::read_text<VcaDto>("[1,2,3,4,5,6,7]").error().text(), "trailing characters at line 1 column 14");
}

TEST(FilterRecords, RequiredFieldsAndTheTwoOptional) {
  EXPECT_EQ(fails<DFilterDto>("{}"), "missing field `kind`");
  EXPECT_EQ(fails<DFilterDto>(R"({"kind":"vowel"})"), "missing field `morphDrive`");
  EXPECT_EQ(fails<DFilterDto>("[]"), "invalid length 0, expected struct DFilterDto with 10 elements");
  EXPECT_TRUE(ok<DFilterDto>(R"(["LPSTN12 ",0,500,0,0,0,0,64," post"])").on);
  EXPECT_EQ(ok<DFilterDto>(R"(["LPSTN12 ",0,500,0,0,0,0,64," post"])").kind, "LPSTN12 ");
  EXPECT_EQ(fails<DFilterDto>("null"), "invalid type: null, expected struct DFilterDto");
  EXPECT_EQ(fails<DFilterDto>(R"({"kind":"a","morphDrive":0,"cutoff":"1","reso":0,"envAmt":0,"lfoAmt":0,"keytrack":0,"level":0,"drivePos":"pre"})"),
            "invalid type: string \"1\", expected f32");

  EXPECT_EQ(fails<AFilterDto>("{}"), "missing field `preDrive`");
  EXPECT_EQ(fails<AFilterDto>("[]"), "invalid length 1, expected struct AFilterDto with 8 elements");
  EXPECT_EQ(fails<AFilterDto>(R"(["mini",1,2])"), "invalid length 3, expected struct AFilterDto with 8 elements");
  AFilterDto a = ok<AFilterDto>(R"({"preDrive":16,"cutoff":128,"reso":0,"envAmt":0,"lfoAmt":0,"keytrack":100})");
  EXPECT_EQ(a, synth_params_default().afilter);
  EXPECT_TRUE(ok<AFilterDto>(R"(["sem",1,2,3,4,5,6])").on);
  EXPECT_EQ(fails<AFilterDto>(R"(["sem",1,2,3,4,5,6,null])"), "invalid type: null, expected a boolean");
}

TEST(NoiseRecord, MissingEnvIsTheNoiseEnvelopeAnEmptyOneTheEnvDefault) {
  EXPECT_EQ(ok<NoiseDto>("{}"), noise_default());
  EXPECT_EQ(ok<NoiseDto>("[]"), noise_default());
  NoiseDto pink = ok<NoiseDto>(R"({"kind":"pink"})");
  EXPECT_EQ(pink.env.attack, 0.005f);
  EXPECT_EQ(pink.env.sustain, 0.7f);
  NoiseDto with_env = ok<NoiseDto>(R"({"kind":"pink","env":{}})");
  EXPECT_EQ(with_env.env, env_default());
  NoiseDto brown = ok<NoiseDto>(R"([true,"brown",0.5])");
  EXPECT_TRUE(brown.on);
  EXPECT_EQ(brown.kind, "brown");
  EXPECT_EQ(brown.level, 0.5f);
  EXPECT_EQ(brown.env, noise_default().env);
  EXPECT_EQ(ok<NoiseDto>(R"({"x":[[[[{"y":[]}]]]],"kind":"Pink"})").kind, "Pink");
  EXPECT_EQ(fails<NoiseDto>(R"({"level":null})"), "invalid type: null, expected f32");
  EXPECT_EQ(fails<NoiseDto>("\"white\""), "invalid type: string \"white\", expected struct NoiseDto");
  EXPECT_EQ(json::write_compact(noise_default()),
            R"({"on":false,"kind":"white","level":0.0,"pan":0.5,"invert":false,"initialLevel":128.0,"envLevel":0.0,"envSource":"self","velocity":0.0,"polyat":0.0,"env":{"delay":0.0,"attack":0.005,"hold":0.0,"decay":0.1,"sustain":0.7,"release":0.2,"attackCurve":0.0,"decayCurve":0.0,"releaseCurve":0.0,"quantize":0.0,"legato":false,"reset":false,"freerun":false,"invert":false,"envLoop":"off","stageLoop":"delayAttack","level":128.0,"velCurve":0.0,"velEnv":0.0}})");
}

TEST(ParticleRecord, DefaultsAndForms) {
  EXPECT_EQ(ok<ParticleDto>("{}"), particle_default());
  EXPECT_EQ(ok<ParticleDto>("[false]"), (ParticleDto{false, 0, 0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(ok<ParticleDto>("[true,0.3]"), (ParticleDto{true, 0.3f, 0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(ok<ParticleDto>(R"({"mix":2,"pitch":-1,"Mix":5})"), (ParticleDto{true, 2, 0.5f, 0.5f, 0.5f, -1}));
  EXPECT_EQ(fails<ParticleDto>(R"({"on":1})"), "invalid type: integer `1`, expected a boolean");
  EXPECT_EQ(fails<ParticleDto>("null"), "invalid type: null, expected struct ParticleDto");
  EXPECT_EQ(json::read_text<ParticleDto>("[true,0,0,0,0,0,0]").error().message, "trailing characters");
  EXPECT_EQ(json::write_compact(json::to_value(particle_default())),
            R"({"density":0.5,"mix":0.0,"on":true,"pitch":0.5,"size":0.5,"spread":0.5})");
}

TEST(ArpRecord, TwelveRequired) {
  EXPECT_EQ(json::write_compact(arp_default()),
            R"({"enabled":false,"latch":false,"division":10,"octaveMode":"up","octaveRange":1,"gate":75.0,"mode":"up","length":0,"tempo":120.0,"swing":50.0,"ratchet":0.0,"chance":0.0,"midiTempo":false})");
  EXPECT_EQ(ok<ArpDto>("[false,false,10,\"up\",1,75,\"up\",0,120,50,0,0]"), arp_default());
  EXPECT_EQ(fails<ArpDto>("{}"), "missing field `enabled`");
  EXPECT_EQ(fails<ArpDto>("[]"), "invalid length 0, expected struct ArpDto with 13 elements");
  EXPECT_EQ(fails<ArpDto>("[true,true,1,\"up\",1]"), "invalid length 5, expected struct ArpDto with 13 elements");
  EXPECT_EQ(fails<ArpDto>(R"({"enabled":true,"division":1,"octaveMode":"up","octaveRange":1,"mode":"x","length":1,"tempo":1,"swing":1,"ratchet":1,"chance":1})"),
            "missing field `latch`");
  ArpDto odd = ok<ArpDto>("[true,true,99,\"\",7,5,\"nonsense\",200,30,25,127,100]");
  EXPECT_EQ(odd.octaveRange, 7);
  EXPECT_EQ(odd.length, 200);
  EXPECT_EQ(odd.mode, "nonsense");
  EXPECT_EQ(fails<ArpDto>("[true,true,1,\"up\",256,5,\"up\",0,30,25,0,0]"), "invalid value: integer `256`, expected u8");
  EXPECT_EQ(fails<ArpDto>("[true,true,10.0,\"up\",1,5,\"up\",0,30,25,0,0]"),
            "invalid type: floating point `10.0`, expected u64");
  EXPECT_EQ(fails<ArpDto>("[true,true,-1,\"up\",1,5,\"up\",0,30,25,0,0]"), "invalid value: integer `-1`, expected u64");
  ArpDto a = arp_default();
  a.gate = 0.8f;
  EXPECT_NE(json::write_compact(json::to_value(a)).find("\"gate\":0.800000011920929"), std::string::npos);
}

TEST(ValueMembers, GroupsAndBeat) {
  json::Value reply = json::Value::object();
  reply.set("notes", json::Value::array());
  reply.set("barTicks", json::Value(1920));
  value_map_put_groups(reply, {});
  value_map_put_beat(reply, (std::uint64_t{1} << 53) + 1);
  EXPECT_EQ(json::write_compact(reply), R"({"barTicks":1920,"beat":9007199254740993,"groups":[],"notes":[]})");
  value_map_put_groups(reply, {0, 0, 5, 9});
  EXPECT_EQ(json::write_compact(*reply.find("groups")), "[0,0,5,9]");
}

}  // namespace
}  // namespace tonewright

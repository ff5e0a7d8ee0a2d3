#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tonewright/app/bridge/bridge_test_support.h"
#include "tonewright/app/bridge/engine_block.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "base/text/text.h"
#include "tonewright/engine/src/osc/wavetable.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;
using bridge_testing::full_patch;

json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok());
  return v.ok() ? *v : json::Value();
}

PatchChangeList diff(const json::Value& a, const json::Value& b) {
  PatchChangeList out;
  std::string path;
  diff_patch_values(a, b, path, out);
  EXPECT_EQ(path, "");
  return out;
}

TEST(ChangeList, Comparison) {
  EXPECT_TRUE(diff(parse(R"({"a":[1,2],"b":{}})"), parse(R"({"a":[1,2],"b":{}})")).empty());
  EXPECT_EQ(diff(parse("[1]"), parse("{}")), (PatchChangeList{{"", parse("{}")}}));
  EXPECT_EQ(diff(parse("1"), parse("2")), (PatchChangeList{{"", json::Value(2)}}));
  // The integer 1 and the float 1.0 are not the same value.
  EXPECT_EQ(diff(parse("[1]"), parse("[1.0]")), (PatchChangeList{{"/0", json::Value(1.0)}}));
  EXPECT_EQ(diff(parse(R"({"a":1,"b":2})"), parse(R"({"a":null,"b":2})")), (PatchChangeList{{"/a", json::Value()}}));
  EXPECT_EQ(diff(parse(R"({"a/b":1,"c~d":[0,{"x":true}]})"), parse(R"({"a/b":2,"c~d":[0,{"x":false}]})")),
            (PatchChangeList{{"/a~1b", json::Value(2)}, {"/c~0d/1/x", json::Value(false)}}));
  // A container whose shape changed is one change at its own path.
  EXPECT_EQ(diff(parse(R"({"l":[1,2],"o":{"a":1}})"), parse(R"({"l":[1,2,3],"o":{"b":1}})")),
            (PatchChangeList{{"/l", parse("[1,2,3]")}, {"/o", parse(R"({"b":1})")}}));
  // Depth first, in key order.
  EXPECT_EQ(diff(parse(R"({"b":[0,0],"a":{"z":0,"y":0}})"), parse(R"({"b":[1,1],"a":{"z":1,"y":1}})")),
            (PatchChangeList{{"/a/y", json::Value(1)},
                             {"/a/z", json::Value(1)},
                             {"/b/0", json::Value(1)},
                             {"/b/1", json::Value(1)}}));
}

TEST(ChangeList, AnswersOfSetParam) {
  SynthParams doc = synth_params_default();
  doc.oscs[2].level = 0.5f;
  ParamChanges c = set_param_with_changes(doc, "osc3Level", 0.75f);
  ASSERT_TRUE(c);
  EXPECT_EQ(*c.changes, (PatchChangeList{{"/oscs/2/level", json::Value::from_f32(0.75f)}}));
  EXPECT_TRUE(set_param_with_changes(doc, "osc3Level", 0.75f).changes->empty());
  doc.oscs[2].pan = 1;
  EXPECT_TRUE(set_param_with_changes(doc, "osc3Pan", 2).changes->empty());

  doc.seq.tracks.resize(3);
  c = set_param_with_changes(doc, "seqStep2_5Gate", 90);
  ASSERT_EQ(c.changes->size(), 1u);
  EXPECT_EQ((*c.changes)[0].path, "/seq/tracks");
  EXPECT_EQ((*c.changes)[0].value.size(), 8u);

  doc.oscs[1].dx7Ratios.clear();
  c = set_param_with_changes(doc, "osc2Dx7Ratio1", 3);
  ASSERT_EQ(c.changes->size(), 1u);
  EXPECT_EQ((*c.changes)[0].path, "/oscs/1/dx7Ratios");
  EXPECT_EQ((*c.changes)[0].value.size(), 6u);

  doc.tuningCents.assign(12, 0.0f);
  c = set_param_with_changes(doc, "tuningCent3", 5);
  EXPECT_EQ(*c.changes, (PatchChangeList{{"/tuningCents/2", json::Value::from_f32(5)}}));
  doc.tuningCents.assign(10, 0.0f);
  c = set_param_with_changes(doc, "tuningCent3", 6);
  ASSERT_EQ(c.changes->size(), 1u);
  EXPECT_EQ((*c.changes)[0].path, "/tuningCents");

  c = set_param_with_changes(doc, "nonsense", 1);
  EXPECT_FALSE(c);
  EXPECT_EQ(c.error, "unknown parameter: nonsense");

  // An answer is a copy: later edits do not reach it.
  c = set_param_with_changes(doc, "level", 32);
  doc.level = 99;
  EXPECT_EQ(*c.changes, (PatchChangeList{{"/level", json::Value::from_f32(32)}}));
  EXPECT_EQ(json::write_compact(patch_changes_to_value(*c.changes)), R"([{"path":"/level","value":32.0}])");
}

// The flat names and values that set every field a flat name reaches, read
// from a document: numbers for set_param, texts for set_text_param.
struct FlatEdit {
  std::string name;
  float number = 0;
  std::string text;
  bool is_text = false;
};

std::string number_text(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, end);
}

std::vector<FlatEdit> flat_edits(const SynthParams& d) {
  std::vector<FlatEdit> out;
  auto num = [&](std::string name, float v) { out.push_back({std::move(name), v, {}, false}); };
  auto sw = [&](std::string name, bool v) { num(std::move(name), v ? 1.0f : 0.0f); };
  auto txt = [&](std::string name, std::string v) { out.push_back({std::move(name), 0, std::move(v), true}); };
  auto on_off = [&](std::string name, bool v) { txt(std::move(name), v ? "on" : "off"); };
  auto source_env = [&](const std::string& p, const EnvDto& e) {
    num(p + "EnvDelay", e.delay), num(p + "EnvAttack", e.attack), num(p + "EnvHold", e.hold);
    num(p + "EnvDecay", e.decay), num(p + "EnvSustain", e.sustain), num(p + "EnvRelease", e.release);
  };
  for (std::size_t i = 0; i < d.envs.size(); ++i) {
    const EnvDto& e = d.envs[i];
    const std::string p = "env" + std::to_string(i + 1);
    num(p + "Delay", e.delay), num(p + "Attack", e.attack), num(p + "Hold", e.hold), num(p + "Decay", e.decay);
    num(p + "Sustain", e.sustain), num(p + "Release", e.release), num(p + "AttackCurve", e.attackCurve);
    num(p + "DecayCurve", e.decayCurve), num(p + "ReleaseCurve", e.releaseCurve), num(p + "Quantize", e.quantize);
    num(p + "Level", e.level), num(p + "VelCurve", e.velCurve), num(p + "VelEnv", e.velEnv);
    sw(p + "Legato", e.legato), sw(p + "Reset", e.reset), sw(p + "Freerun", e.freerun), sw(p + "Invert", e.invert);
    txt(p + "EnvLoop", e.envLoop), txt(p + "StageLoop", e.stageLoop);
  }
  for (std::size_t i = 0; i < d.lfos.size(); ++i) {
    const LfoDto& l = d.lfos[i];
    const std::string p = "lfo" + std::to_string(i + 1);
    num(p + "Rate", l.rate), num(p + "Amount", l.amount), num(p + "Delay", l.delay), num(p + "FadeIn", l.fadeIn);
    num(p + "Phase", l.phase), num(p + "Level", l.level), num(p + "Quantize", l.quantize);
    num(p + "Smooth", l.smooth), num(p + "Div", l.div), num(p + "Steps", l.steps);
    sw(p + "OneShot", l.oneShot), sw(p + "Sync", l.sync), sw(p + "MidiTempo", l.midiTempo);
    sw(p + "SemiLock", l.semiLock);
    txt(p + "Wave", l.wave), txt(p + "Dest", l.dest), txt(p + "TrigSync", l.trigSync);
    if (!l.stepValues.empty()) {
      std::string values;
      for (float v : l.stepValues) values += (values.empty() ? "" : ",") + number_text(v);
      txt(p + "StepValues", values);
    }
  }
  for (std::size_t i = 0; i < d.oscs.size(); ++i) {
    const OscDto& o = d.oscs[i];
    const std::string p = "osc" + std::to_string(i + 1);
    sw(p + "On", o.on), num(p + "Octave", static_cast<float>(o.octave)), num(p + "Tune", o.tune);
    num(p + "Ratio", o.ratio), num(p + "Level", o.level), num(p + "Pan", o.pan), num(p + "Width", o.width);
    num(p + "Phase", o.phase), sw(p + "Invert", o.invert), num(p + "Feedback", o.feedback);
    num(p + "Keytrack", o.keytrack), num(p + "InitialLevel", o.initialLevel), num(p + "EnvLevel", o.envLevel);
    num(p + "Velocity", o.velocity), num(p + "Polyat", o.polyat), num(p + "SuperDetune", o.superDetune);
    num(p + "SuperMix", o.superMix), num(p + "KsDamping", o.ksDamping), num(p + "KsBrightness", o.ksBrightness);
    num(p + "KsDispersion", o.ksDispersion), num(p + "KsDecay", o.ksDecay), sw(p + "KsSub", o.ksSub);
    num(p + "Dx7Algorithm", o.dx7Algorithm), num(p + "Dx7Feedback", o.dx7Feedback), num(p + "Dx7Decay", o.dx7Decay);
    for (std::size_t k = 0; k < 6; ++k) {
      num(p + "Dx7Ratio" + std::to_string(k + 1), o.dx7Ratios.at(k));
      num(p + "Dx7Level" + std::to_string(k + 1), o.dx7Levels.at(k));
    }
    source_env(p, o.env);
    txt(p + "Mode", o.mode), txt(p + "Source", o.source), txt(p + "WtName", o.wtName);
    txt(p + "KsExcite", o.ksExcite), txt(p + "PitchMode", o.pitchMode), txt(p + "EnvSource", o.envSource);
  }
  for (std::size_t k = 0; k < d.noise.size(); ++k) {
    const NoiseDto& n = d.noise[k];
    const std::string p = k ? "noise2" : "osc9";  // both spellings reach the same source
    sw(p + "On", n.on), sw(p + "Invert", n.invert), num(p + "Level", n.level), num(p + "Pan", n.pan);
    num(p + "InitialLevel", n.initialLevel), num(p + "EnvLevel", n.envLevel), num(p + "Velocity", n.velocity);
    num(p + "Polyat", n.polyat);
    source_env(p, n.env);
    txt(p + "Kind", n.kind), txt(p + "EnvSource", n.envSource);
  }
  for (std::size_t t = 0; t < d.seq.tracks.size(); ++t) {
    const SeqTrackDto& track = d.seq.tracks[t];
    const std::string p = std::to_string(t + 1);
    num("seqTrack" + p + "Length", static_cast<float>(track.length)), sw("seqTrack" + p + "On", track.on);
    for (std::size_t s = 0; s < track.steps.size(); ++s) {
      const SeqStepDto& st = track.steps[s];
      const std::string q = "seqStep" + p + "_" + std::to_string(s + 1);
      sw(q + "On", st.on), num(q + "Note", st.note), num(q + "Velocity", st.velocity), num(q + "Gate", st.gate);
      num(q + "Chance", st.chance), num(q + "Ratchet", st.ratchet), num(q + "Nudge", st.nudge);
      num(q + "Mod", st.modValue);
    }
  }
  num("solo", static_cast<float>(d.solo)), num("algorithm", d.algorithm), num("modIndex", d.modIndex);
  num("ringAmount", d.ringAmount), sw("fmOn", d.fmOn), sw("ringOn", d.ringOn), num("voices", d.voices);
  sw("mono", d.mono), num("glide", d.glide), txt("midiChannel", d.midiChannel), sw("mpe", d.mpe);
  num("bendRange", d.bendRange), num("globalPitch", d.globalPitch), txt("tuning", d.tuning);
  num("tuningRoot", d.tuningRoot);
  for (std::size_t i = 0; i < d.tuningCents.size(); ++i) num("tuningCent" + std::to_string(i + 1), d.tuningCents[i]);
  num("level", d.level), num("pan", d.pan), num("analog", d.analog), sw("analogOn", d.analogOn);
  num("finalGain", d.finalGain);
  const DFilterDto& df = d.dfilter;
  txt("dFilterKind", df.kind), num("dFilterMorph", df.morphDrive), num("dFilterCutoff", df.cutoff);
  num("dFilterReso", df.reso), num("dFilterEnvAmt", df.envAmt), num("dFilterLfoAmt", df.lfoAmt);
  num("dFilterKeytrack", df.keytrack), num("dFilterLevel", df.level), txt("dFilterDrivePos", df.drivePos);
  on_off("dFilterOn", df.on);
  const AFilterDto& af = d.afilter;
  txt("aFilterModel", af.model), num("aFilterPreDrive", af.preDrive), num("aFilterCutoff", af.cutoff);
  num("aFilterReso", af.reso), num("aFilterEnvAmt", af.envAmt), num("aFilterLfoAmt", af.lfoAmt);
  num("aFilterKeytrack", af.keytrack), on_off("aFilterOn", af.on);
  const VcaDto& v = d.vca;
  num("vcaOscsLevel", v.oscsLevel), num("vcaLevel", v.vcaLevel), num("vcaInitialLevel", v.initialLevel);
  num("vcaLfo3Amount", v.lfo3Amount), num("vcaVelocityEnv", v.velocityEnv), num("vcaPolyat", v.polyat);
  const ParticleDto& pa = d.particle;
  sw("particleOn", pa.on), num("particleMix", pa.mix), num("particleSize", pa.size);
  num("particleDensity", pa.density), num("particleSpread", pa.spread), num("particlePitch", pa.pitch);
  const ArpDto& a = d.arp;
  on_off("arpOn", a.enabled), on_off("arpLatch", a.latch), num("arpDivision", static_cast<float>(a.division));
  txt("arpOctaveMode", a.octaveMode), num("arpOctaveRange", a.octaveRange), num("arpGate", a.gate);
  txt("arpMode", a.mode), num("arpLength", a.length), num("arpTempo", a.tempo), num("arpSwing", a.swing);
  num("arpRatchet", a.ratchet), num("arpChance", a.chance), sw("arpMidiTempo", a.midiTempo);
  const SeqDto& sq = d.seq;
  sw("seqOn", sq.enabled), num("seqDivision", static_cast<float>(sq.division)), num("seqSwing", sq.swing);
  txt("seqDirection", sq.direction), sw("seqLatch", sq.latch), sw("seqMidiTempo", sq.midiTempo);
  // Effects: every number by its own name, the texts and switches by theirs.
  const json::Value fx = fx_to_value(d.fx);
  for (const auto& [key, value] : fx.as_object()) {
    std::string name = "fx" + std::string(1, static_cast<char>(key[0] - 'a' + 'A')) + key.substr(1);
    if (value.is_number()) num(name, static_cast<float>(value.as_double()));
    else if (value.is_bool() && (key == "delaySync" || key == "delayMidiTempo")) sw(name, value.as_bool());
    else if (value.is_bool()) on_off(name, value.as_bool());
    else if (value.is_string()) txt(name, std::string(value.as_string()));
  }
  std::string order;
  for (const std::string& piece : d.fx.order) order += (order.empty() ? "" : ",") + piece;
  txt("fxOrder", order);
  return out;
}

// Every edit applied in order, starting from the init patch; the routes
// travel whole (the panel sends them with set_mods).
SynthParams rebuild_by_flat_names(const SynthParams& d) {
  SynthParams out = synth_params_default();
  out.mods = d.mods;
  for (const FlatEdit& e : flat_edits(d)) {
    Refusal r = e.is_text ? set_text_param(out, e.name, e.text) : set_param(out, e.name, e.number);
    EXPECT_FALSE(r) << e.name << ": " << *r;
  }
  return out;
}

// The setters store two texts in their canonical spelling: LFO destinations
// by display name, stage loops in lower case.
SynthParams canonical(SynthParams d) {
  for (LfoDto& l : d.lfos) l.dest = std::string(enum_name(static_cast<std::uint8_t>(*lfo_dest_parse(l.dest))));
  for (EnvDto& e : d.envs) e.stageLoop = tramsel::base::text::ascii_lower(e.stageLoop);
  return d;
}

TEST(FlatNames, RoundTripThroughEveryName) {
  SynthParams custom = full_patch();
  custom.tuning = "custom";
  custom.tuningCents = {5, -5, 10, -10, 0, 0, 0, 0, 0, 0, 0, 33};
  for (const SynthParams& doc : {synth_params_default(), full_patch(), custom}) {
    const EnginePatch block = engine_patch_from_params(doc, 48000, {});
    const SynthParams back = rebuild_by_flat_names(doc);
    EXPECT_EQ(write_synth_params_compact(back), write_synth_params_compact(canonical(doc)));
    EXPECT_TRUE(engine_patch_from_params(back, 48000, {}) == block);
  }
}

TEST(ChangeList, AppliedListsBuildTheSameBlock) {
  const SynthParams start = full_patch();
  struct Edit {
    const char* name;
    float value;
  };
  const Edit edits[] = {{"osc3Level", 0.1f},     {"seqStep2_5Gate", 20},  {"fxReverbMix", 55},
                        {"lfo2Div", 3.4f},       {"env1Attack", 0},       {"osc8Dx7Ratio4", 9},
                        {"tuningCent5", 40},     {"noise2Level", 0.9f},   {"seqLength", 12},
                        {"voices", 3},           {"osc2Octave", -3},      {"fxDelayLeftCount", 4.4f},
                        {"solo", 2},             {"dFilterCutoff", 3},    {"osc10EnvAttack", 1.5f}};
  SynthParams doc = start;
  json::Value mirror = synth_params_to_value(doc);
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.name);
    ParamChanges c = set_param_with_changes(doc, e.name, e.value);
    ASSERT_TRUE(c) << c.error;
    EXPECT_FALSE(c.changes->empty());
    ASSERT_FALSE(apply_patch_changes(mirror, *c.changes));
    EXPECT_EQ(mirror, synth_params_to_value(doc));
    auto read = read_synth_params_json(mirror);
    ASSERT_TRUE(read.ok()) << read.error().text();
    EXPECT_TRUE(engine_patch_from_params(*read, 48000, {}) == engine_patch_from_params(doc, 48000, {}));
  }
  json::Value v = synth_params_to_value(doc);
  EXPECT_EQ(apply_patch_changes(v, {{"/oscs/9/level", json::Value(1)}}), "no such place in the patch: /oscs/9/level");
  EXPECT_EQ(apply_patch_changes(v, {{"/oscs/01/level", json::Value(1)}}), "no such place in the patch: /oscs/01/level");
  EXPECT_EQ(apply_patch_changes(v, {{"/nothing", json::Value(1)}}), "no such place in the patch: /nothing");
  EXPECT_FALSE(apply_patch_changes(v, {{"", json::Value(1)}}));
  EXPECT_EQ(v, json::Value(1));
}

TEST(LevelScale, OnlyOldDocumentsMove) {
  // A document the page sends from its mirror holds every member: a quiet
  // level there is meant.
  SynthParams quiet = synth_params_default();
  quiet.level = 1.5f;
  const json::Value whole = synth_params_to_value(quiet);
  SynthParams read = *read_synth_params_json(whole);
  migrate_old_level(read, whole);
  EXPECT_EQ(read.level, 1.5f);
  // A document without every member comes from elsewhere, maybe from before the 0..128 scale.
  struct Row {
    const char* text;
    float level;
  };
  for (Row r : {Row{R"({"level":1})", 64}, {R"({"level":2})", 64}, {R"({"level":0.25,"voices":4})", 64},
                {R"({"level":0})", 0}, {R"({"level":2.5})", 2.5f}, {R"({"level":100})", 100}, {R"({})", 64}}) {
    const json::Value params = parse(r.text);
    SynthParams doc = *read_synth_params_json(params);
    migrate_old_level(doc, params);
    EXPECT_EQ(doc.level, r.level) << r.text;
  }
}

}  // namespace
}  // namespace tonewright

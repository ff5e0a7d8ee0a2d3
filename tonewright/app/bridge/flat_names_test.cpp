#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/engine/src/tuning/tuning.h"

namespace tonewright {
namespace {

// The value at a JSON Pointer of the document's value form (booleans as 0 or 1).
double value_at(const SynthParams& doc, const std::string& path) {
  Json v = synth_params_to_value(doc);
  const Json* at = &v;
  std::size_t from = 1;
  while (from <= path.size() && at) {
    std::size_t to = path.find('/', from);
    std::string token = path.substr(from, to == std::string::npos ? std::string::npos : to - from);
    at = at->is_array() ? &at->as_array().at(std::stoul(token)) : at->find(token);
    if (to == std::string::npos) break;
    from = to + 1;
  }
  EXPECT_TRUE(at) << path;
  if (!at) return NAN;
  if (at->is_bool()) return at->as_bool() ? 1 : 0;
  EXPECT_TRUE(at->is_number()) << path;
  return at->as_double();
}

enum Kind { kRange, kMin, kAsIs, kSwitch };

struct Name {
  std::string name;
  std::string path;
  Kind kind;
  float lo = 0, hi = 0;
};

// Every number a flat name sets and how it is stored: clamped, raised to a
// floor, taken as it comes, or a switch.
std::vector<Name> numeric_names() {
  std::vector<Name> names;
  struct Field {
    const char* suffix;
    const char* key;
    Kind kind;
    float lo = 0, hi = 0;
  };
  const Field env[] = {{"Delay", "delay", kMin, 0},          {"Attack", "attack", kMin, 0.0001f},
                       {"Hold", "hold", kMin, 0},            {"Decay", "decay", kMin, 0.0001f},
                       {"Sustain", "sustain", kRange, 0, 1}, {"Release", "release", kMin, 0.0001f},
                       {"AttackCurve", "attackCurve", kRange, -64, 64}, {"DecayCurve", "decayCurve", kRange, -64, 64},
                       {"ReleaseCurve", "releaseCurve", kRange, -64, 64}, {"Quantize", "quantize", kRange, 0, 128},
                       {"Level", "level", kRange, 0, 128},   {"VelCurve", "velCurve", kRange, -64, 64},
                       {"VelEnv", "velEnv", kRange, -64, 64}, {"Legato", "legato", kSwitch},
                       {"Reset", "reset", kSwitch},          {"Freerun", "freerun", kSwitch},
                       {"Invert", "invert", kSwitch}};
  const Field lfo[] = {{"Rate", "rate", kRange, 0.001f, 200}, {"Amount", "amount", kAsIs},
                       {"Delay", "delay", kRange, 0, 60},     {"FadeIn", "fadeIn", kRange, 0, 600},
                       {"Phase", "phase", kRange, 0, 360},    {"Level", "level", kRange, 0, 1},
                       {"Quantize", "quantize", kRange, 0, 32}, {"Smooth", "smooth", kRange, 0, 1},
                       {"Steps", "steps", kRange, 2, 64},     {"OneShot", "oneShot", kSwitch},
                       {"Sync", "sync", kSwitch},             {"MidiTempo", "midiTempo", kSwitch},
                       {"SemiLock", "semiLock", kSwitch}};
  const Field osc[] = {{"On", "on", kSwitch},
                       {"Tune", "tune", kRange, -100, 100},
                       {"Ratio", "ratio", kAsIs},
                       {"Level", "level", kAsIs},
                       {"Pan", "pan", kRange, 0, 1},
                       {"Width", "width", kRange, 0, 128},
                       {"Phase", "phase", kRange, 0, 360},
                       {"Invert", "invert", kSwitch},
                       {"Feedback", "feedback", kRange, 0, 100},
                       {"Keytrack", "keytrack", kRange, -200, 200},
                       {"InitialLevel", "initialLevel", kRange, 0, 128},
                       {"EnvLevel", "envLevel", kRange, -128, 128},
                       {"Velocity", "velocity", kRange, -64, 64},
                       {"Polyat", "polyat", kRange, -64, 64},
                       {"SuperDetune", "superDetune", kRange, 0, 1},
                       {"SuperMix", "superMix", kRange, 0, 1},
                       {"KsDamping", "ksDamping", kRange, 0, 1},
                       {"KsBrightness", "ksBrightness", kRange, 0, 1},
                       {"KsDispersion", "ksDispersion", kRange, 0, 1},
                       {"KsDecay", "ksDecay", kRange, 0, 1},
                       {"KsSub", "ksSub", kSwitch},
                       {"Dx7Algorithm", "dx7Algorithm", kRange, 0, 31},
                       {"Dx7Feedback", "dx7Feedback", kRange, 0, 1},
                       {"Dx7Decay", "dx7Decay", kRange, 0, 1},
                       {"EnvDelay", "env/delay", kMin, 0},
                       {"EnvAttack", "env/attack", kMin, 0.0001f},
                       {"EnvHold", "env/hold", kMin, 0},
                       {"EnvDecay", "env/decay", kMin, 0.0001f},
                       {"EnvSustain", "env/sustain", kRange, 0, 1},
                       {"EnvRelease", "env/release", kMin, 0.0001f}};
  const Field noise[] = {{"On", "on", kSwitch},
                         {"Invert", "invert", kSwitch},
                         {"Level", "level", kRange, 0, 1},
                         {"Pan", "pan", kRange, 0, 1},
                         {"InitialLevel", "initialLevel", kRange, 0, 128},
                         {"EnvLevel", "envLevel", kRange, -128, 128},
                         {"Velocity", "velocity", kRange, -64, 64},
                         {"Polyat", "polyat", kRange, -64, 64},
                         {"EnvDelay", "env/delay", kMin, 0},
                         {"EnvAttack", "env/attack", kMin, 0.0001f},
                         {"EnvHold", "env/hold", kMin, 0},
                         {"EnvDecay", "env/decay", kMin, 0.0001f},
                         {"EnvSustain", "env/sustain", kRange, 0, 1},
                         {"EnvRelease", "env/release", kMin, 0.0001f}};
  const Field step[] = {{"On", "on", kSwitch},          {"Note", "note", kRange, -24, 24},
                        {"Velocity", "velocity", kRange, 0, 1}, {"Gate", "gate", kRange, 5, 150},
                        {"Chance", "chance", kRange, 0, 100}, {"Ratchet", "ratchet", kRange, 1, 4},
                        {"Nudge", "nudge", kRange, 0, 50},    {"Mod", "modValue", kRange, -1, 1}};
  auto add = [&](const std::string& prefix, const std::string& base, const auto& fields) {
    for (const Field& f : fields) names.push_back({prefix + f.suffix, base + f.key, f.kind, f.lo, f.hi});
  };
  for (int n : {1, 5}) add("env" + std::to_string(n), "/envs/" + std::to_string(n - 1) + "/", env);
  for (int n : {1, 5}) add("lfo" + std::to_string(n), "/lfos/" + std::to_string(n - 1) + "/", lfo);
  for (int n : {1, 8}) add("osc" + std::to_string(n), "/oscs/" + std::to_string(n - 1) + "/", osc);
  add("osc9", "/noise/0/", noise);
  add("noise2", "/noise/1/", noise);
  add("seqStep8_64", "/seq/tracks/7/steps/63/", step);
  add("seqStep1_1", "/seq/tracks/0/steps/0/", step);
  names.push_back({"seqTrack3On", "/seq/tracks/2/on", kSwitch});
  names.push_back({"osc2Dx7Ratio6", "/oscs/1/dx7Ratios/5", kRange, 0.5f, 15});
  names.push_back({"osc2Dx7Level1", "/oscs/1/dx7Levels/0", kRange, 0, 1});
  names.push_back({"osc4Ring", "/ringAmount", kRange, 0, 1});
  names.push_back({"tuningCent12", "/tuningCents/11", kRange, -100, 100});
  const Name top[] = {
      {"modIndex", "/modIndex", kAsIs},
      {"ringAmount", "/ringAmount", kRange, 0, 1},
      {"glide", "/glide", kRange, 0, 5},
      {"globalPitch", "/globalPitch", kRange, -24, 24},
      {"level", "/level", kRange, 0, 128},
      {"pan", "/pan", kAsIs},
      {"analog", "/analog", kRange, 0, 1},
      {"finalGain", "/finalGain", kRange, 0, 2},
      {"fmOn", "/fmOn", kSwitch},
      {"ringOn", "/ringOn", kSwitch},
      {"mono", "/mono", kSwitch},
      {"mpe", "/mpe", kSwitch},
      {"analogOn", "/analogOn", kSwitch},
      {"dFilterMorph", "/dfilter/morphDrive", kRange, 0, 128},
      {"dFilterCutoff", "/dfilter/cutoff", kRange, 0, 128},
      {"dFilterReso", "/dfilter/reso", kRange, 0, 128},
      {"dFilterLevel", "/dfilter/level", kRange, 0, 128},
      {"dFilterEnvAmt", "/dfilter/envAmt", kRange, -64, 64},
      {"dFilterLfoAmt", "/dfilter/lfoAmt", kRange, -64, 64},
      {"dFilterKeytrack", "/dfilter/keytrack", kRange, -200, 200},
      {"aFilterPreDrive", "/afilter/preDrive", kRange, 0, 128},
      {"aFilterCutoff", "/afilter/cutoff", kRange, 0, 128},
      {"aFilterReso", "/afilter/reso", kRange, 0, 128},
      {"aFilterEnvAmt", "/afilter/envAmt", kRange, -64, 64},
      {"aFilterLfoAmt", "/afilter/lfoAmt", kRange, -64, 64},
      {"aFilterKeytrack", "/afilter/keytrack", kRange, -200, 200},
      {"vcaOscsLevel", "/vca/oscsLevel", kRange, 0, 128},
      {"vcaLevel", "/vca/vcaLevel", kRange, 0, 128},
      {"vcaInitialLevel", "/vca/initialLevel", kRange, 0, 128},
      {"vcaLfo3Amount", "/vca/lfo3Amount", kRange, -64, 64},
      {"vcaVelocityEnv", "/vca/velocityEnv", kRange, -64, 64},
      {"vcaPolyat", "/vca/polyat", kRange, -64, 64},
      {"particleMix", "/particle/mix", kRange, 0, 1},
      {"particleSize", "/particle/size", kRange, 0, 1},
      {"particleDensity", "/particle/density", kRange, 0, 1},
      {"particleSpread", "/particle/spread", kRange, 0, 1},
      {"particlePitch", "/particle/pitch", kRange, 0, 1},
      {"particleOn", "/particle/on", kSwitch},
      {"arpGate", "/arp/gate", kRange, 5, 150},
      {"arpTempo", "/arp/tempo", kRange, 30, 240},
      {"arpSwing", "/arp/swing", kRange, 25, 75},
      {"arpRatchet", "/arp/ratchet", kRange, 0, 127},
      {"arpChance", "/arp/chance", kRange, 0, 100},
      {"arpMidiTempo", "/arp/midiTempo", kSwitch},
      {"seqOn", "/seq/enabled", kSwitch},
      {"seqLatch", "/seq/latch", kSwitch},
      {"seqMidiTempo", "/seq/midiTempo", kSwitch},
      {"seqSwing", "/seq/swing", kRange, 25, 75},
      {"seqGate", "/seq/tracks/4/steps/20/gate", kRange, 5, 150},
      {"seqChance", "/seq/tracks/7/steps/63/chance", kRange, 0, 100},
      {"seqVelocity", "/seq/tracks/0/steps/0/velocity", kRange, 0, 1},
  };
  names.insert(names.end(), std::begin(top), std::end(top));
  // The effects: `fx` and the key; as received but for the listed ranges.
  struct Fx {
    const char* key;
    Kind kind;
    float lo = 0, hi = 0;
  };
  const Fx fx[] = {
      {"chorusRate", kAsIs},       {"chorusDepth", kAsIs},       {"chorusOffset", kAsIs},
      {"chorusFeedback", kAsIs},   {"chorusMix", kAsIs},         {"flangerRate", kAsIs},
      {"flangerDepth", kAsIs},     {"flangerOffset", kAsIs},     {"flangerFeedback", kAsIs},
      {"flangerMix", kAsIs},       {"phaserRate", kAsIs},        {"phaserDepth", kAsIs},
      {"phaserOffset", kAsIs},     {"phaserFeedback", kAsIs},    {"phaserStages", kAsIs},
      {"phaserMix", kAsIs},        {"distDrive", kAsIs},         {"distTone", kAsIs},
      {"distAsym", kAsIs},         {"distCurve", kAsIs},         {"distOutput", kAsIs},
      {"distMix", kAsIs},          {"lofiBits", kAsIs},          {"lofiRate", kAsIs},
      {"lofiTone", kAsIs},         {"lofiMix", kAsIs},           {"delayTime", kAsIs},
      {"delayFeedback", kAsIs},    {"delayWetTone", kAsIs},      {"delayFeedbackTone", kAsIs},
      {"delayTaps", kAsIs},        {"delayMix", kAsIs},          {"delayPanSpeed", kRange, 0, 128},
      {"delaySync", kSwitch},      {"delayMidiTempo", kSwitch},  {"bbdTime", kRange, 5, 500},
      {"bbdFilter", kRange, 600, 10000}, {"bbdFeedback", kRange, 0, 128}, {"bbdMix", kRange, 0, 100},
      {"bbdModDepth", kRange, 0, 128}, {"bbdModRate", kRange, 0.05f, 10}, {"reverbPredelay", kAsIs},
      {"reverbTime", kAsIs},       {"reverbSize", kAsIs},        {"reverbDiffusion", kAsIs},
      {"reverbDensity", kAsIs},    {"reverbErLevel", kAsIs},     {"reverbModDepth", kAsIs},
      {"reverbModRate", kAsIs},    {"reverbWidth", kAsIs},       {"reverbTone", kAsIs},
      {"reverbHiDamp", kAsIs},     {"reverbLoDamp", kAsIs},      {"reverbMix", kAsIs},
      {"rotarySpeed", kAsIs},      {"rotaryCrossover", kAsIs},   {"rotaryDepth", kAsIs},
      {"rotaryInertia", kAsIs},    {"rotarySpread", kAsIs},      {"rotaryMix", kAsIs},
      {"tremoloRate", kAsIs},      {"tremoloDepth", kAsIs},      {"tremoloMix", kAsIs},
      {"vibratoRate", kAsIs},      {"vibratoDepth", kAsIs},      {"vibratoMix", kAsIs},
      {"eqLowGain", kRange, -24, 24}, {"eqLowFreq", kRange, 20, 1000}, {"eqP1Gain", kRange, -24, 24},
      {"eqP1Freq", kRange, 20, 8000}, {"eqP1Q", kRange, 0.1f, 10}, {"eqP2Gain", kRange, -24, 24},
      {"eqP2Freq", kRange, 100, 12000}, {"eqP2Q", kRange, 0.1f, 10}, {"eqP3Gain", kRange, -24, 24},
      {"eqP3Freq", kRange, 500, 16000}, {"eqP3Q", kRange, 0.1f, 10}, {"eqHighGain", kRange, -24, 24},
      {"eqHighFreq", kRange, 1000, 16000}, {"eqMix", kRange, 0, 100}, {"wahRate", kAsIs},
      {"wahDepth", kAsIs},         {"wahCutoff", kAsIs},         {"wahQ", kAsIs},
      {"wahMix", kAsIs},           {"ampDrive", kAsIs},          {"ampPedalDrive", kAsIs},
      {"ampPedalTone", kAsIs},     {"ampPedalLevel", kAsIs},     {"ampBass", kAsIs},
      {"ampMid", kAsIs},           {"ampTreble", kAsIs},         {"ampPresence", kAsIs},
      {"ampDepth", kAsIs},         {"ampMaster", kAsIs},         {"ampSag", kAsIs},
      {"ampSpeaker", kAsIs},       {"ampGate", kAsIs},           {"ampOut", kAsIs},
      {"ampMix", kAsIs},
  };
  for (const Fx& f : fx) {
    std::string key = f.key;
    std::string name = "fx" + std::string(1, static_cast<char>(key[0] - 'a' + 'A')) + key.substr(1);
    names.push_back({name, "/fx/" + key, f.kind, f.lo, f.hi});
  }
  return names;
}

TEST(FlatNames, EveryNumericNameStoresWithinItsRange) {
  const std::vector<Name> names = numeric_names();
  // Two slots of each family, five single names, 51 top-level names and the
  // effects' 107 but for the seven rounded ones (tested below).
  EXPECT_EQ(names.size(), 2u * (17 + 13 + 30 + 14 + 8) + 5 + 51 + 100);
  for (const Name& n : names) {
    SCOPED_TRACE(n.name);
    SynthParams doc = synth_params_default();
    auto set = [&](float v) {
      Refusal r = set_param(doc, n.name, v);
      EXPECT_FALSE(r) << *r;
      return value_at(doc, n.path);
    };
    switch (n.kind) {
      case kRange:
        EXPECT_EQ(set(n.lo - 1000), n.lo);
        EXPECT_EQ(set(n.hi + 1000), n.hi);
        EXPECT_EQ(set(n.lo + (n.hi - n.lo) / 4), static_cast<double>(n.lo + (n.hi - n.lo) / 4));
        EXPECT_EQ(set(std::numeric_limits<float>::infinity()), n.hi);
        break;
      case kMin:
        EXPECT_EQ(set(-5), n.lo);
        EXPECT_EQ(set(1e30f), static_cast<double>(1e30f));
        break;
      case kAsIs:
        EXPECT_EQ(set(-12345.5f), -12345.5);
        EXPECT_EQ(set(7.25f), 7.25);
        EXPECT_EQ(set(-std::numeric_limits<float>::infinity()), -static_cast<double>(std::numeric_limits<float>::max()));
        break;
      case kSwitch:
        EXPECT_EQ(set(0.6f), 1);
        EXPECT_EQ(set(0.5f), 0);
        EXPECT_EQ(set(1), 1);
        EXPECT_EQ(set(-1), 0);
        break;
    }
  }
}

// Names whose value is rounded, cut or mapped by a rule of its own.
TEST(FlatNames, IntegerAndRoundedNames) {
  struct Row {
    const char* name;
    float value;
    const char* path;
    double stored;
  };
  const Row rows[] = {
      {"voices", 4.7f, "/voices", 4},
      {"voices", 0, "/voices", 1},
      {"voices", 99, "/voices", 16},
      {"arpLength", 4.5f, "/arp/length", 5},
      {"arpLength", 40, "/arp/length", 32},
      {"arpOctaveRange", 2.5f, "/arp/octaveRange", 3},
      {"arpOctaveRange", 0, "/arp/octaveRange", 1},
      {"arpDivision", 2.9f, "/arp/division", 2},
      {"arpDivision", -3, "/arp/division", 0},
      {"arpDivision", 1e30f, "/arp/division", 17},
      {"seqDivision", 2.9f, "/seq/division", 3},
      {"seqDivision", -3, "/seq/division", 0},
      {"seqDivision", 40, "/seq/division", 17},
      {"tuningRoot", -1, "/tuningRoot", 11},
      {"tuningRoot", 25, "/tuningRoot", 1},
      {"tuningRoot", 11.6f, "/tuningRoot", 0},
      {"solo", -0.2f, "/solo", -1},
      {"solo", 3.6f, "/solo", 4},
      {"solo", 30, "/solo", 9},
      {"bendRange", -30, "/bendRange", 24},
      {"bendRange", -3, "/bendRange", 3},
      {"algorithm", 69.9f, "/algorithm", 69},
      {"algorithm", 300, "/algorithm", 69},
      {"algorithm", -4, "/algorithm", 0},
      {"env2Decay", 0, "/envs/1/decay", 0.0001f},
      {"env2Hold", -1, "/envs/1/hold", 0},
      {"lfo1Div", 7.5f, "/lfos/0/div", 8},
      {"lfo1Div", 40, "/lfos/0/div", 23},
      {"lfo1Steps", 7.5f, "/lfos/0/steps", 7.5},
      {"osc3Octave", 2.5f, "/oscs/2/octave", 3},
      {"osc3Octave", -9, "/oscs/2/octave", -4},
      {"osc3Level", -5, "/oscs/2/level", -5},
      {"osc3Pan", 2, "/oscs/2/pan", 1},
      {"seqStep2_5Note", -7.6f, "/seq/tracks/1/steps/4/note", -7.6f},
      {"seqStep2_5Ratchet", 3.9f, "/seq/tracks/1/steps/4/ratchet", 3.9f},
      {"seqTrack2Length", 0, "/seq/tracks/1/length", 1},
      {"seqTrack2Length", -4, "/seq/tracks/1/length", 1},
      {"seqTrack2Length", 7.5f, "/seq/tracks/1/length", 8},
      {"seqTrack2Length", 100, "/seq/tracks/1/length", 64},
      {"seqLength", 0, "/seq/tracks/7/length", 1},
      {"fxDelayDiv", 7.5f, "/fx/delayDiv", 8},
      {"fxDelayDiv", 99, "/fx/delayDiv", 23},
      {"fxDelayLeftDiv", -2, "/fx/delayLeftDiv", 0},
      {"fxDelayRightDiv", 22.5f, "/fx/delayRightDiv", 23},
      {"fxDelayLeftCount", 2.5f, "/fx/delayLeftCount", 3},
      {"fxDelayRightCount", 12, "/fx/delayRightCount", 8},
      {"fxReverbShimmerPitch", 7.4f, "/fx/reverbShimmerPitch", 7},
      {"fxReverbShimmerPitch", -30, "/fx/reverbShimmerPitch", -24},
      {"fxBbdStages", 1000.5f, "/fx/bbdStages", 1001},
      {"fxBbdStages", -7.2f, "/fx/bbdStages", -7},
      {"tuningCent3", 150, "/tuningCents/2", 100},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " " + std::to_string(r.value));
    SynthParams doc = synth_params_default();
    Refusal refusal = set_param(doc, r.name, r.value);
    ASSERT_FALSE(refusal) << *refusal;
    EXPECT_EQ(value_at(doc, r.path), r.stored);
  }
}

TEST(FlatNames, WholeSequenceAndFilling) {
  SynthParams doc = synth_params_default();
  doc.seq.tracks.resize(3);
  doc.seq.tracks[1].steps.resize(5);
  EXPECT_EQ(set_param(doc, "seqTrack2Foo", 1), "unknown sequencer track field: Foo");
  EXPECT_EQ(doc.seq.tracks.size(), 8u);  // the filling stays
  EXPECT_EQ(doc.seq.tracks[1].steps.size(), 5u);
  EXPECT_EQ(doc.seq.tracks[7], seq_track_default());
  EXPECT_EQ(set_param(doc, "seqStep2_5Foo", 1), "unknown sequencer step field: Foo");
  EXPECT_EQ(doc.seq.tracks[1].steps.size(), 64u);
  EXPECT_FALSE(set_param(doc, "seqGate", 200));
  for (const SeqTrackDto& t : doc.seq.tracks)
    for (const SeqStepDto& s : t.steps) EXPECT_EQ(s.gate, 150.0f);
  EXPECT_FALSE(set_param(doc, "seqLength", 0));
  for (const SeqTrackDto& t : doc.seq.tracks) EXPECT_EQ(t.length, 1u);
  EXPECT_FALSE(set_param(doc, "seqVelocity", -1));
  EXPECT_EQ(doc.seq.tracks[5].steps[9].velocity, 0.0f);
  EXPECT_FALSE(set_param(doc, "seqChance", 50));
  EXPECT_EQ(doc.seq.tracks[5].steps[9].chance, 50.0f);

  // Operator lists fill up to six entries; a longer list keeps its extras.
  doc.oscs[1].dx7Ratios.clear();
  EXPECT_FALSE(set_param(doc, "osc2Dx7Ratio3", 20));
  EXPECT_EQ(doc.oscs[1].dx7Ratios, (std::vector<float>{1, 1, 15, 1, 1, 1}));
  doc.oscs[1].dx7Levels.assign(8, 0.1f);
  EXPECT_FALSE(set_param(doc, "osc2Dx7Level+2", 0.5f));
  EXPECT_EQ(doc.oscs[1].dx7Levels, (std::vector<float>{0.1f, 0.5f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f}));

  // Tuning degrees make the list exactly twelve long.
  doc.tuningCents = {5, 6};
  EXPECT_FALSE(set_param(doc, "tuningCent+4", -150));
  EXPECT_EQ(doc.tuningCents, (std::vector<float>{5, 6, 0, -100, 0, 0, 0, 0, 0, 0, 0, 0}));
  doc.tuningCents.assign(20, 1);
  EXPECT_FALSE(set_param(doc, "tuningCent1", 2));
  EXPECT_EQ(doc.tuningCents.size(), 12u);

  // `Ring` of any oscillator is the document's ring amount.
  const OscDto before = doc.oscs[2];
  EXPECT_FALSE(set_param(doc, "osc3Ring", 0.7f));
  EXPECT_EQ(doc.ringAmount, 0.7f);
  EXPECT_EQ(doc.oscs[2], before);

  // Noise names: a short list gains one default entry first.
  doc.noise.clear();
  EXPECT_FALSE(set_param(doc, "noise1Level", 0.5f));
  ASSERT_EQ(doc.noise.size(), 2u);
  EXPECT_EQ(doc.noise[0].level, 0.5f);
  doc.noise.clear();
  EXPECT_FALSE(set_param(doc, "osc10EnvSustain", 2));
  ASSERT_EQ(doc.noise.size(), 2u);
  EXPECT_EQ(doc.noise[1].env.sustain, 1.0f);
}

TEST(FlatNames, Refusals) {
  struct Row {
    const char* name;
    const char* refusal;
  };
  const Row rows[] = {
      {"osc0Level", "oscillator numbers start at 1"},
      {"osc1", "unknown parameter: osc1"},
      {"oscLevel", "unknown parameter: oscLevel"},
      {"osc99999999999999999999Level", "unknown parameter: osc99999999999999999999Level"},
      {"osc12Level", "no oscillator 12"},
      {"osc1Colour", "unknown oscillator field: Colour"},
      {"osc2Dx7Ratio7", "unknown oscillator field: Dx7Ratio7"},
      {"osc2Dx7Ratio", "unknown oscillator field: Dx7Ratio"},
      {"osc2Source", "unknown oscillator field: Source"},
      {"env0Attack", "ENV numbers start at 1"},
      {"env6Attack", "no ENV 6"},
      {"env1Atk", "unknown ENV field: Atk"},
      {"env1EnvLoop", "unknown ENV field: EnvLoop"},
      {"env1", "unknown parameter: env1"},
      {"envXAttack", "unknown parameter: envXAttack"},
      {"lfo0Rate", "LFO numbers start at 1"},
      {"lfo6Rate", "no LFO 6"},
      {"lfo1Wave", "unknown LFO field: Wave"},
      {"noise3Level", "noise oscillators are 1 and 2"},
      {"noise0Level", "noise oscillators are 1 and 2"},
      {"noise1Kind", "unknown noise oscillator field: Kind"},
      {"osc9level", "unknown noise oscillator field: level"},
      {"seqStep2_70Gate", "a track has 64 steps"},
      {"seqStep2_0Gate", "a track has 64 steps"},
      {"seqStep9_1Gate", "sequencer tracks are 1 to 8"},
      {"seqStep0_1Gate", "sequencer tracks are 1 to 8"},
      {"seqStep2_Gate", "unknown parameter: seqStep2_Gate"},
      {"seqStepX_1Gate", "unknown parameter: seqStepX_1Gate"},
      {"seqStep2Gate", "unknown parameter: seqStep2Gate"},
      {"seqTrack9On", "sequencer tracks are 1 to 8"},
      {"seqTrack0On", "sequencer tracks are 1 to 8"},
      {"tuningCent13", "tuning degrees are 1-12"},
      {"tuningCent0", "tuning degrees are 1-12"},
      {"tuningCent", "unknown parameter: tuningCent"},
      {"tuningCent+", "unknown parameter: tuningCent+"},
      {"tuningCent-1", "unknown parameter: tuningCent-1"},
      // Switches and modes that only come as text.
      {"fxReverbOn", "unknown parameter: fxReverbOn"},
      {"arpOn", "unknown parameter: arpOn"},
      {"dFilterOn", "unknown parameter: dFilterOn"},
      {"fxReverbType", "unknown parameter: fxReverbType"},
      {"tuning", "unknown parameter: tuning"},
      {"Level", "unknown parameter: Level"},
      {"", "unknown parameter: "},
  };
  for (const Row& r : rows) {
    SynthParams doc = synth_params_default();
    EXPECT_EQ(set_param(doc, r.name, 0.5f), r.refusal) << r.name;
  }
  SynthParams doc = synth_params_default();
  const SynthParams before = doc;
  EXPECT_EQ(set_param(doc, "osc3Level", std::numeric_limits<float>::quiet_NaN()), "the value is not a number");
  EXPECT_EQ(doc, before);
  doc.oscs.resize(2);
  doc.envs.resize(1);
  EXPECT_EQ(set_param(doc, "osc3Level", 1), "no oscillator 3");
  EXPECT_EQ(set_param(doc, "env2Attack", 1), "no ENV 2");
}

TEST(NoiseFields, NumberAndText) {
  SynthParams doc = synth_params_default();
  doc.noise.clear();
  EXPECT_FALSE(set_noise_number_field(doc, 1, "EnvSustain", 2));
  ASSERT_EQ(doc.noise.size(), 2u);
  EXPECT_EQ(doc.noise[1].env.sustain, 1.0f);
  EXPECT_EQ(doc.noise[0], noise_default());
  doc.noise.clear();
  EXPECT_EQ(set_noise_number_field(doc, 2, "Level", 1), "noise oscillators are OSC 9 and OSC 10");
  EXPECT_EQ(doc.noise.size(), 2u);
  EXPECT_EQ(set_noise_number_field(doc, 0, "level", 1), "unknown noise oscillator field: level");
  EXPECT_FALSE(set_noise_number_field(doc, 0, "EnvAttack", 0));
  EXPECT_EQ(doc.noise[0].env.attack, 0.0001f);

  EXPECT_FALSE(set_noise_text_field(doc, 0, "Kind", "PINK"));
  EXPECT_EQ(doc.noise[0].kind, "pink");
  EXPECT_FALSE(set_noise_text_field(doc, 0, "Source", "Velvet"));
  EXPECT_EQ(doc.noise[0].kind, "velvet");
  EXPECT_EQ(set_noise_text_field(doc, 0, "Kind", "teal"), "unknown noise colour: teal");
  EXPECT_EQ(set_noise_text_field(doc, 0, "Kind", " pink"), "unknown noise colour:  pink");
  EXPECT_FALSE(set_noise_text_field(doc, 1, "EnvSource", "ENV3"));
  EXPECT_EQ(doc.noise[1].envSource, "env3");
  EXPECT_EQ(set_noise_text_field(doc, 1, "EnvSource", "env4"), "unknown oscillator ENV source: env4");
  EXPECT_EQ(set_noise_text_field(doc, 1, "Colour", "pink"), "unknown noise oscillator field: Colour");
  EXPECT_EQ(set_noise_text_field(doc, 5, "Kind", "pink"), "noise oscillators are OSC 9 and OSC 10");
}

TEST(TextParams, StoredForms) {
  struct Row {
    const char* name;
    const char* value;
    std::function<std::string(const SynthParams&)> read;
    const char* stored;
  };
  auto fx = [](std::string FxDto::*m) { return [m](const SynthParams& d) { return d.fx.*m; }; };
  auto osc3 = [](std::string OscDto::*m) { return [m](const SynthParams& d) { return d.oscs[2].*m; }; };
  auto lfo2 = [](std::string LfoDto::*m) { return [m](const SynthParams& d) { return d.lfos[1].*m; }; };
  auto env1 = [](std::string EnvDto::*m) { return [m](const SynthParams& d) { return d.envs[0].*m; }; };
  auto top = [](std::string SynthParams::*m) { return [m](const SynthParams& d) { return d.*m; }; };
  const Row rows[] = {
      {"tuning", " Just ", top(&SynthParams::tuning), "just"},
      {"tuning", "RAST", top(&SynthParams::tuning), "rast"},
      {"midiChannel", "16", top(&SynthParams::midiChannel), "16"},
      {"midiChannel", " Omni", top(&SynthParams::midiChannel), "omni"},
      {"midiChannel", "07", top(&SynthParams::midiChannel), "07"},
      {"midiChannel", "unison", top(&SynthParams::midiChannel), "unison"},
      {"seqDirection", " Ping-Pong ", [](const SynthParams& d) { return d.seq.direction; }, "ping-pong"},
      {"seqDirection", "back", [](const SynthParams& d) { return d.seq.direction; }, "back"},
      {"arpMode", "UpAndDn", [](const SynthParams& d) { return d.arp.mode; }, "upanddn"},
      {"arpOctaveMode", "ALT2", [](const SynthParams& d) { return d.arp.octaveMode; }, "alt2"},
      {"dFilterKind", " LpLdr24 ", [](const SynthParams& d) { return d.dfilter.kind; }, " LpLdr24 "},
      {"dFilterDrivePos", "POST", [](const SynthParams& d) { return d.dfilter.drivePos; }, "post"},
      {"aFilterModel", " TB303 ", [](const SynthParams& d) { return d.afilter.model; }, "tb303"},
      {"fxReverbType", "Lush", fx(&FxDto::reverbType), "lx224"},
      {"fxReverbType", "PLATE", fx(&FxDto::reverbType), "plate"},
      {"fxChorusMode", "JunoBoth", fx(&FxDto::chorusMode), "junoboth"},
      {"fxDelayPan", "Bounce", fx(&FxDto::delayPan), "bounce"},
      {"fxDelayFirst", "RANDOM", fx(&FxDto::delayFirst), "random"},
      {"fxRotaryMode", "Leslie122", fx(&FxDto::rotaryMode), "leslie122"},
      {"fxWahMode", "Manual", fx(&FxDto::wahMode), "manual"},
      {"fxAmpPedal", "BigMuff", fx(&FxDto::ampPedal), "bigmuff"},
      {"fxAmpModel", "Plexi", fx(&FxDto::ampModel), "plexi"},
      {"fxAmpCab", "G12T75", fx(&FxDto::ampCab), "g12t75"},
      {"osc3Mode", "PDSaw", osc3(&OscDto::mode), "pdsaw"},
      {"osc3Mode", "phase", osc3(&OscDto::mode), "phase"},
      {"osc3Mode", "Ring", osc3(&OscDto::mode), "ring"},
      {"osc3Mode", "sync", osc3(&OscDto::mode), "sync"},
      {"osc3Source", "wt:12", osc3(&OscDto::source), "wt:12"},
      {"osc3WtName", "Bells A", osc3(&OscDto::wtName), "Bells A"},
      {"osc3KsExcite", "Glass", osc3(&OscDto::ksExcite), "glass"},
      {"osc3PitchMode", "Ratio", osc3(&OscDto::pitchMode), "ratio"},
      {"osc3EnvSource", "Env2", osc3(&OscDto::envSource), "env2"},
      {"lfo2Wave", "Saw Down", lfo2(&LfoDto::wave), "Saw Down"},
      {"lfo2Dest", "wave scan", lfo2(&LfoDto::dest), "Wave Scan"},
      {"lfo2Dest", " RESO ", lfo2(&LfoDto::dest), "Resonance"},
      {"lfo2Dest", "", lfo2(&LfoDto::dest), "Off"},
      {"lfo2Dest", "gain", lfo2(&LfoDto::dest), "Level"},
      {"lfo2TrigSync", "Single", lfo2(&LfoDto::trigSync), "single"},
      {"env1EnvLoop", " INF ", env1(&EnvDto::envLoop), "inf"},
      {"env1EnvLoop", "2", env1(&EnvDto::envLoop), "2"},
      {"env1EnvLoop", "+50", env1(&EnvDto::envLoop), "+50"},
      {"env1EnvLoop", "Off", env1(&EnvDto::envLoop), "off"},
      {"env1StageLoop", "DelayDecay", env1(&EnvDto::stageLoop), "delaydecay"},
      {"osc9Kind", "Grey", [](const SynthParams& d) { return d.noise[0].kind; }, "grey"},
      {"noise2EnvSource", "ENV1", [](const SynthParams& d) { return d.noise[1].envSource; }, "env1"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.name) + " = '" + r.value + "'");
    SynthParams doc = synth_params_default();
    Refusal refusal = set_text_param(doc, r.name, r.value);
    ASSERT_FALSE(refusal) << *refusal;
    EXPECT_EQ(r.read(doc), r.stored);
  }
}

TEST(TextParams, SwitchesListsAndNumbers) {
  SynthParams doc = synth_params_default();
  EXPECT_EQ(set_text_param(doc, "fxReverbOn", " on"), "expected on or off, got  on");
  EXPECT_EQ(set_text_param(doc, "fxReverbOn", "YES"), "expected on or off, got yes");
  EXPECT_FALSE(set_text_param(doc, "fxReverbOn", "TRUE"));
  EXPECT_TRUE(doc.fx.reverbOn);
  EXPECT_FALSE(set_text_param(doc, "fxReverbOn", "0"));
  EXPECT_FALSE(doc.fx.reverbOn);
  const char* switches[] = {"arpOn",      "arpLatch",     "dFilterOn",     "aFilterOn",   "fxChorusOn",
                            "fxFlangerOn", "fxPhaserOn",   "fxDistOn",      "fxLofiOn",    "fxDelayOn",
                            "fxDelayPattern", "fxDelayPingPong", "fxBbdOn", "fxBbdCompand", "fxReverbOn",
                            "fxReverbShimmerFat", "fxRotaryOn", "fxTremoloOn", "fxVibratoOn", "fxEqOn",
                            "fxWahOn",    "fxAmpOn",      "fxAmpCascade"};
  for (const char* name : switches) {
    SynthParams d = synth_params_default();
    ASSERT_FALSE(set_text_param(d, name, "on")) << name;
    SynthParams off = d;
    ASSERT_FALSE(set_text_param(off, name, "off")) << name;
    EXPECT_NE(d, off) << name;
  }
  EXPECT_TRUE([&] {
    SynthParams d = synth_params_default();
    set_text_param(d, "arpOn", "1");
    set_text_param(d, "dFilterOn", "false");
    return d.arp.enabled && !d.dfilter.on;
  }());

  EXPECT_EQ(set_text_param(doc, "lfo2StepValues", "1, 2,x"), "bad step value: x");
  EXPECT_EQ(set_text_param(doc, "lfo2StepValues", "1,,2"), "bad step value: ");
  EXPECT_EQ(set_text_param(doc, "lfo2StepValues", ""), "bad step value: ");
  EXPECT_EQ(set_text_param(doc, "lfo2StepValues", "1, nan"), "bad step value:  nan");
  EXPECT_TRUE(doc.lfos[1].stepValues.empty());
  EXPECT_FALSE(set_text_param(doc, "lfo2StepValues", " 200, -300 ,1.5e1"));
  EXPECT_EQ(doc.lfos[1].stepValues, (std::vector<float>{128, -128, 15}));
  std::string seventy;
  for (int i = 0; i < 70; ++i) seventy += (i ? "," : "") + std::to_string(i);
  EXPECT_FALSE(set_text_param(doc, "lfo2StepValues", seventy + ",oops"));
  ASSERT_EQ(doc.lfos[1].stepValues.size(), 64u);
  EXPECT_EQ(doc.lfos[1].stepValues[63], 63.0f);

  EXPECT_FALSE(set_text_param(doc, "fxDelayLeftDiv", "7.5"));
  EXPECT_EQ(doc.fx.delayLeftDiv, 8.0f);
  EXPECT_FALSE(set_text_param(doc, "fxDelayRightDiv", " 99 "));
  EXPECT_EQ(doc.fx.delayRightDiv, 23.0f);
  EXPECT_EQ(set_text_param(doc, "fxDelayLeftDiv", "eighth"), "delay note value: expected a number, got eighth");
  EXPECT_EQ(set_text_param(doc, "fxDelayLeftDiv", " inf"), "delay note value: expected a number, got  inf");
  EXPECT_EQ(doc.fx.delayLeftDiv, 8.0f);
  EXPECT_EQ(parse_delay_note("-2").index, 0.0f);
  EXPECT_FALSE(set_text_param(doc, "fxBbdStages", " 2048.4 "));
  EXPECT_EQ(doc.fx.bbdStages, 2048.0f);
  EXPECT_FALSE(set_text_param(doc, "fxBbdStages", "-3.5"));
  EXPECT_EQ(doc.fx.bbdStages, -4.0f);
  EXPECT_EQ(set_text_param(doc, "fxBbdStages", "many"), "BBD stages: expected a number, got many");
  EXPECT_EQ(set_text_param(doc, "fxBbdStages", "0x10"), "BBD stages: expected a number, got 0x10");

  EXPECT_FALSE(set_text_param(doc, "fxOrder", "reverb, reverb,chorus"));
  EXPECT_EQ(doc.fx.order, (std::vector<std::string>{"reverb", "chorus", "flanger", "phaser", "dist", "amp", "lofi",
                                                     "rotary", "tremolo", "vibrato", "wah", "eq", "echo", "bbd"}));
  // Kinds left out follow their nearest lower neighbour, as the rack resolves an order.
  EXPECT_FALSE(set_text_param(doc, "fxOrder", "Delay, bucket, rig, what"));
  EXPECT_EQ(doc.fx.order, (std::vector<std::string>{"chorus", "flanger", "phaser", "dist", "echo", "bbd", "reverb",
                                                     "amp", "lofi", "rotary", "tremolo", "vibrato", "wah", "eq"}));
  EXPECT_FALSE(set_text_param(doc, "fxOrder", ""));
  EXPECT_EQ(doc.fx.order, fx_settings_default().order);
}

TEST(TextParams, CustomTuningStartsFromThePreviousSystem) {
  SynthParams doc = synth_params_default();
  ASSERT_FALSE(set_text_param(doc, "tuning", "just"));
  doc.tuningCents = {1, 2, 3};
  ASSERT_FALSE(set_text_param(doc, "tuning", "Custom"));
  EXPECT_EQ(doc.tuning, "custom");
  const TuningTable just = *build_tuning("just");
  EXPECT_EQ(doc.tuningCents, std::vector<float>(just.begin(), just.end()));
  // From custom to custom nothing is known to start from.
  doc.tuningCents = {1, 2, 3};
  ASSERT_FALSE(set_text_param(doc, "tuning", "custom"));
  EXPECT_EQ(doc.tuningCents, (std::vector<float>{1, 2, 3}));
}

TEST(TextParams, Refusals) {
  struct Row {
    const char* name;
    const char* value;
    const char* refusal;
  };
  const Row rows[] = {
      {"tuning", "Just (5-limit)", "unknown tuning: Just (5-limit)"},
      {"midiChannel", "0", "MIDI channel must be omni, unison or 1-16, not 0"},
      {"midiChannel", "17", "MIDI channel must be omni, unison or 1-16, not 17"},
      {"midiChannel", "+3", "MIDI channel must be omni, unison or 1-16, not +3"},
      {"seqDirection", "Sideways", "unknown sequencer direction: Sideways"},
      {"arpMode", " up", "unknown arp mode:  up"},
      {"arpOctaveMode", "down", "unknown arp octave mode: down"},
      {"dFilterKind", "lowpass", "unknown digital filter type: lowpass"},
      {"dFilterDrivePos", " post", "drive position must be pre or post, not  post"},
      {"aFilterModel", "ms20", "unknown analog filter model: ms20"},
      {"fxReverbType", "rev7", "unknown reverb type: rev7"},
      {"fxReverbType", "T246", "unknown reverb type: T246"},
      {"fxChorusMode", "Dimension", "unknown chorus mode: Dimension"},
      {"fxDelayPan", "wide", "unknown delay pan mode: wide"},
      {"fxDelayFirst", "Centre", "echo pattern side must be left, right or random, not Centre"},
      {"fxRotaryMode", "fast", "unknown rotary mode: fast"},
      {"fxWahMode", "pedal", "unknown wah mode: pedal"},
      {"fxAmpPedal", "wah", "unknown pedal: wah"},
      {"fxAmpModel", "Marshall", "unknown amp model: Marshall"},
      {"fxAmpCab", "4x12", "unknown cabinet: 4x12"},
      {"osc3Mode", "Freq ", "unknown oscillator mode: Freq "},
      {"osc3PitchMode", "hz", "unknown pitch mode: hz"},
      {"osc3EnvSource", "env4", "unknown oscillator ENV source: env4"},
      {"osc3Colour", "red", "unknown text parameter: osc3Colour"},
      {"osc3Level", "1", "unknown text parameter: osc3Level"},
      {"osc0Mode", "pw", "oscillator numbers start at 1"},
      {"osc12Mode", "pw", "no oscillator 12"},
      {"osc10Kind", "teal", "unknown noise colour: teal"},
      {"noise3Kind", "pink", "noise oscillators are 1 and 2"},
      {"lfo0Wave", "sine", "LFO numbers start at 1"},
      {"lfo6Wave", "sine", "no LFO 6"},
      {"lfo2Dest", "tremolo", "unknown LFO destination: tremolo"},
      {"lfo2TrigSync", "retrig", "unknown LFO trig sync: retrig"},
      {"lfo2Rate", "4", "unknown LFO text field: Rate"},
      {"env0EnvLoop", "inf", "ENV numbers start at 1"},
      {"env9EnvLoop", "inf", "no ENV 9"},
      {"env1EnvLoop", "1", "Env Loop must be off, inf or 2-50, not 1"},
      {"env1EnvLoop", "51", "Env Loop must be off, inf or 2-50, not 51"},
      {"env1EnvLoop", "forever", "Env Loop must be off, inf or 2-50, not forever"},
      {"env1StageLoop", " delayHold", "unknown stage loop:  delayHold"},
      {"env1Attack", "1", "unknown ENV text field: Attack"},
      {"fxReverbMix", "20", "unknown text parameter: fxReverbMix"},
      {"level", "64", "unknown text parameter: level"},
      {"nothing", "x", "unknown text parameter: nothing"},
  };
  for (const Row& r : rows) {
    SynthParams doc = synth_params_default();
    const SynthParams before = doc;
    EXPECT_EQ(set_text_param(doc, r.name, r.value), r.refusal) << r.name << " = '" << r.value << "'";
    EXPECT_EQ(doc, before) << r.name;
  }
  // The one change a refusal keeps: the noise list filled up to two.
  SynthParams doc = synth_params_default();
  doc.noise.clear();
  EXPECT_EQ(set_text_param(doc, "noise2Kind", "teal"), "unknown noise colour: teal");
  EXPECT_EQ(doc.noise.size(), 2u);
  EXPECT_EQ(enum_name(6), "Wave Scan");
  EXPECT_EQ(enum_name(0), "Off");
  EXPECT_EQ(enum_name(3), "Resonance");
  EXPECT_EQ(enum_name(200), "Off");
}

}  // namespace
}  // namespace tonewright

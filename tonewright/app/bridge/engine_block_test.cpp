#include "tonewright/app/bridge/engine_block.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "tonewright/app/bridge/bridge_test_support.h"
#include "tonewright/app/bridge/numbers.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/engine/src/soundfont/sf_builder_test_util.h"
#include "tonewright/engine/src/tuning/tuning.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using bridge_testing::full_patch;
using bridge_testing::render_block;

// Hostile floats stored in integer fields, as a reader or an older program might.
std::uint8_t sat8(float v) { return bridge::saturate<std::uint8_t>(v); }
std::int32_t sat32(float v) { return bridge::saturate<std::int32_t>(v); }
std::uint64_t sat64(float v) { return bridge::saturate<std::uint64_t>(v); }

EnginePatch build(const SynthParams& p, float rate = 48000.0f, const WavetableCache& cache = {}) {
  return engine_patch_from_params(p, rate, cache);
}

// One document change and what the block must then hold.
struct Case {
  const char* what;
  std::function<void(SynthParams&)> change;
  std::function<void(const EnginePatch&)> check;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SynthParams p = synth_params_default();
    c.change(p);
    c.check(build(p));
  }
}

TEST(EngineBlock, TopLevelFields) {
  run({
      {"voices 0", [](SynthParams& p) { p.voices = 0; }, [](const EnginePatch& b) { EXPECT_EQ(b.voices, 1u); }},
      {"voices 16", [](SynthParams& p) { p.voices = 16; }, [](const EnginePatch& b) { EXPECT_EQ(b.voices, 16u); }},
      {"voices 200", [](SynthParams& p) { p.voices = 200; }, [](const EnginePatch& b) { EXPECT_EQ(b.voices, 16u); }},
      {"glide 7", [](SynthParams& p) { p.glide = 7; }, [](const EnginePatch& b) { EXPECT_EQ(b.glide, 5.0f); }},
      {"bend -3", [](SynthParams& p) { p.bendRange = -3; }, [](const EnginePatch& b) { EXPECT_EQ(b.bendRange, 0.0f); }},
      {"pitch 30", [](SynthParams& p) { p.globalPitch = 30; },
       [](const EnginePatch& b) { EXPECT_EQ(b.globalPitch, 24.0f); }},
      {"pitch -30", [](SynthParams& p) { p.globalPitch = -30; },
       [](const EnginePatch& b) { EXPECT_EQ(b.globalPitch, -24.0f); }},
      {"root 14", [](SynthParams& p) { p.tuningRoot = 14; }, [](const EnginePatch& b) { EXPECT_EQ(b.tuningRoot, 11); }},
      {"level 128", [](SynthParams& p) { p.level = 128; }, [](const EnginePatch& b) { EXPECT_EQ(b.level, 2.0f); }},
      {"level 640", [](SynthParams& p) { p.level = 640; }, [](const EnginePatch& b) { EXPECT_EQ(b.level, 10.0f); }},
      {"level -5", [](SynthParams& p) { p.level = -5; }, [](const EnginePatch& b) { EXPECT_EQ(b.level, 0.0f); }},
      {"analog off", [](SynthParams& p) { p.analogOn = false, p.analog = 0.7f; },
       [](const EnginePatch& b) { EXPECT_EQ(b.analog, 0.0f); }},
      {"analog 1.5", [](SynthParams& p) { p.analogOn = true, p.analog = 1.5f; },
       [](const EnginePatch& b) { EXPECT_EQ(b.analog, 1.0f); }},
      {"fm off", [](SynthParams& p) { p.fmOn = false, p.algorithm = 40, p.modIndex = 3; },
       [](const EnginePatch& b) { EXPECT_EQ(b.algorithm, 0); EXPECT_EQ(b.modIndex, 0.0f); }},
      {"fm on", [](SynthParams& p) { p.fmOn = true, p.algorithm = 40, p.modIndex = 3; },
       [](const EnginePatch& b) { EXPECT_EQ(b.algorithm, 40); EXPECT_EQ(b.modIndex, 3.0f); }},
      // The cross-modulation table has 70 layouts.
      {"fm 200", [](SynthParams& p) { p.fmOn = true, p.algorithm = 200; },
       [](const EnginePatch& b) { EXPECT_EQ(b.algorithm, 69); }},
      {"ring off", [](SynthParams& p) { p.ringOn = false, p.ringAmount = 0.5f; },
       [](const EnginePatch& b) { EXPECT_EQ(b.ringAmount, 0.0f); }},
      {"ring 3", [](SynthParams& p) { p.ringOn = true, p.ringAmount = 3; },
       [](const EnginePatch& b) { EXPECT_EQ(b.ringAmount, 1.0f); }},
      {"mono", [](SynthParams& p) { p.mono = true; }, [](const EnginePatch& b) { EXPECT_EQ(b.mono, 1); }},
  });
  const EnginePatch b = build(synth_params_default());
  EXPECT_EQ(b.lfoPhaseScatter, 1);  // seeded from the clock
  EXPECT_EQ(b.name, "Engine");
  EXPECT_EQ(b.transpose, 0.0f);
  EXPECT_EQ(b.controllers.expression, 1.0f);
  EXPECT_EQ(b.pan, 0.5f);
}

TEST(EngineBlock, Tuning) {
  SynthParams p = synth_params_default();
  p.tuning = "just";
  p.tuningCents.assign(12, 50.0f);
  EXPECT_EQ(build(p).tuningTable, *build_tuning("just"));
  p.tuning = " Meantone ";
  EXPECT_EQ(build(p).tuningTable, *build_tuning("meantone"));
  p.tuning = "custom";
  p.tuningCents = {120, -5, 7};
  EXPECT_EQ(build(p).tuningTable, (TuningTable{100, -5, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  p.tuningCents.assign(20, -300.0f);
  TuningTable low;
  low.fill(-100);
  EXPECT_EQ(build(p).tuningTable, low);
}

TEST(EngineBlock, EverySampleRateReachesEveryEnvelope) {
  SynthParams p = synth_params_default();
  p.envs.resize(2);
  p.noise.clear();
  for (float rate : {44100.0f, 48000.0f}) {
    const EnginePatch b = build(p, rate);
    EXPECT_EQ(b.sampleRate, rate);
    for (const Envelope& e : b.envs) EXPECT_EQ(e.sampleRate, rate);
    for (const Envelope& e : b.noiseEnvs) EXPECT_EQ(e.sampleRate, rate);
    for (const OscSettings& o : b.oscs) EXPECT_EQ(o.env.sampleRate, rate);
  }
  // Envelopes the document lacks keep the default shapes.
  const EnginePatch b = build(p);
  EXPECT_EQ(b.envs[2].attack, 0.01f);
  EXPECT_EQ(b.envs[2].sustain, 0.5f);
  EXPECT_EQ(b.envs[4].release, 0.2f);
  // Apart from the rate, two builds agree.
  EnginePatch a = build(full_patch(), 44100), c = build(full_patch(), 48000);
  c.sampleRate = 44100;
  for (Envelope* e : {&c.envs[0], &c.envs[1], &c.envs[2], &c.envs[3], &c.envs[4], &c.noiseEnvs[0], &c.noiseEnvs[1]})
    e->sampleRate = 44100;
  for (OscSettings& o : c.oscs) o.env.sampleRate = 44100;
  EXPECT_TRUE(a == c);
  EXPECT_EQ(build(p, std::numeric_limits<float>::quiet_NaN()).sampleRate, 48000.0f);
  EXPECT_EQ(build(p, -1).sampleRate, 48000.0f);
  EXPECT_EQ(build(p, 1e9f).sampleRate, 768000.0f);
}

TEST(EngineBlock, OscillatorFields) {
  run({
      {"three oscillators", [](SynthParams& p) { p.oscs.resize(3); },
       [](const EnginePatch& b) {
         const OscDto d = osc_default();
         for (std::size_t i = 3; i < 8; ++i) {
           EXPECT_EQ(b.oscs[i].on, 1);  // osc_default is on, unlike the init patch's
           EXPECT_EQ(b.oscs[i].level, d.level);
           EXPECT_EQ(b.oscs[i].shape, 0);
           EXPECT_EQ(b.oscs[i].env.attack, 0.005f);
         }
       }},
      {"Saw", [](SynthParams& p) { p.oscs[0].source = "Saw"; }, [](const EnginePatch& b) { EXPECT_EQ(b.oscs[0].shape, 0); }},
      {"shapes", [](SynthParams& p) { p.oscs[0].source = "saw", p.oscs[1].source = "triangle", p.oscs[2].source = "square"; },
       [](const EnginePatch& b) {
         EXPECT_EQ(b.oscs[0].shape, 2);
         EXPECT_EQ(b.oscs[1].shape, 1);
         EXPECT_EQ(b.oscs[2].shape, 3);
         EXPECT_EQ(b.oscs[0].position, 127.5f);
       }},
      {"wt missing", [](SynthParams& p) { p.oscs[0].source = "wt:12", p.oscs[1].source = "wt:", p.oscs[2].source = "wt:+"; },
       [](const EnginePatch& b) {
         for (int i = 0; i < 3; ++i) {
           EXPECT_EQ(b.oscs[i].shape, 2);
           EXPECT_EQ(b.oscs[i].useWavetable, 0);
         }
       }},
      {"sf on a super slot", [](SynthParams& p) { p.oscs[3].source = "sf:/nowhere.sf2|0:1"; },
       [](const EnginePatch& b) {
         EXPECT_EQ(b.oscs[3].special.kind, SpecialKind::Super);
         EXPECT_EQ(b.oscs[3].shape, 0);
         EXPECT_EQ(b.oscs[3].on, 0);  // off in the init patch
       }},
      {"semitones", [](SynthParams& p) { p.oscs[0].octave = 1, p.oscs[0].ratio = 0, p.oscs[0].tune = 50; },
       [](const EnginePatch& b) { EXPECT_FLOAT_EQ(b.oscs[0].pitch, 12.5f); }},
      // An octave doubles a ratio or a frequency; cents scale it.
      {"ratio", [](SynthParams& p) { p.oscs[0].pitchMode = "ratio", p.oscs[0].ratio = 1.5f, p.oscs[0].octave = 1; },
       [](const EnginePatch& b) { EXPECT_EQ(b.oscs[0].pitchMode, 1); EXPECT_FLOAT_EQ(b.oscs[0].pitch, 3.0f); }},
      {"ratio cents",
       [](SynthParams& p) {
         p.oscs[0].pitchMode = "Ratio", p.oscs[0].ratio = 2, p.oscs[0].octave = -1, p.oscs[0].tune = 100;
       },
       [](const EnginePatch& b) { EXPECT_FLOAT_EQ(b.oscs[0].pitch, std::exp2(1.0f / 12)); }},
      {"frequency", [](SynthParams& p) { p.oscs[0].pitchMode = "frequency", p.oscs[0].ratio = 220, p.oscs[0].octave = 1; },
       [](const EnginePatch& b) { EXPECT_EQ(b.oscs[0].pitchMode, 2); EXPECT_FLOAT_EQ(b.oscs[0].pitch, 440.0f); }},
      {"phase 360", [](SynthParams& p) { p.oscs[0].phase = 360, p.oscs[1].phase = 540, p.oscs[2].phase = 90; },
       [](const EnginePatch& b) {
         EXPECT_EQ(b.oscs[0].phase, 0.0f); EXPECT_EQ(b.oscs[1].phase, 0.0f); EXPECT_EQ(b.oscs[2].phase, 0.25f);
       }},
      {"width", [](SynthParams& p) { p.oscs[0].width = 0, p.oscs[1].width = 128, p.oscs[2].width = 64; },
       [](const EnginePatch& b) {
         EXPECT_EQ(b.oscs[0].width, 0.02f); EXPECT_EQ(b.oscs[1].width, 0.98f); EXPECT_EQ(b.oscs[2].width, 0.5f);
       }},
      {"pan", [](SynthParams& p) { p.oscs[0].pan = 0.5f, p.oscs[1].pan = 1, p.oscs[2].pan = -3; },
       [](const EnginePatch& b) {
         EXPECT_EQ(b.oscs[0].pan, 0.0f); EXPECT_EQ(b.oscs[1].pan, 1.0f); EXPECT_EQ(b.oscs[2].pan, -1.0f);
       }},
      {"scales",
       [](SynthParams& p) {
         OscDto& o = p.oscs[0];
         o.feedback = 150, o.keytrack = -300, o.initialLevel = 200, o.envLevel = -200, o.velocity = 70, o.polyat = -70;
         o.level = -5;
       },
       [](const EnginePatch& b) {
         const OscSettings& o = b.oscs[0];
         EXPECT_EQ(o.feedback, 1.0f); EXPECT_EQ(o.keytrack, -2.0f); EXPECT_EQ(o.initialLevel, 128.0f);
         EXPECT_EQ(o.envLevel, -128.0f); EXPECT_EQ(o.velocity, 64.0f); EXPECT_EQ(o.polyat, -64.0f);
         EXPECT_EQ(o.level, -5.0f);
       }},
      {"modes",
       [](SynthParams& p) {
         const char* modes[8] = {"phase", "freq", " RING ", "pw", "sync", "pdsq", "pdsaw", "pdpulse"};
         for (int i = 0; i < 8; ++i) p.oscs[i].mode = modes[i];
       },
       [](const EnginePatch& b) {
         for (int i = 0; i < 8; ++i) EXPECT_EQ(b.oscs[i].mode, i) << i;
       }},
      {"unknown texts",
       [](SynthParams& p) { p.oscs[0].mode = "", p.oscs[0].pitchMode = "hz", p.oscs[0].envSource = "env9"; },
       [](const EnginePatch& b) {
         EXPECT_EQ(b.oscs[0].mode, 1); EXPECT_EQ(b.oscs[0].pitchMode, 0); EXPECT_EQ(b.oscs[0].envSource, 0);
       }},
      {"envelope",
       [](SynthParams& p) {
         EnvDto& e = p.oscs[0].env;
         e.delay = -1, e.attack = 0, e.sustain = 2, e.release = 0, e.attackCurve = 100, e.level = 10, e.envLoop = "inf";
       },
       [](const EnginePatch& b) {
         const Envelope& e = b.oscs[0].env;
         EXPECT_EQ(e.delay, 0.0f); EXPECT_EQ(e.attack, 0.0001f); EXPECT_EQ(e.sustain, 1.0f);
         EXPECT_EQ(e.release, 0.0001f); EXPECT_EQ(e.attackCurve, 64.0f);
         EXPECT_EQ(e.level, 1.0f); EXPECT_EQ(e.envLoop, 0);  // not read for a source envelope
       }},
  });
}

TEST(EngineBlock, Models) {
  SynthParams p = synth_params_default();
  p.oscs[3].superDetune = 64;
  p.oscs[4].superMix = -1;
  p.oscs[6].ksExcite = "Piano ";
  p.oscs[6].ksBrightness = 2;
  p.oscs[6].ksSub = true;
  p.oscs[7].dx7Ratios = {2, 20};
  p.oscs[7].dx7Levels.clear();
  p.oscs[7].dx7Decay = 1;
  p.oscs[7].dx7Algorithm = 40.7f;
  EnginePatch b = build(p);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(b.oscs[i].special.kind, SpecialKind::None);
  EXPECT_EQ(b.oscs[3].special.kind, SpecialKind::Super);
  EXPECT_EQ(b.oscs[3].special.superDetune, 1.0f);
  EXPECT_EQ(b.oscs[4].special.superMix, 0.0f);
  const KarplusSettings& ks = b.oscs[6].special.karplus;
  EXPECT_EQ(b.oscs[6].special.kind, SpecialKind::Karplus);
  EXPECT_EQ(ks.ksExcite, KarplusExcite::Piano);
  EXPECT_EQ(ks.ksBrightness, 1.0f);
  EXPECT_TRUE(ks.ksSub);
  const Dx7Settings& fm = b.oscs[7].special.dx7;
  EXPECT_EQ(b.oscs[7].special.kind, SpecialKind::Dx7);
  EXPECT_EQ(fm.dx7Algorithm, 31);
  const float ratios[6] = {2, 15, 1, 1, 1, 1};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(fm.ops[k].ratio, ratios[k]);
    EXPECT_EQ(fm.ops[k].level, 0.8f);
    EXPECT_FLOAT_EQ(fm.ops[k].decay, 1.55f);
    EXPECT_FLOAT_EQ(fm.ops[k].release, 1.55f);
    EXPECT_EQ(fm.ops[k].attack, 0.002f);
    EXPECT_EQ(fm.ops[k].sustain, 0.5f);
  }
  p.oscs[6].ksExcite = "guitar";
  EXPECT_EQ(build(p).oscs[6].special.karplus.ksExcite, KarplusExcite::Guitar);
  p.oscs[6].ksExcite = "GLASS";
  EXPECT_EQ(build(p).oscs[6].special.karplus.ksExcite, KarplusExcite::Glass);
}

TEST(EngineBlock, WavetablesComeFromTheCache) {
  auto table = std::make_shared<const MipWavetable>();
  WavetableCache cache{{12, table}};
  SynthParams p = synth_params_default();
  p.oscs[0].source = "wt:12";
  p.oscs[1].source = "wt:+12";
  p.oscs[2].source = "wt:13";
  EnginePatch b = build(p, 48000, cache);
  EXPECT_EQ(b.oscs[0].useWavetable, 1);
  EXPECT_EQ(b.oscs[0].wavetable, table);
  EXPECT_EQ(b.oscs[1].wavetable, table);
  EXPECT_EQ(b.oscs[2].useWavetable, 0);
  EXPECT_EQ(b.oscs[2].shape, 2);
  EXPECT_EQ(table.use_count(), 4);  // here, the cache and two oscillators
}

TEST(EngineBlock, SoundFontSources) {
  const fs::path dir = fs::temp_directory_path() / ("bridge-sf-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<std::int16_t> pcm(500);
  for (int i = 0; i < 500; ++i) pcm[i] = static_cast<std::int16_t>(9000 * std::sin(i * 0.2));
  const auto bytes = testing::SfBuilder::one_sample(pcm, 50, 450).bytes();
  const fs::path font = dir / "a|b.sf2";
  std::ofstream(font, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());

  SynthParams p = synth_params_default();
  p.oscs[1].on = true;
  p.oscs[1].source = "sf:" + font.string() + "| 0 : +0 ";
  p.oscs[0].source = "sf:" + (dir / "missing.sf2").string() + "|0:5";
  ::testing::internal::CaptureStderr();
  EnginePatch b = build(p);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(b.oscs[1].special.kind, SpecialKind::SoundFont);
  ASSERT_TRUE(b.oscs[1].special.soundfont);
  EXPECT_EQ(b.oscs[1].on, 1);
  EXPECT_EQ(b.oscs[0].special.kind, SpecialKind::None);
  EXPECT_EQ(b.oscs[0].on, 0);
  EXPECT_EQ(err, "SoundFont " + p.oscs[0].source + ": " + (dir / "missing.sf2").string() +
                     ": No such file or directory\n");
  fs::remove_all(dir);
}

TEST(EngineBlock, Solo) {
  SynthParams p = full_patch();
  p.solo = 3;
  EnginePatch b = build(p);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.oscs[i].on, i == 3 ? 1 : 0) << i;
  EXPECT_EQ(b.noise[0].on, 0);
  EXPECT_EQ(b.noise[1].on, 0);
  p.solo = 8;
  b = build(p);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.oscs[i].on, 0);
  EXPECT_EQ(b.noise[0].on, 1);
  EXPECT_EQ(b.noise[1].on, 0);
  p.solo = -1;
  b = build(p);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(b.oscs[i].on, 1);
  EXPECT_EQ(b.noise[1].on, 1);
}

TEST(EngineBlock, Noise) {
  SynthParams p = synth_params_default();
  p.noise[0] = NoiseDto{true, "PINK", 3, 1, true, 200, -200, "env2", 70, -70, env_default()};
  p.noise.resize(1);
  EnginePatch b = build(p);
  const NoiseSettings& n = b.noise[0];
  EXPECT_EQ(n.level, 1.0f);
  EXPECT_EQ(n.pan, 1.0f);  // stays 0..1
  EXPECT_EQ(n.initialLevel, 128.0f);
  EXPECT_EQ(n.envLevel, -128.0f);
  EXPECT_EQ(n.velocity, 64.0f);
  EXPECT_EQ(n.polyat, -64.0f);
  EXPECT_EQ(n.kind, 1);
  EXPECT_EQ(n.envSource, 2);
  EXPECT_EQ(n.on, 1);
  EXPECT_EQ(n.invert, 1);
  EXPECT_EQ(b.noiseEnvs[0].sustain, 0.8f);
  // The missing second source is noise_default: off, white, the source envelope.
  EXPECT_EQ(b.noise[1].on, 0);
  EXPECT_EQ(b.noise[1].kind, 0);
  EXPECT_EQ(b.noiseEnvs[1].attack, 0.005f);
  p.noise[0].kind = "teal";
  EXPECT_EQ(build(p).noise[0].kind, 0);
}

TEST(EngineBlock, Routes) {
  struct Row {
    const char* source;
    const char* dest;
    bool kept;
    std::uint8_t kind = 0;
    std::uint64_t index = 0;
    std::uint32_t dest_kind = 0;
    std::uint64_t dest_index = 0;
    std::uint8_t cc = 0;
  };
  const Row rows[] = {
      {"lfo2+", "cutoff", true, kSrcLfoUnipolar, 1, kDstCutoff},
      {"LFO2", "cutoff", false},
      {"cc74", "dReso", true, kSrcCc, 0, kDstResonance, 0, 74},
      {"cc128", "dReso", false},
      {"cc+5", "dReso", true, kSrcCc, 0, kDstResonance, 0, 5},
      {"cc", "dReso", false},
      {"oscenv10", "pitch", true, kSrcOscEnv, 9, kDstPitch},
      {"oscenv11", "pitch", false},
      {"env0", "pitch", false},
      {"env", "pitch", false},
      {"env3", "pitch", true, kSrcEnv, 2, kDstPitch},
      // Numbers past the five envelopes and LFOs read the fifth.
      {"env9", "pitch", true, kSrcEnv, 4, kDstPitch},
      {"lfo300+", "pitch", true, kSrcLfoUnipolar, 4, kDstPitch},
      {"env99999999999999999999", "pitch", false},
      {"velocity", "osc3Level", false},
      {"velocity", "osc9Level", true, kSrcVelocity, 0, kDstNoiseLevel, 0},
      {"velocity", "osc10EnvLevel", true, kSrcVelocity, 0, kDstOscEnvLevel, 9},
      {"velocity", "osc5Detune", true, kSrcVelocity, 0, kDstOscDetune, 4},
      {"velocity", "osc2Detune", false},
      {"velocity", "osc10Pan", true, kSrcVelocity, 0, kDstNoisePan, 1},
      {"velocity", "noise2Level", true, kSrcVelocity, 0, kDstNoiseLevel, 1},
      {"velocity", "lfo5Depth", true, kSrcVelocity, 0, kDstLfoDepth, 4},
      {"velocity", "lfo6Depth", false},
      {"velocity", "lfo1Rate", true, kSrcVelocity, 0, kDstLfoRate, 0},
      {"mpey+", "resonance", true, kSrcMpeYUnipolar, 0, kDstResonance},
      {"voicemod+", "vcaLfo3", true, kSrcVoiceModUnipolar, 0, kDstVcaLfo3},
      {"constant", "scan", true, kSrcConstant, 0, kDstScan},
      {"seqmod", "Pitch", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.source) + " -> " + r.dest);
    SynthParams p = synth_params_default();
    p.mods = {ModDto{r.source, r.dest, 0.25f}};
    const EnginePatch b = build(p);
    ASSERT_EQ(b.mods.size(), r.kept ? 2u : 1u);
    if (!r.kept) continue;
    const ModRoute& m = b.mods[1];
    EXPECT_EQ(m.source, r.kind);
    EXPECT_EQ(m.sourceIndex, r.index);
    EXPECT_EQ(m.dest, r.dest_kind);
    EXPECT_EQ(m.destIndex, r.dest_index);
    if (r.kind == kSrcCc) {
      EXPECT_EQ(m.sourceArg, r.cc);
    }
    EXPECT_EQ(m.amount, 0.25f);
  }
  SynthParams p = synth_params_default();
  p.mods.clear();
  EnginePatch b = build(p);
  ASSERT_EQ(b.mods.size(), 1u);
  EXPECT_EQ(b.mods[0].source, kSrcEnv);
  EXPECT_EQ(b.mods[0].sourceIndex, 0u);
  EXPECT_EQ(b.mods[0].dest, kDstLevel);
  EXPECT_EQ(b.mods[0].amount, 1.0f);
  // Forty routes: the built-in one and the first 31; a dropped entry counts.
  p.mods.assign(40, ModDto{"velocity", "pitch", 1});
  EXPECT_EQ(build(p).mods.size(), 32u);
  p.mods[0].dest = "nowhere";
  EXPECT_EQ(build(p).mods.size(), 31u);
}

TEST(EngineBlock, ModulationEnvelopes) {
  SynthParams p = synth_params_default();
  struct Loop {
    const char* text;
    std::uint8_t count;
  };
  for (Loop l : {Loop{" INF ", 255}, {"7", 7}, {"+50", 50}, {"1", 0}, {"60", 0}, {"off", 0}, {"-3", 0}, {"", 0}}) {
    p.envs[0].envLoop = l.text;
    EXPECT_EQ(build(p).envs[0].envLoop, l.count) << l.text;
  }
  EnvDto& e = p.envs[1];
  e.level = 64;
  e.quantize = 200.7f;
  e.velCurve = -100;
  e.velEnv = 100;
  e.stageLoop = "DELAYHOLD";
  e.legato = e.reset = e.freerun = e.invert = true;
  e.decay = 0;
  Envelope m = build(p).envs[1];
  EXPECT_EQ(m.level, 0.5f);
  EXPECT_EQ(m.quantize, 128);
  EXPECT_EQ(m.velCurve, -64.0f);
  EXPECT_EQ(m.velEnv, 64.0f);
  EXPECT_EQ(m.stageLoop, 1);
  EXPECT_EQ(m.decay, 0.0001f);
  EXPECT_EQ(m.legato + m.reset + m.freerun + m.invert, 4);
  e.stageLoop = " delayHold";
  e.quantize = 3.9f;
  m = build(p).envs[1];
  EXPECT_EQ(m.stageLoop, 0);
  EXPECT_EQ(m.quantize, 3);
}

TEST(EngineBlock, Lfos) {
  SynthParams p = synth_params_default();
  LfoDto& l = p.lfos[0];
  l.stepValues.assign(100, 0.0f);
  l.stepValues[0] = 256;
  l.stepValues[1] = -64;
  l.stepValues[63] = 12.8f;
  l.stepValues[64] = 99;
  l.div = 2.5f;
  l.steps = 1;
  l.phase = -30;
  l.rate = 0;
  l.wave = "Saw Down";
  l.dest = " wave scan ";
  l.trigSync = "SINGLE";
  l.quantize = 40;
  l.delay = 100;
  l.fadeIn = 1000;
  l.level = 2;
  l.smooth = -1;
  l.oneShot = l.sync = l.midiTempo = l.semiLock = true;
  LfoSettings s = build(p).lfos[0];
  EXPECT_EQ(s.stepValues[0], 1.0f);
  EXPECT_EQ(s.stepValues[1], -0.5f);
  EXPECT_FLOAT_EQ(s.stepValues[63], 0.1f);
  EXPECT_EQ(s.div, 3);
  EXPECT_EQ(s.steps, 2);
  EXPECT_EQ(s.phase, 0.0f);
  EXPECT_EQ(s.rate, 0.001f);
  EXPECT_EQ(s.wave, kLfoSawDown);
  EXPECT_EQ(s.dest, 6);
  EXPECT_EQ(s.trigSync, 1);
  EXPECT_EQ(s.quantize, 32);
  EXPECT_EQ(s.delay, 60.0f);
  EXPECT_EQ(s.fadeIn, 600.0f);
  EXPECT_EQ(s.level, 1.0f);
  EXPECT_EQ(s.smooth, 0.0f);
  EXPECT_EQ(s.oneShot + s.sync + s.midiTempo + s.semiLock, 4);
  l.div = 30;
  l.steps = 100;
  l.wave = "sawtooth";
  l.dest = "tremolo";
  EXPECT_EQ(build(p).lfos[0].div, 23);
  EXPECT_EQ(build(p).lfos[0].steps, 64);
  EXPECT_EQ(build(p).lfos[0].wave, kLfoSine);
  EXPECT_EQ(build(p).lfos[0].dest, 0);
  struct Wave {
    const char* text;
    std::uint8_t wave;
  };
  for (Wave w : {Wave{"triangle", 1}, {"saw up", 2}, {"SAWUP", 2}, {"sawdown", 3}, {"square", 4}, {"pulse 27%", 5},
                 {"pulse13", 6}, {"S&H", 7}, {"sample & hold", 7}, {"samplehold", 7}, {"noise", 8}, {"random", 9},
                 {"step", 10}, {"Sine", 0}}) {
    l.wave = w.text;
    EXPECT_EQ(build(p).lfos[0].wave, w.wave) << w.text;
  }
  // LFOs beyond the document's list keep the defaults.
  p.lfos.resize(1);
  LfoSettings d = build(p).lfos[4];
  EXPECT_EQ(d.rate, 4.0f);
  EXPECT_EQ(d.div, 10);
  EXPECT_EQ(d.steps, 8);
}

TEST(EngineBlock, FiltersAmplifierParticles) {
  SynthParams p = synth_params_default();
  p.dfilter.kind = "LPLDR24";
  p.dfilter.drivePos = "POST";
  p.dfilter.on = false;
  p.dfilter.cutoff = 200;
  p.dfilter.envAmt = -100;
  p.dfilter.keytrack = 300;
  p.afilter.model = "Moog";
  p.afilter.on = false;
  p.vca.lfo3Amount = -100;
  p.vca.oscsLevel = 300;
  p.particle = ParticleDto{false, 2, -1, 0.5f, 3, 0.25f};
  EnginePatch b = build(p);
  EXPECT_EQ(b.dfilter.kind, 8);
  EXPECT_EQ(b.dfilter.drivePos, 1);
  EXPECT_EQ(b.dfilter.off, 1);
  EXPECT_EQ(b.dfilter.cutoff, 128.0f);
  EXPECT_EQ(b.dfilter.envAmt, -64.0f);
  EXPECT_EQ(b.dfilter.keytrack, 200.0f);
  EXPECT_EQ(b.afilter.model, 0);
  EXPECT_EQ(b.afilter.off, 1);
  EXPECT_EQ(b.vca.lfo3Amount, -64.0f);
  EXPECT_EQ(b.vca.oscsLevel, 128.0f);
  EXPECT_EQ(b.particle.on, 0);
  EXPECT_EQ(b.particle.mix, 1.0f);
  EXPECT_EQ(b.particle.size, 0.0f);
  EXPECT_EQ(b.particle.spread, 1.0f);
  EXPECT_EQ(b.particle.pitch, 0.25f);
  p.dfilter.kind = "lowpass";
  p.dfilter.drivePos = " post";
  p.afilter.model = "TB303";
  EXPECT_EQ(build(p).dfilter.kind, 14);
  EXPECT_EQ(build(p).dfilter.drivePos, 0);
  EXPECT_EQ(build(p).afilter.model, 2);
  p.dfilter.drivePos = "pre";
  p.afilter.model = "ms20";
  EXPECT_EQ(build(p).dfilter.drivePos, 0);
  EXPECT_EQ(build(p).afilter.model, 0);
}

TEST(EngineBlock, ArpeggiatorAndSequencer) {
  SynthParams p = synth_params_default();
  p.arp.tempo = 10;
  p.arp.gate = 200;
  p.arp.ratchet = 200;
  p.arp.division = 40;
  p.arp.octaveRange = 0;
  p.arp.length = 0;
  p.arp.mode = "RANDONCE";
  p.arp.octaveMode = "alt2";
  p.arp.swing = 90;
  p.arp.chance = -3;
  EnginePatch b = build(p);
  EXPECT_EQ(b.arp.tempo, 30.0f);
  EXPECT_EQ(b.arp.gate, 150.0f);
  EXPECT_EQ(b.arp.ratchet, 127.0f);
  EXPECT_EQ(b.arp.division, 17u);
  EXPECT_EQ(b.arp.octaveRange, 1);
  EXPECT_EQ(b.arp.length, 0);
  EXPECT_EQ(b.arp.mode, 5);
  EXPECT_EQ(b.arp.octaveMode, 4);
  EXPECT_EQ(b.arp.swing, 75.0f);
  EXPECT_EQ(b.arp.chance, 0.0f);
  p.arp.octaveRange = 9;
  p.arp.length = 40;
  p.arp.mode = " up";
  EXPECT_EQ(build(p).arp.octaveRange, 6);
  EXPECT_EQ(build(p).arp.length, 32);
  EXPECT_EQ(build(p).arp.mode, 0);

  p.seq.tracks.resize(1);
  p.seq.tracks[0].steps.resize(3);
  p.seq.tracks[0].steps[0].note = 30;
  p.seq.tracks[0].steps[1].note = -7.6f;
  p.seq.tracks[0].steps[2] = SeqStepDto{true, 0, 1.2f, 2, 200, 3.9f, 80, -4};
  p.seq.tracks[0].length = 0;
  p.seq.swing = 10;
  p.seq.direction = "Ping-Pong";
  p.seq.division = 99;
  b = build(p);
  const SeqTrackSettings& t = b.seq.tracks[0];
  EXPECT_EQ(t.length, 1);
  EXPECT_EQ(t.steps[0].note, 24);
  EXPECT_EQ(t.steps[1].note, -7);
  EXPECT_EQ(t.steps[2].velocity, 1.0f);
  EXPECT_EQ(t.steps[2].gate, 5.0f);
  EXPECT_EQ(t.steps[2].chance, 100.0f);
  EXPECT_EQ(t.steps[2].ratchet, 3);
  EXPECT_EQ(t.steps[2].nudge, 50.0f);
  EXPECT_EQ(t.steps[2].modValue, -1.0f);
  EXPECT_EQ(t.steps[2].on, 1);
  EXPECT_TRUE(t.steps[3] == SeqStepSettings{});
  EXPECT_TRUE(t.steps[63] == SeqStepSettings{});
  for (int k = 1; k < 8; ++k) EXPECT_TRUE(b.seq.tracks[k] == SeqTrackSettings{});
  EXPECT_EQ(b.seq.tracks[1].length, 16);
  EXPECT_EQ(b.seq.swing, 25.0f);
  EXPECT_EQ(b.seq.direction, 2);
  EXPECT_EQ(b.seq.division, 17u);
  p.seq.tracks[0].length = 100;
  p.seq.tracks[0].steps[0].ratchet = 0;
  p.seq.direction = "sideways";
  b = build(p);
  EXPECT_EQ(b.seq.tracks[0].length, 64);
  EXPECT_EQ(b.seq.tracks[0].steps[0].ratchet, 1);
  EXPECT_EQ(b.seq.direction, 0);
}

TEST(EngineBlock, EffectOrder) {
  using Order = std::array<std::uint8_t, 14>;
  struct Row {
    std::vector<std::string> order;
    Order expected;
  };
  const Row rows[] = {
      {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {{"reverb", "chorus"}, {13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {{"echo", "reverb", "echo", "nonsense", "chorus"}, {11, 12, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {{"distortion", " Delay ", "guitar"}, {0, 1, 2, 3, 11, 12, 13, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const Row& r : rows) {
    SynthParams p = synth_params_default();
    p.fx.order = r.order;
    EXPECT_EQ(build(p).fx.order, r.expected);
  }
}

TEST(EngineBlock, EffectSettings) {
  SynthParams p = synth_params_default();
  FxDto& fx = p.fx;
  fx.reverbType = "T246";
  fx.delayDiv = 2.5f;
  fx.delayLeftDiv = 30;
  fx.delayRightDiv = -2;
  fx.lofiRate = 100;
  fx.rotaryCrossover = 5000;
  fx.wahDepth = 10;
  fx.reverbPredelay = 0;
  fx.bbdTime = 1;
  fx.bbdStages = 1000;
  fx.chorusMode = "JunoII";
  fx.ampModel = "5150";
  fx.ampPedal = "klon";
  fx.ampCab = "user";
  fx.delayPan = "Pan";
  fx.delayFirst = "random";
  fx.rotaryMode = "LESLIE122";
  fx.wahMode = "manual";
  fx.delayPattern = true;
  fx.bbdCompand = false;
  fx.eqP1Freq = 30000;
  fx.distOutput = -50;
  EnginePatch b = build(p);
  const rack::FxSettings& f = b.fx;
  EXPECT_EQ(f.reverbType, 1);
  EXPECT_EQ(f.delayDiv, 3);
  EXPECT_EQ(f.delayLeftDiv, 23);
  EXPECT_EQ(f.delayRightDiv, 0);
  EXPECT_EQ(f.lofiRate, 500.0f);
  EXPECT_EQ(f.rotaryCrossover, 4000.0f);
  EXPECT_EQ(f.wahDepth, 3.0f);
  EXPECT_EQ(f.reverbPredelay, 0.5f);
  EXPECT_EQ(f.bbdTime, 5.0f);
  EXPECT_EQ(f.bbdStages, 1000.0f);
  EXPECT_EQ(f.chorusMode, 2);
  EXPECT_EQ(f.ampModel, 7);
  EXPECT_EQ(f.ampPedal, 8);
  EXPECT_EQ(f.ampCab, 8);
  EXPECT_EQ(f.delayPan, 2);
  EXPECT_EQ(f.delayFirst, 2);
  EXPECT_EQ(f.rotaryMode, 1);
  EXPECT_EQ(f.wahMode, 1);
  EXPECT_EQ(f.delayPattern, 1);
  EXPECT_EQ(f.bbdCompand, 0);
  EXPECT_EQ(f.eqP1Freq, 20000.0f);
  EXPECT_EQ(f.distOutput, -36.0f);
  EXPECT_EQ(f.tempo, 120.0f);
  fx.reverbType = "l224";
  EXPECT_EQ(build(p).fx.reverbType, 6);
  fx.reverbType = "spring";
  fx.rotaryMode = "fast";
  fx.wahMode = "pedal";
  fx.ampCab = "4x12";
  b = build(p);
  EXPECT_EQ(b.fx.reverbType, 1);
  EXPECT_EQ(b.fx.rotaryMode, 0);
  EXPECT_EQ(b.fx.wahMode, 0);
  EXPECT_EQ(b.fx.ampCab, 0);
  // The default document's effects are the rack's own defaults.
  EXPECT_TRUE(build(synth_params_default()).fx == rack::FxSettings{});
}

// Every number that becomes an index or a size, given hostile values: the
// block holds it within its range and a second of sound stays finite.
TEST(EngineBlock, HostileNumbersStayInRangeAndPlay) {
  const float kHostile[] = {std::numeric_limits<float>::max(), -1.0f, std::numeric_limits<float>::quiet_NaN(), 300.0f,
                            std::numeric_limits<float>::infinity()};
  auto number_text = [](float v) {
    if (std::isnan(v)) return std::string("NaN");
    if (std::isinf(v)) return std::string("inf");
    return v == std::floor(v) && std::fabs(v) < 1e6f ? std::to_string(static_cast<long long>(v)) : std::to_string(v);
  };
  struct Field {
    const char* name;
    std::function<void(SynthParams&, float)> set;
    std::function<void(const EnginePatch&)> check;
  };
  const std::vector<Field> fields = {
      {"route cc", [&](SynthParams& p, float v) { p.mods.push_back({"cc" + number_text(v), "cutoff", 40}); },
       [](const EnginePatch& b) {
         for (const ModRoute& m : b.mods) EXPECT_LE(m.sourceArg, 127);
       }},
      {"route env", [&](SynthParams& p, float v) { p.mods.push_back({"env" + number_text(v), "pitch", 1}); },
       [](const EnginePatch& b) {
         for (const ModRoute& m : b.mods) EXPECT_LE(m.sourceIndex, 9u);
       }},
      {"route lfo", [&](SynthParams& p, float v) { p.mods.push_back({"lfo" + number_text(v) + "+", "dReso", v}); },
       [](const EnginePatch& b) {
         for (const ModRoute& m : b.mods) {
           EXPECT_LE(m.sourceIndex, 9u);
           EXPECT_TRUE(std::isfinite(m.amount));
         }
       }},
      {"route amount", [](SynthParams& p, float v) { p.mods.push_back({"lfo1", "pitch", v}); },
       [](const EnginePatch& b) {
         for (const ModRoute& m : b.mods) EXPECT_TRUE(std::isfinite(m.amount));
       }},
      {"algorithm", [](SynthParams& p, float v) { p.fmOn = true, p.algorithm = sat8(v); },
       [](const EnginePatch& b) { EXPECT_LE(b.algorithm, 69); }},
      {"dx7 algorithm", [](SynthParams& p, float v) { p.oscs[7].on = true, p.oscs[7].dx7Algorithm = v; },
       [](const EnginePatch& b) { EXPECT_LE(b.oscs[7].special.dx7.dx7Algorithm, 31); }},
      {"bbd stages", [](SynthParams& p, float v) { p.fx.bbdOn = true, p.fx.bbdStages = v; },
       [](const EnginePatch& b) { EXPECT_GE(b.fx.bbdStages, 512.0f); EXPECT_LE(b.fx.bbdStages, 8192.0f); }},
      {"step note",
       [](SynthParams& p, float v) {
         p.seq.enabled = true, p.seq.tracks[0].on = true, p.seq.tracks[0].steps[0].on = true;
         p.seq.tracks[0].steps[0].note = v, p.seq.tracks[0].steps[0].ratchet = v;
       },
       [](const EnginePatch& b) {
         EXPECT_GE(b.seq.tracks[0].steps[0].note, -24); EXPECT_LE(b.seq.tracks[0].steps[0].note, 24);
         EXPECT_GE(b.seq.tracks[0].steps[0].ratchet, 1); EXPECT_LE(b.seq.tracks[0].steps[0].ratchet, 4);
       }},
      {"track length",
       [](SynthParams& p, float v) { p.seq.enabled = true, p.seq.tracks[0].on = true, p.seq.tracks[0].length = sat64(v); },
       [](const EnginePatch& b) { EXPECT_GE(b.seq.tracks[0].length, 1); EXPECT_LE(b.seq.tracks[0].length, 64); }},
      {"voices", [](SynthParams& p, float v) { p.voices = sat8(v); },
       [](const EnginePatch& b) { EXPECT_GE(b.voices, 1u); EXPECT_LE(b.voices, 16u); }},
      {"tuning root", [](SynthParams& p, float v) { p.tuningRoot = sat8(v), p.tuning = "just"; },
       [](const EnginePatch& b) { EXPECT_LE(b.tuningRoot, 11); }},
      {"arpeggiator",
       [](SynthParams& p, float v) {
         p.arp.enabled = true, p.arp.division = sat64(v), p.arp.octaveRange = sat8(v), p.arp.length = sat8(v);
         p.arp.tempo = v, p.arp.gate = v, p.arp.ratchet = v;
       },
       [](const EnginePatch& b) {
         EXPECT_LE(b.arp.division, 17u); EXPECT_GE(b.arp.octaveRange, 1); EXPECT_LE(b.arp.octaveRange, 6);
         EXPECT_LE(b.arp.length, 32); EXPECT_GE(b.arp.tempo, 30.0f); EXPECT_LE(b.arp.ratchet, 127.0f);
       }},
      {"sequencer division", [](SynthParams& p, float v) { p.seq.enabled = true, p.seq.division = sat64(v); },
       [](const EnginePatch& b) { EXPECT_LE(b.seq.division, 17u); }},
      {"lfo counts",
       [](SynthParams& p, float v) {
         p.lfos[0].div = v, p.lfos[0].steps = v, p.lfos[0].quantize = v, p.lfos[0].sync = true;
         p.lfos[0].wave = "step", p.lfos[0].dest = "pitch", p.lfos[0].amount = v, p.lfos[0].rate = v;
         p.lfos[0].stepValues.assign(70, v);
       },
       [](const EnginePatch& b) {
         EXPECT_LE(b.lfos[0].div, 23); EXPECT_GE(b.lfos[0].steps, 2); EXPECT_LE(b.lfos[0].steps, 64);
         EXPECT_LE(b.lfos[0].quantize, 32); EXPECT_TRUE(std::isfinite(b.lfos[0].amount));
       }},
      {"envelope counts",
       [](SynthParams& p, float v) {
         p.envs[0].quantize = v, p.envs[0].attack = v, p.envs[0].release = v, p.envs[0].level = v;
       },
       [](const EnginePatch& b) {
         EXPECT_LE(b.envs[0].quantize, 128); EXPECT_TRUE(std::isfinite(b.envs[0].attack));
         EXPECT_GE(b.envs[0].level, 0.0f); EXPECT_LE(b.envs[0].level, 1.0f);
       }},
      {"delay notes",
       [](SynthParams& p, float v) {
         p.fx.delayOn = true, p.fx.delaySync = true, p.fx.delayDiv = v, p.fx.delayLeftDiv = v, p.fx.delayRightDiv = v;
         p.fx.delayPattern = true, p.fx.delayLeftCount = v;
       },
       [](const EnginePatch& b) {
         EXPECT_LE(b.fx.delayDiv, 23); EXPECT_LE(b.fx.delayLeftDiv, 23); EXPECT_LE(b.fx.delayRightDiv, 23);
       }},
      {"oscillator pitch",
       [](SynthParams& p, float v) {
         for (int i = 0; i < 3; ++i) {
           p.oscs[i].on = true, p.oscs[i].ratio = v, p.oscs[i].tune = v, p.oscs[i].level = v;
           p.oscs[i].octave = sat32(v);
         }
         p.oscs[1].pitchMode = "ratio", p.oscs[2].pitchMode = "frequency";
       },
       [](const EnginePatch& b) {
         for (int i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(b.oscs[i].pitch) && std::isfinite(b.oscs[i].level));
       }},
      {"levels", [](SynthParams& p, float v) { p.level = v, p.pan = v, p.modIndex = v, p.fmOn = true; },
       [](const EnginePatch& b) {
         EXPECT_TRUE(std::isfinite(b.level) && std::isfinite(b.pan) && std::isfinite(b.modIndex));
       }},
      {"solo", [](SynthParams& p, float v) { p.solo = sat32(v); }, [](const EnginePatch&) {}},
      {"tuning cents", [](SynthParams& p, float v) { p.tuning = "custom", p.tuningCents.assign(30, v); },
       [](const EnginePatch& b) {
         for (float c : b.tuningTable) EXPECT_TRUE(c >= -100 && c <= 100);
       }},
  };
  for (const Field& f : fields) {
    for (float v : kHostile) {
      SCOPED_TRACE(std::string(f.name) + " = " + number_text(v));
      SynthParams p = synth_params_default();
      f.set(p, v);
      EnginePatch b = build(p);
      f.check(b);
      auto heard = render_block(std::move(b));
      EXPECT_TRUE(heard.finite);
      EXPECT_LE(heard.peak, 1.0e6f);
    }
  }
}

TEST(EngineBlock, FullPatchPlays) {
  auto heard = render_block(build(full_patch()));
  EXPECT_TRUE(heard.finite);
  EXPECT_GT(heard.peak, 0.01f);
  EXPECT_LE(heard.peak, 10.0f);
}

}  // namespace
}  // namespace tonewright

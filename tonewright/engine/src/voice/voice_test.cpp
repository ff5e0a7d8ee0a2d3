#include "tonewright/engine/src/voice/voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <tuple>
#include <vector>

#include "tonewright/engine/src/fx/testing/measure.h"
#include "tonewright/engine/src/voice/random_streams.h"

namespace tonewright {
namespace {

using fx::testing::dominant_frequency;
using fx::testing::peak;
using fx::testing::rms;

constexpr float kRate = 48000;

EnginePatch patch_at(float rate = kRate) {
  EnginePatch p = default_engine_patch();
  p.sampleRate = rate;
  for (Envelope& e : p.envs) e.sampleRate = rate;
  p.dfilter.off = 1;
  p.afilter.off = 1;
  return p;
}

struct Render {
  std::vector<float> left, right;
};

Render render(Voice& v, std::size_t n, float gain = 1.0f, std::size_t block = 256) {
  Render r{std::vector<float>(n), std::vector<float>(n)};
  for (std::size_t pos = 0; pos < n; pos += block) {
    std::size_t len = std::min(block, n - pos);
    voice_render(v, r.left.data() + pos, len, r.right.data() + pos, len, gain);
  }
  return r;
}

class VoiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shapes = basic_shape_tables_for_rate(kRate);
    voice_reserve(voice, kRate);
  }
  void start(const EnginePatch& p, std::uint8_t note = 69, float velocity = 1.0f, float pan = 0.5f) {
    view = voice_patch_build(p, shapes);
    voice_start(voice, view, note, static_cast<float>(note), velocity, pan);
  }
  std::shared_ptr<const BasicShapeTables> shapes;
  VoicePatch view;
  Voice voice;
};

TEST_F(VoiceTest, SawAtNote69SoundsAt440) {
  start(patch_at());
  Render r = render(voice, 24000);
  EXPECT_NEAR(dominant_frequency(r.left, kRate, 300, 600, 4800, 24000), 440.0, 1.0);
  EXPECT_GT(rms(r.left, 4800, 24000), 0.1);
  // Centre pan: both channels alike, sqrt(0.5) each.
  for (std::size_t i = 0; i < r.left.size(); ++i) ASSERT_FLOAT_EQ(r.left[i], r.right[i]);
  EXPECT_TRUE(voice.monoFilter);
}

TEST_F(VoiceTest, PitchModesAndKeytrack) {
  struct Row {
    std::uint8_t mode;
    float pitch, keytrack;
    std::uint8_t note;
    double hz;
  } rows[] = {{0, 12, 1, 57, 440}, {1, 2, 1, 57, 440}, {2, 1000, 1, 30, 1000}, {0, 0, 0, 90, 261.63}};
  for (const Row& row : rows) {
    EnginePatch p = patch_at();
    p.oscs[0].shape = 0;
    p.oscs[0].pitchMode = row.mode;
    p.oscs[0].pitch = row.pitch;
    p.oscs[0].keytrack = row.keytrack;
    start(p, row.note);
    Render r = render(voice, 19200);
    EXPECT_NEAR(dominant_frequency(r.left, kRate, row.hz * 0.7, row.hz * 1.3, 4800, 19200), row.hz, 1.0)
        << int(row.mode);
  }
}

TEST_F(VoiceTest, LayerPanAndGain) {
  start(patch_at(), 69, 1.0f, 0.0f);
  Render r = render(voice, 4800);
  EXPECT_GT(peak(r.left), 0.1f);
  EXPECT_EQ(peak(r.right), 0.0f);
  // Doubling the layer gain doubles the output once the voice has it.
  start(patch_at());
  Render a = render(voice, 9600, 0.5f);
  start(patch_at());
  Render b = render(voice, 9600, 1.0f);
  EXPECT_NEAR(rms(b.left, 4800, 9600) / rms(a.left, 4800, 9600), 2.0, 0.01);
}

TEST_F(VoiceTest, ReleaseEndsTheVoiceAndMetersDecay) {
  EnginePatch p = patch_at();
  p.envs[0].release = 0.05f;
  start(p);
  render(voice, 4800);
  EXPECT_FALSE(voice_finished(voice));
  EXPECT_GT(voice.oscMeters[0], 0.1f);
  voice_release(voice);
  EXPECT_TRUE(voice.released);
  render(voice, 2400 + 256);
  EXPECT_TRUE(voice_finished(voice));
  EXPECT_FALSE(voice_live(voice));
  Render silent = render(voice, 2400);
  EXPECT_EQ(peak(silent.left), 0.0f);
  float meter = voice.oscMeters[0];
  float l[1], r[1];
  voice_render(voice, l, 0, r, 0, 1.0f);
  EXPECT_FLOAT_EQ(voice.oscMeters[0], meter * 0.86f);
}

TEST_F(VoiceTest, StealFadeStopsTheBlockAtZero) {
  start(patch_at());
  render(voice, 2400);
  voice.fadeStep = 1.0f / (0.004f * kRate);
  Render r = render(voice, 1024, 1.0f, 1024);
  // 192 samples of fade, then nothing more is added.
  EXPECT_EQ(voice.fadeGain, 0.0f);
  EXPECT_TRUE(voice_finished(voice));
  for (std::size_t i = 200; i < r.left.size(); ++i) ASSERT_EQ(r.left[i], 0.0f);
  EXPECT_GT(peak(r.left, 0, 100), 0.0f);
}

TEST_F(VoiceTest, OscillatorPanSplitsTheFilterChannels) {
  EnginePatch p = patch_at();
  p.dfilter.off = 0;
  p.oscs[0].pan = 1.0f;
  start(p);
  Render r = render(voice, 4800);
  EXPECT_FALSE(voice.monoFilter);
  EXPECT_LT(peak(r.left, 100, 4800), 1e-3f);
  EXPECT_GT(peak(r.right, 100, 4800), 0.1f);
}

TEST_F(VoiceTest, LowPassCutoffDarkensTheSound) {
  EnginePatch bright = patch_at();
  bright.dfilter.off = 0;
  bright.dfilter.cutoff = 128;
  EnginePatch dark = bright;
  dark.dfilter.cutoff = 20;
  start(bright, 45);
  double high = rms(render(voice, 9600).left, 4800, 9600);
  start(dark, 45);
  double low = rms(render(voice, 9600).left, 4800, 9600);
  EXPECT_LT(low, 0.5 * high);
}

TEST_F(VoiceTest, DriveKeepsOutputWithinUnity) {
  EnginePatch p = patch_at();
  p.analog = 1.0f;
  p.oscs[1] = p.oscs[0];
  p.oscs[1].level = 2.0f;
  start(p);
  Render r = render(voice, 9600, 1.0f);
  EXPECT_LE(peak(r.left), std::sqrt(0.5f) + 1e-4f);
  EXPECT_GT(peak(r.left), 0.05f);
}

TEST_F(VoiceTest, NoiseSoundsWithOscillatorsSilent) {
  EnginePatch p = patch_at();
  p.vca.oscsLevel = 0;
  p.noise[0].on = 1;
  p.noise[0].level = 1.0f;
  p.noise[0].pan = 1.0f;
  start(p);
  Render r = render(voice, 4800);
  EXPECT_EQ(peak(r.left), 0.0f);
  EXPECT_GT(rms(r.right, 1000, 4800), 0.05);
  EXPECT_GT(voice.noiseMeters[0], 0.0f);
}

TEST_F(VoiceTest, RoutesModulate) {
  // An LFO on pitch through a route: the frequency wanders.
  EnginePatch p = patch_at();
  p.oscs[0].shape = 0;
  ModRoute vib;
  vib.dest = kDstPitch;
  vib.source = kSrcConstant;
  vib.amount = 12.0f;
  p.mods.push_back(vib);
  start(p, 57);
  Render r = render(voice, 19200);
  EXPECT_NEAR(dominant_frequency(r.left, kRate, 300, 600, 4800, 19200), 440.0, 1.0);
  // Ring modulator at depth 1 leaves the output bounded and changes it.
  EnginePatch ring = patch_at();
  ring.ringAmount = 1.0f;
  start(ring);
  Render rr = render(voice, 4800);
  EXPECT_GT(voice.ringPhase, 0.0f);
  EXPECT_LE(peak(rr.left), 1.0f);
}

TEST_F(VoiceTest, ConfigureKeepsPhaseAndEnvelopeStage) {
  EnginePatch p = patch_at();
  p.envs[0].attack = 2.0f;
  start(p);
  render(voice, 4800);
  float level = voice.envs[0].value;
  float phase = voice.oscs[0].phase;
  EXPECT_EQ(voice.envs[0].stage, kEnvAttack);
  p.envs[0].attack = 0.01f;
  p.oscs[0].useWavetable = 0;
  p.oscs[0].shape = 3;
  VoicePatch changed = voice_patch_build(p, shapes);
  voice_configure(voice, changed);
  EXPECT_EQ(voice.envs[0].stage, kEnvAttack);
  EXPECT_EQ(voice.envs[0].value, level);
  EXPECT_EQ(voice.oscs[0].phase, phase);
  render(voice, 480);
  EXPECT_NE(voice.envs[0].stage, kEnvAttack);
}

// OSC 1 a 440 Hz sine carrier, OSC 2 a 220 Hz sine modulating it (layout 1).
EnginePatch fm_patch(std::uint8_t mode, float index) {
  EnginePatch p = patch_at();
  p.algorithm = 1;
  p.modIndex = index;
  p.oscs[0].shape = 0;
  p.oscs[1].shape = 0;
  p.oscs[1].level = 1.0f;
  p.oscs[1].pitch = -12;
  p.oscs[1].mode = mode;
  for (std::size_t k = 2; k < 8; ++k) p.oscs[k].on = 0;
  return p;
}

// An oscillator that is off still runs its phase, modulated and at its pitch,
// so that switching it on carries on where it would be: the same phase as an
// oscillator that is on at level 0, to within rounding.
TEST_F(VoiceTest, OscillatorsThatAreOffRunTheirPhasesOn) {
  struct Case {
    std::uint8_t mode;
    std::size_t block;
  };
  for (Case c : {Case{1, 256}, Case{1, 100}, Case{2, 256}}) {
    EnginePatch off = fm_patch(c.mode, 1.0f);
    off.oscs[2].pitch = 7;
    EnginePatch silent = off;
    silent.oscs[2].on = 1;
    silent.oscs[2].level = 0;
    Voice other;
    voice_reserve(other, kRate);
    VoicePatch silent_view = voice_patch_build(silent, shapes);
    voice_start(other, silent_view, 69, 69.0f, 1.0f, 0.5f);
    start(off);
    render(voice, 48055, 1.0f, c.block);  // the modulator a quarter of its cycle on
    render(other, 48055, 1.0f, c.block);
    const float gap = std::fabs(voice.oscs[2].phase - other.oscs[2].phase);
    EXPECT_LT(std::min(gap, 1.0f - gap), 1e-3f) << "mode " << int(c.mode) << ", blocks of " << c.block;
    EXPECT_GE(voice.oscs[2].phase, 0.0f);
    EXPECT_LT(voice.oscs[2].phase, 1.0f);
  }
}

TEST_F(VoiceTest, CrossModulationAddsSidebandsOnlyWithDepth) {
  using fx::testing::tone_amplitude;
  start(fm_patch(0, 0.0f));
  Render plain = render(voice, 24000);
  EXPECT_GT(tone_amplitude(plain.left, 440, kRate, 4800, 24000), 0.1);
  EXPECT_LT(tone_amplitude(plain.left, 660, kRate, 4800, 24000), 1e-3);
  EXPECT_LT(tone_amplitude(plain.left, 220, kRate, 4800, 24000), 1e-3);  // a modulator is not heard
  start(fm_patch(0, 1.0f));
  Render phase = render(voice, 24000);
  EXPECT_GT(tone_amplitude(phase.left, 660, kRate, 4800, 24000), 0.02);
  // Ring mode multiplies: the carrier itself gives way to 440 +- 220.
  start(fm_patch(2, 1.0f));
  Render ring = render(voice, 24000);
  EXPECT_GT(tone_amplitude(ring.left, 660, kRate, 4800, 24000), 0.02);
  EXPECT_LT(tone_amplitude(ring.left, 440, kRate, 4800, 24000),
            0.2 * tone_amplitude(plain.left, 440, kRate, 4800, 24000));
}

TEST_F(VoiceTest, LayerGainStartsAtOnceAndGlidesAfter) {
  start(patch_at());
  float l[64] = {}, r[64] = {};
  voice_render(voice, l, 64, r, 64, 0.5f);
  EXPECT_EQ(voice.layerGain, 0.5f);
  voice_render(voice, l, 64, r, 64, 1.0f);
  EXPECT_GT(voice.layerGain, 0.5f);
  EXPECT_LT(voice.layerGain, 1.0f);
  render(voice, 4800, 1.0f);
  EXPECT_EQ(voice.layerGain, 1.0f);
}

TEST_F(VoiceTest, VoiceModDependsOnlyOnTheNote) {
  start(patch_at(), 60);
  float a = voice.voiceMod;
  start(patch_at(), 60);
  EXPECT_EQ(voice.voiceMod, a);
  start(patch_at(), 61);
  EXPECT_NE(voice.voiceMod, a);
  EXPECT_GE(a, -1.0f);
  EXPECT_LE(a, 1.0f);
}

// RMS of the default patch's note 48 (0.5 s to 1 s) with `change` applied.
template <typename Change>
double default_voice_level(float rate, std::uint8_t note, Change change) {
  auto shapes = basic_shape_tables_for_rate(rate);
  EnginePatch p = default_engine_patch();
  p.sampleRate = rate;
  for (Envelope& e : p.envs) e.sampleRate = rate;
  change(p);
  Voice v;
  voice_reserve(v, rate);
  VoicePatch view = voice_patch_build(p, shapes);
  voice_start(v, view, note, static_cast<float>(note), 1.0f, 0.5f);
  Render r = render(v, static_cast<std::size_t>(rate));
  return rms(r.left, static_cast<std::size_t>(rate / 2), static_cast<std::size_t>(rate));
}

TEST(VoiceRates, ResonanceStaysBoundedAtTheTopOfItsRange) {
  // Over the top of the resonance range every filter's level stays around
  // full scale and moves in small steps; the Minimoog model at full
  // resonance used to jump from under 0.5 RMS to thousands.
  const float resos[] = {116, 120, 124, 126, 128};
  auto check = [&](float rate, const char* what, int which, float cutoff, auto set) {
    double prev = 0, at124 = 0;
    for (float reso : resos) {
      const double level = default_voice_level(rate, 48, [&](EnginePatch& p) { set(p, reso, cutoff); });
      EXPECT_LT(level, 1.0) << what << which << " cutoff " << cutoff << " reso " << reso << " at " << rate;
      if (prev > 0) {
        EXPECT_LT(20 * std::log10(level / prev), 3.0) << what << which << " " << cutoff << " " << reso;
      }
      if (reso == 124) at124 = level;
      if (reso == 128) {
        EXPECT_LT(20 * std::log10(level / at124), 6.0) << what << which << " " << cutoff;
      }
      prev = level;
    }
  };
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (float cutoff : {64.0f, 96.0f, 112.0f, 128.0f}) {
      check(rate, "model ", 0, cutoff, [](EnginePatch& p, float reso, float cut) {
        p.afilter.reso = reso, p.afilter.cutoff = cut, p.afilter.keytrack = 0;
      });
    }
  }
  for (std::uint8_t model = 1; model < 4; ++model) {
    for (float cutoff : {40.0f, 96.0f}) {
      check(48000.0f, "model ", model, cutoff, [model](EnginePatch& p, float reso, float cut) {
        p.afilter.model = model, p.afilter.reso = reso, p.afilter.cutoff = cut, p.afilter.keytrack = 0;
        p.dfilter.off = 1;
      });
    }
  }
  for (std::uint8_t kind : {7, 8, 9, 10, 11, 12, 13, 16}) {
    for (float cutoff : {40.0f, 96.0f}) {
      check(48000.0f, "ladder kind ", kind, cutoff, [kind](EnginePatch& p, float reso, float cut) {
        p.dfilter.kind = kind, p.dfilter.reso = reso, p.dfilter.cutoff = cut;
        p.afilter.off = 1;
      });
    }
  }
}

TEST(VoiceRates, LowNotesKeepTheirLevelAtEveryRate) {
  // The analog filter's DC blocker keeps its corner: the default patch's note
  // 24 sounds as loud at 44.1 and 96 kHz as at 48 kHz (it lost 5.3 dB at 96).
  const double at48 = default_voice_level(48000.0f, 24, [](EnginePatch&) {});
  for (float rate : {44100.0f, 96000.0f}) {
    EXPECT_NEAR(20 * std::log10(default_voice_level(rate, 24, [](EnginePatch&) {}) / at48), 0.0, 0.5) << rate;
  }
}

TEST(VoiceRates, RandomPatchesRenderFiniteOutput) {
  for (float rate : {44100.0f, 96000.0f}) {
    auto shapes = basic_shape_tables_for_rate(rate);
    Voice voice;
    voice_reserve(voice, rate);
    VoicePatch view;
    auto start = [&](const EnginePatch& p, std::uint8_t note, float velocity) {
      view = voice_patch_build(p, shapes);
      voice_start(voice, view, note, static_cast<float>(note), velocity, 0.5f);
    };
    std::mt19937 rng(11);
    auto u = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int trial = 0; trial < 40; ++trial) {
      EnginePatch p = patch_at(rate);
      p.dfilter.off = trial % 3 == 0;
      p.afilter.off = trial % 4 == 0;
      p.dfilter.kind = static_cast<std::uint8_t>(trial % 18);
      p.afilter.model = static_cast<std::uint8_t>(trial % 4);
      p.dfilter.cutoff = u(0, 128);
      p.dfilter.reso = u(0, 128);
      p.afilter.reso = u(0, 128);
      p.dfilter.morphDrive = u(0, 128);
      p.algorithm = static_cast<std::uint8_t>(trial);
      p.modIndex = u(0, 4);
      p.ringAmount = u(0, 1);
      p.analog = trial % 2 ? u(0, 1) : 0;
      for (int k = 0; k < 6; ++k) {
        OscSettings& o = p.oscs[static_cast<std::size_t>(k)];
        o.level = u(0, 2);
        o.shape = static_cast<std::uint8_t>(trial + k) % 4;
        o.mode = static_cast<std::uint8_t>((trial + k) % 8);
        o.feedback = u(0, 1);
        o.pan = u(-1, 1);
      }
      for (LfoSettings& l : p.lfos) {
        l.wave = static_cast<std::uint8_t>(u(0, 11));
        l.rate = u(0, 200);
        l.dest = static_cast<std::uint8_t>(u(0, 7));
        l.amount = u(-64, 64);
      }
      p.noise[1].on = 1;
      p.noise[1].level = u(0, 1);
      p.noise[1].kind = static_cast<std::uint8_t>(trial % 8);
      start(p, static_cast<std::uint8_t>(u(0, 127)), u(0, 1));
      Render r = render(voice, 4800);
      for (std::size_t i = 0; i < r.left.size(); ++i) {
        ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i])) << trial << " at " << rate;
      }
    }
  }
}

}  // namespace
}  // namespace tonewright

namespace tonewright {
namespace {

// The batch against voice_render voice after voice, to the bit: ladders in
// lanes beside voices on other models or none, voices mono throughout, stereo
// from the start or from a delayed panned oscillator mid-chunk, steal fades
// ending mid-chunk, blocks of every size around the chunk.
TEST(VoiceBatch, RendersTheSameBitsAsOneVoiceAfterAnother) {
  auto shapes = basic_shape_tables_for_rate(kRate);
  constexpr std::size_t kVoices = 21;
  auto make = [&](std::vector<Voice>& voices) {
    RandomStreams streams;
    RandomStreamsScope scope(&streams);
    for (std::size_t n = 0; n < kVoices; ++n) {
      EnginePatch p = patch_at();
      p.dfilter.off = n % 5 == 4;
      p.afilter.off = n % 7 == 6;
      p.afilter.model = n % 6 == 5 ? 1 : 0;
      p.afilter.reso = static_cast<float>(20 + 5 * n);
      p.afilter.cutoff = static_cast<float>(70 + 2 * n);
      p.afilter.envAmt = 30;
      p.afilter.preDrive = n % 3 == 0 ? 0.0f : static_cast<float>(8 * n);
      p.envs[1].decay = 0.02f;
      p.envs[1].sustain = 0.3f;
      p.oscs[0].shape = 2;
      if (n % 4 == 1) {
        // A panned second oscillator that sounds from a later sample.
        p.oscs[1].on = 1;
        p.oscs[1].shape = 3;
        p.oscs[1].level = 0.5f;
        p.oscs[1].initialLevel = 0;
        p.oscs[1].envLevel = 128;
        p.oscs[1].pan = 0.8f;
        p.oscs[1].envSource = 0;
        p.oscs[1].env.sampleRate = kRate;
        p.oscs[1].env.delay = static_cast<float>(30 + 17 * n) / kRate;
      }
      if (n % 4 == 3) p.oscs[0].pan = -0.5f;
      VoicePatch view = voice_patch_build(p, shapes);
      voice_reserve(voices[n], kRate);
      voice_start(voices[n], view, static_cast<std::uint8_t>(36 + 2 * n), static_cast<float>(36 + 2 * n), 0.9f,
                  0.5f);
      if (n % 8 == 2) voices[n].fadeStep = 1.0f / static_cast<float>(150 + 40 * n);
    }
  };
  std::vector<Voice> one(kVoices), batch(kVoices);
  make(one);
  make(batch);
  auto batch_ptr = voice_batch_new();
  std::vector<Voice*> list;
  for (Voice& v : batch) list.push_back(&v);
  const std::size_t sizes[] = {1, 63, 64, 65, 200, 512, 7, 128, 129, 300};
  std::size_t block_index = 0;
  for (std::size_t round = 0; round < 30; ++round) {
    const std::size_t n = sizes[round % std::size(sizes)];
    std::vector<float> l1(n, 0.0f), r1(n, 0.0f), l2(n, 0.0f), r2(n, 0.0f);
    for (Voice& v : one) {
      if (!voice_finished(v)) voice_render(v, l1.data(), n, r1.data(), n, 0.7f);
    }
    std::vector<Voice*> live;
    for (Voice* v : list) {
      if (!voice_finished(*v)) live.push_back(v);
    }
    voice_render_batch(*batch_ptr, live.data(), live.size(), l2.data(), r2.data(), n, 0.7f);
    ASSERT_EQ(0, std::memcmp(l1.data(), l2.data(), n * sizeof(float))) << "block " << block_index;
    ASSERT_EQ(0, std::memcmp(r1.data(), r2.data(), n * sizeof(float))) << "block " << block_index;
    for (std::size_t k = 0; k < kVoices; ++k) {
      ASSERT_EQ(one[k].oscMeters, batch[k].oscMeters);
      ASSERT_EQ(one[k].monoFilter, batch[k].monoFilter);
      ASSERT_EQ(0, std::memcmp(one[k].aFilter[1].stage.data(), batch[k].aFilter[1].stage.data(), 16));
    }
    ++block_index;
  }
  // Every kind of voice took part: stereo ones, faded ones, and sound.
  int stereo = 0, faded = 0;
  for (const Voice& v : one) {
    stereo += !v.monoFilter;
    faded += v.fadeStep > 0 && v.fadeGain <= 0;
  }
  EXPECT_GE(stereo, 8);
  EXPECT_GE(faded, 2);
}

}  // namespace
}  // namespace tonewright

namespace tonewright {
namespace {

// A route onto an LFO's rate makes every sample feed the LFOs back, so the
// voice renders sample by sample; with amount 0 it changes nothing else. Each
// patch must give the same bits both ways: modulation, oscillators and their
// mix run ahead through a chunk only where that is exact.
TEST(VoiceAhead, RendersTheSameBitsAsSampleBySample) {
  auto shapes = basic_shape_tables_for_rate(kRate);
  auto base = [] {
    EnginePatch p = patch_at();
    p.dfilter.off = 0;
    p.afilter.off = 0;
    p.algorithm = 1;
    p.oscs[1].on = 1;
    p.oscs[1].shape = 0;
    p.oscs[1].pitch = 12;
    p.oscs[1].level = 0.5f;
    p.lfos[0].dest = 2;
    p.lfos[0].amount = 800;
    ModRoute env2;
    env2.dest = kDstCutoff;
    env2.source = kSrcEnv;
    env2.sourceIndex = 1;
    env2.amount = 40;
    p.mods.push_back(env2);
    return p;
  };
  struct Case {
    const char* name;
    void (*change)(EnginePatch&);
  };
  const Case cases[] = {
      {"the default patch", [](EnginePatch&) {}},
      {"oscillators on their own envelopes",
       [](EnginePatch& p) {
         for (std::size_t k : {0u, 1u}) {
           p.oscs[k].initialLevel = 0;
           p.oscs[k].envLevel = 128;
           p.oscs[k].envSource = 0;
           p.oscs[k].env = envelope_settings_new(0.002f, 0.01f, 0, 0.05f, 0.4f, 0.1f, kRate);
         }
         p.oscs[1].envSource = 2;
       }},
      {"triangle, pulse and sine carriers panned, one off and tuned",
       [](EnginePatch& p) {
         p.algorithm = 0;
         p.oscs[0].shape = 1;
         p.oscs[1].shape = 3;
         p.oscs[1].pan = 0.6f;
         p.oscs[2].on = 1;
         p.oscs[2].level = 0.3f;
         p.oscs[3].pitch = 7;
       }},
      {"LFOs on level and pitch, a unipolar one routed, a delayed one",
       [](EnginePatch& p) {
         p.lfos[1].dest = 4;
         p.lfos[1].amount = 0.5f;
         p.lfos[2].dest = 1;
         p.lfos[2].amount = 0.3f;
         p.lfos[3].delay = 0.01f;
         p.lfos[3].wave = 1;
         ModRoute uni;
         uni.dest = kDstOscWidth;
         uni.destIndex = 1;
         uni.source = kSrcLfoUnipolar;
         uni.sourceIndex = 3;
         uni.amount = 0.2f;
         p.mods.push_back(uni);
         p.oscs[1].shape = 3;
       }},
      {"the VCA level on an envelope, LFO 3 on the VCA, envelope and LFO amounts on both filters",
       [](EnginePatch& p) {
         ModRoute vca;
         vca.dest = kDstVcaLevel;
         vca.source = kSrcEnv;
         vca.sourceIndex = 2;
         vca.amount = -30;
         p.mods.push_back(vca);
         p.vca.lfo3Amount = 20;
         p.lfos[2].rate = 7;
         p.dfilter.envAmt = 30;
         p.dfilter.lfoAmt = 10;
         p.afilter.envAmt = -20;
         p.afilter.lfoAmt = 15;
         p.afilter.cutoff = 90;
         p.lfos[1].wave = 2;
       }},
      {"the ring modulator and a noise source on an envelope",
       [](EnginePatch& p) {
         p.ringAmount = 0.4f;
         p.noise[0].on = 1;
         p.noise[0].level = 0.3f;
         p.noise[0].initialLevel = 0;
         p.noise[0].envLevel = 100;
         p.noise[0].envSource = 2;
       }},
      {"a held route onto a moving sum", [](EnginePatch& p) {
         ModRoute held;
         held.dest = kDstCutoff;
         held.source = kSrcVelocity;
         held.amount = -20;
         p.mods.push_back(held);
       }},
  };
  auto run = [&](EnginePatch p, bool per_sample, std::uint8_t note) {
    if (per_sample) {
      ModRoute rate;
      rate.dest = kDstLfoRate;
      rate.destIndex = 4;
      rate.source = kSrcEnv;
      rate.amount = 0;
      p.mods.push_back(rate);
    }
    Voice v;
    voice_reserve(v, kRate);
    VoicePatch view = voice_patch_build(p, shapes);
    voice_start(v, view, note, static_cast<float>(note), 0.8f, 0.5f);
    std::vector<float> left(9000, 0.0f), right(9000, 0.0f);
    const std::size_t sizes[] = {256, 100, 64, 1, 300, 65};
    for (std::size_t at = 0, r = 0; at < left.size(); ++r) {
      const std::size_t n = std::min(sizes[r % std::size(sizes)], left.size() - at);
      voice_render(v, left.data() + at, n, right.data() + at, n, 0.7f);
      at += n;
    }
    std::vector<float> phases;
    for (const OscSlot& o : v.oscs) phases.push_back(o.phase);
    return std::make_tuple(left, right, phases, v.oscMeters);
  };
  for (const Case& c : cases) {
    for (std::uint8_t algorithm : {0, 1, 2, 5, 9, 17, 31}) {
      EnginePatch p = base();
      c.change(p);
      if (algorithm != 1) p.algorithm = algorithm;
      for (std::size_t k = 2; k < 5 && algorithm > 1; ++k) {
        p.oscs[k].on = 1;
        p.oscs[k].level = 0.4f;
        p.oscs[k].pitch = static_cast<float>(5 * k);
      }
      const auto ahead = run(p, false, 52), one_by_one = run(p, true, 52);
      EXPECT_EQ(std::get<0>(ahead), std::get<0>(one_by_one)) << c.name << ", algorithm " << int(algorithm);
      EXPECT_EQ(std::get<1>(ahead), std::get<1>(one_by_one)) << c.name << ", algorithm " << int(algorithm);
      EXPECT_EQ(std::get<2>(ahead), std::get<2>(one_by_one)) << c.name << ", algorithm " << int(algorithm);
      EXPECT_EQ(std::get<3>(ahead), std::get<3>(one_by_one)) << c.name << ", algorithm " << int(algorithm);
      EXPECT_GT(rms(std::get<0>(ahead), 2000, 9000), 1e-3) << c.name;
    }
  }
}

}  // namespace
}  // namespace tonewright

#include "tonewright/engine/src/stack/stack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace tonewright {
namespace {

constexpr float kRate = 48000;

EnginePatch patch(std::uint64_t voices = 4) {
  EnginePatch p = default_engine_patch();
  p.sampleRate = kRate;
  p.voices = voices;
  for (Envelope& e : p.envs) e.sampleRate = kRate;
  return p;
}

Stack stack_of(int layers, EnginePatch p = patch()) {
  std::vector<SynthEngine> list;
  for (int i = 0; i < layers; ++i) list.push_back(engine_new(p));
  return stack_new(std::move(list));
}

// Adds a constant and counts its calls and tempo updates.
class ConstantPlayer : public StackPlayer {
 public:
  explicit ConstantPlayer(float value) : value_(value) {}
  void set_tempo(double bpm) override { tempo = bpm; }
  void render(float* left, float* right, std::size_t n) override {
    for (std::size_t i = 0; i < n; ++i) left[i] += value_, right[i] += value_;
  }
  double tempo = 0;

 private:
  float value_;
};

TEST(Stack, EmptyStackRendersSilenceAt44100) {
  Stack s = stack_new({});
  EXPECT_EQ(stack_sample_rate(s), 44100.0f);
  std::vector<float> l(512, 1.0f), r(512, 1.0f);
  StackPeaks peaks = stack_render(s, l.data(), r.data(), l.size());
  EXPECT_EQ(peaks.left, 0.0f);
  EXPECT_EQ(fx::testing::peak(l), 0.0f);
  std::vector<float> levels(8, 5.0f);
  EXPECT_EQ(stack_voice_levels(s, levels), 0u);
  EXPECT_EQ(levels[0], 5.0f);
}

TEST(Stack, DcBlockerDecaysWithAFiveHertzCorner) {
  // A 0 Hz sine at its crest: the layer puts out a constant.
  EnginePatch p = patch();
  p.dfilter.off = 1;
  p.afilter.off = 1;
  p.oscs[0].shape = 0;
  p.oscs[0].phase = 0.25f;
  p.oscs[0].pitchMode = 2;
  p.oscs[0].pitch = 0;
  p.envs[0].attack = 0.0001f;
  p.envs[0].sustain = 1.0f;
  p.vca.velocityEnv = 0;
  Stack s = stack_of(1, p);
  s.final_gain = 0.5f;
  stack_note_on(s, 60, 1);
  std::vector<float> l(48000), r(48000);
  for (std::size_t pos = 0; pos < l.size(); pos += 480) stack_render(s, l.data() + pos, r.data() + pos, 480);
  float top = fx::testing::peak(l);
  ASSERT_GT(top, 0.1f);
  std::size_t at_top = static_cast<std::size_t>(std::max_element(l.begin(), l.end()) - l.begin());
  std::size_t tau = at_top;
  while (tau < l.size() && l[tau] > top * std::exp(-1.0f)) ++tau;
  EXPECT_NEAR(static_cast<double>(tau - at_top) / kRate, 1.0 / (2 * M_PI * 5), 0.003);
  EXPECT_LT(std::fabs(l.back()), 1e-4f);
}

TEST(Stack, PlayersPassTheStackRackForTheFirst8192Samples) {
  EnginePatch p = patch();
  p.fx.eqOn = 1;
  p.fx.eqLowGain = -24;
  p.fx.eqLowFreq = 1000;
  Stack s = stack_of(1, p);
  s.layers.front().params.arp.tempo = 90;
  auto player = std::make_unique<ConstantPlayer>(0.1f);
  ConstantPlayer* raw = player.get();
  s.generative_player = std::move(player);
  std::vector<float> l(10000), r(10000);
  stack_render(s, l.data(), r.data(), l.size());
  EXPECT_EQ(raw->tempo, 90.0);
  EXPECT_LT(std::fabs(l[6000]), 0.03f);
  EXPECT_NEAR(l[9000], 0.1f, 1e-3f);
}

TEST(Stack, ControllersReachEveryLayerAndVoice) {
  Stack s = stack_of(2);
  stack_note_on(s, 60, 1);
  stack_midi_cc(s, 1, 127);
  for (const SynthEngine& e : s.layers) {
    EXPECT_EQ(e.params.controllers.cc[1], 1.0f);
    EXPECT_EQ(e.params.controllers.modWheel, 1.0f);
  }
  EXPECT_EQ(s.layers[0].voices[0].controllers.modWheel, 1.0f);
  stack_midi_cc(s, 74, 64);
  EXPECT_FLOAT_EQ(s.layers[0].params.controllers.cc[74], 64.0f / 127.0f);
  EXPECT_EQ(s.layers[0].params.controllers.modWheel, 1.0f);
  stack_midi_cc(s, 7, 255);
  EXPECT_EQ(s.layers[0].params.controllers.cc[7], 1.0f);
  stack_midi_cc(s, 200, 10);  // ignored, nothing written out of range
  s.layers[0].params.bendRange = 12;
  s.layers[1].params.bendRange = 0;
  stack_set_pitch_bend(s, 2.0f);
  EXPECT_EQ(s.layers[0].params.controllers.pitchBend, 12.0f);
  EXPECT_EQ(s.layers[1].params.controllers.pitchBend, 0.0f);
  stack_set_channel_pressure(s, 3.0f);
  EXPECT_EQ(s.layers[0].voices[0].controllers.monoAftertouch, 1.0f);
  stack_note_aftertouch(s, 60, 0.5f);
  EXPECT_EQ(s.layers[0].voices[0].polyAftertouch, 0.5f);
}

TEST(Stack, NoteOnsReachTheFirstLayerOffsEvery) {
  Stack s = stack_of(2);
  stack_note_on(s, 60, 1);
  EXPECT_FALSE(voice_is_free(s.layers[0].voices[0]));
  for (const Voice& v : s.layers[1].voices) EXPECT_TRUE(voice_is_free(v));
  engine_note_on(s.layers[1], 60, 1);
  stack_note_off(s, 60);
  EXPECT_TRUE(s.layers[0].voices[0].released);
  EXPECT_TRUE(s.layers[1].voices[0].released);
}

TEST(Stack, VoiceLevelsAndOscillatorMeters) {
  Stack s = stack_of(1, patch(16));
  stack_note_on(s, 60, 1);
  std::vector<float> l(2048), r(2048);
  stack_render(s, l.data(), r.data(), l.size());
  std::vector<float> levels(32, 7.0f);
  EXPECT_EQ(stack_voice_levels(s, levels), 16u);
  EXPECT_GT(levels[0], 0.5f);
  for (std::size_t i = 1; i < 32; ++i) EXPECT_EQ(levels[i], 0.0f);
  auto meters = stack_osc_levels(s);
  EXPECT_GT(meters[0], 0.1f);
  EXPECT_EQ(meters[1], 0.0f);
}

TEST(Stack, ApplyPatchGivesEveryLayerItsOwnBlock) {
  Stack s = stack_of(2);
  EnginePatch p = patch(6);
  p.name = "new";
  std::vector<EnginePatch> blocks = stack_patch_blocks(p, s.layers.size());
  stack_apply_patch(s, blocks);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].voices, 4u);  // the layers' old blocks come back
  EXPECT_EQ(blocks[1].voices, 4u);
  EXPECT_EQ(s.layers[0].params.name, "new");
  EXPECT_EQ(s.layers[1].params.name, "new");
  EXPECT_EQ(s.layers[1].pool_size, 6u);
}

TEST(Stack, ApplyingAPatchToEveryLayerAllocatesAndFreesNothing) {
  EnginePatch old_patch = patch(4);
  old_patch.name = "a name long enough to live on the heap";
  old_patch.mods.resize(3);
  Stack s = stack_of(3, old_patch);
  EnginePatch p = patch(6);
  p.name = "another name long enough to live on the heap";
  p.mods.resize(5);
  std::vector<EnginePatch> blocks = stack_patch_blocks(p, s.layers.size());
  std::vector<float> l(256), r(256);
  stack_note_on(s, 60, 0.8f);
  stack_render(s, l.data(), r.data(), l.size());
  fx::testing::AllocationWatch watch;
  stack_apply_patch(s, blocks);
  stack_render(s, l.data(), r.data(), l.size());
  EXPECT_EQ(watch.count(), 0u);
  // Nothing was freed either: every old block, with its heap parts, came back.
  ASSERT_EQ(blocks.size(), 3u);
  for (const EnginePatch& b : blocks) {
    EXPECT_EQ(b.name, old_patch.name);
    EXPECT_EQ(b.mods.size(), 3u);
  }
  for (const SynthEngine& e : s.layers) {
    EXPECT_EQ(e.params.name, p.name);
    EXPECT_EQ(e.params.mods.size(), 5u);
    EXPECT_EQ(e.pool_size, 6u);
  }
}

TEST(Stack, TransportStartsAndStopsTheSequencer) {
  EnginePatch p = patch();
  p.seq.enabled = 1;
  p.seq.tracks[0].on = 1;
  p.seq.tracks[0].steps[0].on = 1;
  Stack s = stack_of(1, p);
  stack_seq_transport(s, true);
  EXPECT_TRUE(s.layers[0].seq.running);
  std::vector<float> l(4096), r(4096);
  stack_render(s, l.data(), r.data(), l.size());
  EXPECT_GT(fx::testing::peak(l), 0.0f);
  stack_seq_transport(s, false);
  EXPECT_FALSE(s.layers[0].seq.running);
  EXPECT_FALSE(s.layers[0].seq.gated);
}

TEST(Stack, AnyInputRendersFiniteBoundedOutputWithoutAllocating) {
  EnginePatch p = patch(8);
  p.fx.reverbOn = 1;
  p.fx.delayOn = 1;
  p.fx.chorusOn = 1;
  p.dfilter.reso = 128;
  p.afilter.reso = 128;
  p.afilter.cutoff = 40;
  p.arp.enabled = 1;
  p.arp.ratchet = 127;
  p.arp.chance = 100;
  p.arp.octaveRange = 6;
  p.arp.mode = 2;
  Stack s = stack_of(2, p);
  s.stack_gain = 1.24f;
  s.generative_player = std::make_unique<ConstantPlayer>(0.01f);
  std::mt19937 rng(5);
  std::vector<float> l(1024), r(1024);
  stack_render(s, l.data(), r.data(), l.size());
  fx::testing::AllocationWatch watch;
  for (int block = 0; block < 150; ++block) {
    std::uint8_t note = static_cast<std::uint8_t>(rng() % 128);
    stack_note_on(s, note, static_cast<float>(rng() % 100) / 99.0f);
    if (block % 3 == 0) stack_note_off(s, static_cast<std::uint8_t>(rng() % 128));
    stack_midi_cc(s, rng() % 160, rng() % 256);
    stack_set_pitch_bend(s, static_cast<float>(static_cast<int>(rng() % 200) - 100) / 50.0f);
    stack_note_aftertouch(s, note, 0.7f);
    stack_channel_expression(s, 0, true, 0.3f, true, 0.9f);
    StackPeaks peaks = stack_render(s, l.data(), r.data(), 64 + rng() % 960);
    ASSERT_TRUE(std::isfinite(peaks.left) && std::isfinite(peaks.right));
    ASSERT_LE(peaks.left, 1.0f);
    ASSERT_LE(peaks.right, 1.0f);
  }
  EXPECT_EQ(watch.count(), 0u);
}

}  // namespace
}  // namespace tonewright

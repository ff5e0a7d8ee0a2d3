#include "tonewright/engine/src/engine/engine.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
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
  p.dfilter.off = 1;
  p.afilter.off = 1;
  for (Envelope& e : p.envs) e.sampleRate = kRate;
  return p;
}

// A patch whose notes start exactly at their onset and stop within a few
// samples of their release: a sine starting at its crest, no level floor.
EnginePatch clicky_patch() {
  EnginePatch p = patch(8);
  p.oscs[0].shape = 0;
  p.oscs[0].phase = 0.25f;
  p.envs[0].attack = 0.0001f;
  p.envs[0].release = 0.0001f;
  p.envs[0].sustain = 1.0f;
  return p;
}

std::vector<float> render(SynthEngine& e, std::size_t n, std::size_t block = 512) {
  std::vector<float> l(n), r(n);
  for (std::size_t pos = 0; pos < n; pos += block) {
    std::size_t len = std::min(block, n - pos);
    engine_render(e, l.data() + pos, r.data() + pos, len);
  }
  return l;
}

// Samples where the output becomes non-zero after being exactly zero.
std::vector<std::size_t> onsets(const std::vector<float>& x) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != 0.0f && (i == 0 || x[i - 1] == 0.0f)) out.push_back(i);
  }
  return out;
}

int occupied(const SynthEngine& e) {
  int n = 0;
  for (std::size_t i = 0; i < e.pool_size; ++i) n += !voice_is_free(e.voices[i]);
  return n;
}

TEST(Engine, ZeroVoicesGiveAPoolOfOne) {
  SynthEngine e = engine_new(patch(0));
  EXPECT_EQ(e.pool_size, 1u);
  engine_note_on(e, 60, 1);
  engine_note_on(e, 64, 1);
  EXPECT_EQ(occupied(e), 1);
  EXPECT_EQ(e.tail_count, 1u);
}

TEST(Engine, FiveNotesOnFourVoicesStealWithAFade) {
  SynthEngine e = engine_new(patch(4));
  for (std::uint8_t n : {60, 62, 64, 65}) engine_note_on(e, n, 1);
  render(e, 1024);
  EXPECT_EQ(occupied(e), 4);
  EXPECT_EQ(e.next_voice, 0u);
  engine_note_on(e, 67, 1);
  EXPECT_EQ(e.voices[0].note, 67);
  EXPECT_EQ(e.next_voice, 1u);
  ASSERT_EQ(e.tail_count, 1u);
  const Voice& stolen = e.tail_storage[e.tail_order[0]];
  EXPECT_EQ(stolen.note, 60);
  EXPECT_FLOAT_EQ(stolen.fadeStep, 1.0f / 192.0f);
  render(e, 256);  // 4 ms is 192 samples
  EXPECT_EQ(e.tail_count, 0u);
  EXPECT_EQ(e.note_map[60], -1);
  EXPECT_EQ(e.note_map[67], 0);
}

TEST(Engine, RepeatedNotesAndRotation) {
  SynthEngine e = engine_new(patch(4));
  engine_note_on(e, 60, 1);
  engine_note_on(e, 60, 1);
  EXPECT_EQ(occupied(e), 1);
  EXPECT_EQ(e.tail_count, 1u);
  EXPECT_EQ(e.note_map[60], 1);
  // Slot 0 is free again, yet the next note takes slot 2.
  engine_note_on(e, 62, 1);
  EXPECT_EQ(e.note_map[62], 2);
}

TEST(Engine, ReleasedVoiceIsFreedAtTheEndOfTheBlock) {
  EnginePatch p = patch(4);
  p.envs[0].release = 0.001f;
  SynthEngine e = engine_new(p);
  engine_note_on(e, 60, 1);
  render(e, 512);
  engine_note_off(e, 60);
  render(e, 512);
  EXPECT_EQ(occupied(e), 0);
  EXPECT_EQ(e.note_map[60], -1);
  engine_note_off(e, 60);  // finds nothing
}

TEST(Engine, MonoLegatoGlidesBackWithoutRetrigger) {
  EnginePatch p = patch(4);
  p.mono = 1;
  p.glide = 0.1f;
  SynthEngine e = engine_new(p);
  engine_note_on(e, 60, 1);
  render(e, 2048);
  engine_note_on(e, 64, 1);
  ASSERT_EQ(occupied(e), 1);
  const Voice& v = e.voices[0];
  EXPECT_EQ(v.note, 64);
  EXPECT_FLOAT_EQ(v.glideOffset, -4.0f);
  EXPECT_NE(v.envs[0].stage, kEnvAttack);  // not retriggered
  render(e, 48000);
  engine_note_off(e, 64);
  EXPECT_EQ(v.note, 60);
  EXPECT_FALSE(v.released);
  EXPECT_NEAR(v.glideOffset, 4.0f, 0.01f);
  engine_note_off(e, 60);
  EXPECT_TRUE(v.released);
  // With the last voice releasing, a new note starts fresh.
  engine_note_on(e, 67, 1);
  EXPECT_EQ(e.tail_count, 1u);
  EXPECT_EQ(occupied(e), 1);
}

TEST(Engine, PolyGlideAndTuning) {
  EnginePatch p = patch(4);
  p.glide = 0.1f;
  p.tuningRoot = 2;
  p.tuningTable[1] = 50;
  SynthEngine e = engine_new(p);
  engine_note_on(e, 3, 1);
  EXPECT_FLOAT_EQ(e.voices[0].notePitch, 3.5f);
  EXPECT_EQ(e.voices[0].glideOffset, 0.0f);
  engine_note_on(e, 1, 1);
  EXPECT_FLOAT_EQ(e.voices[1].notePitch, 1.0f);
  EXPECT_FLOAT_EQ(e.voices[1].glideOffset, 2.5f);
}

TEST(Engine, PerChannelKeysAndExpression) {
  EnginePatch p = patch(4);
  p.bendRange = 12;
  SynthEngine e = engine_new(p);
  engine_note_on_channel(e, 60, 1, 1, true);
  engine_note_on_channel(e, 60, 1, 2, true);
  EXPECT_EQ(occupied(e), 2);
  engine_channel_expression(e, 2, true, 0.5f, true, 1.0f);
  EXPECT_FLOAT_EQ(e.voices[1].mpeX, 6.0f);
  EXPECT_FLOAT_EQ(e.voices[1].mpeY, 1.0f);
  EXPECT_FLOAT_EQ(e.voices[0].mpeX, 0.0f);
  engine_note_off_channel(e, 60, 2, true);
  EXPECT_FALSE(e.voices[0].released);
  EXPECT_TRUE(e.voices[1].released);
}

TEST(Engine, ApplyingFewerVoicesEndsTheRest) {
  SynthEngine e = engine_new(patch(8));
  for (std::uint8_t n = 60; n < 68; ++n) engine_note_on(e, n, 1);
  EnginePatch smaller = patch(2);
  engine_apply_patch(e, smaller);
  EXPECT_EQ(smaller.voices, 8u);  // the old block comes back
  EXPECT_EQ(occupied(e), 2);
  EXPECT_EQ(e.note_map[65], -1);
  EXPECT_EQ(e.next_voice, 0u);
  engine_note_off(e, 65);
  EXPECT_EQ(occupied(e), 2);
}

TEST(Engine, ArpOnsetsAreSampleExactAt120Bpm) {
  EnginePatch p = clicky_patch();
  p.arp.enabled = 1;
  p.arp.division = 10;  // 1/16: 6000 samples
  p.arp.tempo = 120;
  SynthEngine e = engine_new(p);
  engine_note_on(e, 60, 1);
  engine_note_on(e, 64, 1);
  auto x = render(e, 30000, 500);
  std::vector<std::size_t> expected = {0, 6000, 12000, 18000, 24000};
  EXPECT_EQ(onsets(x), expected);
  // Gates of 75 % leave each note silent well before the next step.
  EXPECT_EQ(x[5500], 0.0f);

  EnginePatch sw = p;
  sw.arp.swing = 75;
  sw.arp.gate = 25;  // the long even step must end before the early odd one
  SynthEngine s = engine_new(sw);
  engine_note_on(s, 60, 1);
  engine_note_on(s, 64, 1);
  auto y = render(s, 24001, 333);
  EXPECT_EQ(onsets(y), (std::vector<std::size_t>{0, 3000, 12000, 15000, 24000}));
}

TEST(Engine, ArpRatchetsRepeatWithinTheStep) {
  EnginePatch p = clicky_patch();
  p.arp.enabled = 1;
  p.arp.ratchet = 50;  // four repeats
  p.arp.chance = 100;
  p.arp.gate = 50;
  SynthEngine e = engine_new(p);
  engine_note_on(e, 60, 1);
  auto x = render(e, 6000, 256);
  EXPECT_EQ(onsets(x), (std::vector<std::size_t>{0, 1500, 3000, 4500}));
}

TEST(Engine, FullArpQueuesDropNewNotesAndNothingHangs) {
  EnginePatch p = clicky_patch();
  p.voices = 16;
  p.arp.enabled = 1;
  p.arp.mode = 7;  // chord: every held pitch class each step
  p.arp.octaveRange = 6;
  p.arp.gate = 150;
  p.arp.ratchet = 127;
  p.arp.chance = 100;
  p.arp.division = 11;
  SynthEngine e = engine_new(p);
  for (std::uint8_t n = 30; n < 100; ++n) engine_note_on(e, n, 1);
  render(e, 48000, 300);
  EXPECT_LE(e.pending_note_offs.size(), e.pending_note_offs.capacity());
  EXPECT_LE(e.scheduled_note_ons.size(), e.scheduled_note_ons.capacity());
  for (std::uint8_t n = 30; n < 100; ++n) engine_note_off(e, n);
  render(e, 48000, 300);
  EXPECT_EQ(occupied(e), 0);
  EXPECT_TRUE(e.pending_note_offs.empty());
}

TEST(Engine, SequencerPlaysItsTracks) {
  EnginePatch p = clicky_patch();
  p.seq.enabled = 1;
  p.seq.tracks[0].on = 1;
  p.seq.tracks[0].length = 2;
  p.seq.tracks[0].steps[0].on = 1;
  p.seq.tracks[0].steps[1].on = 1;
  p.seq.tracks[0].steps[1].note = 7;
  p.seq.tracks[0].steps[0].gate = 50;
  p.seq.tracks[0].steps[1].gate = 50;
  SynthEngine e = engine_new(p);
  engine_note_on(e, 60, 1);
  auto x = render(e, 18000, 700);
  auto on = onsets(x);
  ASSERT_EQ(on.size(), 3u);
  EXPECT_LE(on[0], 1u);
  EXPECT_EQ(on[1] - on[0], 6000u);
  EXPECT_EQ(on[2] - on[1], 6000u);
  std::uint64_t notes = engine_sequencer_step_notes(e);
  EXPECT_EQ(notes & 0xFF, 60u);
  EXPECT_EQ((notes >> 8) & 0xFF, 255u);
  engine_note_off(e, 60);
  EXPECT_EQ(engine_sequencer_step_notes(e), ~std::uint64_t{0});
}

TEST(Engine, AllNotesOffReleasesWithoutCutting) {
  SynthEngine e = engine_new(patch(4));
  engine_note_on(e, 60, 1);
  engine_note_on(e, 64, 1);
  render(e, 512);
  engine_all_notes_off(e);
  EXPECT_TRUE(e.voices[0].released);
  EXPECT_TRUE(e.voices[1].released);
  EXPECT_FALSE(e.last_pitch_valid);
  auto x = render(e, 512);
  EXPECT_GT(fx::testing::peak(x), 0.0f);  // the release still sounds
}

std::shared_ptr<SoundFontPreset> sine_preset() {
  auto p = std::make_shared<SoundFontPreset>();
  const int period = 100, n = period * 100;
  SampleFrames frames;
  for (int i = 0; i < n; ++i) {
    frames.push_back(static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * i / period)));
  }
  PresetZone z;
  z.sample = add_preset_sample(*p, std::move(frames));
  z.end = n;
  z.loopEnd = n;
  z.generators[8] = 13500;
  for (int i : {21, 23, 25, 26, 27, 28, 30, 33, 34, 35, 36, 38}) z.generators[static_cast<std::size_t>(i)] = -12000;
  z.generators[43] = 127 << 8;
  z.generators[44] = 127 << 8;
  z.generators[46] = z.generators[47] = z.generators[58] = -1;
  z.generators[56] = 100;
  z.generators[54] = 1;
  z.sampleRate = 48000;
  z.pitch = 69;
  p->zones.push_back(z);
  return p;
}

EnginePatch soundfont_patch() {
  EnginePatch p = patch(4);
  p.oscs[0].special.kind = SpecialKind::SoundFont;
  p.oscs[0].special.soundfont = sine_preset();
  p.envs[0].attack = 0.001f;
  p.envs[0].sustain = 1.0f;
  p.vca.velocityEnv = 0;
  return p;
}

TEST(Engine, SoundFontOnlyPatchesPlayThroughThePlayer) {
  EnginePatch p = soundfont_patch();
  ASSERT_TRUE(soundfont_only_setup(p));
  SynthEngine e = engine_new(p);
  ASSERT_TRUE(e.use_soundfont_player);
  engine_note_on(e, 69, 1);
  EXPECT_EQ(occupied(e), 0);
  auto x = render(e, 4800);
  EXPECT_GT(fx::testing::rms(x, 2400, 4800), 0.05);
  engine_note_on_channel(e, 72, 1, 0, false);
  EXPECT_EQ(occupied(e), 1);

  struct Row {
    const char* what;
    void (*change)(EnginePatch&);
  } rows[] = {
      {"osc 2 on", [](EnginePatch& q) { q.oscs[1].level = 0.5f; }},
      {"mod wheel to cutoff",
       [](EnginePatch& q) {
         ModRoute r;
         r.source = kSrcModWheel;
         r.dest = kDstCutoff;
         r.amount = 1;
         q.mods.push_back(r);
       }},
      {"slow attack", [](EnginePatch& q) { q.envs[0].attack = 0.004f; }},
      {"env 2 to level",
       [](EnginePatch& q) {
         ModRoute r = amplitude_route();
         r.sourceIndex = 1;
         q.mods.push_back(r);
       }},
  };
  for (const Row& row : rows) {
    EnginePatch q = soundfont_patch();
    row.change(q);
    EXPECT_FALSE(soundfont_only_setup(q)) << row.what;
  }
  EnginePatch bend = soundfont_patch();
  ModRoute r;
  r.source = kSrcPitchBend;
  r.dest = kDstCutoff;
  r.amount = 1;
  bend.mods.push_back(r);
  EXPECT_TRUE(soundfont_only_setup(bend));
  EnginePatch left = soundfont_patch();
  left.oscs[0].pan = -1;
  EXPECT_FLOAT_EQ(soundfont_only_setup(left)->gainLeft, 1.4142135f);
  EXPECT_NEAR(soundfont_only_setup(left)->gainRight, 0.0f, 1e-6f);
}

TEST(Engine, ControlChangesKeepSoundFontOscillatorNotesSounding) {
  EnginePatch p = soundfont_patch();
  p.oscs[1].level = 0.5f;  // full voices
  p.oscs[1].shape = 0;
  p.oscs[1].on = 0;
  p.dfilter.off = 0;
  p.dfilter.cutoff = 128;
  SynthEngine e = engine_new(p);
  ASSERT_FALSE(e.use_soundfont_player);
  engine_note_on(e, 69, 1);
  render(e, 4800);
  EnginePatch moved = p;
  moved.dfilter.cutoff = 120;
  engine_apply_patch(e, moved);
  auto x = render(e, 4800);
  EXPECT_GT(fx::testing::rms(x, 2400, 4800), 0.05);
}

TEST(Engine, SlotNoteOnRampsThePlayerGain) {
  SynthEngine e = engine_new(soundfont_patch());
  engine_slot_note_on(e, 69, 0.5f, 1.0f, 100);
  bool ramped = false;
  for (const SoundFontVoice& v : e.soundfont_player->voices) ramped |= v.rampLength == 100 && v.rampTarget == 4.0f;
  EXPECT_TRUE(ramped);
  SynthEngine plain = engine_new(patch(4));
  engine_slot_note_on(plain, 60, 0.5f, 0.51f, 100);
  EXPECT_EQ(occupied(plain), 1);
}

TEST(Engine, RenderingAndNotesAllocateNothing) {
  EnginePatch p = patch(8);
  p.arp.enabled = 1;
  p.arp.ratchet = 100;
  p.arp.chance = 100;
  p.fx.chorusOn = 1;
  p.fx.reverbOn = 1;
  p.particle.mix = 0.5f;
  for (std::size_t k = 1; k < 8; ++k) {
    p.oscs[k].level = 0.3f;
    p.oscs[k].shape = static_cast<std::uint8_t>(k % 4);
  }
  SynthEngine e = engine_new(p);
  SynthEngine plain = engine_new(patch(4));
  SynthEngine sampled = engine_new(soundfont_patch());
  EnginePatch stepped = patch(8);
  stepped.seq.enabled = 1;
  for (auto& track : stepped.seq.tracks) {
    track.on = 1;
    track.length = 5;
    for (auto& st : track.steps) st.on = 1, st.ratchet = 3, st.nudge = 20;
  }
  SynthEngine sequenced = engine_new(stepped);
  engine_note_on(sequenced, 60, 1);
  EnginePatch sampled_voices = soundfont_patch();
  sampled_voices.dfilter.off = 0;  // plays through full voices with a SoundFont oscillator
  SynthEngine sampled_full = engine_new(sampled_voices);
  render(e, 512);
  render(plain, 512);
  render(sampled, 512);
  render(sampled_full, 512);
  render(sequenced, 512);
  EnginePatch moved = sampled_voices;  // a control moved, built off the audio thread
  moved.dfilter.cutoff = 50;
  std::vector<float> l(512), r(512);
  fx::testing::AllocationWatch watch;
  for (int block = 0; block < 200; ++block) {
    if (block % 7 == 0) {
      engine_note_on(e, static_cast<std::uint8_t>(40 + block % 40), 0.8f);
      engine_note_on(plain, static_cast<std::uint8_t>(40 + block % 40), 0.8f);
      engine_note_on(sampled, static_cast<std::uint8_t>(40 + block % 40), 0.8f);
      engine_note_on(sampled_full, static_cast<std::uint8_t>(40 + block % 40), 0.8f);
    }
    if (block % 11 == 0) {
      engine_note_off(e, static_cast<std::uint8_t>(40 + (block / 2) % 40));
      engine_note_off(plain, static_cast<std::uint8_t>(40 + (block / 2) % 40));
      engine_note_off(sampled, static_cast<std::uint8_t>(40 + (block / 2) % 40));
      engine_note_off(sampled_full, static_cast<std::uint8_t>(40 + (block / 2) % 40));
    }
    if (block == 100) engine_apply_patch(sampled_full, moved);
    engine_render(e, l.data(), r.data(), l.size());
    engine_render(plain, l.data(), r.data(), l.size());
    engine_render(sampled, l.data(), r.data(), l.size());
    engine_render(sampled_full, l.data(), r.data(), l.size());
    engine_render(sequenced, l.data(), r.data(), l.size());
  }
  EXPECT_EQ(watch.count(), 0u);
  for (float s : l) ASSERT_TRUE(std::isfinite(s));
}

// Bytes of string buffers the layer's voices hold.
std::size_t string_bytes(const SynthEngine& e) {
  std::size_t bytes = 0;
  auto count = [&](const KarplusString& k) {
    bytes += (k.line.capacity() + k.line2.capacity() + k.scratch.capacity()) * sizeof(float);
    if (k.subString) {
      bytes += (k.subString->line.capacity() + k.subString->line2.capacity() + k.subString->scratch.capacity()) *
               sizeof(float);
    }
  };
  for (const Voice& v : e.voices) for (const OscSlot& o : v.oscs) count(o.special.karplus);
  for (const Voice& v : e.tail_storage) for (const OscSlot& o : v.oscs) count(o.special.karplus);
  return bytes;
}

EnginePatch string_patch() {
  EnginePatch p = patch(4);
  p.oscs[0].on = false;
  p.oscs[6].on = true;
  p.oscs[6].level = 1;
  p.oscs[6].special.kind = SpecialKind::Karplus;
  return p;
}

TEST(Engine, OnlyStringOscillatorsHoldStringBuffers) {
  EnginePatch off = string_patch();
  off.oscs[6].on = false;  // a patch's OSC 7 is a string even while it is off
  off.oscs[0].on = true;
  for (const EnginePatch& p : {patch(4), off}) {
    SynthEngine plain = engine_new(p);
    EXPECT_EQ(string_bytes(plain), 0u);
    EXPECT_EQ(plain.string_slots, 0u);
    engine_note_on(plain, 57, 0.9f);
    const std::vector<float> x = render(plain, 4800);
    EXPECT_GT(fx::testing::rms(x, 0, x.size()), 0.01);
  }
  SynthEngine plucked = engine_new(string_patch());
  EXPECT_EQ(plucked.string_slots, 1u << 6);
  // One oscillator's buffers for every voice of the pool and the tail.
  const std::size_t one = (3 * (kRate / 20 + 4) + 3 * (kRate / 10 + 4)) * sizeof(float);
  EXPECT_EQ(string_bytes(plucked), (kMaxPoolVoices + kTailVoices) * one);
  engine_note_on(plucked, 57, 0.9f);
  const std::vector<float> x = render(plucked, 4800);
  EXPECT_GT(fx::testing::rms(x, 0, x.size()), 0.01);
}

// A patch that turns to the string arrives at a running layer without
// buffers: applying it allocates nothing and its string stays silent, the
// note already sounding goes on; once the buffers are taken over (without
// allocating) new notes pluck.
TEST(Engine, AStringPatchPlaysOnceItsBuffersArriveAndNothingAllocatesOnTheWay) {
  SynthEngine e = engine_new(patch(4));
  engine_note_on(e, 48, 0.9f);
  render(e, 1024);
  EnginePatch next = string_patch();
  next.oscs[0].on = true;  // the first oscillator keeps playing beside the string
  EnginePatch only_string = string_patch();
  VoiceStrings strings = engine_strings_new(kRate, engine_string_slots(only_string));
  std::vector<float> l(4800), r(4800);
  {
    fx::testing::AllocationWatch watch;
    engine_apply_patch(e, next);
    engine_note_off(e, 48);
    engine_apply_patch(e, only_string);
    engine_note_on(e, 60, 0.9f);
    engine_render(e, l.data(), r.data(), l.size());
    EXPECT_EQ(watch.count(), 0u);
  }
  EXPECT_EQ(fx::testing::rms(l, 2400, l.size()), 0.0);  // the string has no buffers yet
  {
    fx::testing::AllocationWatch watch;
    engine_adopt_strings(e, strings);
    engine_note_on(e, 62, 0.9f);
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    engine_render(e, l.data(), r.data(), l.size());
    EXPECT_EQ(watch.count(), 0u);
  }
  EXPECT_EQ(e.string_slots, 1u << 6);
  EXPECT_GT(fx::testing::rms(l, 0, l.size()), 0.01);
  // What the voices held before (no buffers) came back for freeing elsewhere.
  for (const KarplusString& k : strings.slots[6]) EXPECT_TRUE(k.line.empty());
}

TEST(Engine, RandomOperationsKeepTheEngineConsistent) {
  std::mt19937 rng(23);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  SynthEngine e = engine_new(patch(4));
  std::vector<float> l(700), r(700);
  for (int step = 0; step < 3000; ++step) {
    switch (pick(9)) {
      case 0: engine_note_on(e, static_cast<std::uint8_t>(pick(140)), pick(3) / 2.0f); break;
      case 1: engine_note_off(e, static_cast<std::uint8_t>(pick(140))); break;
      case 2:
        engine_note_on_channel(e, static_cast<std::uint8_t>(pick(128)), 1.0f, static_cast<std::uint8_t>(pick(20)),
                               pick(2));
        break;
      case 3:
        engine_note_off_channel(e, static_cast<std::uint8_t>(pick(128)), static_cast<std::uint8_t>(pick(20)), pick(2));
        break;
      case 4: engine_channel_expression(e, static_cast<std::uint8_t>(pick(16)), pick(2), 0.5f, pick(2), 0.3f); break;
      case 5: {
        EnginePatch p = patch(static_cast<std::uint64_t>(pick(20)));
        p.mono = pick(3) == 0;
        p.glide = pick(2) * 0.05f;
        p.arp.enabled = pick(4) == 0;
        p.arp.latch = pick(2);
        p.arp.mode = static_cast<std::uint8_t>(pick(9));
        p.arp.octaveRange = static_cast<std::uint8_t>(pick(7));
        p.arp.ratchet = static_cast<float>(pick(128));
        p.arp.chance = static_cast<float>(pick(101));
        p.seq.enabled = pick(5) == 0;
        p.seq.direction = static_cast<std::uint8_t>(pick(4));
        p.seq.tracks[0].on = 1;
        for (auto& st : p.seq.tracks[0].steps) st.on = pick(2), st.ratchet = static_cast<std::uint8_t>(1 + pick(4));
        engine_apply_patch(e, p);
        break;
      }
      case 6: engine_all_notes_off(e); break;
      case 7: e.seq.running = pick(2); break;
      default: engine_render(e, l.data(), r.data(), static_cast<std::size_t>(pick(700))); break;
    }
    ASSERT_LE(e.tail_count, kTailVoices);
    ASSERT_GE(e.pool_size, 1u);
    ASSERT_LE(e.pool_size, kMaxPoolVoices);
    for (std::int8_t slot : e.note_map) ASSERT_LT(slot, static_cast<std::int8_t>(e.pool_size));
  }
  for (float s : l) ASSERT_TRUE(std::isfinite(s));
}

TEST(Engine, EffectStartPhasesDifferBetweenEngines) {
  EnginePatch p = patch(1);
  p.lfoPhaseScatter = 1;
  SynthEngine a = engine_new(p), b = engine_new(p);
  EXPECT_NE(a.fx_rack.chorus.classic.phase, b.fx_rack.chorus.classic.phase);
  EXPECT_GE(a.fx_rack.tremolo_phase, 0.0f);
  EXPECT_LT(a.fx_rack.tremolo_phase, 1.0f);
}

TEST(Engine, SyncedDelaysFollowTheHostTempoWhenAsked) {
  EnginePatch p = clicky_patch();
  p.arp.tempo = 120;
  SynthEngine e = engine_new(p);
  EXPECT_EQ(engine_delay_tempo(e), 120.0f);
  engine_set_host_tempo(e, 90);
  EXPECT_EQ(engine_delay_tempo(e), 120.0f);  // the patch does not ask for it
  e.params.fx.delayMidiTempo = 1;
  EXPECT_EQ(engine_delay_tempo(e), 90.0f);
  engine_set_host_tempo(e, 5000);
  EXPECT_EQ(engine_delay_tempo(e), 999.0f);
  for (float bad : {0.0f, -60.0f, NAN, INFINITY}) {
    engine_set_host_tempo(e, bad);
    EXPECT_EQ(engine_delay_tempo(e), 120.0f) << bad;
  }
  // A tempo the host stopped reporting lapses after two seconds.
  engine_set_host_tempo(e, 90);
  render(e, static_cast<std::size_t>(1.9f * kRate));
  EXPECT_EQ(engine_delay_tempo(e), 90.0f);
  render(e, static_cast<std::size_t>(0.2f * kRate));
  EXPECT_EQ(engine_delay_tempo(e), 120.0f);
}

TEST(Engine, HostTempoMovesTheSyncedEcho) {
  // A blip through a synced one-tap echo of a quarter note, heard alone.
  auto echo_at = [](bool follow_host) {
    EnginePatch p = clicky_patch();
    p.arp.tempo = 120;
    p.envs[0].sustain = 0;
    p.envs[0].decay = 0.002f;
    rack::FxSettings& fx = p.fx;
    fx.delayOn = 1, fx.delaySync = 1, fx.delayDiv = 13, fx.delayTaps = 1, fx.delayMix = 100;
    fx.delayFeedback = 0, fx.delayMidiTempo = follow_host ? 1 : 0;
    SynthEngine e = engine_new(p);
    engine_note_on(e, 69, 1.0f);
    std::vector<float> out;
    for (int block = 0; block < 300; ++block) {
      engine_set_host_tempo(e, 60);
      std::vector<float> l(256), r(256);
      engine_render(e, l.data(), r.data(), l.size());
      if (block == 1) engine_note_off(e, 69);
      out.insert(out.end(), l.begin(), l.end());
    }
    std::size_t loudest = static_cast<std::size_t>(0.1f * kRate);
    for (std::size_t i = loudest; i < out.size(); ++i)
      if (std::fabs(out[i]) > std::fabs(out[loudest])) loudest = i;
    return static_cast<float>(loudest) / kRate;
  };
  EXPECT_NEAR(echo_at(false), 0.5f, 0.02f);  // a quarter at the patch's 120
  EXPECT_NEAR(echo_at(true), 1.0f, 0.02f);   // a quarter at the host's 60
}

// Blocks of 500 samples, the host reporting `tempo` before each as a shell does.
std::vector<float> render_in_host_tempo(SynthEngine& e, std::size_t n, float tempo) {
  std::vector<float> l(n), r(n);
  for (std::size_t pos = 0; pos < n; pos += 500) {
    engine_set_host_tempo(e, tempo);
    engine_render(e, l.data() + pos, r.data() + pos, std::min<std::size_t>(500, n - pos));
  }
  return l;
}

TEST(Engine, ArpeggiatorAndSequencerCountInTheHostTempoWhenTheyFollowIt) {
  // Sixteenths: 6000 samples at the patch's 120, 12000 at the host's 60.
  struct Case {
    bool sequencer, follows;
    std::size_t step;
  };
  for (Case c : {Case{false, false, 6000}, Case{false, true, 12000}, Case{true, false, 6000}, Case{true, true, 12000}}) {
    EnginePatch p = clicky_patch();
    p.arp.tempo = 120;
    if (c.sequencer) {
      p.seq.enabled = 1;
      p.seq.midiTempo = c.follows;
      p.seq.tracks[0].on = 1;
      p.seq.tracks[0].length = 2;
      p.seq.tracks[0].steps[0].on = p.seq.tracks[0].steps[1].on = 1;
      p.seq.tracks[0].steps[0].gate = p.seq.tracks[0].steps[1].gate = 50;
    } else {
      p.arp.enabled = 1;
      p.arp.division = 10;
      p.arp.midiTempo = c.follows;
      p.arp.gate = 50;
    }
    SynthEngine e = engine_new(p);
    engine_note_on(e, 60, 1);
    auto on = onsets(render_in_host_tempo(e, 30000, 60));
    ASSERT_GE(on.size(), 3u) << c.sequencer << c.follows;
    EXPECT_EQ(on[1] - on[0], c.step) << c.sequencer << c.follows;
    EXPECT_EQ(on[2] - on[1], c.step) << c.sequencer << c.follows;
  }
}

TEST(Engine, ASyncedLfoFollowingTheHostTakesEachNewTempoWhileTheNoteSounds) {
  EnginePatch p = clicky_patch();
  p.arp.tempo = 120;
  for (std::size_t i = 0; i < 2; ++i) {
    p.lfos[i].sync = 1;
    p.lfos[i].div = 13;  // a quarter note
    p.lfos[i].dest = 4;
    p.lfos[i].amount = 0.5f;
  }
  p.lfos[0].midiTempo = 1;
  SynthEngine e = engine_new(p);
  engine_note_on(e, 60, 1);
  const Voice& v = e.voices[static_cast<std::size_t>(e.note_map[60])];
  // [host tempo, rate of the LFO that follows it, of the one that keeps the patch's tempo]
  for (auto [tempo, follows, own] : {std::array{60.f, 1.f, 2.f}, std::array{90.f, 1.5f, 2.f}, std::array{5000.f, 999.f / 60, 2.f}}) {
    render_in_host_tempo(e, 4800, tempo);
    EXPECT_FLOAT_EQ(v.lfoRates[0], follows) << tempo;
    EXPECT_FLOAT_EQ(v.lfoRates[1], own) << tempo;
  }
  // A note struck now starts at the host's tempo too.
  engine_note_on(e, 64, 1);
  EXPECT_FLOAT_EQ(e.voices[static_cast<std::size_t>(e.note_map[64])].lfoRates[0], 999.f / 60);
  // When the host stops reporting, the patch's tempo takes over after two seconds.
  render(e, static_cast<std::size_t>(2.1f * kRate));
  EXPECT_FLOAT_EQ(v.lfoRates[0], 2.f);
}

}  // namespace
}  // namespace tonewright

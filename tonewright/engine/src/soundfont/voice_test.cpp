#include "tonewright/engine/src/soundfont/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace tonewright {
namespace {

constexpr float kRate = 48000.0f;

// One zone of `cycles` periods of a sine, `period` samples each, recorded at
// 48 kHz with root key 69, looped over its whole length when `loop` is set.
std::shared_ptr<SoundFontPreset> sine_preset(int period, int cycles, bool loop) {
  auto p = std::make_shared<SoundFontPreset>();
  p->name = "Sine";
  const int n = period * cycles;
  SampleFrames frames;
  for (int i = 0; i < n; ++i) {
    frames.push_back(static_cast<std::int16_t>(16000 * std::sin(2 * std::numbers::pi * i / period)));
  }
  PresetZone z;
  z.sample = add_preset_sample(*p, std::move(frames));
  z.start = 0;
  z.end = n;
  z.loopStart = 0;
  z.loopEnd = n;
  z.generators = soundfont_default_generators();
  z.generators[54] = loop ? 1 : 0;
  z.sampleRate = 48000;
  z.pitch = 69;
  p->zones.push_back(z);
  return p;
}

std::vector<float> render(SoundFontVoice& v, float hz, int n) {
  std::vector<float> out(n);
  for (auto& s : out) s = soundfont_voice_render(v, hz).first;
  return out;
}

double zero_crossing_hz(const std::vector<float>& x, int from) {
  int first = -1, last = -1, count = 0;
  for (std::size_t i = from + 1; i < x.size(); ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (first < 0) first = static_cast<int>(i);
      last = static_cast<int>(i);
      ++count;
    }
  }
  return count > 1 ? (count - 1) * kRate / (last - first) : 0.0;
}

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
  double e = 0;
  for (std::size_t i = from; i < to; ++i) e += x[i] * x[i];
  return std::sqrt(e / (to - from));
}

TEST(SoundFontVoice, PitchFollowsTheFrequencyFromTheRootKey) {
  auto preset = sine_preset(109, 40, true);  // 440.37 Hz at root key 69
  for (float hz : {220.0f, 440.0f, 880.0f, 1318.5f}) {
    SoundFontVoice v = soundfont_voice_new(preset, kRate);
    v.note = soundfont_note_of_frequency(hz);
    soundfont_voice_start(v);
    const auto x = render(v, hz, 24000);
    EXPECT_NEAR(zero_crossing_hz(x, 480) / (hz * 48000.0 / 109 / 440.0), 1.0, 0.003) << hz;
  }
}

TEST(SoundFontVoice, LoopSustainsAndOneShotEnds) {
  for (bool loop : {true, false}) {
    SoundFontVoice v = soundfont_voice_new(sine_preset(100, 20, loop), kRate);
    v.note = 69;
    soundfont_voice_start(v);
    const auto x = render(v, 440.0f, 48000);
    if (loop) {
      EXPECT_NEAR(rms(x, 40000, 48000) / rms(x, 1000, 2000), 1.0, 0.02);
      EXPECT_TRUE(soundfont_voice_sounding(v));
    } else {
      EXPECT_EQ(rms(x, 4000, 48000), 0.0);
      EXPECT_FALSE(soundfont_voice_sounding(v));
    }
  }
}

// A step far longer than a short loop still lands inside the loop.
TEST(SoundFontVoice, LargeStepsStayInsideAShortLoop) {
  auto preset = sine_preset(4, 2, true);  // an eight-sample loop
  SoundFontVoice v = soundfont_voice_new(preset, kRate);
  v.note = 69;
  soundfont_voice_start(v);
  for (int i = 0; i < 4000; ++i) {
    const auto [l, r] = soundfont_voice_render(v, 20000.0f);  // step held at 64
    ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
    ASSERT_GE(v.slots[0].position, static_cast<double>(v.slots[0].params.loopStart));
    ASSERT_LT(v.slots[0].position, static_cast<double>(v.slots[0].params.loopEnd));
  }
  EXPECT_TRUE(soundfont_voice_sounding(v));
}

TEST(SoundFontVoice, ReleaseFadesWithinTheReleaseTime) {
  auto preset = sine_preset(100, 20, true);
  preset->zones[0].generators[38] = -1200;  // 0.5 s
  SoundFontVoice v = soundfont_voice_new(preset, kRate);
  v.note = 69;
  soundfont_voice_start(v);
  const auto held = render(v, 440.0f, 4800);
  soundfont_voice_release(v);
  const auto x = render(v, 440.0f, 48000);
  const double before = rms(held, 2400, 4800);
  EXPECT_NEAR(20 * std::log10(rms(x, 11000, 13000) / before), -50.0, 6.0);  // 100 dB over 0.5 s
  EXPECT_FALSE(soundfont_voice_sounding(v));
  EXPECT_EQ(rms(x, 30000, 48000), 0.0);
}

TEST(SoundFontVoice, LevelsFromTheDefaultModulators) {
  auto preset = sine_preset(100, 20, true);
  // Full velocity: the fixed volume controller of 100 takes 41.5 centibels.
  const ZoneParams full = soundfont_zone_params(preset->zones[0], 69, 127, {});
  EXPECT_FLOAT_EQ(full.attenuationGain, 1.0f);
  std::vector<ModulatorRecord> mods = {{960, 0x0502, 48, 0, 0}, {-2400, 0x0102, 8, 0x0D02, 0},
                                       {960, 0x0587, 48, 0, 0}, {960, 0x058B, 48, 0, 0},
                                       {50, 0x000D, 6, 0, 0},   {50, 0x0081, 6, 0, 0},
                                       {1000, 0x028A, 17, 0, 0}};
  preset->zones[0].modEnd = 7;
  const ZoneParams loud = soundfont_zone_params(preset->zones[0], 69, 127, mods);
  EXPECT_NEAR(20 * std::log10(loud.attenuationGain), -4.15, 0.05);
  const ZoneParams soft = soundfont_zone_params(preset->zones[0], 69, 64, mods);
  EXPECT_NEAR(20 * std::log10(soft.attenuationGain / loud.attenuationGain), -11.9, 0.2);
  EXPECT_NEAR(soundfont_zone_params(preset->zones[0], 69, 32, mods).filterCutoff, 13500 - 2400 * (1 - 32 / 127.0), 1);
  EXPECT_FLOAT_EQ(loud.filterCutoff, 13500);
  EXPECT_NEAR(loud.pan, 2.0f * 64 / 127 - 1, 1e-6);  // 7.87 tenths of a percent right
  // Short loops play as one-shots.
  PresetZone z = preset->zones[0];
  z.loopEnd = z.loopStart + 2;
  EXPECT_EQ(soundfont_zone_params(z, 69, 100, {}).loopMode, 0);
}

TEST(SoundFontVoice, EnvelopeEdgesAndZoneLimits) {
  // Instant envelopes: full level from the first control update; the shortest
  // release still takes 4 ms to fall by 100 dB.
  auto preset = sine_preset(100, 20, true);
  SoundFontVoice v = soundfont_voice_new(preset, kRate);
  v.note = 69;
  soundfont_voice_start(v);
  soundfont_voice_render(v, 440.0f);
  EXPECT_EQ(v.slots[0].volLevel, 0.0f);
  EXPECT_EQ(v.slots[0].volStage, 4);
  soundfont_voice_release(v);
  int rendered = 0;
  while (soundfont_voice_sounding(v) && rendered < 10000) {
    soundfont_voice_render(v, 440.0f);
    ++rendered;
  }
  EXPECT_NEAR(rendered, 0.004 * kRate, 40);

  // Eight matching zones play; a ninth does not.
  auto many = sine_preset(100, 20, true);
  for (int i = 0; i < 8; ++i) many->zones.push_back(many->zones[0]);
  SoundFontVoice m = soundfont_voice_new(many, kRate);
  soundfont_voice_start(m);
  EXPECT_EQ(m.zoneCount, 8u);

  // Loop mode 3 loops while held and then plays through to the sample end.
  auto held = sine_preset(100, 20, true);
  held->zones[0].generators[54] = 3;
  held->zones[0].loopEnd = 1000;
  held->zones[0].generators[38] = 2400;  // a slow release, so the end of the sample ends the note
  SoundFontVoice h = soundfont_voice_new(held, kRate);
  h.note = 69;
  soundfont_voice_start(h);
  render(h, 440.0f, 24000);
  EXPECT_TRUE(soundfont_voice_sounding(h));
  EXPECT_LT(h.slots[0].position, 1000.0);
  soundfont_voice_release(h);
  render(h, 440.0f, 2100);
  EXPECT_FALSE(soundfont_voice_sounding(h));

  // Velocity 0 plays as 1; the gain ramp reaches its target and stays.
  SoundFontVoice r = soundfont_voice_new(preset, kRate);
  r.note = 69;
  soundfont_voice_start(r);
  render(r, 440.0f, 1000);
  soundfont_voice_ramp_gain(r, 0.5f, 100);
  render(r, 440.0f, 200);
  EXPECT_EQ(r.rampCounter, 200u);
  const auto before = render(r, 440.0f, 100);
  SoundFontVoice plain = soundfont_voice_new(preset, kRate);
  plain.note = 69;
  soundfont_voice_start(plain);
  const auto reference = render(plain, 440.0f, 1400);
  EXPECT_NEAR(before[50], 0.5f * reference[1350], 1e-6);
}

TEST(SoundFontVoice, LowPassAndVibratoShapeTheSound) {
  // A 1920 Hz sine under a cutoff of 6000 absolute cents (about 264 Hz) loses
  // roughly 12 dB an octave; with the filter open it passes untouched.
  const auto level_with_cutoff = [](int cents) {
    auto preset = sine_preset(25, 160, true);
    preset->zones[0].generators[8] = cents;
    SoundFontVoice v = soundfont_voice_new(preset, kRate);
    v.note = 69;
    soundfont_voice_start(v);
    const auto x = render(v, 440.0f, 9600);
    return rms(x, 4800, 9600);
  };
  const double open = level_with_cutoff(13500), closed = level_with_cutoff(6000);
  EXPECT_NEAR(20 * std::log10(closed / open), -12 * std::log2(1920.0 / 264.0), 4.0);

  // Vibrato of 100 cents at about 5 Hz: the period swings by about a semitone each way.
  auto preset = sine_preset(100, 40, true);
  preset->zones[0].generators[6] = 100;
  preset->zones[0].generators[24] = -850;  // 8.176 * 2^(-850/1200) = 5 Hz
  SoundFontVoice v = soundfont_voice_new(preset, kRate);
  v.note = 69;
  soundfont_voice_start(v);
  const auto x = render(v, 440.0f, 48000);
  double shortest = 1e9, longest = 0;
  int last = -1;
  for (int i = 1; i < 48000; ++i) {
    if (x[i - 1] < 0 && x[i] >= 0) {
      if (last >= 0) shortest = std::min<double>(shortest, i - last), longest = std::max<double>(longest, i - last);
      last = i;
    }
  }
  EXPECT_NEAR(longest / shortest, std::exp2(2.0 / 12), 0.03);
}

// A preset that reaches every path of the render: loops long and of four
// samples, one-shots, loop-while-held, address offsets, resonant filters
// moved by both envelopes and an LFO, tremolo, vibrato, hard pans and a
// stereo pair of filtered zones.
std::shared_ptr<SoundFontPreset> busy_preset() {
  auto p = std::make_shared<SoundFontPreset>();
  std::mt19937 rng(3);
  std::normal_distribution<double> noise(0.0, 2000.0);
  SampleFrames tone, click, tiny;
  for (int i = 0; i < 30000; ++i) {
    tone.push_back(static_cast<std::int16_t>(9000 * std::sin(i * 0.031) + 5000 * std::sin(i * 0.173) + noise(rng)));
  }
  for (int i = 0; i < 700; ++i) click.push_back(static_cast<std::int16_t>(noise(rng) * 8));
  for (int i = 0; i < 40; ++i) tiny.push_back(static_cast<std::int16_t>(i % 4 * 7000 - 10000));
  const std::uint32_t ids[3] = {add_preset_sample(*p, tone), add_preset_sample(*p, click), add_preset_sample(*p, tiny)};
  const std::uint64_t lengths[3] = {tone.size(), click.size(), tiny.size()};
  const auto zone = [&](int sample, std::uint64_t loop_start, std::uint64_t loop_end, int mode) {
    PresetZone z;
    z.sample = ids[sample];
    z.start = p->samples[ids[sample]].first;
    z.end = z.start + lengths[sample];
    z.loopStart = z.start + loop_start;
    z.loopEnd = z.start + loop_end;
    z.generators = soundfont_default_generators();
    z.generators[54] = mode;
    z.sampleRate = 44100;
    z.pitch = 60;
    return z;
  };
  PresetZone swept = zone(0, 2000, 29000, 1);
  swept.generators[8] = 5000;   // a low cutoff
  swept.generators[9] = 120;    // with resonance
  swept.generators[11] = 3000;  // the modulation envelope opens it
  swept.generators[26] = -3000, swept.generators[28] = -1000, swept.generators[29] = 400;
  swept.generators[22] = 200, swept.generators[10] = 900, swept.generators[5] = 40, swept.generators[13] = 60;
  swept.generators[24] = -400, swept.generators[6] = 30;
  swept.generators[34] = -4000, swept.generators[36] = 0, swept.generators[37] = 300, swept.generators[38] = -2000;
  swept.generators[0] = 17, swept.generators[2] = 5, swept.generators[3] = -9;  // address offsets
  swept.generators[17] = -500;
  PresetZone right = swept;
  right.generators[17] = 500;
  right.generators[8] = 7000;
  PresetZone shot = zone(1, 0, 0, 0);
  shot.generators[9] = 40;
  shot.pitch = 200;  // no recorded pitch
  PresetZone held = zone(2, 8, 12, 3);
  held.generators[38] = 1200;
  held.keyLo = 30, held.keyHi = 100;
  PresetZone soft = zone(0, 100, 29900, 1);
  soft.velHi = 60;
  p->zones = {swept, right, shot, held, soft};
  return p;
}

// The block render is the per-sample render, reorganised: the same output to the bit.
TEST(SoundFontVoice, BlockRenderEqualsSampleRender) {
  auto preset = busy_preset();
  std::mt19937 rng(21);
  for (int note = 0; note < 24; ++note) {
    SoundFontVoice a = soundfont_voice_new(preset, kRate), b = soundfont_voice_new(preset, kRate);
    a.note = b.note = 25.0f + static_cast<float>(rng() % 9600) / 100.0f;
    a.velocity = b.velocity = static_cast<float>(rng() % 128) / 127.0f;
    soundfont_voice_start(a);
    soundfont_voice_start(b);
    if (note % 3 == 0) {
      soundfont_voice_ramp_gain(a, 0.3f, 700);
      soundfont_voice_ramp_gain(b, 0.3f, 700);
    }
    const int release_at = 2000 + static_cast<int>(rng() % 20000);
    std::vector<float> bl(300), br(300);
    for (int at = 0; at < 30000;) {
      const int m = 1 + static_cast<int>(rng() % 300);
      if (at <= release_at && release_at < at + m) {
        soundfont_voice_release(a);
        soundfont_voice_release(b);
      }
      // A bend now and then: the frequency is held through a block.
      const float hz = 440.0f * std::exp2((a.note - 69.0f) / 12.0f) * (rng() % 4 == 0 ? 1.06f : 1.0f);
      soundfont_voice_render_block(b, hz, bl.data(), br.data(), static_cast<std::size_t>(m));
      for (int t = 0; t < m; ++t) {
        const auto [l, r] = soundfont_voice_render(a, hz);
        ASSERT_EQ(l, bl[t]) << "note " << note << " sample " << at + t;
        ASSERT_EQ(r, br[t]) << "note " << note << " sample " << at + t;
      }
      at += m;
    }
    EXPECT_EQ(soundfont_voice_sounding(a), soundfont_voice_sounding(b));
  }
}

TEST(SoundFontPlayer, RendersEveryVoiceAsTheSampleRenderDoes) {
  auto preset = busy_preset();
  SoundFontPlayer p = soundfont_player_new(preset, 6, kRate);
  SoundFontPlayer q = soundfont_player_new(preset, 6, kRate);
  for (SoundFontPlayer* x : {&p, &q}) {
    x->gainLeft = 0.7f, x->gainRight = 1.1f, x->level = 0.9f, x->transpose = -3.5f;
  }
  std::mt19937 rng(5);
  std::vector<float> pl(256), pr(256), ql(256), qr(256);
  for (int block = 0; block < 600; ++block) {
    const auto key = static_cast<std::uint8_t>(30 + rng() % 70);
    if (rng() % 3 == 0) {
      const float velocity = static_cast<float>(rng() % 100) / 100.0f;
      soundfont_player_note_on(p, key, velocity);
      soundfont_player_note_on(q, key, velocity);
    } else if (rng() % 2 == 0) {
      soundfont_player_note_off(p, key);
      soundfont_player_note_off(q, key);
    }
    const std::size_t m = 1 + rng() % 256;
    std::fill(pl.begin(), pl.end(), 0.25f);
    std::fill(pr.begin(), pr.end(), -0.25f);
    ql = pl, qr = pr;
    soundfont_player_render(p, pl.data(), pr.data(), m);
    for (SoundFontVoice& v : q.voices) {
      if (!soundfont_voice_sounding(v)) continue;
      const float f = 440.0f * std::exp2((v.note - 69.0f) / 12.0f);
      for (std::size_t t = 0; t < m; ++t) {
        const auto [l, r] = soundfont_voice_render(v, f);
        ql[t] += q.gainLeft * q.level * l;
        qr[t] += q.level * q.gainRight * r;
      }
    }
    ASSERT_EQ(pl, ql) << "block " << block;
    ASSERT_EQ(pr, qr) << "block " << block;
  }
}

TEST(SoundFontPlayer, VoicesByKeyAndAge) {
  SoundFontPlayer p = soundfont_player_new(sine_preset(100, 20, true), 1, kRate);
  ASSERT_EQ(p.voices.size(), 4u);
  EXPECT_EQ(soundfont_player_new(nullptr, 500, kRate).voices.size(), 64u);
  for (std::uint8_t key : {60, 62, 64, 65}) soundfont_player_note_on(p, key, 0.8f);
  // All four held: a fifth note takes the oldest.
  soundfont_player_note_on(p, 67, 0.8f);
  EXPECT_EQ(p.held[0].second, 67);
  // The same key again releases its voice; with no silent voice the oldest
  // unheld one, that very voice, plays it anew.
  soundfont_player_note_on(p, 62, 0.8f);
  EXPECT_EQ(p.held[1], (std::pair<std::uint8_t, std::uint8_t>{1, 62}));
  EXPECT_EQ(p.stamps[1], 6u);
  EXPECT_FALSE(p.voices[1].released);
  soundfont_player_note_off(p, 62);
  int held = 0;
  for (auto h : p.held) held += h.first;
  EXPECT_EQ(held, 3);
  std::vector<float> l(256, 0.0f), r(256, 0.0f);
  soundfont_player_render(p, l.data(), r.data(), l.size());
  EXPECT_GT(rms(l, 64, 256), 0.0);
  // A key outside every zone leaves the voice silent and free.
  auto narrow = sine_preset(100, 20, true);
  narrow->zones[0].keyLo = 70;
  SoundFontPlayer q = soundfont_player_new(narrow, 4, kRate);
  soundfont_player_note_on(q, 60, 0.8f);
  EXPECT_FALSE(soundfont_voice_sounding(q.voices[0]));
}

}  // namespace
}  // namespace tonewright

#include "tonewright/engine/src/genmusic/session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tonewright::genmusic {
namespace {

constexpr double kRate = 48000;

struct Fixture {
  std::vector<float> noise;
  GenContext ctx;
  Fixture() {
    noise.resize(3 * 48000);
    std::uint32_t st = 0x0A15E5EAu;
    for (float& v : noise) v = float(2 * mulberry32(st) - 1);
    ctx.noise = &noise;
    ctx.sample_rate = kRate;
    ctx.wavetables = &gen_wavetables();
    ctx.mood = 0.1;
    const double mix[11] = {110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45};
    for (std::size_t i = 0; i < 10; ++i) ctx.gains[i] = mix[i] / 100;
    ctx.reverb_gain = 0.45;
    ctx.reverb_send.fill(true);
  }
};

std::unique_ptr<GenSession> started(const GenContext& ctx, std::uint32_t seed) {
  auto s = gen_session_new(kRate);
  s->capturing = true;
  gen_session_start(*s, ctx, seed, 0, 0, 0, true, 60.0 / seed_expand(seed).bpm);
  return s;
}

TEST(GenSession, StartIsSeededAndRepeatable) {
  Fixture f;
  auto a = started(f.ctx, 4242);
  auto b = gen_session_new(kRate);
  gen_session_start(*b, f.ctx, 77, 0, 0, 0, true, 1.0);
  for (int i = 0; i < 20; ++i) gen_session_step(*b, f.ctx);
  gen_session_start(*b, f.ctx, 4242, 0, 0, 0, true, 60.0 / seed_expand(4242).bpm);
  EXPECT_EQ(a->light_keep, b->light_keep);
  EXPECT_EQ(a->seq_pattern, b->seq_pattern);
  EXPECT_EQ(a->bass_pattern, b->bass_pattern);
  EXPECT_EQ(a->group_cutoff_lfo.start_time, b->group_cutoff_lfo.start_time);
  EXPECT_EQ(a->drone_level_lfo.start_time, b->drone_level_lfo.start_time);
  EXPECT_EQ(a->rng, b->rng);
  EXPECT_TRUE(b->drone_on);
  EXPECT_EQ(std::count(a->light_keep.begin(), a->light_keep.end(), true), 2);
  EXPECT_TRUE(std::count(a->seq_pattern.begin(), a->seq_pattern.end(), true) >= 1);
  // Bass pattern steps at or beyond the chord length are off.
  for (std::uint64_t st = a->plan.beats_per_chord; st < 12; ++st) EXPECT_FALSE(a->bass_pattern[st]);
  // A fade-in of 0 is a ramp of 0.0001 s.
  EXPECT_EQ(param_value_at(a->master_gain, 0), 0.0);
  EXPECT_NEAR(param_value_at(a->master_gain, 0.00005), 0.5, 1e-9);
}

std::uint32_t seed_with_chord_length(std::uint64_t beats) {
  for (std::uint32_t s = 1;; ++s)
    if (seed_expand(s).beats_per_chord == beats && seed_expand(s).levels[1] > 1.5) return s;
}

TEST(GenSession, BeatsFollowTheChordAndPhraseCounters) {
  Fixture f;
  const std::uint32_t seed = seed_with_chord_length(4);
  auto s = started(f.ctx, seed);
  const double spb = s->seconds_per_beat;
  for (int i = 0; i < 64; ++i) gen_session_step(*s, f.ctx);
  EXPECT_EQ(s->beat_index, 64u);
  EXPECT_NEAR(s->next_beat_time, 64 * spb, 1e-9);
  bool glass_before_5 = false, metal_before_13 = false;
  for (const GenNoteRecord& n : s->capture) {
    const double beat = n.start / spb;
    if (n.layer == 0) {
      EXPECT_NEAR(std::fmod(beat + 1e-9, 4.0), 0.0, 1e-6) << "pads change with the chord";
    }
    if (n.layer == 1) {
      EXPECT_NEAR(std::fmod(beat - 1 / spb + 1e-9, 4.0), 0.0, 1e-6);
    }
    if (n.layer == 5 && beat < 4.99) glass_before_5 = true;
    if (n.layer == 6 && beat < 12.99) metal_before_13 = true;
    EXPECT_GT(n.frequency, 20);
    EXPECT_LT(n.frequency, 20000);
  }
  EXPECT_FALSE(glass_before_5);
  EXPECT_FALSE(metal_before_13);
  std::size_t pads = 0;
  for (const GenNoteRecord& n : s->capture) pads += n.layer == 0;
  EXPECT_GE(pads, 16u * 3);
}

TEST(GenSession, MutingALayerChangesTheLaterDraws) {
  Fixture f;
  auto a = started(f.ctx, 31337);
  GenContext muted = f.ctx;
  muted.gains[5] = 0;  // glass
  auto b = gen_session_new(kRate);
  b->capturing = true;
  gen_session_start(*b, muted, 31337, 0, 0, 0, true, a->seconds_per_beat);
  for (int i = 0; i < 200; ++i) {
    gen_session_step(*a, f.ctx);
    gen_session_step(*b, muted);
  }
  std::size_t glass_b = 0;
  for (const GenNoteRecord& n : b->capture) glass_b += n.layer == 5;
  EXPECT_EQ(glass_b, 0u);
  EXPECT_NE(a->rng, b->rng);
}

TEST(GenSession, HeartbeatNeedsHighMoodAndTheBass) {
  Fixture f;
  for (double mood : {0.75, 0.8}) {
    for (bool bass_muted : {false, true}) {
      GenContext c = f.ctx;
      c.mood = mood;
      if (bass_muted) c.gains[2] = 0;
      auto s = gen_session_new(kRate);
      gen_session_start(*s, c, 5, 0, 0, 0, true, 1.0);
      gen_session_step(*s, c);
      const bool any = std::any_of(s->heartbeat_voices.begin(), s->heartbeat_voices.end(),
                                   [](const HeartbeatVoice& v) { return v.active; });
      EXPECT_EQ(any, mood > 0.75 && !bass_muted) << mood << " " << bass_muted;
      if (any) {
        EXPECT_NEAR(s->heartbeat_voices[0].gain.events[0].value, 0.048, 1e-12);
      }
    }
  }
}

TEST(GenSession, RendersMetersAndStops) {
  Fixture f;
  auto s = started(f.ctx, 2024);
  EXPECT_EQ(gen_session_levels(*s)[5], -99.0f);  // a meter never activated reads -99
  std::vector<float> dl(128), dr(128), sl(128), sr(128), fx(128, 1.2f);
  double energy = 0, send = 0;
  double t = 0;
  for (int q = 0; q < 48000 * 20 / 128; ++q) {
    while (s->next_beat_time < t + 4) gen_session_step(*s, f.ctx);
    std::fill(dl.begin(), dl.end(), 0.0f);
    std::fill(dr.begin(), dr.end(), 0.0f);
    std::fill(sl.begin(), sl.end(), 0.0f);
    std::fill(sr.begin(), sr.end(), 0.0f);
    GenContext c = f.ctx;
    c.now = t;
    gen_session_render(*s, c, t, fx.data(), {dl.data(), dr.data()}, {sl.data(), sr.data()});
    if (q % 37 == 0) gen_session_normalize_levels(*s, c);
    for (int i = 0; i < 128; ++i) {
      ASSERT_TRUE(std::isfinite(dl[i]) && std::isfinite(sl[i]));
      energy += double(dl[i]) * dl[i];
      send += double(sl[i]) * sl[i];
    }
    t += 128 / kRate;
  }
  EXPECT_GT(energy, 1e-3);
  EXPECT_GT(send, 1e-4);
  const auto levels = gen_session_levels(*s);
  EXPECT_GT(levels[0], -40.0f);  // the pads sound near their reference after the trim
  EXPECT_LT(levels[0], 15.0f);
  // Asked to stop: no dry output, inactive once the last voice ended.
  s->stop_time = t;
  int quanta = 0;
  while (s->active && quanta < 48000 * 30 / 128) {
    std::fill(dl.begin(), dl.end(), 0.0f);
    GenContext c = f.ctx;
    c.now = t;
    gen_session_render(*s, c, t, fx.data(), {dl.data(), dr.data()}, {sl.data(), sr.data()});
    for (float v : dl) ASSERT_EQ(v, 0.0f);
    t += 128 / kRate;
    ++quanta;
  }
  EXPECT_FALSE(s->active);
  EXPECT_FALSE(s->drone_on);
}

TEST(GenSession, LevelTrimIsClamped) {
  Fixture f;
  auto s = started(f.ctx, 1);
  LayerMeter& m = s->layer_meters[0];
  // Pre-fader rms a tenth of the reference: the trim rises to its limit 4.
  m.ring.fill(0.00142f * float(f.ctx.gains[0]));
  gen_session_normalize_levels(*s, f.ctx);
  EXPECT_DOUBLE_EQ(m.level_trim, 4.0);
  m.level_average = 0;
  m.ring.fill(0.142f * float(f.ctx.gains[0]) * 4);
  gen_session_normalize_levels(*s, f.ctx);
  EXPECT_DOUBLE_EQ(m.level_trim, 0.3);
  m.ring.fill(0);
  EXPECT_EQ(gen_session_levels(*s)[0], -99.0f);
}

TEST(GenSession, PlacedFarIntoASongStartsOnlyVoicesStillSounding) {
  Fixture f;
  auto s = gen_session_new(kRate);
  const double spb = 60.0 / 46;
  GenContext c = f.ctx;
  c.now = 1000 * spb;
  gen_session_start(*s, c, 12345, c.now - 1000 * spb - 0.3, c.now - 1000 * spb, 0.05, true, spb);
  while (s->next_beat_time < c.now) gen_session_step(*s, c);
  EXPECT_EQ(s->beat_index, 1000u);
  for (const auto& v : s->glass_voices) EXPECT_FALSE(v.active);
  for (const auto& v : s->pluck_voices) EXPECT_FALSE(v.active);
  for (const auto& v : s->pad_voices)
    if (v.active) {
      EXPECT_GT(v.end_time, c.now);
    }
}

}  // namespace
}  // namespace tonewright::genmusic

#include "tonewright/engine/src/osc/wavetable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "tonewright/engine/src/osc/fft.h"
#include "tonewright/engine/src/osc/sine_table.h"

namespace tonewright {
namespace {

// Magnitude spectrum (amplitudes per harmonic) of one table period.
std::vector<double> harmonic_amplitudes(const float* table, std::size_t n) {
  std::vector<std::complex<double>> bins(table, table + n);
  fft_complex(bins, false);
  std::vector<double> amp(n / 2 + 1);
  for (std::size_t k = 0; k <= n / 2; ++k) amp[k] = std::abs(bins[k]) * (k == 0 ? 1.0 : 2.0) / static_cast<double>(n);
  return amp;
}

WaveData naive_saw_frames(std::size_t frames) {
  WaveData w;
  w.frames = frames;
  w.samples.resize(frames * 2048);
  for (std::size_t f = 0; f < frames; ++f) {
    for (std::size_t j = 0; j < 2048; ++j) w.samples[f * 2048 + j] = 2.0f * j / 2048.0f - 1.0f + 0.1f * f;
  }
  return w;
}

TEST(SineTable, ClosesTheCycleAndInterpolates) {
  EXPECT_EQ(SINE_TABLE[0], 0.0f);
  EXPECT_EQ(SINE_TABLE[4096], 0.0f);
  EXPECT_NEAR(SINE_TABLE[1024], 1.0f, 1e-7);
  EXPECT_NEAR(sine_read(0.25f), 1.0f, 1e-6);
  EXPECT_NEAR(sine_read(-0.75f), 1.0f, 1e-6);
  EXPECT_NEAR(sine_read(0.999999f), 0.0f, 1e-4);
  for (float x = 0.0f; x < 1.0f; x += 0.0137f) EXPECT_NEAR(sine_read(x), std::sin(2 * std::numbers::pi * x), 1e-6);
}

TEST(MipWavetable, LevelPlanForFullFrames) {
  const MipWavetable t = build_mip_wavetable(naive_saw_frames(1));
  const struct { std::uint64_t harmonics, len; float top; } plan[] = {
      {496, 2048, 0.000907f}, {248, 1024, 0.001814f}, {124, 512, 0.003628f}, {62, 256, 0.007256f},
      {31, 128, 0.014512f},   {15, 64, 0.029025f},    {7, 32, 0.058050f},    {3, 16, 0.116100f},
      {1, 16, 0.232200f},     {1, 16, 0.464399f}};
  ASSERT_EQ(t.levels.size(), 10u);
  for (std::size_t l = 0; l < 10; ++l) {
    EXPECT_EQ(t.levels[l].harmonics, plan[l].harmonics) << l;
    EXPECT_EQ(t.levels[l].table_len, plan[l].len) << l;
    EXPECT_NEAR(t.levels[l].top, plan[l].top, 1e-6) << l;
  }
}

// Every level holds no partial that would pass 0.45 of the rate at the top
// increment it serves, and keeps the ones below.
TEST(MipWavetable, EveryLevelIsBandLimitedAtItsTopNote) {
  const MipWavetable t = build_mip_wavetable(naive_saw_frames(2));
  for (std::size_t l = 0; l < t.levels.size(); ++l) {
    const MipLevel& lv = t.levels[l];
    for (std::size_t f = 0; f < 2; ++f) {
      const auto amp = harmonic_amplitudes(lv.samples.data() + f * lv.table_len, lv.table_len);
      EXPECT_LT(amp[0], 1e-5) << "DC in level " << l;
      for (std::size_t k = 1; k < amp.size(); ++k) {
        const double above_nyquist_share = k * lv.top;
        if (k > lv.harmonics || (k > 1 && above_nyquist_share > 0.45 + 1e-6)) {
          EXPECT_LT(amp[k], 1e-5) << "level " << l << " harmonic " << k;
        } else {
          EXPECT_NEAR(amp[k], 2.0 / (k * std::numbers::pi), 2e-3) << "level " << l << " harmonic " << k;
        }
      }
    }
  }
}

TEST(MipWavetable, SineFrameKeepsItsAmplitudeAndDropsItsOffset) {
  WaveData w;
  w.frames = 1;
  w.samples.resize(2048);
  for (int j = 0; j < 2048; ++j) w.samples[j] = 0.3f + 0.7f * std::sin(2 * std::numbers::pi * j / 2048.0);
  const MipWavetable t = build_mip_wavetable(w);
  for (const MipLevel& lv : t.levels) {
    const auto amp = harmonic_amplitudes(lv.samples.data(), lv.table_len);
    EXPECT_LT(amp[0], 1e-6);
    EXPECT_NEAR(amp[1], 0.7, 1e-5);
  }
}

TEST(MipWavetable, ShortFramesAreZeroExtendedAndEmptyDataIsOneSilentFrame) {
  WaveData w;
  w.frame_len = 600;
  w.frames = 1;
  w.samples.assign(600, 1.0f);
  const MipWavetable t = build_mip_wavetable(w);
  EXPECT_EQ(t.levels[0].table_len, 1024u);
  EXPECT_EQ(t.levels[0].harmonics, 496u);
  // 600 samples of 1 then silence: the mean removed, the level is still a step.
  const float* s = t.levels[0].samples.data();
  EXPECT_GT(s[300] - s[800], 0.9f);

  WaveData empty;
  empty.frames = 0;
  const MipWavetable e = build_mip_wavetable(empty);
  EXPECT_EQ(e.frames, 1u);
  EXPECT_EQ(mip_wavetable_read(e, 0, 0.0f, 0.3f), 0.0f);
}

TEST(MipWavetable, LevelChoice) {
  const MipWavetable t = build_mip_wavetable(naive_saw_frames(1));
  const auto shapes = basic_shape_tables_for_rate(44100.0f);
  const float inc = 440.0f / 44100.0f;
  EXPECT_EQ(mip_level_for_increment(t, inc), 4u);
  EXPECT_EQ(t.levels[4].harmonics, 31u);
  EXPECT_EQ(mip_level_for_increment(shapes->saw, inc), 8u);
  EXPECT_EQ(shapes->saw[8].harmonics, 43u);
  EXPECT_EQ(mip_level_for_increment(t, t.levels[3].top), 4u);
  EXPECT_EQ(mip_level_for_increment(t, 0.9f), 9u);
  EXPECT_EQ(mip_level_for_increment(t, -inc), 4u);
  EXPECT_EQ(mip_level_for_increment(std::vector<MipLevel>{}, inc), 0u);
}

TEST(MipWavetable, ReadsClampPositionAndWrapPhase) {
  const MipWavetable t = build_mip_wavetable(naive_saw_frames(3));
  EXPECT_FLOAT_EQ(mip_wavetable_read(t, 0, -3.0f, 0.2f), mip_wavetable_read(t, 0, 0.0f, 0.2f));
  EXPECT_FLOAT_EQ(mip_wavetable_read(t, 0, 7.0f, 0.2f), mip_wavetable_read(t, 0, 2.0f, 0.2f));
  EXPECT_FLOAT_EQ(mip_wavetable_read(t, 0, 1.0f, -0.25f), mip_wavetable_read(t, 0, 1.0f, 0.75f));
  EXPECT_FLOAT_EQ(mip_wavetable_read(t, 99, 1.0f, 0.3f), mip_wavetable_read(t, 9, 1.0f, 0.3f));
  const float mid = mip_wavetable_read(t, 0, 0.5f, 0.3f);
  EXPECT_NEAR(mid, 0.5f * (mip_wavetable_read(t, 0, 0.0f, 0.3f) + mip_wavetable_read(t, 0, 1.0f, 0.3f)), 1e-6);
}

TEST(BasicShapes, LevelCountsFollowTheRate) {
  EXPECT_EQ(build_basic_shape_tables(44100).saw.size(), 20u);
  EXPECT_EQ(build_basic_shape_tables(48000).saw.size(), 20u);
  EXPECT_EQ(build_basic_shape_tables(96000).saw.size(), 22u);
  EXPECT_EQ(build_basic_shape_tables(8000).triangle.size(), 15u);
  const auto t = build_basic_shape_tables(44100);
  EXPECT_EQ(t.saw[0].harmonics, 496u);
  EXPECT_EQ(t.saw[2].harmonics, 350u);
  EXPECT_EQ(t.saw[3].harmonics, 248u);
  EXPECT_NEAR(t.saw[19].top * 44100, 20480, 0.1);
  // Triangle: -1 at phase 0, +1 at half the cycle; saw rises through 0 at half.
  EXPECT_NEAR(shape_mip_read(t.triangle, 0, 0.0f), -1.0f, 0.01f);
  EXPECT_NEAR(shape_mip_read(t.triangle, 0, 0.5f), 1.0f, 0.01f);
  EXPECT_NEAR(shape_mip_read(t.saw, 0, 0.25f), -0.5f, 0.01f);
  EXPECT_NEAR(shape_mip_read(t.saw, 0, 0.75f), 0.5f, 0.01f);
}

TEST(BasicShapes, CacheSharesOneTableARoundedRate) {
  const auto a = basic_shape_tables_for_rate(44100.4f);
  const auto b = basic_shape_tables_for_rate(44099.6f);
  EXPECT_EQ(a.get(), b.get());
  const auto one = basic_shape_tables_for_rate(0.0f);
  EXPECT_EQ(one.get(), basic_shape_tables_for_rate(1.0f).get());
  EXPECT_EQ(one->saw.size(), 15u);
}

TEST(Pulse, WidthAndLevels) {
  const auto t = basic_shape_tables_for_rate(48000.0f);
  const ShapeMip& saw = t->saw;
  for (float p : {0.1f, 0.3f}) EXPECT_NEAR(mip_pulse_read(saw, 0, p, 0.5f), -1.0f, 0.03f);
  for (float p : {0.6f, 0.9f}) EXPECT_NEAR(mip_pulse_read(saw, 0, p, 0.5f), 1.0f, 0.03f);
  EXPECT_NEAR(mip_pulse_read(saw, 0, 0.95f, 0.1f), 1.0f, 0.03f);
  EXPECT_NEAR(mip_pulse_read(saw, 0, 0.4f, 0.1f), -0.111f, 0.02f);
  EXPECT_FLOAT_EQ(mip_pulse_read(saw, 3, 0.4f, 0.0f), mip_pulse_read(saw, 3, 0.4f, 0.02f));
  EXPECT_FLOAT_EQ(mip_pulse_read(saw, 3, 0.4f, 1.0f), mip_pulse_read(saw, 3, 0.4f, 0.98f));
  double mean = 0;
  for (int i = 0; i < 1000; ++i) mean += mip_pulse_read(saw, 0, i / 1000.0f, 0.2f);
  EXPECT_NEAR(mean / 1000, 0.0, 0.01);
}

TEST(LfoDest, Names) {
  const struct { const char* text; std::optional<LfoDest> want; } cases[] = {
      {"Wave Scan", LfoDest::WaveScan}, {"WAVE SCAN", LfoDest::WaveScan}, {"  wave \t scan ", LfoDest::WaveScan},
      {"cut off", LfoDest::Cutoff},     {"   ", LfoDest::Off},            {"", LfoDest::Off},
      {"vibrato", std::nullopt},        {"VCA", LfoDest::Level},          {"reso", LfoDest::Resonance},
      {"Pan", LfoDest::Pan},            {"pitch\xC2\xA0", LfoDest::Pitch}, {"scan", LfoDest::WaveScan},
  };
  for (const auto& c : cases) EXPECT_EQ(lfo_dest_parse(c.text), c.want) << c.text;
  for (int d = 0; d <= 6; ++d) {
    const auto dest = static_cast<LfoDest>(d);
    EXPECT_EQ(lfo_dest_parse(lfo_dest_display_name(dest)), dest);
  }
}

// The cached hold range against the test it stands for, near both ends and
// across it, for increments from the smallest the voice uses upwards.
TEST(Wavetable, HoldRangeMatchesTheLevelTest) {
  std::mt19937 rng(5);
  std::vector<float> chosen = {1e-9f, 3.1e-7f, 1e-4f, 0.0057f, 0.37f, 0.5f, 1.0f, 3.3f, 1e30f};
  std::uniform_real_distribution<float> exponent(-9.0f, 0.5f);
  for (int i = 0; i < 300; ++i) chosen.push_back(std::pow(10.0f, exponent(rng)));
  for (float m : chosen) {
    const auto range = mip_hold_range(m);
    const float low = range.first, high = range.second;
    ASSERT_LE(low, m);
    ASSERT_GE(high, m);
    auto inside = [&](float a) { return a >= low && a <= high; };
    for (float end : {low, high}) {
      float a = end;
      for (int s = 0; s < 20; ++s) a = std::nextafter(a, 0.0f);
      for (int s = 0; s < 40; ++s, a = std::nextafter(a, 1e38f)) {
        ASSERT_EQ(inside(a), mip_level_holds(a, m)) << m << " " << a;
      }
    }
    std::uniform_real_distribution<float> near(0.95f * m, 1.05f * m);
    for (int s = 0; s < 200; ++s) {
      float a = near(rng);
      ASSERT_EQ(inside(a), mip_level_holds(a, m)) << m << " " << a;
    }
  }
  for (float m : {0.0f, -0.01f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
    const auto range = mip_hold_range(m);
    const float low = range.first, high = range.second;
    EXPECT_GT(low, high) << m;
  }
}

}  // namespace
}  // namespace tonewright

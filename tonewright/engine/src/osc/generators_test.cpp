#include "tonewright/engine/src/osc/generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "tonewright/engine/src/osc/fft.h"
#include "tonewright/engine/src/osc/vintage_layout.h"

namespace tonewright {
namespace {

namespace layout = vintage_layout;
constexpr std::size_t N = kGeneratedFrameLen;

const float* frame(const WaveData& w, std::size_t f) { return w.samples.data() + f * N; }

float peak(const float* s, std::size_t n = N) {
  float p = 0;
  for (std::size_t i = 0; i < n; ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

bool frames_equal(const WaveData& w, std::size_t a, std::size_t b) {
  return std::equal(frame(w, a), frame(w, a) + N, frame(w, b));
}

std::vector<double> harmonics(const float* s) {
  std::vector<std::complex<double>> bins(s, s + N);
  fft_complex(bins, false);
  std::vector<double> amp(N / 2);
  for (std::size_t k = 0; k < N / 2; ++k) amp[k] = 2 * std::abs(bins[k]) / N;
  return amp;
}

int family_of(std::string_view name) {
  for (int k = 0; k < kFactoryFamilyCount; ++k) {
    if (FACTORY_FAMILIES[k].name == name) return k;
  }
  return -1;
}

TEST(FactoryTables, FamiliesAddUpAndEveryFrameHasThePeak) {
  int total = 0;
  for (const auto& f : FACTORY_FAMILIES) total += f.members;
  EXPECT_EQ(total, 323);
  // One table of every recipe, every frame at 0.98.
  for (int k : {0, 1, 2, 3, 4, 6, 16, 18, 19, 20, 23, 32, 34, 14, 39, 42}) {
    const WaveData w = generate_factory_table(k, FACTORY_FAMILIES[k].members - 1);
    ASSERT_EQ(w.frames, 256u);
    ASSERT_EQ(w.samples.size(), 524288u);
    EXPECT_EQ(w.sample_rate, 44100u);
    for (std::size_t f = 0; f < 256; ++f) ASSERT_NEAR(peak(frame(w, f)), 0.98f, 1e-5) << k << " frame " << f;
  }
}

TEST(FactoryTables, ClassicShapes) {
  const WaveData square = generate_factory_table(0, 4);
  for (std::size_t f = 1; f < 256; ++f) ASSERT_TRUE(frames_equal(square, 0, f));
  const auto h = harmonics(frame(square, 0));
  EXPECT_GT(h[63], 0.001);
  EXPECT_LT(h[65], 1e-4);
  EXPECT_LT(h[2], 1e-4);
  const WaveData tri = generate_factory_table(0, 1);
  EXPECT_NEAR(frame(tri, 100)[0], 0.98f, 1e-6);
  EXPECT_NEAR(frame(tri, 100)[1024], -0.98f, 1e-6);
}

TEST(FactoryTables, PulseWidths) {
  const int pulse = family_of("Pulse");
  for (std::uint32_t m = 0; m < 6; ++m) {
    const WaveData w = generate_factory_table(pulse, m);
    const std::size_t high = 1024 >> m;
    const float* f = frame(w, 77);
    EXPECT_FLOAT_EQ(f[high - 1], 0.98f) << m;
    EXPECT_FLOAT_EQ(f[high], -0.98f) << m;
  }
  const int modern = family_of("Modern PW");
  const WaveData first = generate_factory_table(modern, 0);
  EXPECT_FLOAT_EQ(frame(first, 0)[40], 0.98f);
  EXPECT_FLOAT_EQ(frame(first, 0)[41], -0.98f);
  const WaveData last = generate_factory_table(modern, 20);
  EXPECT_TRUE(frames_equal(last, 244, 255));
  EXPECT_FALSE(frames_equal(last, 243, 244));
}

TEST(FactoryTables, MembersAndFramesThatMustAgree) {
  // ShapeBlend: Analog Combo's first two members pick the same pair.
  const int combo = family_of("Analog Combo");
  EXPECT_EQ(generate_factory_table(combo, 0).samples, generate_factory_table(combo, 1).samples);
  EXPECT_NE(generate_factory_table(combo, 1).samples, generate_factory_table(combo, 2).samples);
  const WaveData blend = generate_factory_table(family_of("Blended Waves"), 0);
  const WaveData triangle = generate_factory_table(0, 1);
  EXPECT_TRUE(std::equal(frame(blend, 0), frame(blend, 0) + N, frame(triangle, 0)));
  const WaveData particl = generate_factory_table(family_of("Particl"), 1);
  EXPECT_TRUE(frames_equal(particl, 0, 1));
  EXPECT_TRUE(frames_equal(particl, 0, 2));
  EXPECT_FALSE(frames_equal(particl, 2, 3));
  const int hollow = family_of("Hollow Waves");
  EXPECT_EQ(generate_factory_table(hollow, 0).samples, generate_factory_table(hollow, 2).samples);
  EXPECT_EQ(generate_factory_table(family_of("Horizon"), 0).samples,
            generate_factory_table(family_of("SquRoo"), 0).samples);
  // Pure functions: the same arguments give the same table.
  EXPECT_EQ(generate_factory_table(34, 2).samples, generate_factory_table(34, 2).samples);
  // Out-of-range arguments are clamped.
  EXPECT_EQ(generate_factory_table(99, 99).samples, generate_factory_table(49, 14).samples);
}

TEST(ClassicShapeTables, GroupsAndVariants) {
  EXPECT_EQ(generate_classic_shape_table(64).samples, generate_classic_shape_table(79).samples);
  const WaveData square = generate_classic_shape_table(96);
  EXPECT_FLOAT_EQ(frame(square, 9)[1023], 0.98f);
  EXPECT_FLOAT_EQ(frame(square, 9)[1024], -0.98f);
  const WaveData narrow = generate_classic_shape_table(111);
  EXPECT_FLOAT_EQ(frame(narrow, 0)[31], 0.98f);
  EXPECT_FLOAT_EQ(frame(narrow, 0)[32], -0.98f);
  const WaveData sine_tri = generate_classic_shape_table(80);
  const auto first = harmonics(frame(sine_tri, 0));
  EXPECT_NEAR(first[1], 0.98, 1e-3);
  EXPECT_LT(first[3], 1e-4);
  const auto last = harmonics(frame(sine_tri, 255));
  EXPECT_GT(last[31], 1e-4);
  EXPECT_LT(last[33], 1e-5);
  for (std::uint32_t code : {0u, 20u, 40u, 60u, 120u}) {
    const WaveData w = generate_classic_shape_table(code);
    for (std::size_t f = 0; f < 256; f += 51) EXPECT_NEAR(peak(frame(w, f)), 0.98f, 1e-5) << code;
  }
}

float stored(std::span<const std::uint8_t> block, std::size_t element) {
  return static_cast<std::int16_t>(block[2 * element] | (block[2 * element + 1] << 8)) / 32768.0f;
}

TEST(VintageTables, StoredWavesStretchAndInterpolate) {
  const auto ppg = generate_ppg_table(0);
  ASSERT_TRUE(ppg);
  const auto block = ppg_wave_data();
  float table_peak = 0;
  for (std::size_t i = 0; i < 64 * 128; ++i) table_peak = std::max(table_peak, std::fabs(stored(block, i)));
  const float factor = 0.98f / table_peak;
  for (std::size_t k = 0; k < 128; ++k) {
    ASSERT_NEAR(frame(*ppg, 0)[16 * k], stored(block, k) * factor, 1e-6);
    ASSERT_NEAR(frame(*ppg, 4)[16 * k], stored(block, 128 + k) * factor, 1e-6);
  }
  EXPECT_TRUE(frames_equal(*ppg, 252, 255));
  EXPECT_NEAR(peak(ppg->samples.data(), ppg->samples.size()), 0.98f, 1e-6);
  const auto waldorf = generate_waldorf_table(51);
  ASSERT_TRUE(waldorf);
  EXPECT_NEAR(frame(*waldorf, 2)[100], 0.5f * (frame(*waldorf, 0)[100] + frame(*waldorf, 4)[100]), 1e-5);
  EXPECT_FALSE(generate_waldorf_table(52));
  EXPECT_FALSE(generate_ppg_table(7));
  EXPECT_FALSE(generate_sq80_table(75));
}

TEST(VintageTables, BlocksFollowTheLayoutAndTheWaveMap) {
  EXPECT_EQ(ppg_wave_data().size(), 114688u);
  EXPECT_EQ(waldorf_wave_data().size(), 3407872u);
  EXPECT_EQ(sq80_sample_memory().size(), 262144u);
  EXPECT_EQ(sq80_sample_records().size(), 604u);
  EXPECT_EQ(sq80_wave_maps().size(), 1200u);
  for (int v = 0; v < 75; ++v) {
    const auto& want = layout::kSq80Map[v];
    const std::uint8_t record = sq80_wave_maps()[v * 16 + 7];
    ASSERT_EQ(record, want.record) << v;
    for (int b = 0; b < 16; ++b) EXPECT_LE(sq80_wave_maps()[v * 16 + b], 150);
    const std::uint8_t* r = sq80_sample_records().data() + record * 4;
    const std::uint32_t start = r[0] * 256u + 65536u * (r[1] >> 7 & 1) + 131072u * (r[1] >> 6 & 1);
    EXPECT_EQ(start, want.start) << v;
    EXPECT_EQ(1u << (8 + (r[1] >> 3 & 7)), want.length) << v;
  }
  // No stored wave and no sample a wave names is silent.
  for (std::size_t w = 0; w < 7 * 64 + 52 * 64; ++w) {
    const bool small = w < 7 * 64;
    const auto block = small ? ppg_wave_data() : waldorf_wave_data();
    const std::size_t len = small ? 128 : 512, first = (small ? w : w - 7 * 64) * len;
    float loudest = 0;
    for (std::size_t s = 0; s < len; ++s) loudest = std::max(loudest, std::fabs(stored(block, first + s)));
    ASSERT_GT(loudest, 0.001f) << "stored wave " << w;
  }
  for (const auto& row : layout::kSq80Map) {
    int moving = 0;
    for (std::uint32_t i = 0; i < row.length; ++i) moving += sq80_sample_memory()[(row.start + i) % 262144] != 128;
    EXPECT_GT(moving, static_cast<int>(row.length / 4)) << row.start;
  }
  // A few rows as the wave list fixes them.
  EXPECT_EQ(layout::kSq80Map[0].record, 54);
  EXPECT_EQ(layout::kSq80Map[54].start, 147456u);
  EXPECT_EQ(layout::kSq80Map[74].length, 8192u);
}

TEST(VintageTables, SampleBytes) {
  EXPECT_EQ(sq80_byte_value(0), 0.0f);
  EXPECT_EQ(sq80_byte_value(128), 0.0f);
  EXPECT_EQ(sq80_byte_value(255), 127.0f / 128.0f);
  EXPECT_EQ(sq80_byte_value(1), -127.0f / 128.0f);
}

TEST(VintageTables, SampledWavesSweepOrScan) {
  const auto saw = generate_sq80_table(0);
  ASSERT_TRUE(saw);
  const auto h0 = harmonics(frame(*saw, 0));
  EXPECT_NEAR(peak(frame(*saw, 0)), 0.98f, 1e-5);
  for (std::size_t k = 2; k < h0.size(); ++k) ASSERT_LT(h0[k], 1e-4) << k;
  const auto h255 = harmonics(frame(*saw, 255));
  EXPECT_LT(h255[300], 1e-4);
  for (std::size_t f = 0; f < 256; f += 17) EXPECT_NEAR(peak(frame(*saw, f)), 0.98f, 1e-5);

  const auto plunk = generate_sq80_table(61);
  EXPECT_TRUE(frames_equal(*plunk, 0, 255));
  EXPECT_EQ(frame(*plunk, 10)[2047], 0.0f);
  const auto click = generate_sq80_table(62);
  for (std::size_t j = 1023; j < N; ++j) ASSERT_EQ(frame(*click, 5)[j], 0.0f);
  const auto bowing = generate_sq80_table(54);
  EXPECT_EQ(frame(*bowing, 255)[2047], 0.0f);

  const auto same = [](int a, int b) { return generate_sq80_table(a)->samples == generate_sq80_table(b)->samples; };
  EXPECT_TRUE(same(2, 39) && same(2, 40) && same(2, 41));
  EXPECT_TRUE(same(20, 34));
  EXPECT_TRUE(same(70, 72));
  EXPECT_TRUE(same(71, 73));
  EXPECT_FALSE(same(0, 1));
}

}  // namespace
}  // namespace tonewright

#include "tonewright/engine/src/genmusic/dsp/dsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace tonewright::genmusic {
namespace {

TEST(AutomationParam, TimelineCases) {
  AutomationParam p;
  param_reset(p, 0.25);
  EXPECT_EQ(param_value_at(p, 0), 0.25);
  EXPECT_EQ(param_value_at(p, 100), 0.25);

  // A linear ramp that starts the timeline runs from time 0 and the initial value.
  param_reset(p, 1.0);
  param_lin(p, 0, 2);
  EXPECT_DOUBLE_EQ(param_value_at(p, 1), 0.5);
  EXPECT_EQ(param_value_at(p, 2), 0.0);  // an event at t has taken effect at t
  EXPECT_EQ(param_value_at(p, 9), 0.0);

  // Two sets at one time: the second scheduled wins.
  param_reset(p, 0);
  param_set(p, 3, 1);
  param_set(p, 4, 1);
  EXPECT_EQ(param_value_at(p, 1), 4);

  // Exponential ramps from 0 or across zero hold, then jump.
  param_reset(p, 0);
  param_exp(p, 1, 2);
  EXPECT_EQ(param_value_at(p, 1.5), 0);
  EXPECT_EQ(param_value_at(p, 2), 1);
  param_reset(p, 1);
  param_exp(p, -1, 2);
  EXPECT_EQ(param_value_at(p, 1), 1);
  param_reset(p, 1);
  param_exp(p, 0.01, 2);
  EXPECT_NEAR(param_value_at(p, 1), 0.1, 1e-12);

  // Envelope of a note: set, attack, hold, release.
  param_reset(p, 1);
  param_set(p, 0.0001, 1);
  param_lin(p, 1, 2);
  param_set(p, 1, 3);
  param_lin(p, 0.0001, 5);
  EXPECT_EQ(param_value_at(p, 0.5), 1);  // before the first set: the initial value
  EXPECT_NEAR(param_value_at(p, 1.5), 0.50005, 1e-12);
  EXPECT_EQ(param_value_at(p, 2.5), 1);
  EXPECT_NEAR(param_value_at(p, 4), 0.50005, 1e-12);

  // A seventh event is ignored.
  param_reset(p, 0);
  for (int i = 0; i < 7; ++i) param_set(p, i + 1, i);
  EXPECT_EQ(p.count, 6u);
  EXPECT_EQ(param_value_at(p, 100), 6);

  // An event scheduled before spent events takes effect at the next read.
  param_reset(p, 0);
  param_set(p, 5, 10);
  EXPECT_EQ(param_value_at(p, 11), 5);
  param_set(p, 7, 1);
  EXPECT_EQ(param_value_at(p, 11.5), 7);
}

double gain_at(BiquadKind kind, double f, double q, double hz, double rate = 48000) {
  GenBiquad b(kind);
  biquad_set(b, f, q, rate);
  double sum = 0;
  for (int i = 0; i < 48000; ++i) {
    double y = biquad_left(b, std::sin(2 * std::numbers::pi * hz * i / rate));
    if (i >= 24000) sum += y * y;
  }
  return std::sqrt(2 * sum / 24000);
}

TEST(GenBiquad, ResponsesAndLimits) {
  EXPECT_NEAR(gain_at(BiquadKind::Lowpass, 1000, 0.7, 100), 1.0, 0.02);
  EXPECT_LT(gain_at(BiquadKind::Lowpass, 1000, 0.7, 8000), 0.03);
  EXPECT_LT(gain_at(BiquadKind::Highpass, 1000, 0.7, 100), 0.02);
  EXPECT_NEAR(gain_at(BiquadKind::Highpass, 1000, 0.7, 8000), 1.0, 0.03);
  EXPECT_NEAR(gain_at(BiquadKind::Bandpass, 1000, 2, 1000), 1.0, 0.02);
  EXPECT_LT(gain_at(BiquadKind::Bandpass, 1000, 2, 8000), 0.1);
  EXPECT_NEAR(gain_at(BiquadKind::Allpass, 1000, 0.8, 3000), 1.0, 0.02);
  // Limits: cutoff at Nyquist or above passes (lowpass) or silences (highpass), 0 Hz the opposite.
  struct Row {
    BiquadKind kind;
    double f, q, b0, b1;
  } rows[] = {{BiquadKind::Lowpass, 24000, 1, 1, 0},  {BiquadKind::Lowpass, 30000, 1, 1, 0},
              {BiquadKind::Lowpass, 0, 1, 0, 0},      {BiquadKind::Highpass, 24000, 1, 0, 0},
              {BiquadKind::Highpass, 0, 1, 1, 0},     {BiquadKind::Bandpass, 1000, 0, 1, 0},
              {BiquadKind::Bandpass, 0, 1, 0, 0},     {BiquadKind::Allpass, 1000, -1, -1, 0},
              {BiquadKind::Allpass, 24000, 1, 1, 0}};
  for (const Row& r : rows) {
    GenBiquad b(r.kind);
    biquad_set(b, r.f, r.q, 48000);
    EXPECT_EQ(b.b0, r.b0) << int(r.kind) << " " << r.f;
    EXPECT_EQ(b.b1, r.b1);
    EXPECT_EQ(b.a1, 0);
  }
  // Same arguments twice: coefficients and state untouched.
  GenBiquad b(BiquadKind::Lowpass);
  biquad_set(b, 500, 1, 48000);
  biquad_left(b, 1);
  GenBiquad copy = b;
  biquad_set(b, 500, 1, 48000);
  EXPECT_EQ(b.b0, copy.b0);
  EXPECT_EQ(b.z1_left, copy.z1_left);
}

TEST(Fft, SizesAndRoundTrip) {
  FftPlan two = fft_plan(2);
  float re[2] = {1, 2}, im[2] = {0, 0};
  fft_run(two, re, im, false);
  EXPECT_FLOAT_EQ(re[0], 3);
  EXPECT_FLOAT_EQ(re[1], -1);
  for (std::size_t n : {256u, 4096u}) {
    FftPlan p = fft_plan(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> d(-1, 1);
    std::vector<float> r(n), i(n), r0, i0;
    for (std::size_t k = 0; k < n; ++k) r[k] = d(rng), i[k] = d(rng);
    r0 = r, i0 = i;
    fft_run(p, r.data(), i.data(), false);
    // Bin 3 of the forward transform against the direct sum.
    double sr = 0, si = 0;
    for (std::size_t m = 0; m < n; ++m) {
      double a = -2 * std::numbers::pi * 3 * double(m) / double(n);
      sr += r0[m] * std::cos(a) - i0[m] * std::sin(a);
      si += r0[m] * std::sin(a) + i0[m] * std::cos(a);
    }
    EXPECT_NEAR(r[3], sr, 1e-3);
    EXPECT_NEAR(i[3], si, 1e-3);
    fft_run(p, r.data(), i.data(), true);
    for (std::size_t k = 0; k < n; ++k) {
      ASSERT_NEAR(r[k], r0[k] * float(n), 2e-3 * n);
      ASSERT_NEAR(i[k], i0[k] * float(n), 2e-3 * n);
    }
  }
}

TEST(Wavetables, BankLayout) {
  const GenWavetables& bank = gen_wavetables();
  EXPECT_EQ(bank.sawtooth.tables.size(), 31u);
  EXPECT_EQ(bank.triangle.tables.size(), 31u);
  for (const WaveTableSet& s : bank.pulses) EXPECT_EQ(s.tables.size(), 16u);
  EXPECT_EQ(bank.sawtooth.range_table[31], bank.sawtooth.range_table[33]);
  EXPECT_EQ(bank.sawtooth.range_table[29], bank.sawtooth.range_table[30]);
  EXPECT_EQ(bank.pulses[0].range_table[0], bank.pulses[0].range_table[15]);
  for (const WaveTableSet* s : {&bank.triangle, &bank.square, &bank.sawtooth, &bank.pulses[0], &bank.pulses[40]}) {
    float peak = 0;
    for (std::size_t i = 0; i < kTableSize; ++i) peak = std::max(peak, std::fabs(s->tables[0][i]));
    EXPECT_NEAR(peak, 1.0f, 1e-6);
    EXPECT_EQ(s->tables[0][kTableSize], s->tables[0][0]);
  }
  // The one-partial sawtooth table is a sine.
  const auto& top = bank.sawtooth.tables[bank.sawtooth.range_table[33]];
  float p = 0;
  for (std::size_t i = 0; i < kTableSize; ++i) p = std::max(p, std::fabs(top[i]));
  for (std::size_t i = 0; i < kTableSize; i += 256)
    EXPECT_NEAR(top[i], p * std::sin(2 * std::numbers::pi * i / 4096.0), 1e-4);
  EXPECT_LT(sine_table()[4096], 0.0f);
  EXPECT_EQ(sine_table()[1024], 1.0f);
}

// Energy at and above `hz` of a signal, as a fraction of the whole, by a direct DFT.
double energy_above(const std::vector<float>& x, double hz, double rate) {
  FftPlan p = fft_plan(x.size());
  std::vector<float> re(x), im(x.size(), 0.0f);
  fft_run(p, re.data(), im.data(), false);
  double above = 0, all = 0;
  for (std::size_t k = 1; k < x.size() / 2; ++k) {
    double e = double(re[k]) * re[k] + double(im[k]) * im[k];
    all += e;
    if (double(k) * rate / double(x.size()) >= hz) above += e;
  }
  return above / all;
}

TEST(TableOsc, BandLimitedAndClamped) {
  const GenWavetables& bank = gen_wavetables();
  for (std::uint8_t shape : {1, 2, 3, 4}) {
    for (double f : {110.0, 1760.0, 7040.0}) {
      TableOsc o;
      osc_start(o, shape, 10);
      std::vector<float> x(16384);
      for (float& v : x) v = osc_sample(o, bank, f, 48000);
      EXPECT_LT(energy_above(x, 24000 * 0.98, 48000), 1e-5) << int(shape) << " " << f;
    }
  }
  TableOsc o;
  osc_start(o, 3, 40);
  o.phase = 0.25;
  osc_sample(o, bank, 0, 48000);
  EXPECT_EQ(o.phase, 0.25);
  EXPECT_EQ(o.range, 0u);
  osc_start(o, 0, 40);
  osc_sample(o, bank, 30000, 48000);
  EXPECT_EQ(o.phase, 0.5);
  EXPECT_EQ(duty_index_of(0.10), 0u);
  EXPECT_EQ(duty_index_of(0.5), 40u);
  EXPECT_EQ(duty_index_of(0.237), 14u);
}

}  // namespace
}  // namespace tonewright::genmusic

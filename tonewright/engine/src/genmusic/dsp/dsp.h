// The generative player's small audio toolkit: scheduled parameters
// (envelopes), a biquad with four responses, a radix-2 complex FFT, the
// process-wide band-limited wavetable bank with its table oscillator, and
// the sine table. Everything here is allocation-free once built and runs on
// the thread that owns it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tonewright::genmusic {

// ---- scheduled parameters -----------------------------------------------------

enum class ParamEventKind : std::uint8_t { SetValue, LinearRamp, ExponentialRamp };

struct ParamEvent {
  ParamEventKind kind = ParamEventKind::SetValue;
  double time = 0;
  double value = 0;
};

// A value along a short timeline of set and ramp events; six events cover
// one note's whole life.
struct AutomationParam {
  std::array<ParamEvent, 6> events{};
  std::uint64_t count = 0, next = 0;
  double last_time = 0;
  double value = 0;
};

void param_reset(AutomationParam& p, double initial);
void param_schedule(AutomationParam& p, ParamEvent e);
inline void param_set(AutomationParam& p, double v, double t) { param_schedule(p, {ParamEventKind::SetValue, t, v}); }
inline void param_lin(AutomationParam& p, double v, double t) { param_schedule(p, {ParamEventKind::LinearRamp, t, v}); }
inline void param_exp(AutomationParam& p, double v, double t) {
  param_schedule(p, {ParamEventKind::ExponentialRamp, t, v});
}
// Lets every event due by `t` take effect; callers pass non-decreasing times.
double param_value_at(AutomationParam& p, double t);

// ---- biquad -----------------------------------------------------------------------

enum class BiquadKind : std::uint8_t { Lowpass, Highpass, Bandpass, Allpass };

struct GenBiquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1_left = 0, z2_left = 0, z1_right = 0, z2_right = 0;
  double last_frequency, last_q, gain_q, q_linear = 1;
  BiquadKind kind = BiquadKind::Lowpass;
  GenBiquad();
  explicit GenBiquad(BiquadKind k) : GenBiquad() { kind = k; }
};

// A fresh pass-through filter of that kind (state cleared).
void biquad_reset(GenBiquad& f, BiquadKind kind);
// Recomputes the coefficients only when frequency or Q changed.
void biquad_set(GenBiquad& f, double frequency, double q, double sample_rate);
inline double biquad_left(GenBiquad& f, double x) {
  double y = f.b0 * x + f.z1_left;
  f.z1_left = f.b1 * x - f.a1 * y + f.z2_left;
  f.z2_left = f.b2 * x - f.a2 * y;
  return y;
}
inline double biquad_right(GenBiquad& f, double x) {
  double y = f.b0 * x + f.z1_right;
  f.z1_right = f.b1 * x - f.a1 * y + f.z2_right;
  f.z2_right = f.b2 * x - f.a2 * y;
  return y;
}
// State words below 1e-25 in magnitude become 0.
void biquad_flush(GenBiquad& f);

// ---- FFT ----------------------------------------------------------------------------

struct FftPlan {
  std::vector<float> cos_table, sin_table;
  std::vector<std::size_t> stage_offsets;
  std::vector<std::uint32_t> bit_reverse;
  std::size_t n = 0;
};

// n a power of two, at least 2.
FftPlan fft_plan(std::size_t n);
// In place, unscaled both ways; the forward kernel is exp(-2 pi i k m / n).
void fft_run(const FftPlan& plan, float* re, float* im, bool inverse);

// ---- wavetables and oscillators ---------------------------------------------------------

enum class OscShape : std::uint8_t { Sine = 0, Triangle = 1, Square = 2, Sawtooth = 3, Pulse = 4 };

inline constexpr std::size_t kTableSize = 4096;
inline constexpr std::size_t kRanges = 34;

struct WaveTableSet {
  std::vector<std::array<float, kTableSize + 1>> tables;
  std::array<std::uint8_t, kRanges> range_table{};
};

struct GenWavetables {
  WaveTableSet triangle, square, sawtooth;
  std::array<WaveTableSet, 41> pulses;  // duty 0.10 .. 0.50
};

// Built once per process on first use (callers may race; one builds).
const GenWavetables& gen_wavetables();
// sin(2 pi k / 4096) for k = 0..4096, built once.
const std::array<float, kTableSize + 1>& sine_table();

// Reads a table of 4097 at phase 0..1 with linear interpolation.
inline float table_read(const float* v, double phase) {
  double p = 4096.0 * phase;
  std::size_t i = static_cast<std::size_t>(p);
  if (i > 4095) i = 4095;
  double t = p - static_cast<double>(i);
  return static_cast<float>(v[i] + (v[i + 1] - v[i]) * t);
}
inline float sine_at(double phase) { return table_read(sine_table().data(), phase); }

struct TableOsc {
  std::uint64_t duty_index = 40;
  double phase = 0;
  double last_frequency;
  std::uint64_t range = 0, range_next = 1;
  double range_fraction = 0;
  OscShape shape = OscShape::Sine;
  TableOsc();
};

// Shape code, duty index and phase 0; the first sample chooses its ranges.
void osc_start(TableOsc& o, std::uint8_t shape, std::uint64_t duty_index);
// The sample at the current phase; the phase then advances.
float osc_sample(TableOsc& o, const GenWavetables& bank, double frequency, double sample_rate);
// Advances the phase by cycles, keeping the fraction.
inline void osc_advance(TableOsc& o, double cycles) {
  double p = o.phase + cycles;
  p -= static_cast<double>(static_cast<long long>(p));
  if (p < 0) p += 1;
  if (p >= 1) p = 0;
  o.phase = p;
}
inline double wrap_phase(double p) {
  p -= static_cast<double>(static_cast<long long>(p));
  if (p < 0) p += 1;
  if (p >= 1) p = 0;
  return p;
}

// The pulse table for a duty value w (0.10..0.50 in steps of 0.01).
std::uint64_t duty_index_of(double w);

}  // namespace tonewright::genmusic

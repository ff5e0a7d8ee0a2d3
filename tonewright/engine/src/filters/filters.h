// The two filters every voice runs in series: a digital filter of 18 kinds
// (state-variable, ladder, one-pole and formant cores) and an analog model of
// four characters. One record per voice and channel, processed per sample;
// no allocation, no locks.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tonewright {

inline constexpr std::uint8_t kDigitalFilterKinds = 18;
inline constexpr std::uint8_t kDFilterVowel = 17;

// Rational (7,6) approximation of tanh, input clamped to -9..9, result to -1..1.
// Inline: the ladder models call it ten times a sample.
inline float filter_saturate(float x) {
  x = x < -9.0f ? -9.0f : (x > 9.0f ? 9.0f : x);
  float x2 = x * x, x4 = x2 * x2, x6 = x4 * x2;
  float y =
      x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
  return y < -1.0f ? -1.0f : (y > 1.0f ? 1.0f : y);
}

// The ladder stages' saturation: their inputs are scaled down by the thermal
// factor, and up to 2^-12 the ratio is the value itself to within rounding
// (closer to it than the ratio's own float evaluation), so it is taken as is.
inline float ladder_stage_saturate(float x) { return (x < 0 ? -x : x) <= 0x1p-12f ? x : filter_saturate(x); }

struct Biquad {
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
};

struct DigitalFilter {
  float sample_rate = 44100;
  float cutoff = 1000, resonance = 0, morph = 0, drive = 0, level = 1;
  std::uint8_t kind = 14;
  std::uint8_t drive_post = 0;
  float coef_cutoff = -1, coef_rate = -1, g = 0, a = 0;  // g and a for coef_cutoff at coef_rate
  float svf_g = -1, svf_k = -1, svf_c = 0;                // the state-variable gain for g and damping k
  float s1 = 0, s2 = 0;
  std::array<float, 4> q{}, m{};
  float p = 0;
  std::uint8_t vowel_index = 0;
  std::array<Biquad, 3> formants{};
  float formant_key = -1;  // vowel, row and Q the formants were built for
};

struct AnalogFilter {
  float drive = 0, sample_rate = 44100, cutoff = 20000, resonance = 0;
  std::uint8_t model = 0;
  // Ladder (model 0).
  std::array<float, 4> stage{}, sat{};
  float d4 = 0, d5 = 0;
  // Model 1.
  float sv1 = 0, sv2 = 0;
  // Model 2.
  float dc40 = 0, a1s = 0, a2s = 0;
  // Model 3.
  float o1 = 0, o2 = 0, o3 = 0, o4 = 0;
  float last_in = 0, last_out = 0;
  float dc_rate = -1, dc_pole = 0.995f;  // the DC blocker's pole for dc_rate
  // Coefficients of the model for the cutoff, resonance and rate they were
  // computed from; recomputed only when one of those changes.
  float coef_cutoff = -1, coef_resonance = -1, coef_rate = -1;
  std::uint8_t coef_model = 255;
  float coef_g = 0, coef_kappa = 0, coef_tune = 0, coef_res4 = 0, coef_dc = 0;
};

// Kind ids ("semLpBpHp" .. "vowel"), trimmed, ASCII case ignored; longer than
// 15 bytes or unknown gives 255.
std::uint8_t dfilter_kind_parse(std::string_view text);
// "mini", "moog", "minimoog" 0; "sem", "oberheim" 1; "303", "acid", "tb303" 2;
// "arp", "arp2600" 3; trimmed and lower-cased; anything else 255.
std::uint8_t afilter_model_parse(std::string_view text);

// Clears the running state (kind, rate and settings stay).
void dfilter_reset(DigitalFilter& f);
void afilter_reset(AnalogFilter& f);

// Cutoff clamped to 10 Hz .. 0.49 x rate, resonance and morph to 0..1; the
// formant kind also chooses its vowel here.
void dfilter_set(DigitalFilter& f, float cutoff, float resonance, float morph);
float dfilter_process(DigitalFilter& f, float x);
// dfilter_process over x[0..n) in place, sample after sample: the same bits.
void dfilter_process_block(DigitalFilter& f, float* x, std::size_t n);
// dfilter_process_block of several filters (each its own), their cores side
// by side so that their running sums overlap.
struct DFilterRun {
  DigitalFilter* filter;
  float* x;
  std::size_t n;
};
void dfilter_process_runs(const DFilterRun* runs, std::size_t count);

// The caller stores drive, cutoff (Hz) and resonance beforehand.
float afilter_process(AnalogFilter& f, float x);

// The steps of afilter_process one by one, for a caller that runs the ladders
// (model 0) of several voices side by side: the input drive, the coefficients,
// the ladder and the output DC blocker. Run in this order they give exactly
// what afilter_process gives.
// The drive's gain m and level tm for a drive setting: m is 0 when it is off.
struct AfilterDrive {
  float m = 0, tm = 1;
};
inline AfilterDrive afilter_drive_for(float drive) {
  AfilterDrive d;
  if (drive > 0.0001f) {
    d.m = 2.5f * drive + 1.0f;
    d.tm = filter_saturate(d.m);
    if (d.tm > 1.0f) d.tm = 1.0f;
  }
  return d;
}
inline float afilter_apply_drive(AfilterDrive d, float x) { return d.m != 0.0f ? filter_saturate(d.m * x) / d.tm : x; }
inline float afilter_drive_input(const AnalogFilter& f, float x) { return afilter_apply_drive(afilter_drive_for(f.drive), x); }
void afilter_coefficients(AnalogFilter& f);
inline void afilter_update_coefficients(AnalogFilter& f) {
  // Negated comparisons so a NaN setting is recomputed every time.
  if (!(f.cutoff == f.coef_cutoff && f.resonance == f.coef_resonance && f.sample_rate == f.coef_rate &&
        f.model == f.coef_model)) {
    afilter_coefficients(f);
  }
}
// The ladder's two passes over one sample, with the coefficients
// afilter_coefficients gives for model 0.
float afilter_ladder(AnalogFilter& f, float x, float tune, float res4);
void afilter_update_dc_pole(AnalogFilter& f);
inline float afilter_dc_block(AnalogFilter& f, float y) {
  float out = f.dc_pole * f.last_out + (y - f.last_in);
  f.last_in = y;
  f.last_out = out;
  return out;
}

}  // namespace tonewright

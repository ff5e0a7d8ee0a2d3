#include "tonewright/engine/src/filters/filters.h"

#include <algorithm>
#include <cmath>

#include "base/text/text.h"
#include "tonewright/engine/src/names/names.h"

namespace tonewright {
namespace {

constexpr float kPi = 3.14159265358979f;

constexpr std::array<std::string_view, kDigitalFilterKinds> kKindIds = {
    "semLpBpHp", "semLpNoHp", "hpMs20", "hp3Ler", "hpStn12", "bp3Ler",  "bpStn12", "lpLdr12", "lpLdr24",
    "lpFat12",   "lpFat24",   "lpGate", "lpMs20", "lp3Ler",  "lpStn12", "lp1Pole", "lp8Pole", "vowel"};

// Formants F1..F3 of A, E, I, O, U and the five orders the morph walks.
constexpr std::array<std::array<float, 3>, 5> kVowels = {
    {{730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010}, {570, 840, 2410}, {300, 870, 2240}}};
constexpr std::array<std::array<std::uint8_t, 5>, 5> kVowelRows = {
    {{0, 1, 2, 3, 4}, {0, 2, 4, 1, 3}, {0, 3, 4, 2, 1}, {0, 1, 2, 4, 3}, {4, 0, 3, 2, 1}}};

struct SvfOut {
  float lp, bp, hp;
};

// Trapezoidal state-variable core with damping k over (s1, s2).
inline SvfOut svf_with(float x, float g, float k, float c, float& s1, float& s2) {
  float bp = c * (g * (x - s2) + s1);
  float lp = s2 + g * bp;
  s1 = 2.0f * bp - s1;
  s2 = 2.0f * lp - s2;
  return {lp, bp, x - k * bp - lp};
}

SvfOut svf(float x, float g, float k, float& s1, float& s2) {
  return svf_with(x, g, k, 1.0f / (1.0f + g * (g + k)), s1, s2);
}

// The digital filter's core with its gain 1 / (1 + g (g + k)) kept while g
// and k repeat, as they do sample after sample.
inline SvfOut dsvf(DigitalFilter& f, float x, float k) {
  if (!(f.g == f.svf_g && k == f.svf_k)) {
    f.svf_g = f.g;
    f.svf_k = k;
    f.svf_c = 1.0f / (1.0f + f.g * (f.g + k));
  }
  return svf_with(x, f.g, k, f.svf_c, f.s1, f.s2);
}

// n-pole ladder with feedback r and input gain gamma; returns the last stage.
template <int N>
float ladder(float x, float a, float r, float gamma, std::array<float, 4>& q) {
  float s = q[N - 1];
  float ak = a;
  for (int i = N - 2; i >= 0; --i) {
    s += ak * q[i];
    ak *= a;
  }
  s *= (1.0f - a);
  float an = 1.0f;
  for (int i = 0; i < N; ++i) an *= a;
  float u = (gamma * x - r * s) / (1.0f + r * an);
  q[0] += a * (filter_saturate(u) - q[0]);
  for (int i = 1; i < N; ++i) q[i] += a * (q[i - 1] - q[i]);
  return q[N - 1];
}

float boosted(float r) { return (r / 2.0f + 1.0f) / (r / 4.0f + 1.0f); }

float compensate(float y, float c) { return y / std::max(c, 0.35f); }

float drive_in(float x, float drive) {
  float m = 6.0f * drive + 1.0f;
  return filter_saturate(m * x) / (0.65f + 0.35f * filter_saturate(m));
}

void setup_vowel(DigitalFilter& f) {
  float pos = std::clamp(std::log(std::max(f.cutoff, 20.0f) / 20.0f) / std::log(1000.0f), 0.0f, 0.999f);
  f.vowel_index = static_cast<std::uint8_t>(std::floor(5.0f * pos));
  int row = std::min(static_cast<int>(std::floor(5.0f * f.morph)), 4);
  const auto& vowel = kVowels[kVowelRows[static_cast<std::size_t>(row)][f.vowel_index]];
  float q = std::max(12.0f * f.resonance + 4.0f, 0.1f);
  // The voice sets the filter every sample; rebuilding (and clearing) the
  // formants each time would leave nothing but their input gain.
  float key = static_cast<float>(row * 8 + f.vowel_index) * 1000.0f + q;
  if (key == f.formant_key) return;
  f.formant_key = key;
  for (int i = 0; i < 3; ++i) {
    float w = 2.0f * kPi * std::clamp(vowel[static_cast<std::size_t>(i)] / f.sample_rate, 0.0001f, 0.49f);
    float alpha = std::sin(w) / (2.0f * q);
    Biquad& b = f.formants[static_cast<std::size_t>(i)];
    b.b0 = alpha / (1.0f + alpha);
    b.b1 = 0;
    b.b2 = -alpha / (1.0f + alpha);
    b.a1 = -2.0f * std::cos(w) / (1.0f + alpha);
    b.a2 = (1.0f - alpha) / (1.0f + alpha);
    b.z1 = b.z2 = 0;
  }
}

float biquad(Biquad& b, float x) {
  float y = b.b0 * x + b.z1;
  b.z1 = b.b1 * x - b.a1 * y + b.z2;
  b.z2 = b.b2 * x - b.a2 * y;
  return y;
}

}  // namespace

std::uint8_t dfilter_kind_parse(std::string_view text) {
  text = tramsel::base::text::trim_ascii(text);
  if (text.size() > 15) return kNameNone;
  return match_name(text, kKindIds);
}

std::uint8_t afilter_model_parse(std::string_view text) {
  text = tramsel::base::text::trim_ascii(text);
  struct Name {
    std::string_view name;
    std::uint8_t model;
  };
  static constexpr Name kNames[] = {{"mini", 0}, {"moog", 0}, {"minimoog", 0}, {"sem", 1}, {"oberheim", 1},
                                    {"303", 2},  {"acid", 2}, {"tb303", 2},    {"arp", 3}, {"arp2600", 3}};
  for (const Name& n : kNames) {
    if (tramsel::base::text::equals_ascii_nocase(text, n.name)) return n.model;
  }
  return kNameNone;
}

void dfilter_reset(DigitalFilter& f) {
  f.coef_cutoff = -1;
  f.s1 = f.s2 = 0;
  f.q = {};
  f.m = {};
  f.p = 0;
  f.formant_key = -1;
  for (Biquad& b : f.formants) b.z1 = b.z2 = 0;
}

void afilter_reset(AnalogFilter& f) {
  f.stage = {};
  f.sat = {};
  f.d4 = f.d5 = 0;
  f.sv1 = f.sv2 = 0;
  f.dc40 = f.a1s = f.a2s = 0;
  f.o1 = f.o2 = f.o3 = f.o4 = 0;
  f.last_in = f.last_out = 0;
}

void dfilter_set(DigitalFilter& f, float cutoff, float resonance, float morph) {
  float hi = 0.49f * f.sample_rate;
  f.cutoff = std::isnan(cutoff) ? 10.0f : std::clamp(cutoff, 10.0f, std::max(hi, 10.0f));
  f.resonance = std::isnan(resonance) ? 0.0f : std::clamp(resonance, 0.0f, 1.0f);
  f.morph = std::isnan(morph) ? 0.0f : std::clamp(morph, 0.0f, 1.0f);
  if (f.kind == kDFilterVowel) setup_vowel(f);
}

float dfilter_process(DigitalFilter& f, float x) {
  const bool driven = f.drive > 0.0001f;
  if (driven) x = drive_in(x, f.drive);
  if (f.cutoff != f.coef_cutoff || f.sample_rate != f.coef_rate) {
    f.g = std::tan(kPi * f.cutoff / f.sample_rate);
    f.a = 1.0f - std::exp(-2.0f * kPi * f.cutoff / f.sample_rate);
    f.coef_cutoff = f.cutoff;
    f.coef_rate = f.sample_rate;
  }
  const float k = 2.0f - 1.95f * f.resonance;
  const float r = f.resonance;
  float y = 0;
  switch (f.kind) {
    case 0:
    case 1: {
      SvfOut o = dsvf(f, x, k);
      float wl = std::max(1.0f - 2.0f * f.morph, 0.0f);
      float wh = std::max(2.0f * f.morph - 1.0f, 0.0f);
      float wm = std::max(1.0f - wl - wh, 0.0f);
      float mid = f.kind == 0 ? 1.4f * k * o.bp : o.lp + o.hp;
      y = wl * o.lp + wm * mid + wh * o.hp;
      break;
    }
    case 2:
      y = filter_saturate((1.0f + 3.0f * r) * dsvf(f, x, 0.8f * k).hp);
      break;
    case 3:
      y = filter_saturate((1.0f + 1.5f * r) * dsvf(f, x, k).hp);
      break;
    case 4:
      y = dsvf(f, x, k).hp;
      break;
    case 5:
      y = filter_saturate(2.0f * k * dsvf(f, x, 0.8f * k).bp);
      break;
    case 6:
      y = 1.4f * k * dsvf(f, x, k).bp;
      break;
    case 7: {
      float R = 3.4f * r;
      y = compensate(ladder<2>(x, f.a, R, 1.0f, f.q), 1.0f / (R + 1.0f));
      break;
    }
    case 8: {
      float R = 4.1f * r;
      y = compensate(ladder<4>(x, f.a, R, 1.0f, f.q), 1.0f / (R + 1.0f));
      break;
    }
    case 9: {
      float R = 3.4f * r, gm = boosted(R);
      y = compensate(ladder<2>(x, f.a, R, gm, f.q), gm / (R + 1.0f));
      break;
    }
    case 10: {
      float R = 4.1f * r, gm = boosted(R);
      y = compensate(ladder<4>(x, f.a, R, gm, f.q), gm / (R + 1.0f));
      break;
    }
    case 11: {
      float R = 3.0f * r;
      float q3 = ladder<4>(x, f.a, R, boosted(R), f.q);
      y = q3 * (1.0f - 0.8f * r * (1.0f - std::min(std::fabs(q3), 1.0f)));
      break;
    }
    case 12: {
      float R = 3.8f * r;
      y = compensate(filter_saturate((2.0f * r + 1.0f) * ladder<2>(x, f.a, R, 1.0f, f.q)), 1.0f / (R + 1.0f));
      break;
    }
    case 13: {
      float R = 4.2f * r, gm = boosted(R);
      y = compensate(filter_saturate(1.2f * ladder<4>(x, f.a, R, gm, f.q)), gm / (R + 1.0f));
      break;
    }
    case 14:
      y = dsvf(f, x, k).lp;
      break;
    case 15:
      f.p += f.a * (x - f.p);  // f.a is this same 1 - exp(-2 pi fc / rate)
      y = f.p;
      break;
    case 16: {
      float R1 = 3.6f * r, g1 = boosted(R1);
      float R2 = 2.0f * r, g2 = boosted(R2);
      float first = ladder<4>(x, f.a, R1, g1, f.q);
      y = compensate(ladder<4>(first, f.a, R2, g2, f.m), g1 / (R1 + 1.0f));
      break;
    }
    default: {
      float y1 = biquad(f.formants[0], x);
      float y2 = biquad(f.formants[1], x);
      float y3 = biquad(f.formants[2], x);
      y = filter_saturate(24.0f * (y1 + 0.55f * y2 + 0.3f * y3));
      break;
    }
  }
  if (driven && f.drive_post) y = drive_in(y, f.drive);
  return y * f.level;
}

namespace {

// The undriven low-pass state-variable kind: after one full step the
// coefficient and gain caches hold the settings (unless one is NaN), and
// nothing in a run changes those, so every later step is the core alone.
struct SvfCore {
  float g, k, c, level, s1, s2;
};

// Steps x[0] through dfilter_process when f is of that kind, and tells
// whether the rest of the run can take the core alone.
enum class SvfStart { kOther, kFirstDone, kCore };
SvfStart svf_core_start(DigitalFilter& f, float* x, SvfCore& core) {
  if (!(f.kind == 14 && !(f.drive > 0.0001f))) return SvfStart::kOther;
  x[0] = dfilter_process(f, x[0]);
  const float k = 2.0f - 1.95f * f.resonance;
  core = {f.g, k, f.svf_c, f.level, f.s1, f.s2};
  const bool current = f.cutoff == f.coef_cutoff && f.sample_rate == f.coef_rate && f.g == f.svf_g && k == f.svf_k;
  return current ? SvfStart::kCore : SvfStart::kFirstDone;
}

inline float svf_core_step(SvfCore& c, float x) { return svf_with(x, c.g, c.k, c.c, c.s1, c.s2).lp * c.level; }

}  // namespace

void dfilter_process_block(DigitalFilter& f, float* x, std::size_t n) {
  if (n == 0) return;
  SvfCore core;
  const SvfStart start = svf_core_start(f, x, core);
  if (start == SvfStart::kCore) {
    for (std::size_t i = 1; i < n; ++i) x[i] = svf_core_step(core, x[i]);
    f.s1 = core.s1, f.s2 = core.s2;
    return;
  }
  for (std::size_t i = start == SvfStart::kOther ? 0 : 1; i < n; ++i) x[i] = dfilter_process(f, x[i]);
}

void dfilter_process_runs(const DFilterRun* runs, std::size_t count) {
  constexpr std::size_t kGroup = 16;
  for (std::size_t at = 0; at < count; at += kGroup) {
    SvfCore cores[kGroup];
    float* xs[kGroup];
    std::size_t lengths[kGroup], longest = 0, used = 0;
    DigitalFilter* filters[kGroup];
    for (std::size_t r = at; r < std::min(count, at + kGroup); ++r) {
      DigitalFilter& f = *runs[r].filter;
      float* x = runs[r].x;
      const std::size_t n = runs[r].n;
      if (n == 0) continue;
      const SvfStart start = svf_core_start(f, x, cores[used]);
      if (start != SvfStart::kCore) {
        for (std::size_t i = start == SvfStart::kOther ? 0 : 1; i < n; ++i) x[i] = dfilter_process(f, x[i]);
        continue;
      }
      xs[used] = x, lengths[used] = n, filters[used] = &f;
      longest = std::max(longest, n);
      ++used;
    }
    for (std::size_t i = 1; i < longest; ++i) {
      for (std::size_t j = 0; j < used; ++j) {
        if (i < lengths[j]) xs[j][i] = svf_core_step(cores[j], xs[j][i]);
      }
    }
    for (std::size_t j = 0; j < used; ++j) filters[j]->s1 = cores[j].s1, filters[j]->s2 = cores[j].s2;
  }
}

// The per-model coefficients of afilter_process, a pure function of the
// model, cutoff, resonance and rate: worth caching, since the voice sets the
// same values sample after sample.
void afilter_coefficients(AnalogFilter& f) {
  f.coef_cutoff = f.cutoff;
  f.coef_resonance = f.resonance;
  f.coef_rate = f.sample_rate;
  f.coef_model = f.model;
  const float sr = f.sample_rate;
  switch (f.model) {
    case 1: {
      float fc = std::clamp(f.cutoff, 10.0f, 0.49f * sr);
      f.coef_g = std::tan(kPi * fc / sr);
      f.coef_kappa = 1.0f / std::max(0.5f + 3.5f * f.resonance, 0.5f);
      break;
    }
    // The 303 and ARP cores limit their cutoff to 0.49 x rate, not g: a cap
    // on g itself closed them to a few kilohertz at 44.1 and 48 kHz (and to
    // twice that at 96 kHz), so they never opened.
    case 2:
      f.coef_dc = 1.0f - std::exp(-2.0f * kPi * 40.0f / sr);
      f.coef_g = std::tan(kPi * std::min(f.cutoff, 0.49f * sr) / sr);
      break;
    case 3: {
      float fc = std::clamp(1.15f * f.cutoff, 10.0f, 0.49f * sr);
      f.coef_g = std::tan(kPi * fc / sr);
      break;
    }
    default: {
      constexpr float kThermal = 0.000025f;
      float fr = std::clamp(f.cutoff / sr, 0.0f, 0.49f);
      f.coef_tune =
          (1.0f - std::exp(-kPi * fr * (1.873f * fr * fr * fr + 0.4955f * fr * fr - 0.649f * fr + 0.9988f))) / kThermal;
      f.coef_res4 = 4.0f * std::clamp(f.resonance, 0.0f, 1.0f) * (-3.9364f * fr * fr + 1.8409f * fr + 0.9968f);
      break;
    }
  }
}

float afilter_ladder(AnalogFilter& f, float x, float tune, float res4) {
  // Non-linear transistor ladder, two passes per sample in place of oversampling.
  constexpr float kThermal = 0.000025f;
  for (int pass = 0; pass < 2; ++pass) {
    // The stages saturate only far above full scale, so the feedback is
    // saturated itself: at full resonance the ladder then settles into a
    // self-oscillation around full scale instead of growing without bound.
    // Without resonance the feedback term is left out, not multiplied by 0.
    float in = res4 == 0.0f ? x : x - res4 * filter_saturate(f.d5);
    f.stage[0] += tune * (ladder_stage_saturate(in * kThermal) - f.sat[0]);
    f.sat[0] = ladder_stage_saturate(f.stage[0] * kThermal);
    f.stage[1] += tune * (f.sat[0] - f.sat[1]);
    f.sat[1] = ladder_stage_saturate(f.stage[1] * kThermal);
    f.stage[2] += tune * (f.sat[1] - f.sat[2]);
    f.sat[2] = ladder_stage_saturate(f.stage[2] * kThermal);
    f.stage[3] += tune * (f.sat[2] - ladder_stage_saturate(f.stage[3] * kThermal));
    f.d5 = (f.stage[3] + f.d4) / 2.0f;
    f.d4 = f.stage[3];
  }
  return f.d5 * (1.0f + 0.9f * res4);
}

// The output DC blocker's pole is 0.995 at 48 kHz and moves with the rate,
// so its corner stays near 38 Hz at every rate.
void afilter_update_dc_pole(AnalogFilter& f) {
  if (f.sample_rate != f.dc_rate) {
    f.dc_rate = f.sample_rate;
    f.dc_pole = std::pow(0.995f, 48000.0f / f.sample_rate);
  }
}

float afilter_process(AnalogFilter& f, float x) {
  x = afilter_drive_input(f, x);
  afilter_update_coefficients(f);
  float y = 0;
  switch (f.model) {
    case 1: {
      const float g = f.coef_g, kappa = f.coef_kappa;
      float bp = (x - (kappa + g) * f.sv1 - f.sv2) * g / (g * g + kappa * g + 1.0f) + f.sv1;
      bp = bp / std::sqrt(bp * bp / 9.0f + 1.0f);
      f.sv1 = 2.0f * bp - f.sv1;
      float lp = g * bp + f.sv2;
      f.sv2 = 2.0f * lp - f.sv2;
      y = lp;
      if (!std::isfinite(f.sv1) || !std::isfinite(f.sv2)) {
        f.sv1 = f.sv2 = 0;
        y = 0;
      }
      break;
    }
    case 2: {
      f.dc40 += (x - f.dc40) * f.coef_dc;
      float in = x - f.dc40;
      SvfOut o = svf(in, f.coef_g, 2.0f - 1.55f * f.resonance, f.a1s, f.a2s);
      y = 1.3f * (0.8f * f.resonance * o.bp + o.lp);
      break;
    }
    case 3: {
      const float g = f.coef_g;
      float kappa = 2.0f - 1.75f * f.resonance;
      SvfOut first = svf(x, g, kappa, f.o1, f.o2);
      SvfOut second = svf(0.15f * first.bp + first.lp, g, kappa, f.o3, f.o4);
      y = 0.35f * f.resonance * second.bp + second.lp;
      break;
    }
    default:
      y = afilter_ladder(f, x, f.coef_tune, f.coef_res4);
      break;
  }
  afilter_update_dc_pole(f);
  return afilter_dc_block(f, y);
}

}  // namespace tonewright

#include "tonewright/engine/src/genmusic/dsp/dsp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <numbers>

namespace tonewright::genmusic {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;
}  // namespace

// ---- scheduled parameters -----------------------------------------------------

void param_reset(AutomationParam& p, double initial) {
  p.count = 0;
  p.next = 0;
  p.last_time = 0;
  p.value = initial;
}

void param_schedule(AutomationParam& p, ParamEvent e) {
  if (p.count >= p.events.size()) return;
  std::uint64_t at = p.count;
  while (at > p.next && p.events[at - 1].time > e.time) --at;
  for (std::uint64_t i = p.count; i > at; --i) p.events[i] = p.events[i - 1];
  p.events[at] = e;
  ++p.count;
}

double param_value_at(AutomationParam& p, double t) {
  while (p.next < p.count) {
    const ParamEvent& e = p.events[p.next];
    if (t >= e.time) {
      p.value = e.value;
      p.last_time = e.time;
      ++p.next;
      continue;
    }
    const double t0 = p.last_time, v0 = p.value;
    switch (e.kind) {
      case ParamEventKind::LinearRamp:
        if (e.time - t0 <= 0) return e.value;
        return v0 + (t - t0) * (e.value - v0) / (e.time - t0);
      case ParamEventKind::ExponentialRamp:
        if (e.time - t0 <= 0 || v0 == 0 || (v0 > 0) != (e.value > 0)) return v0;
        return v0 * std::pow(e.value / v0, (t - t0) / (e.time - t0));
      case ParamEventKind::SetValue:
        return p.value;
    }
  }
  return p.value;
}

// ---- biquad -----------------------------------------------------------------------

GenBiquad::GenBiquad() : last_frequency(kNaN), last_q(kNaN), gain_q(kNaN) {}

void biquad_reset(GenBiquad& f, BiquadKind kind) {
  f = GenBiquad(kind);
}

void biquad_set(GenBiquad& f, double frequency, double q, double sample_rate) {
  if (frequency == f.last_frequency && q == f.last_q) return;
  f.last_frequency = frequency;
  f.last_q = q;
  if (!(q == f.gain_q)) {
    f.q_linear = std::pow(10.0, q / 20.0);
    f.gain_q = q;
  }
  double nf = std::clamp(frequency / (sample_rate / 2), 0.0, 1.0);
  if (std::isnan(nf)) nf = 0;
  const double w = kPi * nf, cw = std::cos(w), sw = std::sin(w);
  const double alpha_db = sw / (2 * f.q_linear), alpha_q = sw / (2 * q);
  auto set = [&f](double b0, double b1, double b2, double a1, double a2) {
    f.b0 = b0;
    f.b1 = b1;
    f.b2 = b2;
    f.a1 = a1;
    f.a2 = a2;
  };
  switch (f.kind) {
    case BiquadKind::Lowpass:
      if (nf >= 1) {
        set(1, 0, 0, 0, 0);
      } else if (nf <= 0) {
        set(0, 0, 0, 0, 0);
      } else {
        const double a0 = 1 + alpha_db;
        set((1 - cw) / 2 / a0, (1 - cw) / a0, (1 - cw) / 2 / a0, -2 * cw / a0, (1 - alpha_db) / a0);
      }
      break;
    case BiquadKind::Highpass:
      if (nf >= 1) {
        set(0, 0, 0, 0, 0);
      } else if (nf <= 0) {
        set(1, 0, 0, 0, 0);
      } else {
        const double a0 = 1 + alpha_db;
        set((1 + cw) / 2 / a0, -(1 + cw) / a0, (1 + cw) / 2 / a0, -2 * cw / a0, (1 - alpha_db) / a0);
      }
      break;
    case BiquadKind::Bandpass:
      if (nf <= 0 || nf >= 1) {
        set(0, 0, 0, 0, 0);
      } else if (!(q > 0)) {
        set(1, 0, 0, 0, 0);
      } else {
        const double a0 = 1 + alpha_q;
        set(alpha_q / a0, 0, -alpha_q / a0, -2 * cw / a0, (1 - alpha_q) / a0);
      }
      break;
    case BiquadKind::Allpass:
      if (nf <= 0 || nf >= 1) {
        set(1, 0, 0, 0, 0);
      } else if (!(q > 0)) {
        set(-1, 0, 0, 0, 0);
      } else {
        const double a0 = 1 + alpha_q;
        set((1 - alpha_q) / a0, -2 * cw / a0, 1, -2 * cw / a0, (1 - alpha_q) / a0);
      }
      break;
  }
}

void biquad_flush(GenBiquad& f) {
  for (double* z : {&f.z1_left, &f.z2_left, &f.z1_right, &f.z2_right})
    if (std::fabs(*z) < 1e-25) *z = 0;
}

// ---- FFT ----------------------------------------------------------------------------

FftPlan fft_plan(std::size_t n) {
  FftPlan p;
  p.n = n;
  std::size_t bits = 0;
  while ((std::size_t{1} << bits) < n) ++bits;
  for (std::size_t e = 1; e < n; e *= 2) {
    p.stage_offsets.push_back(p.cos_table.size());
    for (std::size_t k = 0; k < e; ++k) {
      const double a = -kPi * static_cast<double>(k) / static_cast<double>(e);
      p.cos_table.push_back(static_cast<float>(std::cos(a)));
      p.sin_table.push_back(static_cast<float>(std::sin(a)));
    }
  }
  p.bit_reverse.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    std::uint32_t r = 0;
    for (std::size_t b = 0; b < bits; ++b)
      if (k & (std::size_t{1} << b)) r |= 1u << (bits - 1 - b);
    p.bit_reverse[k] = r;
  }
  return p;
}

void fft_run(const FftPlan& plan, float* re, float* im, bool inverse) {
  const std::size_t n = plan.n;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t r = plan.bit_reverse[k];
    if (k < r) {
      std::swap(re[k], re[r]);
      std::swap(im[k], im[r]);
    }
  }
  const float sign = inverse ? -1.0f : 1.0f;
  std::size_t stage = 0;
  for (std::size_t e = 1; e < n; e *= 2, ++stage) {
    const float* wc = plan.cos_table.data() + plan.stage_offsets[stage];
    const float* ws = plan.sin_table.data() + plan.stage_offsets[stage];
    for (std::size_t block = 0; block < n; block += 2 * e) {
      float* r0 = re + block;
      float* i0 = im + block;
      for (std::size_t k = 0; k < e; ++k) {
        const float c = wc[k], s = sign * ws[k];
        const float xr = r0[k + e], xi = i0[k + e];
        const float ur = c * xr - s * xi, ui = c * xi + s * xr;
        r0[k + e] = r0[k] - ur;
        i0[k + e] = i0[k] - ui;
        r0[k] += ur;
        i0[k] += ui;
      }
    }
  }
}

// ---- wavetables -------------------------------------------------------------------------

namespace {

enum class Spectrum { Triangle, Square, Sawtooth, Pulse };

void build_set(WaveTableSet& set, Spectrum kind, double duty, const FftPlan& plan) {
  std::vector<float> re(kTableSize), im(kTableSize);
  std::size_t previous_count = ~std::size_t{0};
  float scale = 1;
  for (std::size_t i = 0; i < kRanges; ++i) {
    const auto p = static_cast<std::size_t>(2048.0 * std::exp2(-400.0 * static_cast<double>(i) / 1200.0));
    const std::size_t count = kind == Spectrum::Pulse ? std::min<std::size_t>(p, 63) : std::min<std::size_t>(p, 2048);
    if (count == previous_count) {
      set.range_table[i] = set.range_table[i - 1];
      continue;
    }
    previous_count = count;
    const std::size_t top = kind == Spectrum::Pulse ? count : std::min<std::size_t>(p, 2047);
    std::fill(re.begin(), re.end(), 0.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    for (std::size_t k = 1; k <= top; ++k) {
      const double kp = static_cast<double>(k) * kPi;
      double b = 0;
      switch (kind) {
        case Spectrum::Triangle: b = 8 * std::sin(kp / 2) / (kp * kp); break;
        case Spectrum::Square: b = (k % 2) ? 4 / kp : 0; break;
        case Spectrum::Sawtooth: b = (k % 2) ? 2 / kp : -2 / kp; break;
        case Spectrum::Pulse: {
          const double a = 2 * std::sin(duty * kp) / kp;
          re[k] = re[kTableSize - k] = static_cast<float>(a);
          im[k] = -0.0f;
          im[kTableSize - k] = 0.0f;
          continue;
        }
      }
      im[k] = static_cast<float>(-b / 2);
      im[kTableSize - k] = static_cast<float>(b / 2);
    }
    fft_run(plan, re.data(), im.data(), true);
    if (set.tables.empty()) {
      float peak = 0;
      for (float v : re) peak = std::max(peak, std::fabs(v));
      scale = peak > 0 ? 1.0f / peak : 1.0f;
    }
    std::array<float, kTableSize + 1> t;
    for (std::size_t j = 0; j < kTableSize; ++j) t[j] = re[j] * scale;
    t[kTableSize] = t[0];
    set.range_table[i] = static_cast<std::uint8_t>(set.tables.size());
    set.tables.push_back(t);
  }
}

std::unique_ptr<GenWavetables> build_bank() {
  auto bank = std::make_unique<GenWavetables>();
  const FftPlan plan = fft_plan(kTableSize);
  build_set(bank->triangle, Spectrum::Triangle, 0, plan);
  build_set(bank->square, Spectrum::Square, 0, plan);
  build_set(bank->sawtooth, Spectrum::Sawtooth, 0, plan);
  for (std::size_t d = 0; d < bank->pulses.size(); ++d)
    build_set(bank->pulses[d], Spectrum::Pulse, 0.10 + 0.01 * static_cast<double>(d), plan);
  return bank;
}

}  // namespace

const GenWavetables& gen_wavetables() {
  static const std::unique_ptr<GenWavetables> bank = build_bank();
  return *bank;
}

const std::array<float, kTableSize + 1>& sine_table() {
  static const std::array<float, kTableSize + 1> table = [] {
    std::array<float, kTableSize + 1> t;
    for (std::size_t k = 0; k <= kTableSize; ++k)
      t[k] = static_cast<float>(std::sin(2 * kPi * static_cast<double>(k) / static_cast<double>(kTableSize)));
    return t;
  }();
  return table;
}

TableOsc::TableOsc() : last_frequency(kNaN) {}

void osc_start(TableOsc& o, std::uint8_t shape, std::uint64_t duty_index) {
  o = TableOsc();
  o.shape = static_cast<OscShape>(shape);
  o.duty_index = std::min<std::uint64_t>(duty_index, 40);
}

float osc_sample(TableOsc& o, const GenWavetables& bank, double frequency, double sample_rate) {
  const double f = std::clamp(frequency, -sample_rate / 2, sample_rate / 2);
  float out;
  if (o.shape == OscShape::Sine) {
    out = table_read(sine_table().data(), o.phase);
  } else {
    if (!(f == o.last_frequency)) {
      const double cents = f == 0 ? -1200.0 : 1200.0 * std::log2(std::fabs(f) / (sample_rate / 4096.0));
      double r = std::clamp(cents / 400.0 + 1.0, 0.0, 33.0);
      if (std::isnan(r)) r = 0;
      o.range = static_cast<std::uint64_t>(r);
      o.range_next = std::min<std::uint64_t>(o.range + 1, 33);
      o.range_fraction = r - static_cast<double>(o.range);
      o.last_frequency = f;
    }
    const WaveTableSet* set;
    switch (o.shape) {
      case OscShape::Triangle: set = &bank.triangle; break;
      case OscShape::Square: set = &bank.square; break;
      case OscShape::Pulse: set = &bank.pulses[std::min<std::uint64_t>(o.duty_index, 40)]; break;
      default: set = &bank.sawtooth; break;
    }
    const float a = table_read(set->tables[set->range_table[o.range]].data(), o.phase);
    const float b = table_read(set->tables[set->range_table[o.range_next]].data(), o.phase);
    out = static_cast<float>(a + (b - a) * o.range_fraction);
  }
  double p = o.phase + (std::isnan(f) ? 0 : f) / sample_rate;
  if (p >= 1) p -= 1;
  else if (p < 0) p += 1;
  o.phase = p;
  return out;
}

std::uint64_t duty_index_of(double w) {
  const double v = (std::round(w * 100) / 100 - 0.1) / 0.01;
  return static_cast<std::uint64_t>(std::clamp(std::round(v), 0.0, 40.0));
}

}  // namespace tonewright::genmusic

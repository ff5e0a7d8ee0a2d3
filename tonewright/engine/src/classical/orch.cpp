#include "tonewright/engine/src/classical/orch.h"

#include <algorithm>
#include <cmath>

namespace tonewright::classical {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct OrchInstrument {
  OrchModel model;
  int subVoices;
  float jitter, release, outputDb;
  int section;
  float depth;
};

const OrchInstrument kTable[23] = {
    {Bowed, 5, 0.26f, 0.16f, 0, 0, 0.05f},        {Bowed, 5, 0.24f, 0.16f, -1, 0, 0.12f},
    {Bowed, 4, 0.22f, 0.16f, -0.5f, 0, 0.15f},    {Bowed, 4, 0.22f, 0.16f, 0.5f, 0, 0.12f},
    {Bowed, 3, 0.14f, 0.16f, 0, 1, 0.35f},        {Flute, 1, 0.05f, 0.09f, -6, 2, 0.45f},
    {Reed, 1, 0.05f, 0.09f, -8.5f, 2, 0.45f},     {Reed, 1, 0.05f, 0.09f, -7.5f, 2, 0.55f},
    {Reed, 1, 0.05f, 0.09f, -8, 2, 0.55f},        {Brass, 2, 0.14f, 0.14f, -3, 3, 0.72f},
    {Brass, 2, 0.08f, 0.14f, -7, 3, 0.82f},       {Brass, 2, 0.12f, 0.14f, -6, 3, 0.82f},
    {Brass, 1, 0.05f, 0.14f, -4, 3, 0.82f},       {TimpaniModel, 1, 0.08f, 2.5f, -2, 5, 0.92f},
    {Plucked, 1, 0.08f, 1.6f, -3, 6, 0.3f},       {Plucked, 2, 0.16f, 0.08f, -14, 6, 0.2f},
    {ChoirModel, 3, 0.6f, 0.35f, -1, 7, 1.0f},    {Bell, 1, 0.05f, 1.2f, -10, 8, 0.5f},
    {Drum, 1, 0.08f, 1.6f, -17, 5, 0.95f},        {Cymbal, 1, 0.14f, 2.5f, -10, 9, 0.95f},
    {PianoModel, 1, 0.5f, 0, -2, 4, 0},           {Bell, 1, 0.05f, 1.2f, -12, 8, 0.62f},
    {MarimbaModel, 1, 0.12f, 0.25f, -11, 5, 0.66f},
};

enum : int { kVnI = 0, kVnII, kVa, kVc, kCb, kFl, kOb, kCl, kBn, kHn, kTp, kTb, kTu, kTimp, kHarp, kHpsd, kChoir,
             kCelesta, kCassa, kCymb, kPiano, kGlock, kMarimba };

double mulberry(std::uint32_t& state) {
  state += 0x6D2B79F5u;
  std::uint32_t t = state;
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return double(t ^ (t >> 14)) / 4294967296.0;
}

// Filter designs; d is twice the usual quality factor.
struct Coeffs {
  float b0, b1, b2, a1, a2;
};
Coeffs design(char kind, double f, double d, double sr, double gainDb = 0) {
  f = std::clamp(f, 10.0, 0.45 * sr);
  const double w = 2 * kPi * f / sr, c = std::cos(w), alpha = std::sin(w) / d;
  double b0, b1, b2, a0 = 1 + alpha, a1 = -2 * c, a2 = 1 - alpha;
  switch (kind) {
    case 'L': b0 = b2 = (1 - c) / 2, b1 = 1 - c; break;
    case 'H': b0 = b2 = (1 + c) / 2, b1 = -(1 + c); break;
    case 'B': b0 = alpha, b1 = 0, b2 = -alpha; break;
    default: {
      const double A = std::pow(10.0, gainDb / 40);
      b0 = 1 + alpha * A, b1 = -2 * c, b2 = 1 - alpha * A;
      a0 = 1 + alpha / A;
      a2 = 1 - alpha / A;
      break;
    }
  }
  return Coeffs{float(b0 / a0), float(b1 / a0), float(b2 / a0), float(a1 / a0), float(a2 / a0)};
}
void set(StereoBiquad& q, const Coeffs& c) {
  q.b0 = c.b0, q.b1 = c.b1, q.b2 = c.b2, q.a1 = c.a1, q.a2 = c.a2;
}
void LP(StereoBiquad& q, double f, double d, double sr) { set(q, design('L', f, d, sr)); }
void HP(StereoBiquad& q, double f, double d, double sr) { set(q, design('H', f, d, sr)); }
void BP(StereoBiquad& q, double f, double d, double sr) { set(q, design('B', f, d, sr)); }
void PK(StereoBiquad& q, double f, double g, double d, double sr) { set(q, design('P', f, d, sr, g)); }

void resonator(Resonator& r, double f, double T, double a, double sr) {
  f = std::min(f, 0.45 * sr);
  const double w = 2 * kPi * f / sr, rho = std::exp(-6.9078 / (T * sr));
  r.c1 = float(2 * rho * std::cos(w));
  r.c2 = float(-rho * rho);
  r.gain = float(std::max(std::sin(w), 0.0001) * a);
  r.y1 = r.y2 = 0;
}

double frac(double x) { return x - std::floor(x); }
double P(double x) { return x < 0.5 ? 8 * x - 16 * x * x : -(8 * (x - 0.5) - 16 * (x - 0.5) * (x - 0.5)); }
double W(double x) {
  const double p = P(x);
  return p * (0.775 + 0.225 * std::fabs(p));
}
double saw(double p, double dt) {
  double b = 0;
  if (p < dt) {
    const double t = p / dt;
    b = 2 * t - t * t - 1;
  } else if (p > 1 - dt) {
    const double t = (p - 1) / dt;
    b = t * t + 2 * t + 1;
  }
  return 2 * p - 1 - b;
}

OrchModel model_of(const OrchestraNote& n) {
  const int inst = n.instrument % 23;
  if (inst <= kCb && n.articulation == 3) return Plucked;
  return kTable[inst].model;
}

void set_pan(OrchestraVoice& v, int slot, double pan) {
  const double a = (pan + 1) * kPi / 4;
  v.pan_gains[std::size_t(slot * 2)] = float(std::cos(a));
  v.pan_gains[std::size_t(slot * 2 + 1)] = float(std::sin(a));
}

// ---- model set-ups -----------------------------------------------------------------------------

void setup_sustained(OrchestraVoice& v, double sr) {
  const double f0 = v.freq;
  const int inst = v.instrument;
  if (v.model == Bowed) {
    struct Body {
      double f1, g1, d1, f2, g2, d2, f3, g3;
    };
    static const Body kBody[4] = {{280, 3.5, 3.2, 2700, 2.5, 2.2, 4800, -5},
                                  {230, 3.5, 2.8, 2200, 3.5, 2.0, 4500, -4},
                                  {180, 3.0, 2.6, 1500, 3.0, 2.0, 3800, -5},
                                  {95, 3, 2.4, 900, 2, 2, 2600, -6}};
    const Body& b = kBody[inst <= kVnII ? 0 : inst - 1];
    PK(v.F(3), b.f1, b.g1, b.d1, sr);
    PK(v.F(4), b.f2, b.g2, b.d2, sr);
    PK(v.F(5), b.f3, b.g3, 2, sr);
    HP(v.F(6), std::max(30.0, 0.6 * f0), 1.4, sr);
    BP(v.F(7), std::clamp(6 * f0, 1500.0, 6000.0), 2.4, sr);
  } else if (v.model == Flute) {
    HP(v.F(3), 2500, 1.4, sr);
    BP(v.F(7), 2 * f0, 5, sr);
  } else if (v.model == Reed) {
    struct R {
      double f1, g1, d1, f2, g2, d2;
    };
    static const R kReed[3] = {{1150, 9, 6, 2900, 6, 5}, {1500, 3, 3, 3200, 2, 4}, {480, 7, 4, 1250, 4, 4}};
    const R& r = kReed[inst - kOb];
    PK(v.F(3), r.f1, r.g1, r.d1, sr);
    PK(v.F(4), r.f2, r.g2, r.d2, sr);
    HP(v.F(6), std::max(40.0, 0.7 * f0), 1.4, sr);
  } else if (v.model == Brass) {
    static const double kF[4][3] = {{520, 3, 2}, {1350, 5, 2.8}, {600, 4, 2.4}, {300, 3, 2}};
    const double* b = kF[inst - kHn];
    PK(v.F(3), b[0], b[1], b[2], sr);
    HP(v.F(6), std::max(25.0, 0.6 * f0), 1.4, sr);
  } else {
    const int p = v.pitch;
    const double F[3][6] = {{650, 1050, 2450, 22, 3200, 24}, {780, 1100, 2650, 24, 3500, 28}, {800, 1150, 2900, 24, 3900, 28}};
    const double* f = F[p <= 54 ? 0 : p <= 63 ? 1 : 2];
    BP(v.F(3), f[0], 16, sr);
    BP(v.F(4), f[1], 18, sr);
    BP(v.F(5), f[2], f[3], sr);
    BP(v.F(6), f[4], f[5], sr);
  }
}

void setup_plucked(OrchestraVoice& v, float* line0, double sr) {
  const double vel = std::clamp(double(v.velocity), 0.0, 1.0);
  const int p = v.pitch;
  double T, e, out;
  if (v.instrument == kHarp) {
    v.loop_coeff = float(0.8 + 0.15 * vel);
    T = std::max(3.6 - 0.03 * (p - 40), 0.25);
    e = 0.35 + 0.3 * vel;
    PK(v.F(3), 300, 3, 2, sr);
    PK(v.F(4), 180, 2, 2.4, sr);
    out = 0.9;
  } else if (v.instrument == kHpsd) {
    v.loop_coeff = 0.78f;
    T = std::max(2.0 - 0.012 * (p - 40), 0.25);
    e = 0.6;
    PK(v.F(3), 2200, 2.5, 2, sr);
    PK(v.F(4), 600, 2, 2.4, sr);
    out = 0.72;
  } else {
    v.loop_coeff = 0.5f;
    T = std::max(0.9 - 0.008 * (p - 40), 0.25);
    e = 0.3;
    PK(v.F(3), 300, 3, 2, sr);
    PK(v.F(4), 280, 2, 2.4, sr);
    out = 1.25;
  }
  (void)out;
  const double period = sr / v.freq;
  v.loop_gain = float(std::pow(10.0, -3 * period / (T * sr)));
  const std::uint64_t strings = std::min<std::uint64_t>(v.sub_voices, 2);
  for (std::uint64_t j = 0; j < strings; ++j) {
    float* line = line0 + j * kStringLine;
    v.string_delay[j] = std::clamp(period * v.detune[j] - 0.5, 2.0, 4094.0);
    const int m = int(std::ceil(v.string_delay[j]));
    std::fill(line, line + kStringLine, 0.0f);
    std::uint32_t x = (std::uint32_t(j) * 7919u + v.noise) | 1u;
    double y = 0, sum = 0;
    const int from = 4094 - m;
    for (int i = from; i < int(kStringLine); ++i) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const double u = double(x) / 4294967296.0 * 2 - 1;
      y += (u - y) * e;
      line[i] = float(y);
      sum += y;
    }
    const float mean = float(sum / double(m + 2));
    for (int i = from; i < int(kStringLine); ++i) line[i] -= mean;
  }
  v.string_pos = 0;
}

void setup_piano(Orchestra& o, OrchestraVoice& v, double sr) {
  const int p = v.pitch;
  const double f0 = v.freq, vel = std::clamp(double(v.velocity), 0.0, 1.0);
  const double B = p < 40 ? 0.00012 + (40 - p) * 0.00006 / 19 : std::min(0.00025 * std::pow(2.0, (p - 40) / 16.0), 0.012);
  const double Tb = std::clamp(22 * std::pow(2.0, -(p - 33) / 17.0), 1.1, 26.0);
  const double Fc = 5200 * vel * vel + 450 + 0.9 * f0;
  const int N2 = p >= 45 ? 12 : 6;
  const double fmax = std::min(0.45 * sr, 14000.0);
  std::size_t used = 0;
  for (int h = 1; h <= 52 && used < 56; ++h) {
    const double f = h * f0 * std::sqrt(1 + B * h * h);
    if (f > fmax) break;
    const double a = std::max(std::fabs(std::sin(0.122 * kPi * h)), 0.08) / (1 + (f / Fc) * (f / Fc)) / std::pow(h, 0.55);
    const double T = Tb / (1 + f / 1800 + 0.012 * h * h);
    auto add = [&](double ff, double tt, double aa) {
      if (used >= 56) return;
      resonator(v.partials[used], ff, tt, aa, sr);
      v.partial_freq[used] = float(ff);
      v.partial_decay[used] = float(tt);
      ++used;
    };
    if (h <= N2 && used <= 54) {
      const double n = v.white();
      const double delta = (0.25 + 0.9 * (0.5 * n + 0.5)) * (h % 2 == 1 ? -1 : 1);
      add(f, 0.32 * T, 0.68 * a);
      add(f * std::pow(2.0, delta / 1200), 1.25 * T, 0.32 * a);
    } else {
      add(f, 0.6 * T, a);
    }
  }
  v.partial_count = used;
  v.noise |= 1u;
  BP(v.F(7), std::clamp(3 * f0, 400.0, 3000.0), 1.8, sr);
  PK(v.F(3), 110, 3, 2.2, sr);
  PK(v.F(4), 420, 2, 2.8, sr);
  HP(v.F(6), 28, 1.4, sr);
  const double pan = std::clamp(std::clamp(std::clamp((p - 64) / 44.0, -1.0, 1.0) * 0.38 * std::max(double(o.stage_width), 0.6), -0.8, 0.8), -1.0, 1.0);
  set_pan(v, 0, pan);
  set_pan(v, 1, pan);
}

void setup_struck(OrchestraVoice& v, double sr) {
  const double vel = std::clamp(double(v.velocity), 0.0, 1.0);
  switch (v.model) {
    case TimpaniModel: {
      static const double kRatio[8] = {1, 1.504, 1.742, 2, 2.245, 2.494, 2.8, 2.98};
      static const double kT[8] = {2.4, 1.4, 0.8, 1.0, 0.7, 0.6, 0.45, 0.4};
      static const double kA[8] = {1, 0.55, 0.25, 0.35, 0.18, 0.15, 0.08, 0.06};
      const double dec = 0.7 + 0.5 * (1 - vel);
      for (int k = 0; k < 8; ++k) resonator(v.modes[std::size_t(k)], v.freq * kRatio[k], kT[k] * dec, kA[k], sr);
      v.mode_count = 8;
      LP(v.F(7), 900 + 2500 * vel, 1.4, sr);
      break;
    }
    case Drum: {
      static const double kM[4][3] = {{52, 1.6, 1}, {83, 0.9, 0.5}, {118, 0.6, 0.3}, {160, 0.4, 0.2}};
      for (int k = 0; k < 4; ++k) resonator(v.modes[std::size_t(k)], kM[k][0], kM[k][1], kM[k][2], sr);
      v.mode_count = 4;
      LP(v.F(7), 700, 1.4, sr);
      break;
    }
    case Cymbal:
      HP(v.F(3), 3200, 1.4, sr);
      PK(v.F(4), 5200, 6, 4, sr);
      PK(v.F(5), 8400, 5, 4, sr);
      break;
    case MarimbaModel:
      PK(v.F(3), 900, 3, 2.8, sr);
      LP(v.F(4), 6000 + 2000 * vel, 1.4, sr);
      break;
    default: break;
  }
}

float attack_time(const OrchestraVoice& v, double base) {
  const int a = v.articulation;
  const bool leg = v.legato != 0;
  auto row1 = [&]() -> double {
    switch (v.model) {
      case Bowed: return leg ? 0.05 : 0.09 + 0.12 * (1 - base);
      case Flute: return 0.05;
      case Reed: return leg ? 0.02 : 0.035;
      case Brass: return leg ? 0.03 : 0.035 + 0.05 * (1 - base);
      default: return 0.18 + 0.15 * (1 - base);
    }
  };
  if (a == 1) return float(row1());
  if (a == 2) return 0.012f;
  if (a == 5) return v.model == Bowed ? 0.02f : v.model == Flute ? 0.05f : float(row1());
  if (v.model == Bowed) return float(0.05 + 0.06 * (1 - base));
  if (v.model == Flute) return 0.05f;
  return float(row1());
}

bool sustained(std::uint8_t m) { return m == Bowed || m == Flute || m == Reed || m == Brass || m == ChoirModel; }

// ---- per-chunk rendering -----------------------------------------------------------------------

struct Chunk {
  std::size_t c;
  double base, A, r, t;
  bool released;
  float env[16];
};

void render_sustained(const Orchestra& o, OrchestraVoice& v, const Chunk& ch, float* outL, float* outR) {
  const double sr = o.sample_rate, f0 = v.freq, base = ch.base;
  const std::size_t n = v.sub_voices;
  const int inst = v.instrument;
  for (std::size_t k = 0; k < n; ++k) {
    const double fade = std::clamp((ch.t - 0.18) / 0.35, 0.0, 1.0);
    v.vib_phase[k] += v.vib_rate[k] * double(ch.c) / sr;
    v.drift_phase[k] += 0.13 * double(ch.c) / sr;
    double cents = W(frac(v.vib_phase[k])) * v.vib_depth[k] * fade * (0.6 + 0.5 * base) + 3 * W(frac(v.drift_phase[k])) +
                   1.5 * W(frac(2.7 * v.drift_phase[k] + 0.3));
    if (v.model == Brass && !v.legato) {
      if (inst == kTp) cents -= 30 * (1 - std::min(ch.t / 0.05, 1.0));
      if (inst == kHn) cents -= 15 * (1 - std::min(ch.t / 0.07, 1.0));
    }
    v.phase_inc[k] = std::pow(2.0, cents / 1200) * f0 * v.detune[k] / sr;
  }
  if (v.model == Bowed) {
    double c0;
    if (inst <= kVnII) c0 = std::pow(base, 1.5) * 5200 + 1300;
    else if (inst == kVa) c0 = std::pow(base, 1.5) * 4000 + 1000;
    else if (inst == kVc) c0 = std::pow(base, 1.5) * 3400 + 800;
    else c0 = base * 2200 + 600;
    const double f = std::min(1.5 * f0 + c0, 0.42 * sr);
    LP(v.F(1), f, 1.2, sr);
    LP(v.F(2), 1.3 * f, 1.4, sr);
  } else if (v.model == Reed) {
    double f = inst == kOb ? std::max(3200 * base + 2400, 2.5 * f0)
               : inst == kCl ? std::max(3500 * base + 1800, 2.5 * f0)
                             : std::max(1500 * base + 900, 2.5 * f0);
    LP(v.F(1), f, 1.4, sr);
  } else if (v.model == Brass) {
    const double k = inst == kHn ? 6 * base * base + 2.2 : inst == kTp ? 12 * base + 4 : inst == kTb ? 9 * base + 3 : 5 * base + 2.5;
    const double f = std::clamp(k * f0 * (0.55 + 0.45 * std::min(ch.t / 0.09, 1.0)), 250.0, 0.42 * sr);
    LP(v.F(1), f, 1.4, sr);
    LP(v.F(2), 1.2 * f, 1.2, sr);
  } else if (v.model == ChoirModel) {
    LP(v.F(1), 3000 + 3000 * base, 1.4, sr);
  }
  static const double kPulse[3] = {0.16, 0.5, 0.28};
  const double offset = v.model == Reed ? kPulse[inst - kOb] : 0;
  const float lA = v.pan_gains[0], rA = v.pan_gains[1], lB = v.pan_gains[2], rB = v.pan_gains[3];
  const float lm = (lA + lB) / 2, rm = (rA + rB) / 2;
  const float invSqrt = float(1 / std::sqrt(double(n)));
  const std::uint64_t trillStart = std::uint64_t(0.12 * sr);
  for (std::size_t i = 0; i < ch.c; ++i) {
    const std::uint64_t s = v.age + i;
    double SA = 0, SB = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (s < v.onset_delay[k]) continue;
      double p = v.osc_phase[k] + v.phase_inc[k];
      if (p >= 1) p -= 1;
      v.osc_phase[k] = p;
      double x;
      if (v.model == Flute) x = (std::sin(2 * kPi * p) + 0.08 * base * std::sin(4 * kPi * p) + 0.04 * base * std::sin(6 * kPi * p)) * 1.4;
      else if (v.model == Reed) x = saw(p, v.phase_inc[k]) - saw(frac(p + offset), v.phase_inc[k]);
      else x = saw(p, v.phase_inc[k]);
      if (v.model == Bowed && v.articulation == 4) {
        v.trem_phase[k] += 12.5 / sr;
        const double f = 1 - frac(v.trem_phase[k]);
        x *= f * f * 0.65 + 0.35;
      }
      (v.side[k] ? SB : SA) += x;
    }
    float q = 1;
    if (v.articulation == 6 && s > trillStart && (std::uint64_t(std::floor(13.0 * double(s) / sr)) & 1u)) {
      for (std::size_t k = 0; k < n; ++k) v.osc_phase[k] = frac(v.osc_phase[k] + 0.1225 * v.phase_inc[k]);
      q = 0.95f;
    }
    const float nz = v.white();
    const float G = ch.env[i] * float(ch.A) * q;
    float L, R;
    if (v.model == Bowed) {
      const float w = v.F(7).run_a(nz) * float(std::max(1 - double(s) / (0.15 * sr), 0.0) * 0.12 + 0.05);
      float a = float(SA) + w, b = float(SB) + w;
      for (int f = 1; f <= 6; ++f) a = v.F(f).run_a(a);
      for (int f = 1; f <= 6; ++f) b = v.F(f).run_b(b);
      a *= 0.34f * invSqrt;
      b *= 0.34f * invSqrt;
      if (n >= 2) L = (lA * a + lB * b) * G, R = (rA * a + rB * b) * G;
      else L = b * G * lm * 1.41f, R = b * G * rm * 1.41f;
    } else if (v.model == Flute) {
      const float breath = float(std::max(1 - double(s) / (0.04 * sr), 0.0) * 0.03 + 0.003);
      const float m = (0.42f * float(SA + SB) + float(0.015 + 0.01 * base) * v.F(7).run_a(nz) + breath * v.F(3).run_a(nz)) * 0.8f;
      L = m * G * lm * 1.41f, R = m * G * rm * 1.41f;
    } else if (v.model == Reed) {
      const float m = v.F(6).run_a(v.F(4).run_a(v.F(3).run_a(v.F(1).run_a(float(SA + SB))))) * 0.32f;
      L = m * G * lm * 1.41f, R = m * G * rm * 1.41f;
    } else if (v.model == Brass) {
      float a = v.F(6).run_a(v.F(3).run_a(v.F(2).run_a(v.F(1).run_a(float(SA)))));
      float b = v.F(6).run_b(v.F(3).run_b(v.F(2).run_b(v.F(1).run_b(float(SB)))));
      a *= 0.42f * invSqrt;
      b *= 0.42f * invSqrt;
      if (n >= 2) L = (lA * a + lB * b) * G, R = (rA * a + rB * b) * G;
      else L = b * G * lm * 1.41f, R = b * G * rm * 1.41f;
    } else {
      const float x = float(SA) + 0.08f * nz, y = float(SB) + 0.08f * nz;
      const float a = v.F(1).run_a(v.F(3).run_a(x) + 0.5f * v.F(4).run_a(x) + 0.1f * v.F(5).run_a(x) + 0.05f * v.F(6).run_a(x)) * 0.9f;
      const float b = v.F(1).run_b(v.F(3).run_b(y) + 0.5f * v.F(4).run_b(y) + 0.1f * v.F(5).run_b(y) + 0.05f * v.F(6).run_b(y)) * 0.9f;
      L = (lA * a + lB * b) * G, R = (rA * a + rB * b) * G;
    }
    outL[i] = L;
    outR[i] = R;
  }
}

// Renders a chunk of a struck or plucked model; false when the voice ends after it.
bool render_other(Orchestra& o, OrchestraVoice& v, std::size_t index, const Chunk& ch, float* outL, float* outR) {
  const double sr = o.sample_rate, f0 = v.freq;
  const float lm = (v.pan_gains[0] + v.pan_gains[2]) / 2, rm = (v.pan_gains[1] + v.pan_gains[3]) / 2;
  const float A = float(ch.A), r = float(ch.r);
  switch (v.model) {
    case Plucked: {
      float* line0 = o.string_memory.data() + index * 2 * kStringLine;
      const std::uint64_t strings = std::min<std::uint64_t>(v.sub_voices, 2);
      const float g = ch.released ? v.loop_gain * (0.985f + 0.015f * (1 - r)) : v.loop_gain;
      const float out = v.instrument == kHarp ? 0.9f : v.instrument == kHpsd ? 0.72f : 1.25f;
      const std::uint64_t click = std::uint64_t(0.006 * sr);
      const float Ar = ch.released ? A * std::max(1 - r, 0.0f) : A;
      for (std::size_t i = 0; i < ch.c; ++i) {
        const std::uint64_t s = v.age + i;
        float sum = 0;
        const std::size_t w = v.string_pos;
        for (std::uint64_t j = 0; j < strings; ++j) {
          float* line = line0 + j * kStringLine;
          const double D = v.string_delay[j];
          const std::size_t q = std::size_t(D);
          const float phi = float(D - double(q));
          const float y = (1 - phi) * line[(w + kStringLine - q) % kStringLine] + phi * line[(w + 2 * kStringLine - q - 1) % kStringLine];
          v.loop_state[j] += (y - v.loop_state[j]) * v.loop_coeff;
          line[w] = v.loop_state[j] * g + 1e-15f;
          sum += y;
        }
        v.string_pos = (w + 1) % kStringLine;
        float z = v.F(4).run_a(v.F(3).run_a(sum)) * out;
        if (v.instrument == kHpsd && s < click) z += v.white() * 0.03f;
        outL[i] = z * Ar * lm * 1.41f;
        outR[i] = z * Ar * rm * 1.41f;
      }
      return !(ch.released && r >= 1);
    }
    case TimpaniModel:
    case Drum: {
      const float out = v.model == Drum ? 1.6f : 0.9f;
      const bool roll = v.articulation == 7;
      const std::uint64_t pulse = std::uint64_t(0.004 * sr);
      for (std::size_t i = 0; i < ch.c; ++i) {
        const std::uint64_t s = v.age + i;
        if (s == v.next_stroke && (s == 0 || (roll && s < v.length))) {
          v.stroke_start = s;
          const double n = v.white();
          v.next_stroke = s + std::uint64_t(((n * 0.5 + 0.5) * 0.02 + 0.058) * sr);
        }
        const std::uint64_t d = s - v.stroke_start;
        float x = 0;
        if (d < pulse) {
          const float pi = float(std::sin(kPi * double(d) / (0.004 * sr)));
          const float k = roll ? std::fabs(v.white()) * 0.25f + 0.35f : 1.0f;
          x = v.F(7).run_a(v.white()) * 0.01f * pi * k + pi * 0.02f * k;
        }
        float o2 = 0;
        for (std::uint64_t m = 0; m < v.mode_count; ++m) o2 += v.modes[m].run(x);
        float amp = A;
        if (roll) {
          const double vr = std::clamp(double(v.velocity) + double(v.end_velocity - v.velocity) *
                                                               std::min(double(s) / double(std::max<std::uint64_t>(v.length, 1)), 1.0),
                                       0.0, 1.0);
          amp = float(std::pow(10.0, (30 * vr - 30) / 20));
        }
        outL[i] = o2 * amp * out * lm * 1.41f;
        outR[i] = o2 * amp * out * rm * 1.41f;
      }
      return v.age + ch.c <= v.length + v.release;
    }
    case Cymbal: {
      for (std::size_t i = 0; i < ch.c; ++i) {
        const std::uint64_t s = v.age + i;
        const double t = double(s) / sr;
        const float a = v.white(), b = v.white();
        const float yL = v.F(5).run_a(v.F(4).run_a(v.F(3).run_a(a)));
        const float yR = v.F(5).run_b(v.F(4).run_b(v.F(3).run_b(b)));
        double E;
        if (v.articulation == 7) {
          if (s < v.length) {
            const double vr = std::clamp(double(v.velocity) + double(v.end_velocity - v.velocity) *
                                                                 std::min(double(s) / double(std::max<std::uint64_t>(v.length, 1)), 1.0),
                                         0.0, 1.0);
            E = std::pow(10.0, (30 * vr - 30) / 20) * (0.85 + 0.15 * std::sin(2 * kPi * 24 * t));
          } else {
            E = std::pow(10.0, (30 * std::clamp(double(v.end_velocity), 0.0, 1.0) - 30) / 20) *
                std::exp(-double(s - v.length) / (0.5 * sr));
          }
        } else {
          E = A * std::exp(-t / 0.9) * (0.3 + 0.7 * std::exp(-t / 0.08));
        }
        outL[i] = yL * float(E) * 0.5f * lm * 1.41f;
        outR[i] = yR * float(E) * 0.5f * rm * 1.41f;
      }
      return v.age + ch.c <= v.length + v.release;
    }
    case Bell: {
      const bool celesta = v.instrument == kCelesta;
      const double tau = celesta ? 1.4 : 2.6, I0 = celesta ? 1.4 : 2.2, ratio = celesta ? 4 : 3;
      for (std::size_t i = 0; i < ch.c; ++i) {
        const double t = double(v.age + i) / sr;
        v.osc_phase[0] = frac(v.osc_phase[0] + f0 / sr);
        v.mod_phase = frac(v.mod_phase + ratio * f0 / sr);
        const double I = std::exp(-4 * t) * I0 + 0.2;
        const double y = std::sin(2 * kPi * v.osc_phase[0] + I * std::sin(2 * kPi * v.mod_phase));
        float z = float(y * A * std::exp(-t / tau) * 0.35);
        if (ch.released) z *= 1 - r;
        outL[i] = z * lm * 1.41f;
        outR[i] = z * rm * 1.41f;
      }
      return !(ch.released && r >= 1);
    }
    case MarimbaModel: {
      const std::uint64_t click = std::uint64_t(0.006 * sr);
      for (std::size_t i = 0; i < ch.c; ++i) {
        const std::uint64_t s = v.age + i;
        const double t = double(s) / sr;
        v.osc_phase[0] = frac(v.osc_phase[0] + f0 / sr);
        v.osc_phase[1] = frac(v.osc_phase[1] + 3.93 * f0 / sr);
        const double tone = (0.8 * std::sin(2 * kPi * v.osc_phase[0]) + 0.22 * std::sin(2 * kPi * v.osc_phase[1])) * A *
                            std::exp(-t / 0.55) * 0.34;
        double mallet = 0;
        if (s < click) {
          const double k = 1 - double(s) / (0.006 * sr);
          mallet = v.white() * k * k * 0.18 * A;
        }
        float x = float(tone + mallet);
        if (ch.released) x *= 1 - r;
        const float z = v.F(4).run_a(v.F(3).run_a(x));
        outL[i] = z * lm * 1.41f;
        outR[i] = z * rm * 1.41f;
      }
      return !(ch.released && r >= 1);
    }
    default: {  // Piano
      const double sr2 = sr;
      if (ch.released && !v.damped) {
        v.damped = 1;
        if (v.pitch <= 89) {
          const double cap = 0.18 + 0.5 * std::max(60 - v.pitch, 0) / 36.0;
          const double N = double(v.partial_count);
          for (std::uint64_t k = 0; k < v.partial_count; ++k) {
            const double T = std::max((1 - 0.5 * double(k) / N) * std::min(cap, double(v.partial_decay[k])), 0.01);
            const double f = std::min(double(v.partial_freq[k]), 0.45 * sr2);
            const double w = 2 * kPi * f / sr2, rho = std::exp(-6.9078 / (T * sr2));
            v.partials[k].c1 = float(2 * rho * std::cos(w));
            v.partials[k].c2 = float(-rho * rho);
          }
        }
      }
      // The partials' sums, two samples at a time: each sample's sum is still
      // added partial by partial in order, but the two chains of additions
      // overlap instead of waiting on each other.
      float sums[16];
      std::size_t i = 0;
      const std::uint64_t partials = v.partial_count;
      for (; i + 1 < ch.c; i += 2) {
        const float x0 = v.age + i == 0 ? 1.0f : 0.0f, x1 = 0.0f;
        float a = 0, b = 0;
        for (std::uint64_t k = 0; k < partials; ++k) {
          Resonator& q = v.partials[k];
          const float y0 = q.c1 * q.y1 + q.c2 * q.y2 + x0 + 1e-18f;
          const float y1 = q.c1 * y0 + q.c2 * q.y1 + x1 + 1e-18f;
          q.y2 = y0;
          q.y1 = y1;
          a += y0 * q.gain;
          b += y1 * q.gain;
        }
        sums[i] = a;
        sums[i + 1] = b;
      }
      for (; i < ch.c; ++i) {
        const float x = v.age + i == 0 ? 1.0f : 0.0f;
        float o2 = 0;
        for (std::uint64_t k = 0; k < partials; ++k) o2 += v.partials[k].run(x);
        sums[i] = o2;
      }
      const std::uint64_t hammer = std::uint64_t(0.012 * sr);
      float peak = 0;
      for (std::size_t i = 0; i < ch.c; ++i) {
        const std::uint64_t s = v.age + i;
        float o2 = sums[i];
        if (s < hammer) {
          const double k = 1 - double(s) / (0.012 * sr);
          o2 += v.F(7).run_a(v.white()) * float(k * k * 0.05 * (ch.base + 0.4));
        }
        const float za = v.F(6).run_a(v.F(4).run_a(v.F(3).run_a(o2))) * A * 0.3f;
        const float zb = v.F(6).run_b(v.F(4).run_b(v.F(3).run_b(o2))) * A * 0.3f;
        peak = std::max(peak, std::max(std::fabs(za), std::fabs(zb)));
        outL[i] = za * lm * 1.41f;
        outR[i] = zb * rm * 1.41f;
      }
      v.follower = 0.9f * v.follower + peak * 0.1f;
      const double te = double(v.age + ch.c) / sr;
      return !(te > 0.2 && (te > 40 || v.follower < 0.00002f));
    }
  }
}

}  // namespace

const SeatInfo SEATING[23] = {
    {-0.46f, -0.42f, 0.05f, 0}, {-0.18f, 0.36f, 0.12f, 0},  {0.12f, 0.12f, 0.15f, 0},   {0.34f, -0.06f, 0.12f, 0},
    {0, 0, 0.35f, -1},          {-0.1f, -0.1f, 0.45f, -1.5f}, {0.08f, -0.16f, 0.45f, -1.5f}, {-0.14f, -0.14f, 0.55f, -1.5f},
    {0.12f, 0.04f, 0.55f, -1.5f}, {-0.32f, -0.32f, 0.72f, -2}, {0.16f, 0.18f, 0.82f, -5}, {0.3f, 0.3f, 0.82f, -3},
    {0.42f, 0.42f, 0.82f, -3},  {-0.28f, 0.24f, 0.92f, 2},  {-0.5f, -0.5f, 0.3f, -10},  {0, 0, 0.2f, -7},
    {0, 0, 1.0f, -2},           {-0.4f, -0.4f, 0.5f, -8},   {0.08f, 0.08f, 0.95f, -2},  {0.28f, 0.28f, 0.95f, -7},
    {0, 0, 0, 0},               {-0.3f, -0.3f, 0.62f, -9},  {-0.2f, -0.2f, 0.66f, -7},
};

bool Orchestra::sounding() const {
  for (const OrchestraVoice& v : voices)
    if (v.active) return true;
  return false;
}

std::unique_ptr<Orchestra> orchestra_voices_new(float sample_rate) {
  auto o = std::make_unique<Orchestra>();
  o->sample_rate = sample_rate;
  o->voices.resize(kOrchestraVoices);
  for (OrchestraVoice& v : o->voices) {
    v = OrchestraVoice{};
    v.detune.fill(1.0);
    v.vib_rate.fill(5.0);
    v.string_delay.fill(100.0);
    v.pan_gains.fill(0.7f);
    v.partial_decay.fill(1.0f);
  }
  o->string_memory.assign(kOrchestraVoices * 2 * kStringLine, 0.0f);
  o->section_targets.fill(1.0f);
  o->section_gains.fill(1.0f);
  return o;
}

void orch_note_on(Orchestra& o, const OrchestraNote& note) {
  const double sr = o.sample_rate;
  std::size_t index = kOrchestraVoices;
  for (std::size_t i = 0; i < o.voices.size(); ++i)
    if (!o.voices[i].active) {
      index = i;
      break;
    }
  if (index == kOrchestraVoices) {
    float best = 0;
    for (std::size_t i = 0; i < o.voices.size(); ++i) {
      const OrchestraVoice& v = o.voices[i];
      const float score = v.level * (v.age > v.length ? 0.1f : 1.0f) - float(v.age) * 1e-7f;
      if (i == 0 || score < best) best = score, index = i;
    }
  }
  OrchestraVoice& v = o.voices[index];
  const int inst = note.instrument % 23;
  const OrchInstrument& info = kTable[inst];
  v = OrchestraVoice{};
  v.detune.fill(1.0);
  v.vib_rate.fill(5.0);
  v.string_delay.fill(100.0);
  v.pan_gains.fill(0.7f);
  v.partial_decay.fill(1.0f);
  v.freq = 440 * std::pow(2.0, (note.pitch - 69) / 12.0);
  v.model = model_of(note);
  v.pitch = note.pitch;
  v.velocity = note.velocity;
  v.end_velocity = note.endVelocity;
  v.instrument = std::uint8_t(inst);
  v.articulation = note.articulation;
  v.legato = note.legato;
  v.active = 1;
  v.length = std::max<std::uint64_t>(note.duration, 1);
  v.noise = std::uint32_t(std::clamp(mulberry(o.rng) * 4e9, 0.0, 4294967295.0)) | 1u;

  int n = info.subVoices;
  if (v.model == Plucked && inst <= kCb) n = 2;
  if (v.model == Bowed && note.singlePlayer) n = 1;
  v.sub_voices = std::uint64_t(n);
  const bool spread = n >= 2;
  for (int k = 0; k < n; ++k)
    v.side[std::size_t(k)] = !spread || double(k) / double(n - 1) - 0.5 >= 0 ? 1 : 0;
  auto draw = [&]() { return mulberry(o.rng); };
  auto cents = [](double c) { return std::pow(2.0, c / 1200); };
  for (std::size_t k = 0; k < std::size_t(n); ++k) {
    switch (v.model) {
      case Bowed:
        v.detune[k] = cents((draw() - 0.5) * (note.singlePlayer ? 2 : 14));
        v.osc_phase[k] = draw();
        v.vib_phase[k] = draw();
        v.vib_rate[k] = 4.9 + 1.3 * draw();
        v.vib_depth[k] = inst == kCb ? 6 : 9 + 9 * draw();
        v.drift_phase[k] = draw();
        v.onset_delay[k] = note.legato ? 0 : std::uint64_t(draw() * 0.028 * sr);
        v.trem_phase[k] = draw();
        break;
      case Flute:
      case Reed:
        v.osc_phase[k] = draw();
        v.vib_phase[k] = draw();
        v.vib_rate[k] = 5 + 0.6 * draw();
        v.drift_phase[k] = draw();
        v.trem_phase[k] = draw();
        v.vib_depth[k] = inst == kFl ? 11 : inst == kCl ? 0 : 9;
        break;
      case Brass:
        v.detune[k] = cents((draw() - 0.5) * 6);
        v.osc_phase[k] = draw();
        v.vib_phase[k] = draw();
        v.drift_phase[k] = draw();
        v.onset_delay[k] = std::uint64_t(draw() * 0.012 * sr);
        v.trem_phase[k] = draw();
        v.vib_rate[k] = 5.0;
        v.vib_depth[k] = inst == kTp ? 4 : 0;
        break;
      case Plucked:
        v.detune[k] = cents((draw() - 0.5) * 3);
        v.osc_phase[k] = draw();
        v.vib_phase[k] = draw();
        v.drift_phase[k] = draw();
        v.trem_phase[k] = draw();
        break;
      case ChoirModel:
        v.detune[k] = cents((draw() - 0.5) * 16);
        v.osc_phase[k] = draw();
        v.vib_phase[k] = draw();
        v.vib_rate[k] = 4.8 + draw();
        v.vib_depth[k] = 14 + 8 * draw();
        v.drift_phase[k] = draw();
        v.onset_delay[k] = note.legato ? 0 : std::uint64_t(draw() * 0.028 * sr);
        v.trem_phase[k] = draw();
        break;
      default:
        v.osc_phase[k] = draw();
        v.vib_phase[k] = draw();
        v.drift_phase[k] = draw();
        v.trem_phase[k] = draw();
        break;
    }
  }
  // The Bell and Marimba phases start where the draws put them.
  double p = o.baroque_seating ? SEATING[inst].baroquePan : SEATING[inst].concertPan;
  if (inst == kCassa) {
    p = note.pitch == 36 ? 0.2 : note.pitch == 38 ? -0.12 : note.pitch == 41 ? -0.3 : note.pitch == 43 ? -0.06 : note.pitch == 45 ? -0.2 : 0.08;
  } else if (inst == kCymb) {
    p = note.pitch == 49 ? 0.24 : note.pitch == 52 ? 0.3 : note.pitch == 55 ? -0.4 : note.pitch == 57 ? 0.08 : 0.25;
  }
  const double Lim = inst == kCymb ? 0.75 : 0.8;
  double rj = (draw() - 0.5) * info.jitter;
  if (spread) rj *= 0.3;
  const double w = o.stage_width;
  const double c = (p + rj) * w, h = spread ? info.jitter * 0.5 * w : 0;
  set_pan(v, 0, std::clamp(std::clamp(c - h, -Lim, Lim), -1.0, 1.0));
  set_pan(v, 1, std::clamp(std::clamp(c + h, -Lim, Lim), -1.0, 1.0));

  if (sustained(v.model)) setup_sustained(v, sr);
  else if (v.model == Plucked) setup_plucked(v, o.string_memory.data() + index * 2 * kStringLine, sr);
  else if (v.model == PianoModel) setup_piano(o, v, sr);
  else setup_struck(v, sr);

  double rel = info.release;
  if (v.model == Plucked && inst <= kCb) rel = 0.25;
  if (v.model == Bowed && note.articulation == 1) rel = 0.22;
  if (v.model == Bowed && note.articulation == 2) rel = 0.08;
  v.release = std::uint64_t(rel * sr);
  if (v.model == PianoModel) v.release = 0;
  if (inst == kHarp) v.length = std::max<std::uint64_t>(v.length, std::uint64_t(0.6 * sr));
  if ((inst == kTimp || inst == kCassa) && note.articulation != 7) v.length = std::uint64_t(0.05 * sr);
  if (inst == kMarimba) v.length = std::max<std::uint64_t>(v.length, std::uint64_t(0.35 * sr));
  v.length = std::max<std::uint64_t>(v.length, 1);
}

void orch_release_all(Orchestra& o) {
  for (OrchestraVoice& v : o.voices)
    if (v.active && v.age < v.length) v.length = v.age;
}

void orch_render(Orchestra& o, float* near, float* far, float* send, std::size_t frames) {
  for (std::size_t k = 0; k < 10; ++k) o.section_gains[k] += (o.section_targets[k] - o.section_gains[k]) * 0.2f;
  const double sr = o.sample_rate;
  float L[16], R[16];
  for (std::size_t vi = 0; vi < o.voices.size(); ++vi) {
    OrchestraVoice& v = o.voices[vi];
    if (!v.active) continue;
    const OrchInstrument& info = kTable[v.instrument];
    const float g = float(std::pow(10.0, info.outputDb / 20.0)) * o.section_gains[std::size_t(info.section)];
    const float w = info.depth * 0.42f + 0.16f;
    float* bus = info.depth >= 0.5f ? far : near;
    float largest = 0;
    bool ended = false;
    for (std::size_t f0 = 0; f0 < frames && !ended; f0 += 16) {
      Chunk ch{};
      ch.c = std::min<std::size_t>(16, frames - f0);
      ch.t = double(v.age) / sr;
      const double T = double(v.length) / sr;
      ch.base = std::clamp(double(v.velocity) + double(v.end_velocity - v.velocity) * std::clamp(ch.t / std::max(T, 0.001), 0.0, 1.0), 0.0, 1.0);
      ch.A = std::pow(10.0, (30 * ch.base - 30) / 20);
      const float since = float(v.age) - float(v.length);
      ch.released = since >= 0;
      ch.r = ch.released ? std::min(double(since) / double(std::max<std::uint64_t>(v.release, 1)), 1.0) : 0;
      const bool finished = ch.released && ch.r >= 1;
      bool keep = true;
      if (sustained(v.model)) {
        if (finished) {
          ended = true;
          break;
        }
        const double a = attack_time(v, ch.base);
        const double te = ch.t + double(ch.c) / sr;
        const double x = std::min(te / a, 1.0);
        double e = (3 - 2 * x) * x * x;
        if (v.articulation == 2 && v.model == Bowed) e *= std::exp(-std::max(te - a, 0.0) / 0.07);
        if (v.articulation == 5) e *= 1 + 0.5 * std::exp(-std::max(te - a, 0.0) / 0.12);
        if (ch.released) e *= (1 - ch.r) * (1 - ch.r);
        for (std::size_t i = 0; i < ch.c; ++i) ch.env[i] = v.level + float(i) * (float(e) - v.level) / float(ch.c);
        v.level = float(e);
        render_sustained(o, v, ch, L, R);
      } else {
        v.level = 1;
        keep = render_other(o, v, vi, ch, L, R);
        if (v.model == Plucked || v.model == Bell || v.model == MarimbaModel) keep = !finished;
      }
      v.age += ch.c;
      for (std::size_t i = 0; i < ch.c; ++i) {
        const float l = L[i] * g, r = R[i] * g;
        const std::size_t at = 2 * (f0 + i);
        bus[at] += l;
        bus[at + 1] += r;
        send[at] += l * w;
        send[at + 1] += r * w;
        largest = std::max(largest, std::max(std::fabs(l), std::fabs(r)));
      }
      if (!keep) ended = true;
    }
    if (ended) v.active = 0;
    float& meter = o.section_meters[std::size_t(info.section)];
    meter = std::max(meter, largest);
    for (StereoBiquad& q : v.filters) {
      if (std::fabs(q.z1a) < 1e-20f) q.z1a = 0;
      if (std::fabs(q.z2a) < 1e-20f) q.z2a = 0;
      if (std::fabs(q.z1b) < 1e-20f) q.z1b = 0;
      if (std::fabs(q.z2b) < 1e-20f) q.z2b = 0;
    }
  }
}

}  // namespace tonewright::classical

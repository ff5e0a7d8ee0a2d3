#include "caverla/engine/src/t246/e_core.h"

#include <algorithm>
#include <cmath>

namespace caverla::t246 {
namespace {

constexpr double kFs = kInternalRate;
constexpr std::array<int, 3> kAllpassDelay{46, 146, 392};
constexpr std::array<double, 3> kAllpassCoef{0.7076395805945448, 0.7103564464196855, 0.7097593705153248};
constexpr std::array<int, 3> kLoopDelay{2215, 2507, 2776};
constexpr std::array<int, 3> kTapDelay{2223, 805, 1802};
constexpr std::array<double, 3> kTapWeight{0.33298906056049404, 0.4095579759500827, -0.40765573568928287};
constexpr double kRing = 1.1140091476171738;

struct Wander {
  int line, offset;
  double wa, wb;
  int centre;
  double phase, increment;
  int start;
};
constexpr Wander kWander[9] = {
    {0, 0, 0.28353676014298984, -0.3274641145782631, 641, 0.04097352393619469, 1.6140823665308018e-05, 668},
    {2, 0, 0.32190681731769205, -0.29912759621890056, 1205, 0.8132702392002724, 1.0830508417792572e-05, 1213},
    {1, 1, -0.30448415235133797, -0.34427301380856484, 1416, 0.6066357757671799, 2.9622541214727835e-05, 1398},
    {0, 0, -0.27178373832287217, 0.33170333654345613, 1462, 0.5436249914654229, 2.5779981432665732e-05, 1436},
    {0, 1, 0.3024689960643335, 0.3245310241815971, 1879, 0.8158535541215322, 3.0090478992613278e-05, 1887},
    {1, 0, -0.30523105702601505, 0.33773767670944016, 2086, 0.8574042765875693, 1.0541378976692651e-05, 2100},
    {2, 1, 0.3237742641236318, 0.34617370688039734, 2392, 0.7296554464299441, 1.1188177877540368e-05, 2389},
    {1, 0, -0.23373178458820187, 0.26647776148993213, 2550, 0.8631789223498866, 1.4167090748159406e-05, 2564},
    {2, 0, 0.2684209273340573, -0.2888303943383309, 2814, 0.2997118905373848, 2.1837272077747936e-05, 2808},
};

// A sweep position as a 32-bit integer: saturated, NaN as 0.
std::int32_t sweep_position(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(std::nearbyint(v));
}

}  // namespace

MlLine build_e_coefficients(int k, double rt, double lf, double hf) {
  const auto finite = [](double v, double fallback) { return std::isfinite(v) ? v : fallback; };
  rt = std::clamp(finite(rt, 1.0), 0.4, 5.0);
  lf = std::clamp(finite(lf, 1.0), 0.01, 100.0);
  hf = std::clamp(finite(hf, 0.9), 0.01, 100.0);
  double t, o, R;
  lf_factors(lf, t, o, R);
  const double dh = std::max(hf, 0.24 / rt);
  const double F = -3.0 * kLoopDelay[k] / kFs;
  double G = std::pow(10.0, F / (rt * t));
  double H = std::pow(10.0, (1.0 / (rt * o) - 1.0 / (rt * t)) * F);
  if (G * H < 0.18) {
    G *= std::pow(0.18 / (G * H), -0.019);
    H = 0.18 / G;
  }
  double I = 0.0;
  if (dh < 1.0) {
    const double J = std::pow(10.0, R * (F / rt) * (1.0 / dh - 1.0));
    if (J < 1.0) I = damping_pole(J);
  }
  return {G, H, I};
}

void ECore::prepare() {
  history_.assign(2048, 0.0f);
  ap_[0].assign(64, 0.0f);
  ap_[1].assign(256, 0.0f);
  ap_[2].assign(512, 0.0f);
  for (auto& l : line_) l.assign(4096, 0.0f);
  ring_.assign(512, 0.0);
  CoreSettings builtin;
  builtin.ampl = 80.0, builtin.lf = 1.0, builtin.rt = 1.0, builtin.hf = 0.9, builtin.sixteenBit = false;
  configure(builtin);
  reset();
}

void ECore::reset() {
  std::fill(history_.begin(), history_.end(), 0.0f);
  for (auto& a : ap_) std::fill(a.begin(), a.end(), 0.0f);
  for (auto& l : line_) std::fill(l.begin(), l.end(), 0.0f);
  std::fill(ring_.begin(), ring_.end(), 0.0);
  for (Loop& l : loop_) l.y1 = l.y2 = l.q_prev = l.z1 = l.z2 = 0.0;
  a_s_ = b_s_ = c_prev_ = va_prev_ = vb_prev_ = 0.0;
  i_ = 0;
  wander_ = conv.latch_flag != 0;
  for (int m = 0; m < 9; ++m) {
    phase_[m] = kWander[m].phase;
    increment_[m] = kWander[m].increment;
    position_[m] = kWander[m].start;
  }
}

void ECore::configure(const CoreSettings& s) {
  for (int k = 0; k < 3; ++k) {
    const MlLine c = build_e_coefficients(k, s.rt, s.lf, s.hf);
    Loop& l = loop_[k];
    const double I = c.I;
    l.c0 = c.G * (c.H * kShelfA + kShelfB) / 2.0;
    l.c1 = c.G * (c.H * kShelfA - kShelfB) / 2.0;
    l.p = I;
    l.b0 = (1.0 - I) * l.c0;
    l.b1 = (1.0 - I) * l.c1;
    l.A1 = I + kShelfPole;
    l.A2 = -kShelfPole * I;
    double peak = 0.0;
    for (int f = 0; f <= 32; ++f) {
      const double cw = std::cos(f * M_PI / 32.0);
      const double p = (l.c0 * l.c0 + l.c1 * l.c1 + 2.0 * l.c0 * l.c1 * cw) / (1.84067454449265 - 1.8337661186668817 * cw) *
                       (1.0 - I) * (1.0 - I) / (1.0 + I * I - 2.0 * I * cw);
      if (!std::isnan(p) && p > peak) peak = p;
    }
    conv.set_point(3 + k, std::max(1.0 - std::sqrt(peak), 1e-6));
    if (!conv.quantize_on && s.sixteenBit) l.q_prev = I >= 1.0 ? 0.0 : (l.y1 - I * l.y2) / (1.0 - I);
  }
  conv.set_point_divisor(0, 0.2923604194054552, 9580.066223077956);
  conv.set_point_divisor(1, 0.28964355358031446, 9491.039963719744);
  conv.set_point_divisor(2, 0.2902406294846752, 9510.604946953837);
  direct_ = std::max(std::isfinite(s.ampl) ? s.ampl : 0.0, 0.0) / 80.0;
  conv.quantize_on = s.sixteenBit;
}

void ECore::process(const float* in, float* left, float* right, int n) {
  if (history_.empty()) {
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    return;
  }
  const bool q = conv.quantize_on;
  const std::uint32_t u0 = static_cast<std::uint32_t>(64 - extra_);
  const double g = direct_;
  for (int s = 0; s < n; ++s) {
    const std::uint32_t i = i_;
    history_[i & 2047] = in[s];
    const auto H = [&](std::uint32_t d) { return static_cast<double>(history_[(i - d) & 2047]); };
    const double a1 = H(u0), a2 = H(u0 + 429), a3 = H(u0 + 718);
    const double b1 = H(u0 + 314), b2 = H(u0 + 743), b3 = H(u0 + 1032);

    double xp = a1;
    for (int k = 0; k < 3; ++k) {
      std::vector<float>& a = ap_[k];
      const std::uint32_t mask = static_cast<std::uint32_t>(a.size() - 1);
      const double d = a[(i - kAllpassDelay[k]) & mask];
      const double w = xp + kAllpassCoef[k] * d;
      a[i & mask] = static_cast<float>(core_convert(conv, w, k));
      xp = d - kAllpassCoef[k] * w;
    }

    double C = 0.0;
    for (int k = 0; k < 3; ++k) {
      std::vector<float>& line = line_[k];
      Loop& l = loop_[k];
      const double r0 = line[(i - kLoopDelay[k]) & 4095], r1 = line[(i - kLoopDelay[k] - 1) & 4095];
      double y;
      if (!q) {
        y = l.b0 * r0 + l.b1 * r1 + l.A1 * l.y1 + l.A2 * l.y2;
      } else {
        l.q_prev = core_quantize(conv, l.c0 * r0 + l.c1 * r1 + kShelfPole * l.q_prev, 3 + k);
        y = core_quantize(conv, l.p * l.y1 + (1.0 - l.p) * l.q_prev, 3 + k);
      }
      l.y2 = l.y1;
      l.y1 = y;
      const double t0 = line[(i - kTapDelay[k]) & 4095], t1 = line[(i - kTapDelay[k] - 1) & 4095];
      const double z = l.b0 * t0 + l.b1 * t1 + l.A1 * l.z1 + l.A2 * l.z2;
      l.z2 = l.z1;
      l.z1 = z;
      C += kTapWeight[k] * z;
      line[i & 4095] = static_cast<float>(core_convert(conv, xp - y, 3 + k));
    }

    if (wander_) {
      double A = 0.0, B = 0.0;
      for (int m = 0; m < 9; ++m) {
        const Wander& w = kWander[m];
        const std::vector<float>& line = line_[w.line];
        const std::uint32_t p = static_cast<std::uint32_t>(position_[m]);
        A += w.wa * line[(i - p) & 4095];
        B += w.wb * line[(i - p - static_cast<std::uint32_t>(w.offset)) & 4095];
        phase_[m] += increment_[m];
        if (phase_[m] >= 1.0) phase_[m] -= 1.0;
        position_[m] = sweep_position((4.0 * std::fabs(phase_[m] - 0.5) - 1.0) * 32.0 + w.centre);
      }
      a_s_ = 0.07 * a_s_ + 0.9299999999999999 * A;
      b_s_ = 0.07 * b_s_ + 0.9299999999999999 * B;
    }

    ring_[i & 511] = kRing * c_prev_ + b_s_;
    c_prev_ = C;
    const double va = -kRing * g * (b1 - 0.7091043911652353 * b2 + 0.5884986303763999 * b3) + ring_[(i - 314) & 511];
    const double vb = g * (a1 - 0.7091043911652353 * a2 + 0.5884986303763999 * a3) + C + a_s_;
    left[s] = static_cast<float>(0.77 * va + 0.23 * va_prev_);
    right[s] = static_cast<float>(0.77 * vb + 0.23 * vb_prev_);
    va_prev_ = va;
    vb_prev_ = vb;
    i_ = i + 1;
  }
}

}  // namespace caverla::t246

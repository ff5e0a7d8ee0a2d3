#include "caverla/engine/src/t246/ml_core.h"

#include <algorithm>
#include <cmath>

namespace caverla::t246 {
namespace {

constexpr double kFs = kInternalRate;
constexpr double kA = 0.7071067811865475;

struct Variant {
  std::array<int, 4> line;
  std::array<int, 3> allpass;
  std::array<int, 4> left_direct, right_direct;
  std::array<int, 20> left_delay, right_delay;
  const double* filter;
  int filter_length;
  const double* rt_grid;
  int rt_count;
  std::array<double, 5> hf_grid;
  int fraction_index[4][5];  // rows past the fourth are all 0
  double floor_base;
  double late_gain;
};

constexpr double kFilterM[21] = {
    -4.989340981245022e-05, 0.0002491341086161353, -0.0006215585878436365, 0.0011038948018116386,
    -0.0015423654658445088, 0.0022815752084922743, -0.003490566875341733,  0.005911678953626998,
    -0.009018136363787742,  0.020724620341476742,  0.9549383618892973,     0.0237732407902359,
    0.01060072407837316,    -0.006165722052915296, 0.004232887018579289,   -0.0029500754979690028,
    0.0018037570402606351,  -0.0011671216913673073, 0.000616266300099038,  -0.00022577588857066025,
    1.7556533190898628e-05};
constexpr double kFilterL[61] = {
    2.7951551827342238e-05,  -2.5556813260173977e-05, 2.51856255350201e-06,    2.8631683802723962e-05,
    -4.441283683124381e-05,  2.574824054327185e-05,   2.3792927059750058e-05,  -7.385566174593523e-05,
    8.290010566046682e-05,   -2.9552868407556332e-05, -6.402289256865305e-05,  0.00013611313102046552,
    -0.00012399374038066235, 1.1765097861656665e-05,  0.00014793788172464892,  -0.0002651645860353574,
    0.00027704307745948266,  -0.00019217423508073248, 5.9352850441285465e-05,  0.00013014521217717678,
    -0.0005244861396776213,  0.0013693502596809626,   -0.002827793331436866,   0.004786549570723553,
    -0.006829852354287166,   0.010727164028588455,    -0.01627352728265638,    0.026262630403924236,
    -0.0453972180701671,     0.11490629254295931,     0.7844150293051666,      0.1179929394997612,
    0.02455194355613166,     -0.019379677536062553,   0.014504111847952375,    -0.010707533639399858,
    0.007332483454813105,    -0.00540618748845921,    0.003469751593298376,    -0.0019648538514263902,
    0.0010210047155622959,   -0.0005023146934372211,  0.00019726677160517014,  2.0568272021237455e-05,
    -0.0001627857852075365,  0.0001960571925361393,   -0.00012242546620440387, 5.940530800607746e-07,
    9.050245862862391e-05,   -0.00010470279926633186, 5.1597643044035135e-05,  2.0142248969956533e-05,
    -6.22259098336242e-05,   5.62325008214605e-05,    -1.8349689238195133e-05, -1.9805799964099646e-05,
    3.432571429101694e-05,   -2.2477934071396533e-05, -1.5198536515437233e-06, 1.9292904080349393e-05,
    -2.1394181341172214e-05};
constexpr double kRtGridM[8] = {0.6, 0.8, 1.2, 1.8, 2.6, 3.0, 4.0, 5.0};
constexpr double kRtGridL[9] = {2.2, 2.6, 3.6, 4.5, 6.0, 8.0, 10.0, 15.0, 20.0};

// The line and sign of each tap are the same for both variants.
constexpr int kLeftLine[20] = {2, 0, 3, 1, 2, 1, 3, 1, 0, 0, 3, 2, 1, 0, 3, 2, 1, 0, 2, 3};
constexpr int kLeftSign[20] = {1, -1, 1, -1, -1, -1, -1, -1, -1, 1, 1, 1, -1, -1, 1, 1, -1, 1, 1, -1};
constexpr int kRightLine[20] = {2, 0, 1, 3, 2, 1, 3, 0, 2, 1, 1, 0, 3, 3, 0, 0, 2, 1, 3, 2};
constexpr int kRightSign[20] = {1, -1, -1, 1, -1, -1, -1, -1, 1, -1, -1, 1, 1, 1, 1, -1, 1, -1, -1, 1};

constexpr Variant kVariants[2] = {
    {{2641, 2775, 2919, 3171},
     {42, 144, 460},
     {0, 108, 388, 576},
     {0, 285, 388, 704},
     {480, 543, 667, 1239, 1344, 1526, 1584, 1644, 1816, 1934, 1960, 2128, 2249, 2504, 2629, 2728, 2889, 3020, 3033,
      3550},
     {1141, 1204, 1290, 1328, 1395, 1577, 1635, 1867, 2179, 2300, 2305, 2595, 2621, 2680, 3071, 3165, 3389, 3550, 3601,
      3694},
     kFilterM,
     21,
     kRtGridM,
     8,
     {0.1, 0.2, 0.4, 0.7, 0.9},
     {{3, 3, 3, 2, 1}, {3, 3, 2, 1, 0}, {3, 2, 1, 0, 0}, {1, 1, 0, 0, 0}},
     0.24,
     0.29649947753396033},
    {{5279, 5547, 5837, 6339},
     {82, 286, 918},
     {0, 216, 776, 1152},
     {0, 570, 776, 1407},
     {952, 1078, 1326, 2469, 2679, 3043, 3159, 3280, 3623, 3860, 3912, 4247, 4489, 5000, 5249, 5448, 5769, 6030, 6059,
      7090},
     {2272, 2398, 2570, 2646, 2780, 3144, 3260, 3724, 4348, 4590, 4600, 5180, 5232, 5350, 6131, 6320, 6768, 7089, 7191,
      7379},
     kFilterL,
     61,
     kRtGridL,
     9,
     {0.1, 0.3, 0.5, 0.8, 1.0},
     {{3, 3, 3, 1, 0}, {3, 3, 2, 0, 0}, {2, 1, 0, 0, 0}, {1, 0, 0, 0, 0}},
     0.48,
     0.2981350144470712},
};
constexpr std::array<double, 4> kLeftDirectSign{1, 1, 1, -1};
constexpr std::array<double, 4> kRightDirectSign{1, 1, -1, 1};
constexpr std::array<double, 4> kFraction{0.0, 0.169859, 0.329683, 0.499595};

constexpr std::array<double, 4> kLfGrid{0.1, 0.4, 1.0, 2.0};
constexpr std::array<double, 4> kTt{1.2783508116981972, 1.093372780354935, 0.9998194025464138, 0.9581847990316312};
constexpr std::array<double, 4> kTr{0.9157226895053105, 0.9349017560487375, 0.9670420914598243, 0.9868520298244732};
constexpr std::array<double, 4> kP{0.1316968735558009, 0.4117976095296744, 1.0, 1.9472063351128865};

// The sine and cosine of the small rotation angle, by their series.
double small_sin(double t) {
  const double t2 = t * t;
  return t * (1 - t2 / 6 * (1 - t2 / 20 * (1 - t2 / 42 * (1 - t2 / 72 * (1 - t2 / 110)))));
}
double small_cos(double t) {
  const double t2 = t * t;
  return 1 - t2 / 2 * (1 - t2 / 12 * (1 - t2 / 30 * (1 - t2 / 56 * (1 - t2 / 90 * (1 - t2 / 132)))));
}

}  // namespace

void lf_factors(double lf, double& t, double& o, double& R) {
  for (int k = 0; k < 4; ++k)
    if (lf == kLfGrid[k]) {
      t = kTt[k], o = kP[k], R = kTr[k];
      return;
    }
  if (lf < kLfGrid[0]) {
    t = kTt[0], o = kP[0], R = kTr[0];
    return;
  }
  if (lf > kLfGrid[3]) {
    t = kTt[3], o = kP[3], R = kTr[3];
    return;
  }
  const int k = lf <= 0.4 ? 0 : lf <= 1.0 ? 1 : 2;
  const double u = (std::log(lf) - std::log(kLfGrid[k])) / (std::log(kLfGrid[k + 1]) - std::log(kLfGrid[k]));
  const auto li = [u](double a, double b) { return std::exp(std::log(a) + u * (std::log(b) - std::log(a))); };
  t = li(kTt[k], kTt[k + 1]);
  o = li(kP[k], kP[k + 1]);
  R = li(kTr[k], kTr[k + 1]);
}

MlCoefficients build_ml_coefficients(int variant, double lf, double rt, double hf) {
  const Variant& v = kVariants[variant ? 1 : 0];
  const auto raised = [](double x) { return std::isfinite(x) ? std::max(x, 0.001) : 1.0; };
  lf = raised(lf), rt = raised(rt), hf = raised(hf);
  MlCoefficients out;

  int rt_index = 0;
  for (int k = 1; k < v.rt_count; ++k)
    if (std::fabs(std::log(rt / v.rt_grid[k])) < std::fabs(std::log(rt / v.rt_grid[rt_index]))) rt_index = k;
  int hf_index = 0;
  for (int k = 1; k < 5; ++k)
    if (std::fabs(hf - v.hf_grid[k]) < std::fabs(hf - v.hf_grid[hf_index])) hf_index = k;
  out.fraction = rt_index < 4 ? kFraction[v.fraction_index[rt_index][hf_index]] : kFraction[0];

  double t, o, R;
  lf_factors(lf, t, o, R);
  double dh = std::max(hf, v.floor_base / rt);
  if (variant && rt < 2.6) {
    const double e = std::clamp(std::log(rt / 2.2) / 0.16705408466316607, 0.0, 1.0);
    dh = std::max(dh, std::exp(e * std::log(0.48 / 2.6) + (1.0 - e) * std::log(0.4)));
  }
  const double Z = 1.0 / (rt * o) - 1.0 / (rt * t);
  for (int j = 0; j < 4; ++j) {
    const double F = -3.0 * v.line[j] / kFs;
    double G = std::pow(10.0, F / (rt * t));
    double H = std::pow(10.0, Z * F);
    // A low band that would die far faster than the rest is held up.
    if (G * H < 0.18) {
      G *= std::pow(0.18 / (G * H), -0.019);
      H = 0.18 / G;
    }
    double I = 0.0;
    if (dh < 1.0) {
      const double J = std::pow(10.0, (F / rt) * R * (1.0 / dh - 1.0));
      if (J < 1.0) I = damping_pole(J);
    }
    out.line[j] = {G, H, I};
  }
  return out;
}

MlCore::MlCore(int variant) : variant_(variant ? 1 : 0), late_gain_(kVariants[variant_].late_gain) {
  coef_ = build_ml_coefficients(variant_, 1.0, 1.0, 0.9);
  apply();
}

void MlCore::apply() {
  double peak = 0.0;
  for (int j = 0; j < 4; ++j) {
    const MlLine& c = coef_.line[j];
    LineState& s = st_[j];
    const double I = c.I;
    s.c0 = c.G * (c.H * kShelfA + kShelfB) / 2.0;
    s.c1 = c.G * (c.H * kShelfA - kShelfB) / 2.0;
    s.p = I;
    s.b0 = (1.0 - I) * s.c0;
    s.b1 = (1.0 - I) * s.c1;
    s.a1 = -(I + kShelfPole);
    s.a2 = kShelfPole * I;
    for (int k = 0; k <= 32; ++k) {
      const double cw = std::cos(k * M_PI / 32.0);
      const double p = (s.c0 * s.c0 + s.c1 * s.c1 + 2.0 * s.c0 * s.c1 * cw) / (1.84067454449265 - 1.8337661186668817 * cw) *
                       (1.0 - I) * (1.0 - I) / (1.0 + I * I - 2.0 * I * cw);
      if (!std::isnan(p) && p > peak) peak = p;
    }
  }
  const double g1 = 0.5 * std::max(1.0 - std::sqrt(peak), 1e-6);
  conv.set_point(1, g1 > 0.0 ? g1 : 1.0);
  conv.set_point_divisor(0, 0.29289321881345254, 9597.524994079213);
}

void MlCore::prepare() {
  lines_.assign(32768, 0.0f);
  for (auto& a : ap_) a.assign(1024, 0.0f);
  history_.assign(2048, 0.0f);
  for (auto& r : ring_) r.assign(128, 0.0);
  for (LineState& s : st_) s.s0 = s.s1 = s.u_prev = s.x1 = s.y1 = s.y2 = 0.0;
  i_ = 0;
  theta_ = 0.0;
  osc_s_ = 0.0, osc_c_ = 1.0;
  modulate_ = conv.latch_flag != 0;
}

void MlCore::reset() {
  std::fill(lines_.begin(), lines_.end(), 0.0f);
  for (auto& a : ap_) std::fill(a.begin(), a.end(), 0.0f);
  std::fill(history_.begin(), history_.end(), 0.0f);
  for (auto& r : ring_) std::fill(r.begin(), r.end(), 0.0);
  for (LineState& s : st_) s.s0 = s.s1 = s.u_prev = s.x1 = s.y1 = s.y2 = 0.0;
  i_ = 0;
  osc_s_ = 0.0, osc_c_ = 1.0, theta_ = 0.0;
  modulate_ = conv.latch_flag != 0;
}

void MlCore::configure(const CoreSettings& s) {
  direct_gain_ = s.ampl * 1.135 / 90.0;
  const bool was = conv.quantize_on;
  conv.quantize_on = s.sixteenBit;
  coef_ = build_ml_coefficients(variant_, s.lf, s.rt, s.hf);
  apply();
  if (was != conv.quantize_on) {
    // The other realisation takes over from the shared history, so the tail
    // goes on without a step.
    for (LineState& l : st_) {
      l.s0 = l.b1 * l.x1 - l.a1 * l.y1 - l.a2 * l.y2;
      l.s1 = -l.a2 * l.y1;
      l.u_prev = l.p >= 1.0 ? 0.0 : (l.y1 - l.p * l.y2) / (1.0 - l.p);
    }
  }
}

void MlCore::process(const float* in, float* left, float* right, int n) {
  if (lines_.empty()) {
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    return;
  }
  const Variant& v = kVariants[variant_];
  const bool q = conv.quantize_on;
  const double f = coef_.fraction;
  const double sd = 0.0001977370763161125, cd = 0.9999999804500241;
  float* line[4] = {&lines_[0], &lines_[8192], &lines_[16384], &lines_[24576]};
  for (int s = 0; s < n; ++s) {
    const std::uint32_t i = i_;
    const double x = in[s];
    history_[i & 2047] = in[s];

    double xp = x;
    for (int k = 0; k < 3; ++k) {
      std::vector<float>& a = ap_[k];
      double d = a[(i - v.allpass[k]) & 1023];
      if (k == 2) d = (1.0 - f) * d + f * a[(i - v.allpass[k] - 1) & 1023];
      const double w = xp - kA * d;
      a[i & 1023] = static_cast<float>(core_convert(conv, w, 0));
      xp = kA * w + d;
    }

    double L[4];
    for (int j = 0; j < 4; ++j) {
      LineState& st = st_[j];
      const double r = line[j][(i - v.line[j]) & 8191];
      double y;
      if (!q) {
        y = st.b0 * r + st.s0;
        st.s0 = st.b1 * r - st.a1 * y + st.s1;
        st.s1 = -st.a2 * y;
      } else {
        const double u = core_quantize(conv, st.c0 * r + st.c1 * st.x1 + kShelfPole * st.u_prev, 1);
        y = core_quantize(conv, st.p * st.y1 + (1.0 - st.p) * u, 1);
        st.u_prev = u;
      }
      st.x1 = r;
      st.y2 = st.y1;
      st.y1 = y;
      L[j] = y;
    }

    double S = 0.0, C = 1.0;
    if (modulate_) {
      const double s1 = osc_c_ * sd + osc_s_ * cd;
      const double c1 = osc_c_ * cd - osc_s_ * sd;
      const double k = 1.5 - 0.5 * (s1 * s1 + c1 * c1);
      osc_s_ = k * s1;
      osc_c_ = k * c1;
      theta_ = 0.18384776310850237 * osc_s_;
      S = small_sin(theta_);
      C = small_cos(theta_);
    }
    const double p0 = kA * (L[0] + L[2]), p1 = kA * (L[1] - L[3]);
    const double q0 = kA * (L[0] - L[2]), q1 = -kA * (L[1] + L[3]);
    const double in_line[4] = {xp + C * p1 + S * q1, xp + C * p0 + S * q0, xp - S * p1 + C * q1, xp - S * p0 + C * q0};
    for (int j = 0; j < 4; ++j) line[j][i & 8191] = static_cast<float>(core_convert(conv, in_line[j], 1));

    double tl = 0.0, tr = 0.0;
    for (int k = 0; k < 20; ++k) {
      tl += kLeftSign[k] * static_cast<double>(line[kLeftLine[k]][(i - v.left_delay[k]) & 8191]);
      tr += kRightSign[k] * static_cast<double>(line[kRightLine[k]][(i - v.right_delay[k]) & 8191]);
    }
    double dl = 0.0, dr = 0.0;
    for (int k = 0; k < 4; ++k) {
      dl += kLeftDirectSign[k] * history_[(i - v.left_direct[k]) & 2047];
      dr += kRightDirectSign[k] * history_[(i - v.right_direct[k]) & 2047];
    }
    const double vl = late_gain_ * tl + direct_gain_ * dl;
    const double vr = late_gain_ * tr + direct_gain_ * dr;
    const std::uint32_t r = ~i & 63;
    ring_[0][r] = ring_[0][r + 64] = vl;
    ring_[1][r] = ring_[1][r + 64] = vr;
    left[s] = static_cast<float>(dot_product(v.filter, &ring_[0][r], v.filter_length));
    right[s] = static_cast<float>(dot_product(v.filter, &ring_[1][r], v.filter_length));
    i_ = i + 1;
  }
}

}  // namespace caverla::t246

#include "caverla/engine/src/t246/s_core.h"

#include <algorithm>
#include <cmath>

namespace caverla::t246 {
namespace {

constexpr double kFs = kInternalRate;
constexpr std::array<int, 4> kCombDelay{1321, 1389, 1461, 1587};
constexpr double kAllpass = -0.70710678;
constexpr double kAllpassQ = -0.70709228515625;
constexpr double kLateGain = 0.29886218862027125;

struct Tap {
  int delay;
  int sign;
};
constexpr Tap kLeftTaps[4][5] = {
    {{276, -1}, {913, -1}, {971, 1}, {1256, -1}, {1514, 1}},
    {{624, -1}, {768, -1}, {826, -1}, {1129, -1}, {1449, -1}},
    {{244, 1}, {677, -1}, {1069, 1}, {1368, 1}, {1521, 1}},
    {{338, 1}, {797, -1}, {984, 1}, {1319, 1}, {1780, -1}},
};
constexpr Tap kRightTaps[4][5] = {
    {{608, -1}, {1303, 1}, {939, -1}, {1540, 1}, {1588, -1}},
    {{650, -1}, {794, -1}, {1155, -1}, {1158, -1}, {1781, -1}},
    {{576, 1}, {703, -1}, {1095, 1}, {1700, 1}, {1853, 1}},
    {{670, 1}, {823, -1}, {1345, 1}, {1316, 1}, {1806, -1}},
};

// The lever grids the calibration was made on.
constexpr std::array<double, 4> kLfGrid{0.1, 0.4, 1.0, 2.0};
constexpr std::array<double, 3> kLfEdges{0.2, 0.6324555320336759, 1.4142135623730951};
constexpr std::array<double, 8> kRtGrid{0.3, 0.6, 0.8, 1.0, 1.4, 1.8, 2.2, 2.5};
constexpr std::array<double, 7> kRtEdges{0.4242640687119285, 0.6928203230275509, 0.8944271909999159,
                                         1.1832159566199232, 1.5874507866387544, 1.98997487421324,
                                         2.345207879911715};
constexpr std::array<double, 4> kHfGrid{0.2, 0.4, 0.6, 1.0};
constexpr std::array<double, 3> kHfEdges{0.30000000000000004, 0.5, 0.8};

constexpr std::array<double, 8> kP1{0.414, 0.41375, 0.41375, 0.413875, 0.414, 0.414, 0.414, 0.414};
constexpr std::array<double, 4> kTt{1.2783508116981972, 1.093372780354935, 0.9998194025464138, 0.9581847990316312};
constexpr std::array<double, 4> kTr{0.9157226895053105, 0.9349017560487375, 0.9670420914598243, 0.9868520298244732};

// Rows l0 D0..D7 and l1 D0: P0 by h, then W, w, S.
struct FrontRow {
  std::array<double, 4> p0;
  double W, w, S;
};
constexpr FrontRow kFront[9] = {
    {{0.1342, 0.1342, 0.1344, 0.134}, -0.04, 0.185, 0.019},
    {{0.1312, 0.1312, 0.1316, 0.1308}, -0.03, 0.185, 0.019},
    {{0.1332, 0.1334, 0.1328, 0.1326}, -0.03, 0.185, 0.019},
    {{0.1328, 0.133, 0.1328, 0.133}, -0.03, 0.185, 0.019},
    {{0.133, 0.1328, 0.1334, 0.1336}, -0.03, 0.175, 0.019},
    {{0.1342, 0.134, 0.1342, 0.1342}, -0.02, 0.19, 0.019},
    {{0.1324, 0.1324, 0.1324, 0.1324}, -0.05, 0.17, 0.0},
    {{0.1318, 0.1318, 0.132, 0.132}, -0.05, 0.17, 0.0},
    {{0.13, 0.13, 0.13, 0.13}, -0.03, 0.185, 0.0},
};
constexpr std::array<double, 8> kCaseAFloor{0.0, 0.184531, 0.184543, 0.184596, 0.174694, 0.189578, 0.189578, 0.189578};

// RT trim by D, for the odd LF classes l = 1 and l = 3.
constexpr double kTrimA[8][2] = {
    {-0.013050203335662093, 0.003371365880746238}, {-0.013537900683037627, 0.0037088312423539166},
    {-0.01399336400972152, 0.003585363793584486},  {-0.014136877162543023, 0.003653331395136302},
    {-0.013768332038545323, 0.003546061007066839}, {-0.013747287112080028, 0.0035848402666780283},
    {-0.013747287112080028, 0.0034867483007242554}, {-0.013747287112080028, 0.0037160011011636335},
};
constexpr double kTrimB[8][2] = {
    {0.007250112964256718, -0.0011146254865790318}, {0.007521055935020903, -0.0012895017885069559},
    {0.007774091116511955, -0.0012297751148957817}, {0.007853820645857235, -0.001252257422105437},
    {0.007649073354747402, -0.0012349082872346979}, {0.007637381728933349, -0.0012398146398579322},
    {0.007637381728933349, -0.0010925920071191931}, {0.007637381728933349, -0.0013828933057534992},
};

constexpr std::array<double, 4> kFraction{0.0006883655763122664, 0.169859, 0.329683, 0.499595};
constexpr int kFractionIndex[8][4] = {{3, 3, 2, 0}, {3, 2, 1, 0}, {2, 1, 0, 0}, {1, 0, 0, 0},
                                      {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

// Measured cells of the calibration; every other cell takes the computed
// damping and no trims (the trims stay within a tenth of a dB per pass).
struct CellDamping {
  int cell;
  std::array<double, 4> u;
};
constexpr CellDamping kMeasuredDamping[] = {
    {0, {0.767053, 0.788558, 0.809077, 0.83723}},
    {2, {0.463804, 0.479397, 0.495412, 0.522277}},
    {4, {0.851524, 0.8465, 0.8465, 0.8465}},
    {5, {0.500885, 0.517192, 0.53389, 0.562464}},
};
struct CellTrim {
  int cell;
  std::array<double, 4> gain_db, shelf_db;
};
constexpr CellTrim kMeasuredTrim[] = {
    {0, {-0.01571, -0.00639, -0.00887, 0.01122}, {-0.00049, -0.01309, -0.02279, -0.03432}},
    {39, {-0.01132, -0.01404, -0.02382, -0.0432}, {0.03877, 0.05341, 0.06059, 0.11256}},
};

template <std::size_t N>
int grid_class(double v, const std::array<double, N>& edges) {
  int c = 0;
  for (double e : edges) c += v >= e ? 1 : 0;
  return c;
}

bool on_grid(double v, double g) { return std::fabs(v - g) <= 1e-6 * g; }

double log_interp(double u, double a, double b) { return std::exp(std::log(a) + u * (std::log(b) - std::log(a))); }

}  // namespace

SCoefficients build_s_coefficients(double lf, double rt, double hf) {
  lf = std::clamp(std::isfinite(lf) ? lf : 1.0, 0.1, 2.0);
  rt = std::clamp(std::isfinite(rt) ? rt : 1.0, 0.05, 20.0);
  hf = std::clamp(std::isfinite(hf) ? hf : 1.0, 0.01, 1.0);
  const int l = grid_class(lf, kLfEdges), D = grid_class(rt, kRtEdges), h = grid_class(hf, kHfEdges);
  const bool lf_on = on_grid(lf, kLfGrid[l]), rt_on = on_grid(rt, kRtGrid[D]), hf_on = on_grid(hf, kHfGrid[h]);
  const double E = rt_on ? kRtGrid[D] : rt;
  const double F = hf_on ? kHfGrid[h] : hf;
  const int cell = 32 * l + 4 * D + h;
  const bool front = 32 * l + 4 * D < 36;
  const FrontRow* row = front ? &kFront[l == 0 ? D : 8] : nullptr;

  const std::array<double, 4> P{front ? row->p0[h] : 0.1316968735558009, kP1[D], 1.0, 1.9472063351128865};
  double t, o, R;
  if (lf_on) {
    t = kTt[l], o = P[l], R = kTr[l];
  } else {
    const int k = lf <= 0.4 ? 0 : lf <= 1.0 ? 1 : 2;
    const double u = (std::log(lf) - std::log(kLfGrid[k])) / (std::log(kLfGrid[k + 1]) - std::log(kLfGrid[k]));
    t = log_interp(u, kTt[k], kTt[k + 1]);
    o = log_interp(u, P[k], P[k + 1]);
    R = log_interp(u, kTr[k], kTr[k + 1]);
  }
  const double W = front ? row->W : (D <= 2 ? -0.02 : -0.03);
  const double w = front ? row->w : 0.18;
  const double S = front ? row->S : 0.019;

  const double I = t * E;
  const double Z = 1.0 / (o * E) - 1.0 / I;
  const double Y = 60.0 * W / I;
  const double J = 1.0 / std::max(F, 0.12 / E) - 1.0;

  const CellDamping* damping = nullptr;
  if (lf_on && rt_on && hf_on)
    for (const CellDamping& d : kMeasuredDamping)
      if (d.cell == cell) damping = &d;
  const CellTrim* trim = nullptr;
  for (const CellTrim& d : kMeasuredTrim)
    if (d.cell == cell) trim = &d;

  SCoefficients out;
  for (int j = 0; j < 4; ++j) {
    const double K = kCombDelay[j];
    const double L = -3.0 * K / kFs;
    double M = std::pow(10.0, L / I);
    CombRecord& rec = out.comb[j];
    rec.stages = 0;
    // Low-frequency shelf: the low band decays in o * E seconds, not lifted
    // below the floor w per pass.
    if (l == 1 && D >= 1 && t > o) {
      const double O = 20.0 * std::log10(M * std::pow(10.0, Z * L));
      const double Pd = 20.0 * std::log10(kCaseAFloor[D]);
      const double Q = 0.50616;
      const double k = std::exp(-std::max(O - Pd + Q, 0.0) / 1.73989);
      const double G = std::pow(10.0, (k * Q + std::max(O, Pd - Q)) / 20.0) / M;
      rec.stage[rec.stages++] = shelf(G);
    } else if (t != o) {
      const double O = std::pow(10.0, Z * L);
      const bool below = w > M * O;
      if (below) {
        M *= std::pow(w / (M * O), -S);
        if (front && W != 0.0) M *= std::pow(10.0, Y * K / kFs / 20.0);
      }
      const double G = std::max(O, w / M);
      if (!front && W != 0.0 && below) M *= std::pow(10.0, Y * K / kFs / 20.0);
      rec.stage[rec.stages++] = shelf(G);
    }
    // High-frequency damping, a one-pole low pass in the loop.
    if (F < 1.0) {
      const double u = damping ? damping->u[j] : damping_pole(std::pow(10.0, (L / E) * R * J));
      rec.stage[rec.stages++] = FirstOrder{1.0 - u, 0.0, -u};
    }
    if (l == 1 || l == 3) {
      const int c = l == 3 ? 1 : 0;
      double v = kTrimB[D][c] * E + kTrimA[D][c];
      if (l == 1 && !(kTrimA[D][c] * v > 0.0)) v = 0.0;
      M *= std::pow(10.0, v * (60.0 / I) * K / (20.0 * kFs));
    }
    const double gain_db = trim ? trim->gain_db[j] : 0.0;
    const double shelf_db = trim ? trim->shelf_db[j] : 0.0;
    rec.gain = std::pow(10.0, gain_db / 20.0) * M;
    rec.stage[rec.stages++] = shelf(std::pow(10.0, shelf_db / 20.0));
  }
  out.fraction = kFraction[kFractionIndex[D][h]];
  return out;
}

SCore::SCore() : plain_(build_s_coefficients(1.0, 1.0, 1.0)), quantised_(plain_) {}

void SCore::prepare() {
  for (auto& c : comb_) c.assign(2048, 0.0f);
  ap1_.assign(32, 0.0f);
  ap2_.assign(128, 0.0f);
  ap3_.assign(256, 0.0f);
  history_.assign(512, 0.0f);
  for (auto& z : z_) z.fill(0.0);
  i_ = 0;
}

void SCore::reset() {
  for (auto& c : comb_) std::fill(c.begin(), c.end(), 0.0f);
  for (auto* b : {&ap1_, &ap2_, &ap3_, &history_}) std::fill(b->begin(), b->end(), 0.0f);
  for (auto& z : z_) z.fill(0.0);
  i_ = 0;
}

void SCore::configure(const CoreSettings& s) {
  conv.quantize_on = s.sixteenBit;
  direct_gain_ = s.ampl / 90.0;
  plain_ = build_s_coefficients(s.lf, s.rt, s.hf);
  quantised_ = plain_;
  double headroom = 0.0;
  for (CombRecord& rec : quantised_.comb) {
    rec.stage[0].b0 *= rec.gain;
    rec.stage[0].b1 *= rec.gain;
    rec.gain = 1.0;
    const double p = peak_power(rec.stage.data(), rec.stages);
    for (int k = 0; k < rec.stages; ++k) {
      rec.stage[k].b0 = round_q15(rec.stage[k].b0);
      rec.stage[k].b1 = round_q15(rec.stage[k].b1);
      rec.stage[k].a1 = round_q15(rec.stage[k].a1);
    }
    headroom += 1.0 / std::max(1.0 - std::sqrt(p), 1e-6);
  }
  conv.set_point(1, headroom > 0.0 ? 1.0 / headroom : 1.0);
  conv.set_point_divisor(0, 0.29289322, 9597.525032959998);
  q_weight_b_ = round_q15(plain_.fraction);
  q_weight_rest_ = round_q15(1.0 - plain_.fraction);
}

void SCore::process(const float* in, float* left, float* right, int n) {
  if (history_.empty()) {
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    return;
  }
  const bool q = conv.quantize_on;
  const SCoefficients& set = q ? quantised_ : plain_;
  const double g = q ? kAllpassQ : kAllpass;
  const double wb = q ? q_weight_b_ : set.fraction;
  const double wr = q ? q_weight_rest_ : 1.0 - set.fraction;
  const double A = direct_gain_;
  for (int s = 0; s < n; ++s) {
    const std::uint64_t i = i_;
    const double x = in[s];
    history_[i & 511] = in[s];

    const double d1 = ap1_[(i - 20) & 31];
    const float w1 = static_cast<float>(core_convert(conv, g * d1 + x, 0));
    ap1_[i & 31] = w1;
    const double y1 = d1 - g * w1;
    const double d2 = ap2_[(i - 72) & 127];
    const float w2 = static_cast<float>(core_convert(conv, g * d2 + y1, 0));
    ap2_[i & 127] = w2;
    const double y2 = d2 - g * w2;
    const double d3 = wb * ap3_[(i - 231) & 255] + wr * ap3_[(i - 230) & 255];
    const float w3 = static_cast<float>(core_convert(conv, g * d3 + y2, 0));
    ap3_[i & 255] = w3;
    const double y3 = d3 - g * w3;

    for (int j = 0; j < 4; ++j) {
      std::vector<float>& line = comb_[j];
      const CombRecord& rec = set.comb[j];
      double v = line[(i - kCombDelay[j]) & 2047] * rec.gain;
      for (int k = 0; k < rec.stages; ++k) {
        const FirstOrder& f = rec.stage[k];
        const double y = core_convert(conv, f.b0 * v + z_[j][k], 1);
        z_[j][k] = f.b1 * v - f.a1 * y;
        v = y;
      }
      line[i & 2047] = static_cast<float>(core_convert(conv, v + y3, 1));
    }

    double tl = 0.0, tr = 0.0;
    for (int j = 0; j < 4; ++j) {
      const std::vector<float>& line = comb_[j];
      for (const Tap& t : kLeftTaps[j]) tl += t.sign * static_cast<double>(line[(i - t.delay) & 2047]);
      for (const Tap& t : kRightTaps[j]) tr += t.sign * static_cast<double>(line[(i - t.delay) & 2047]);
    }
    const auto H = [&](int d) { return static_cast<double>(history_[(i - d) & 511]); };
    left[s] = static_cast<float>(
        A * (1.1354864367986472 * H(0) + 1.135576579188382 * H(54) + 1.1359310233429878 * H(194) -
             1.1358567503254904 * H(288)) +
        kLateGain * tl);
    right[s] = static_cast<float>(
        A * (1.1351933353598644 * H(0) + 1.1356925425670752 * H(143) - 1.1360599868393364 * H(194) +
             1.1358747731544803 * H(353)) +
        kLateGain * tr);
    i_ = i + 1;
  }
}

}  // namespace caverla::t246

#include "caverla/engine/src/t246/bridge.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/t246/core.h"

namespace caverla::t246 {
namespace {

using cd = std::complex<double>;

constexpr FilterMode kInputModes[9] = {
    {{-1.4247078141601468, 0}, {-0.04824876720235946, 0}, 1},
    {{-4.524886877828054, 0}, {1.8360983719182444, 0}, 1},
    {{-21.052631578947366, 0}, {-29.245200950412787, 0}, 1},
    {{-4451.567515479799, 76083.9747094202}, {2940621.600291187, 3106431.9952487713}, 2},
    {{-4460.209234086727, 76083.46860203434}, {-2950331.684484265, -3102563.3930081846}, 2},
    {{-10017.828922011184, 65476.47699572555}, {20984.05905183508, -17467.98362113725}, 2},
    {{-12461.369753754747, 0}, {5590.015430362996, 0}, 1},
    {{-15216.10370999179, 48963.1628948609}, {-17085.468957085814, 33316.999367720746}, 2},
    {{-19405.14045501846, 26494.395519821675}, {3030.2150588223103, -28633.338262126425}, 2},
};
constexpr FilterMode kOutputModes[6] = {
    {{-1.0000000000000002, 0}, {-0.9930731919568341, 0}, 1},
    {{-5422.1127888138335, 76990.00171129567}, {-2140010.149872467, 166289.57345949588}, 2},
    {{-5435.532211156159, 76989.05545713243}, {2143117.852788322, -173031.20087874873}, 2},
    {{-16666.247593684537, 62444.56059975899}, {-612.4536144660235, 25362.746114760397}, 2},
    {{-29226.190952334284, 29338.91259167353}, {-7570.61328395025, -50877.827235128614}, 2},
    {{-120899.01531357675, 0}, {10151.721038316035, 0}, 1},
};
constexpr double kBeta = 12.26526;
// Far below any host rate the tables would grow without bound; past this
// many taps a stage gives up phase resolution instead.
constexpr std::size_t kMaxTableTaps = 1u << 18;

double bessel_i0(double x) {
  double sum = 1.0, term = 1.0;
  for (int j = 1; j <= 59; ++j) {
    const double h = x / (2.0 * j);
    term *= h * h;
    sum += term;
    if (term < sum * 1e-18) break;
  }
  return sum;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return q;
}

std::size_t power_of_two(std::int64_t at_least) {
  std::size_t n = 1;
  while (static_cast<std::int64_t>(n) < at_least) n <<= 1;
  return n;
}

// The output filters as the fit below gives them, kept so that no process
// spends the fit's time again; the tests check the two agree.
constexpr std::array<std::array<double, 65>, 2> kOutputTaps{{
    {-0.0001600705030809593, 0.0041973854077950326, -0.0050128953343023114, 0.0040782221314846273,
     -0.0031635344213152491, 0.00051189657861465127, 0.002662373787607314, -0.0072926338817521277,
     0.011980549659488342, -0.018157487212773629, 0.024059609494664246, -0.026548612866688793,
     0.032598025860023298, -0.037054488215284273, -4.1e-05, -0.010498,
     0.053497999999999997, 0.92639400000000005, 0.112889, -0.13960700000000001,
     0.14085600000000001, -0.087499844065444851, 0.078707477693240172, -0.074490166326477966,
     0.065273831781124739, -0.057934252238854504, 0.049505735079575501, -0.040978024630071587,
     0.031616187531648993, -0.022949329669053557, 0.014067046820070437, -0.0058858857105266883,
     -0.0013620622881097282, 0.0070317843482392475, -0.014915716251057042, 0.016106012990357365,
     -0.016625529292019395, 0.015094980654396357, -0.014189701479431556, 0.011641427920113599,
     -0.0097532132506041123, 0.0066197076930419067, -0.0045654362136756535, 0.0016130192019465366,
     -3.4158406792886452e-05, -0.0022179139462556586, 0.0029491204729469706, -0.004282330346877459,
     0.0040902559840586723, -0.004562258099354545, 0.0036221281775528787, -0.003482534880331904,
     0.0021101384299927017, -0.001730406399131407, 0.00028370931670407637, 2.777639282728563e-05,
     -0.0012872253924796819, 0.0013196247263725781, -0.002239791659357864, 0.0019056864429092696,
     -0.0024623209914349732, 0.0017923342456360543, -0.0020676717218220094, 0.0011791627292465168,
     -1.1054062531070262e-05},
    {-0.0053433466379006131, 0.0055197597719042982, -0.0056577800271727522, 0.0054481120523893348,
     -0.0042993995858165105, 0.0018459025975448337, 0.0011125412243100999, -0.0056533065906197054,
     0.0097182589206282425, -0.015790698423346388, 0.02290287400309169, -0.022076306824646844,
     0.029613893029341701, -0.042970861848263882, -0.001635, -0.00779,
     0.046924, 0.92414399999999997, 0.105258, -0.13459599999999999,
     0.138045, -0.077122131290301862, 0.078323084233191897, -0.07672411090502898,
     0.064936969976583589, -0.058592495336661672, 0.050984728531284593, -0.042778206328269786,
     0.033945385492362069, -0.025538022023531295, 0.016995947991233485, -0.0096883015397392688,
     0.0017044202779643673, 0.0037759812674002095, -0.0081811861931599724, 0.014941620311687737,
     -0.015898690976899221, 0.014571830239642028, -0.013434682242579678, 0.011265691992821262,
     -0.0096118376196336116, 0.0067033102107300624, -0.0047905526617070858, 0.0020074406020000523,
     -0.0004547818365645542, -0.0017447798904762022, 0.0025526889017355842, -0.0039188916003381844,
     0.0038735759633543331, -0.0044269783187829009, 0.0036483721517212649, -0.0035926675624359263,
     0.0023643179774402688, -0.0020012866492425869, 0.00062762532570085716, -0.00029142936795904768,
     -0.00093456607656332497, 0.0010348209348737165, -0.0019642917152876732, 0.0017321813590863179,
     -0.0023223670403924061, 0.0017702252723643041, -0.0020786960497515181, 0.0013015056302767894,
     -0.001453489962469827},
}};

}  // namespace

// Least squares fit of 65 taps to a magnitude target, with some taps fixed;
// the phase of the target follows the fit, starting from a delay of 17.
std::array<double, 65> design_bridge_output_taps(int channel) {
  const bool left = channel == 0;
  struct Fixed {
    int tap;
    double value;
  };
  std::vector<Fixed> fixed;
  const double centre_left[7] = {-0.000041, -0.010498, 0.053498, 0.926394, 0.112889, -0.139607, 0.140856};
  const double centre_right[7] = {-0.001635, -0.007790, 0.046924, 0.924144, 0.105258, -0.134596, 0.138045};
  for (int k = 0; k < 7; ++k) fixed.push_back({14 + k, left ? centre_left[k] : centre_right[k]});
  if (left) {
    fixed.push_back({0, -0.0001600705030809593});
    fixed.push_back({64, -1.1054062531070262e-05});
  }
  const double dc = left ? 1.00637 : 0.99551;
  // (Hz, dB) corners of the response at the internal rate.
  const double corners[4][2] = {{12000.0, 0.0}, {12500.0, left ? -6.8 : -6.0}, {13000.0, left ? -17.2 : -15.7},
                                {kInternalRate / 2.0, left ? -21.6 : -26.7}};
  constexpr int K = 600;
  std::vector<double> w(K + 1), target(K + 1), omega(K + 1);
  for (int k = 0; k <= K; ++k) {
    const double hz = k * (kInternalRate / 2.0) / K;
    omega[k] = M_PI * k / K;
    double db = 0.0;
    for (int c = 1; c < 4; ++c)
      if (hz > corners[c - 1][0] && hz <= corners[c][0])
        db = corners[c - 1][1] + (hz - corners[c - 1][0]) * (corners[c][1] - corners[c - 1][1]) /
                                     (corners[c][0] - corners[c - 1][0]);
    target[k] = k == 0 ? dc : std::pow(10.0, db / 20.0);
    w[k] = k == 0 ? 1000.0 : hz <= 12000.0 ? 10.0 : 1.0;
  }
  std::vector<int> free;
  std::array<double, 65> h{};
  std::array<bool, 65> is_fixed{};
  for (const Fixed& f : fixed) h[f.tap] = f.value, is_fixed[f.tap] = true;
  for (int n = 0; n < 65; ++n)
    if (!is_fixed[n]) free.push_back(n);
  const int U = static_cast<int>(free.size());
  std::vector<double> Q(static_cast<std::size_t>(U * U));
  for (int a = 0; a < U; ++a)
    for (int b = 0; b < U; ++b) {
      double s = 0.0;
      for (int k = 0; k <= K; ++k) s += w[k] * std::cos(omega[k] * (free[a] - free[b]));
      Q[a * U + b] = s;
    }
  // e^{-j omega n} for every grid point and tap, and the fixed taps' share.
  std::vector<cd> basis(static_cast<std::size_t>((K + 1) * 65));
  for (int k = 0; k <= K; ++k)
    for (int n = 0; n < 65; ++n) basis[k * 65 + n] = std::polar(1.0, -omega[k] * n);
  std::vector<cd> fixed_part(K + 1, 0.0);
  for (int k = 0; k <= K; ++k)
    for (const Fixed& f : fixed) fixed_part[k] += f.value * basis[k * 65 + f.tap];
  std::vector<double> phase(K + 1);
  for (int k = 0; k <= K; ++k) phase[k] = -17.0 * omega[k];
  for (int iteration = 0; iteration < 60; ++iteration) {
    std::vector<double> M = Q, rhs(U);
    for (int a = 0; a < U; ++a) {
      double s = 0.0;
      for (int k = 0; k <= K; ++k) {
        const cd e = std::polar(target[k], phase[k]) - fixed_part[k];
        s += w[k] * (std::conj(basis[k * 65 + free[a]]) * e).real();
      }
      rhs[a] = s;
    }
    // Gaussian elimination; the matrix is symmetric positive definite.
    for (int c = 0; c < U; ++c) {
      for (int r = c + 1; r < U; ++r) {
        const double f = M[r * U + c] / M[c * U + c];
        for (int j = c; j < U; ++j) M[r * U + j] -= f * M[c * U + j];
        rhs[r] -= f * rhs[c];
      }
    }
    std::vector<double> x(U);
    for (int r = U - 1; r >= 0; --r) {
      double s = rhs[r];
      for (int j = r + 1; j < U; ++j) s -= M[r * U + j] * x[j];
      x[r] = s / M[r * U + r];
    }
    for (int a = 0; a < U; ++a) h[free[a]] = x[a];
    for (int k = 0; k <= K; ++k) {
      cd H = 0.0;
      for (int n = 0; n < 65; ++n) H += h[n] * basis[k * 65 + n];
      phase[k] = std::arg(H);
    }
  }
  return h;
}

const std::array<double, 65>& bridge_output_taps(int channel) { return kOutputTaps[channel ? 1 : 0]; }

void BridgeStage::build(const FilterMode* modes, int count, double T, double Tb, double W, double beta, int P,
                        double gain) {
  count_ = std::min(count, kMaxModes);
  for (int k = 0; k < count_; ++k) mode_[k] = modes[k];
  T_ = T;
  f_ = std::max(static_cast<int>(std::ceil(W / T - 1e-9)), 1);
  const int cap = static_cast<int>(kMaxTableTaps / (2 * static_cast<std::size_t>(f_)));
  P_ = std::clamp(P, 2, std::max(cap - 1, 2));
  const int f = f_, PP = P_;

  const double i0_beta = bessel_i0(beta);
  std::vector<double> kernel(static_cast<std::size_t>(4 * PP * f + 1));
  for (std::size_t i = 0; i < kernel.size(); ++i) {
    const double u = static_cast<double>(i) * T / (2.0 * PP) - f * T;
    const double wv = u / W;
    if (std::fabs(wv) >= 1.0) continue;
    const double x = u / Tb;
    const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    kernel[i] = sinc * bessel_i0(beta * std::sqrt(1.0 - wv * wv)) / i0_beta / Tb;
  }
  // The kernel's response through the filter at the table instants, each
  // integral carried forward with a decaying factor so nothing overflows.
  const int steps = 2 * PP * f;
  std::vector<double> R(static_cast<std::size_t>(steps + 1), 0.0);
  for (int k = 0; k < count_; ++k) {
    const FilterMode& md = mode_[k];
    const cd half = std::exp(md.p * (T / (2.0 * PP)));
    const cd full = half * half;
    cd J = 0.0;
    for (int j = 1; j <= steps; ++j) {
      J = full * J + (T / (6.0 * PP)) * (kernel[2 * j - 2] * full + 4.0 * kernel[2 * j - 1] * half + kernel[2 * j]);
      R[j] += md.m * (md.r * J).real();
    }
    const cd c = gain * T * static_cast<double>(md.m) * md.r * J;
    coef_[k].resize(1025);
    for (int q = 0; q <= 1024; ++q) coef_[k][q] = c * std::exp(md.p * (q * T / 1024.0));
    z_[k] = std::exp(md.p * T);
    d_[k] = md.p * (T / 1024.0);
  }
  table_.assign(static_cast<std::size_t>((PP + 1) * 2 * f), 0.0);
  for (int phase = 0; phase <= PP; ++phase)
    for (int t = 0; t < 2 * f; ++t) table_[phase * 2 * f + t] = gain * T * R[PP * (2 * f - 1) + phase - t * PP];
}

std::array<std::complex<double>, BridgeStage::kMaxModes> BridgeStage::shift(double x) const {
  std::array<cd, kMaxModes> s{};
  for (int k = 0; k < count_; ++k) s[k] = std::exp(mode_[k].p * (T_ * x));
  return s;
}

double BridgeStage::evaluate(const double* window, double phase, const cd* states, double modal_phase,
                             const cd* shift) const {
  const int taps = 2 * f_;
  const double A = phase * P_;
  const int i = std::min(static_cast<int>(A), P_ - 1);
  const double* ca = &table_[static_cast<std::size_t>(i * taps)];
  const double* cb = ca + taps;
  const double a = dot_product(ca, window, taps);
  const double b = dot_product(cb, window, taps);
  double result = a + (b - a) * (A - i);

  const double scaled = 1024.0 * modal_phase;
  const int q = std::min(static_cast<int>(scaled), 1023);
  const double delta = scaled - q;
  for (int k = 0; k < count_; ++k) {
    const cd s = d_[k] * delta;
    cd e = coef_[k][q] * (1.0 + s * (1.0 + (s / 2.0) * (1.0 + s / 3.0)));
    if (shift) e *= shift[k];
    result += (e * states[k]).real();
  }
  return result;
}

void T246Bridge::build(double fs, int longest_block) {
  const int B = std::max(longest_block, 1);
  sn_ = 728LL * std::llround(1000.0 * fs);
  of_ = std::llround(0.5037 * static_cast<double>(sn_));
  const double W = std::max(0.5 * 112.0 / (2.0 * M_PI * 2.285 * (1.0 - 2.0 * std::min(0.4 * fs, 12800.0) / fs)), 6.0) / fs;
  const int P_in = std::max(static_cast<int>(std::ceil((1.0 / fs) / 5e-8)), 64);
  in_.build(kInputModes, 9, 1.0 / fs, 1.0 / fs, W, kBeta, P_in, 1.0);
  out_.build(kOutputModes, 6, 3.791666666666666e-05, 1.0 / fs, W, kBeta, 759,
             std::hypot(0.7075016154781611, 0.0710330560521965) / 0.699);
  const double per_internal = static_cast<double>(sn_) / static_cast<double>(dn_);  // host samples
  latency_ = in_.half_length() + static_cast<int>(std::ceil(out_.half_length() * per_internal - 1e-9));
  longest_chunk_ = static_cast<int>((B * dn_ + sn_ - 1) / sn_) + 2;

  const std::int64_t host_len = (sn_ + dn_ - 1) / dn_ + 2 * in_.half_length() + 8;
  host_ring_.assign(2 * power_of_two(host_len), 0.0);
  const std::int64_t out_len = ((B + latency_) * dn_ + sn_ - 1) / sn_ + 2 * out_.half_length() + 16;
  for (Output& o : ch_) o.ring.assign(2 * power_of_two(out_len), 0.0);
  in_list_.assign(static_cast<std::size_t>(longest_chunk_), 0.0f);
  for (auto& l : out_list_) l.assign(static_cast<std::size_t>(longest_chunk_), 0.0f);
  const double frac = static_cast<double>(of_) / static_cast<double>(sn_);
  shift_now_ = out_.shift(-frac);
  shift_back_ = out_.shift(1.0 - frac);
  reset();
}

void T246Bridge::reset() {
  std::fill(host_ring_.begin(), host_ring_.end(), 0.0);
  in_states_.fill(0.0);
  host_i_ = 0, n_ = 0, m_ = 0;
  in_folded_ = -in_.half_length();
  std::fill(in_list_.begin(), in_list_.end(), 0.0f);
  for (auto& l : out_list_) std::fill(l.begin(), l.end(), 0.0f);
  internal_i_ = 0;
  const std::int64_t start = -static_cast<std::int64_t>(latency_) * dn_;
  N_ = floor_div(start, sn_);
  a_ = start - N_ * sn_;
  for (Output& o : ch_) {
    o.dc_x = o.dc_y = o.lp = 0.0;
    o.fir.fill(0.0);
    o.fir_pos = 0;
    std::fill(o.ring.begin(), o.ring.end(), 0.0);
    o.states.fill(0.0);
    o.folded = N_ - out_.half_length() - 2;
  }
}

int T246Bridge::to_internal(const float* host, int count) {
  if (host_ring_.empty()) return 0;
  const std::int64_t L = static_cast<std::int64_t>(host_ring_.size() / 2);
  const std::int64_t mask = L - 1;
  const int f = in_.half_length();
  int g = 0;
  for (int k = 0; k < count; ++k) {
    const double x = std::isfinite(host[k]) ? host[k] : 0.0;
    const std::int64_t w = host_i_ & mask;
    host_ring_[w] = host_ring_[w + L] = x;
    while (host_i_ >= n_ + f) {
      while (in_folded_ < n_ - f) {
        ++in_folded_;
        in_.fold(in_states_.data(), host_ring_[in_folded_ & mask]);
      }
      const double phase = static_cast<double>(m_) / static_cast<double>(dn_);
      double y = in_.evaluate(&host_ring_[(n_ - f + 1) & mask], phase, in_states_.data(), phase);
      if (clip_) y = std::clamp(y, lo_, hi_);
      if (g < longest_chunk_) in_list_[g++] = static_cast<float>(y);
      m_ += sn_;
      n_ += m_ / dn_;
      m_ %= dn_;
    }
    ++host_i_;
  }
  return g;
}

void T246Bridge::to_host(int g, float* left, float* right, int count) {
  if (host_ring_.empty()) {
    std::fill(left, left + count, 0.0f);
    std::fill(right, right + count, 0.0f);
    return;
  }
  const std::int64_t L = static_cast<std::int64_t>(ch_[0].ring.size() / 2);
  const std::int64_t mask = L - 1;
  g = std::min(g, longest_chunk_);
  for (int j = 0; j < g; ++j) {
    const std::int64_t w = internal_i_ & mask;
    for (int c = 0; c < 2; ++c) {
      Output& o = ch_[c];
      const float v = out_list_[c][j];
      const double x = std::isfinite(v) ? v : 0.0;
      const double y = 0.9995712645229742 * o.dc_y + 0.9997856322614871 * (x - o.dc_x);
      o.dc_x = x, o.dc_y = y;
      o.fir_pos = o.fir_pos == 0 ? 64 : o.fir_pos - 1;
      o.fir[o.fir_pos] = o.fir[o.fir_pos + 65] = y;
      const double u = dot_product(bridge_output_taps(c).data(), &o.fir[o.fir_pos], 65);
      o.lp += 0.699 * (u - o.lp);
      o.ring[w] = o.ring[w + L] = o.lp;
    }
    ++internal_i_;
  }
  const int f = out_.half_length();
  for (int k = 0; k < count; ++k) {
    const double phase = static_cast<double>(a_) / static_cast<double>(sn_);
    Output& r = ch_[1];
    while (r.folded < N_ - f) {
      ++r.folded;
      out_.fold(r.states.data(), r.ring[r.folded & mask]);
    }
    right[k] = static_cast<float>(out_.evaluate(&r.ring[(N_ - f + 1) & mask], phase, r.states.data(), phase));

    // The left channel is sampled a fixed fraction of an internal period earlier.
    Output& l = ch_[0];
    std::int64_t n = N_;
    double left_phase;
    const std::complex<double>* shift;
    if (a_ >= of_) {
      left_phase = static_cast<double>(a_ - of_) / static_cast<double>(sn_);
      shift = shift_now_.data();
    } else {
      --n;
      left_phase = static_cast<double>(a_ + sn_ - of_) / static_cast<double>(sn_);
      shift = shift_back_.data();
    }
    while (l.folded < n - f) {
      ++l.folded;
      out_.fold(l.states.data(), l.ring[l.folded & mask]);
    }
    left[k] = static_cast<float>(out_.evaluate(&l.ring[(n - f + 1) & mask], left_phase, l.states.data(), phase, shift));

    a_ += dn_;
    N_ += a_ / sn_;
    a_ %= sn_;
  }
}

}  // namespace caverla::t246

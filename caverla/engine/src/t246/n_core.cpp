#include "caverla/engine/src/t246/n_core.h"

#include <algorithm>
#include <cmath>

namespace caverla::t246 {
namespace {

constexpr double kFs = kInternalRate;
constexpr double kA = 0.7071067811865475;
constexpr std::array<int, 3> kTailDelay{1108, 1254, 1386};

struct Tap {
  int delay;
  int sign;
};
constexpr Tap kTailLeft[3][4] = {{{301, -1}, {712, 1}, {923, 1}, {1107, 1}},
                                 {{398, 1}, {689, -1}, {1022, 1}, {1253, 1}},
                                 {{582, -1}, {897, -1}, {1179, 1}, {1385, -1}}};
constexpr Tap kTailRight[3][4] = {{{81, 1}, {492, -1}, {703, 1}, {887, 1}},
                                  {{178, 1}, {469, -1}, {802, -1}, {1033, -1}},
                                  {{362, 1}, {677, -1}, {959, 1}, {1165, 1}}};

constexpr Tap kEarlyLeft[27] = {
    {686, 1},   {1231, -1}, {1768, -1}, {2524, -1}, {2818, 1},   {3748, -1},  {3836, -1},  {4822, 1},   {4903, -1},
    {5776, -1}, {5989, -1}, {6698, 1},  {7006, -1}, {7588, -1},  {7954, -1},  {8446, 1},   {8833, -1},  {9272, -1},
    {9643, -1}, {10066, 1}, {10384, -1}, {10828, -1}, {11056, -1}, {11558, 1}, {11659, -1}, {12193, -1}, {12256, -1}};
constexpr Tap kEarlyRight[27] = {
    {465, 1},   {1010, 1},  {1547, -1}, {2303, 1},  {2597, 1},  {3527, 1},   {3615, -1}, {4601, 1},   {4682, 1},
    {5555, -1}, {5768, 1},  {6477, 1},  {6785, 1},  {7367, -1}, {7733, 1},   {8225, 1},  {8612, 1},   {9051, -1},
    {9422, 1},  {9845, 1},  {10163, 1}, {10607, -1}, {10835, 1}, {11337, 1}, {11438, 1}, {11972, 1}, {12035, -1}};

constexpr std::array<double, 14> kSegmentEdge{685, 1767, 2817, 3835, 4902, 5988, 7005,
                                              7953, 8832, 9642, 10383, 11055, 11658, 12255};
constexpr std::array<int, 15> kTailStart{685, 685, 1767, 2817, 3835, 4902, 5988, 6697,
                                         7953, 8832, 9271, 10383, 11055, 11658, 12255};

// Near-unit impulses at tap 40 with a faint spread either side; the e and n
// reads are moved 40 samples forward to absorb the delay.
std::array<double, 81> output_filter(double centre) {
  constexpr double kEdgeLow = -6.841502320384359e-06, kNearLow = -0.00033502604043091517;
  constexpr double kEdgeHigh = -7.026308060447072e-06, kNearHigh = -0.0005105892430943941;
  std::array<double, 81> tf{};
  for (int k = 0; k < 40; ++k) tf[k] = kEdgeLow * std::pow(kNearLow / kEdgeLow, k / 39.0);
  for (int k = 41; k < 81; ++k) tf[k] = kNearHigh * std::pow(kEdgeHigh / kNearHigh, (k - 41) / 39.0);
  tf[40] = centre;
  std::array<double, 81> c{};
  for (int k = 0; k < 81; ++k) c[k] = 0.7 * tf[k] + (k == 40 ? 0.3 : 0.0);
  return c;
}

}  // namespace

NCore::NCore() {
  filter_left_ = output_filter(1.0003138409430878);
  filter_right_ = output_filter(1.000441605762419);
}

void NCore::prepare() {
  in_.assign(512, 0.0f);
  dl_.assign(16384, 0.0f);
  a_.line.assign(128, 0.0f);
  e_.line.assign(512, 0.0f);
  b_.line.assign(256, 0.0f);
  c_.line.assign(256, 0.0f);
  for (auto& t : tail_) t.assign(2048, 0.0f);
  for (auto& r : ring_) r.assign(256, 0.0);
  prepared_ = true;
  reset();
}

void NCore::reset() {
  for (auto* b : {&in_, &dl_, &a_.line, &e_.line, &b_.line, &c_.line}) std::fill(b->begin(), b->end(), 0.0f);
  for (auto& t : tail_) std::fill(t.begin(), t.end(), 0.0f);
  for (auto& r : ring_) std::fill(r.begin(), r.end(), 0.0);
  pos_ = 0;
  a_.pos = e_.pos = b_.pos = c_.pos = 0;
  tail_pos_.fill(0);
  ring_pos_ = 0;
}

void NCore::configure(const CoreSettings& s) {
  conv.quantize_on = s.sixteenBit;
  conv.set_point_divisor(0, 0.29289321881345254, 9597.524994079213);

  const double span = std::clamp(std::isfinite(s.ampl) ? s.ampl : 0.0, 0.0, 0.5);
  const double early = std::clamp(std::isfinite(s.lf) ? s.lf : 10.0, -3.0, 10.0);
  const double c = (span - 0.024) * kFs;
  int u = 0;
  for (double e : kSegmentEdge) u += c >= e ? 1 : 0;
  taps_ = u == 0 ? 0 : 2 * u - 1;
  const double w = std::max(std::fabs(early), 0.001);
  const auto segment_db = [&](int seg) {
    if (early >= 10.0) return 0.0;
    if (early >= 0.0) return -60.0 * (0.016 + 0.036 * seg) / w;
    return -60.0 * 0.036 * (u - 1 - seg) / w;
  };
  const auto head = [&](double tau) {
    double db = 0.0;
    if (early < 10.0) db = early >= 0.0 ? -60.0 * tau / w : 60.0 * (tau - (span + 0.012)) / w;
    return std::pow(10.0, db / 20.0);
  };
  double tail_db = 0.0;
  if (early < 10.0 && early >= 0.0) tail_db = -60.0 * (0.016 + 0.036 * std::min(u, 13)) / w;
  double sum_left = 0.0, sum_right = 0.0;
  for (int k = 0; k < 27; ++k) {
    const double g = k < taps_ ? std::pow(10.0, segment_db((k + 1) / 2) / 20.0) : 0.0;
    gain_left_[k] = kEarlyLeft[k].sign * g;
    gain_right_[k] = kEarlyRight[k].sign * g;
    sum_left += std::fabs(gain_left_[k]);
    sum_right += std::fabs(gain_right_[k]);
  }
  head_left_ = {head(0.0), 2.0 * head(0.004), head(0.012)};
  head_right_ = {head(0.0), 2.0 * head(0.008), -head(0.012)};
  tail_gain_ = std::pow(10.0, tail_db / 20.0);
  tail_start_ = kTailStart[u];
  const auto side_gain = [](double sum) {
    const double g = std::min(0.29289321881345254 / std::max(sum, 1e-12), 1.0);
    return g > 0.0 ? g : 1.0;
  };
  conv.set_point(1, side_gain(sum_left));
  conv.set_point(2, side_gain(sum_right));

  const double late = std::clamp(std::isfinite(s.hf) ? s.hf : 0.0, 0.0, 2.0);
  if (!tail_on_) {
    if (!(late > 0.0)) return;
    tail_on_ = true;
  } else if (!(late > 0.0)) {
    // The tail starts from silence the next time it is switched on.
    std::fill(e_.line.begin(), e_.line.end(), 0.0f);
    e_.pos = 0;
    for (auto& t : tail_) std::fill(t.begin(), t.end(), 0.0f);
    tail_pos_.fill(0);
    tail_on_ = false;
    return;
  }
  for (int j = 0; j < 3; ++j) {
    k_[j] = std::fabs(late - 0.2) <= 1e-9 ? std::array<double, 3>{0.23901, 0.20384, 0.182}[j]
                                          : std::pow(10.0, -3.0 * kTailDelay[j] / (late * kFs));
    conv.set_point(3 + j, std::max(1.0 - k_[j], 1e-6));
  }
}

float NCore::allpass(Allpass& a, int delay, double x, int point) {
  const std::uint32_t mask = static_cast<std::uint32_t>(a.line.size() - 1);
  const std::uint32_t p = a.pos + 1;
  const double d = a.line[(p - delay) & mask];
  const float w = static_cast<float>(core_convert(conv, x - kA * d, point));
  a.line[p & mask] = w;
  a.pos = p;
  return static_cast<float>(kA * w + d);
}

void NCore::process(const float* in, float* left, float* right, int n) {
  if (!prepared_) {
    std::fill(left, left + n, 0.0f);
    std::fill(right, right + n, 0.0f);
    return;
  }
  const std::uint32_t e = align_ ? static_cast<std::uint32_t>(extra_) : 0;
  const std::uint32_t h = align_ ? static_cast<std::uint32_t>(extra_ - 40) : 0;  // wraps like the positions
  for (int s = 0; s < n; ++s) {
    const std::uint32_t p = ++pos_;
    in_[p & 511] = in[s];
    const double y = allpass(a_, 124, in[s], 0);
    dl_[p & 16383] = static_cast<float>(y);

    double el = 0.0, er = 0.0;
    for (int k = 0; k < taps_; ++k) {
      el += gain_left_[k] * dl_[(p - (kEarlyLeft[k].delay - e)) & 16383];
      er += gain_right_[k] * dl_[(p - (kEarlyRight[k].delay - e)) & 16383];
    }
    double ol = allpass(b_, 180, el, 1);
    double orr = allpass(c_, 188, er, 2);

    if (tail_on_) {
      const double t = dl_[(p - (static_cast<std::uint32_t>(tail_start_) - e)) & 16383];
      const double u = allpass(e_, 314, t, 0);
      for (int j = 0; j < 3; ++j) {
        std::vector<float>& line = tail_[j];
        const std::uint32_t q = ++tail_pos_[j];
        line[q & 2047] =
            static_cast<float>(core_convert(conv, k_[j] * line[(q - kTailDelay[j]) & 2047] + tail_gain_ * u, 3 + j));
      }
      for (int j = 0; j < 3; ++j) {
        const std::vector<float>& line = tail_[j];
        const std::uint32_t q = tail_pos_[j];
        for (const Tap& tap : kTailLeft[j]) ol += 0.5 * tap.sign * line[(q - tap.delay) & 2047];
        for (const Tap& tap : kTailRight[j]) orr += 0.5 * tap.sign * line[(q - tap.delay) & 2047];
      }
    }

    if (align_) {
      ring_pos_ = (ring_pos_ - 1) & 127;
      ring_[0][ring_pos_] = ring_[0][ring_pos_ + 128] = ol;
      ring_[1][ring_pos_] = ring_[1][ring_pos_ + 128] = orr;
      ol = dot_product(filter_left_.data(), &ring_[0][ring_pos_], 81);
      orr = dot_product(filter_right_.data(), &ring_[1][ring_pos_], 81);
    }
    const auto In = [&](std::uint32_t d) { return static_cast<double>(in_[(p - (d - h)) & 511]); };
    left[s] = static_cast<float>(ol + head_left_[0] * In(41) + head_left_[1] * In(410) + head_left_[2] * In(463));
    right[s] = static_cast<float>(orr + head_right_[0] * In(41) + head_right_[1] * In(278) + head_right_[2] * In(463));
  }
}

}  // namespace caverla::t246

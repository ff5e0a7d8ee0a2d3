#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"
#include "caverla/engine/src/p80/p80.h"

namespace caverla::p80 {
namespace {

constexpr float kTwoPi = 6.28318530717959f;

struct Layout {
  std::uint32_t offsets[13];
  std::uint32_t left[16];
  int n_left;
  std::uint32_t right[16];
  int n_right;
};
constexpr Layout kPlate = {
    {300, 429, 1151, 1378, 2000, 2285, 2728, 2997, 3852, 4078, 4702, 5130, 5552},
    {1316, 1646, 1999, 2383, 2787, 3202, 3576, 4000, 4366, 4812, 5277}, 11,
    {623, 1454, 1885, 2061, 2530, 2705, 3018, 3392, 3790, 4101, 4532, 5028, 5421}, 13};
constexpr Layout kChamber = {
    {291, 420, 1142, 1369, 1991, 2276, 2719, 2988, 3843, 4069, 4693, 5121, 5543},
    {1307, 1637, 1990, 2374, 2778, 3193, 3567, 3991, 4357, 4803, 5168, 5447}, 12,
    {324, 1047, 1445, 1876, 2052, 2696, 3009, 3383, 3781, 4092, 4523, 4899, 5179}, 13};
constexpr Layout kHall = {
    {291, 420, 1142, 1369, 1991, 2276, 2719, 2988, 3843, 4069, 4693, 5121, 5543},
    {1307, 1637, 1990, 2374, 2611, 2778, 3193, 3567, 3991, 4357, 4803, 5168, 5447}, 13,
    {324, 1047, 1445, 1876, 2052, 2521, 2696, 3009, 3383, 3781, 4092, 4523, 4899, 5179}, 14};

constexpr float kTrimDb[10] = {3.0f, 3.5f, 5.5f, 5.3f, 5.5f, 2.7f, 6.4f, 2.8f, -5.4f, -5.5f};
constexpr float kDiffuserBase[4] = {78, 152, 161, 199};
constexpr float kDiffuserRight[4] = {7, 29, 37, 61};

float clamp(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }
// A document value that must be a number; NaN counts as `fallback`.
float num(float x, float fallback) { return std::isfinite(x) ? x : fallback; }

std::uint32_t rounded(float x) { return x <= 0.0f ? 0u : static_cast<std::uint32_t>(std::round(x)); }

float saturate(float y, float warm) {
  const float a = 2.35f * std::min(warm, 1.0f) * std::min(warm, 1.0f) + 0.15f;
  return dsp::warm_saturate(y, a);
}

}  // namespace

P80Params p80_params(const P80Settings& s) {
  P80Params p;
  p.algorithm = s.algorithm;
  p.size = s.size;
  p.lowRt = s.lowRt;
  p.midRt = s.midRt;
  p.crossover = s.crossover;
  p.rtHc = s.rtHc;
  p.diffusion = s.diffusion;
  p.preDelayMs = s.preDelayMs;
  p.spread = s.spread;
  p.attack = s.attack;
  p.spin = s.spin;
  p.width = s.width;
  p.masterFbk = s.masterFbk;
  p.xFbk = s.xFbk;
  p.voiceFbk = s.voiceFbk;
  p.infinite = s.infinite;
  p.rateHz = s.rateHz;
  p.depth = s.depth;
  p.modFbk = s.modFbk;
  p.echoMs = s.echoMs;
  p.glideMs = s.glideMs;
  p.pitch = s.pitch;
  p.resonance = s.resonance;
  p.toneHz = s.toneHz;
  p.gateMs = s.gateMs;
  return p;
}

P80Engine::P80Engine(float rate)
    : rate_(rate > 0.0f && std::isfinite(rate) ? rate : 48000.0f),
      s_(rate_ / 48000.0f),
      gains_(rate_),
      reads_(rate_),
      switch_(rate_),
      pre_left_(static_cast<std::size_t>(1.365f * rate_) + 8),
      pre_right_(pre_left_.size()),
      gate_line_(static_cast<std::size_t>(2.0f * rate_) + 8),
      glide_left_(gate_line_.size()),
      glide_right_(gate_line_.size()),
      echo_a_(gate_line_.size()),
      echo_b_(gate_line_.size()) {
  echo_ = 0.35f * rate_;
  glide_window_ = 0.8f * rate_;
  for (int k = 0; k < 4; ++k) {
    diff_left_[k].delay = kDiffuserBase[k] * s_;
    diff_right_[k].delay = (kDiffuserBase[k] + kDiffuserRight[k]) * s_;
  }
  const auto n = static_cast<std::uint32_t>(56064.0f * s_);
  std::uint32_t size = 1;
  while (size <= n + 255) size <<= 1;
  q_.assign(size, 0.0f);
  mask_ = size - 1;
  for (auto& d : tap_delay_) d = 1;
}

void P80Engine::update(const P80Params& p, float warmth) {
  if (!fresh_) {
    // The tank's offsets as this update would set them.
    const std::uint8_t a = p.algorithm % 10;
    const Layout& layout = a == 0 || a == 2 || a == 3 ? kPlate : a == 1 ? kChamber : kHall;
    const float size = clamp(num(p.size, 50) / 100.0f, 0.0f, 1.0f);
    const float h = (std::pow(size, 1.3f) * 8.6f + 1.4f) * s_;
    bool moved = pending_ || a != algorithm_;
    for (int i = 0; i < 13 && !moved; ++i) moved = t_[i] != std::min(rounded(static_cast<float>(layout.offsets[i]) * h), mask_);
    if (moved) {
      pending_ = true;
      pending_params_ = p;
      pending_warmth_ = warmth;
      return;
    }
  }
  apply(p, warmth);
}

void P80Engine::apply(const P80Params& p, float warmth) {
  Gains& gn = gains_.target;
  Reads reads;
  const std::uint8_t a = p.algorithm % 10;
  algorithm_byte_ = p.algorithm;
  const Layout& layout = a == 0 || a == 2 || a == 3 ? kPlate : a == 1 ? kChamber : kHall;
  const float size = clamp(num(p.size, 50) / 100.0f, 0.0f, 1.0f);
  const float h = (std::pow(size, 1.3f) * 8.6f + 1.4f) * s_;
  for (int i = 0; i < 13; ++i) t_[i] = std::min(rounded(static_cast<float>(layout.offsets[i]) * h), mask_);
  n_left_ = layout.n_left;
  n_right_ = layout.n_right;
  for (int i = 0; i < n_left_; ++i) taps_left_[i] = rounded(static_cast<float>(layout.left[i]) * h);
  for (int i = 0; i < n_right_; ++i) taps_right_[i] = rounded(static_cast<float>(layout.right[i]) * h);

  const float low = a == 3 ? 0.35f : clamp(num(p.lowRt, 3.2f), 0.05f, 60.0f);
  const float mid = a == 3 ? 0.30f : clamp(num(p.midRt, 2.4f), 0.05f, 60.0f);
  const float m = std::max(0.0f, num(p.masterFbk / 100.0f, 0.0f));
  const float master = m > 1.0f ? 1.0f : std::pow(m, 1.0f / 6.0f);
  for (int k = 0; k < 6; ++k) {
    const float g = clamp(num(p.voiceFbk[k], 0) / 100.0f, 0.0f, 1.0f) * master;
    if (p.infinite) {
      gn.low_gain[k] = gn.high_gain[k] = g;
    } else {
      const float span = static_cast<float>(t_[2 * k + 2]) - static_cast<float>(t_[2 * k]);
      gn.low_gain[k] = g * std::exp(-6.907755f * (span / rate_) / low);
      gn.high_gain[k] = g * std::exp(-6.907755f * (span / rate_) / mid);
    }
  }
  const float top = 0.45f * rate_;
  gn.c_high = std::exp(-kTwoPi * std::min(top, std::max(200.0f, 1.55f * num(p.rtHc, 6000))) / rate_);
  gn.c = std::exp(-kTwoPi * std::min(4000.0f, std::max(40.0f, num(p.crossover, 400))) / rate_);
  const float d = clamp(num(p.diffusion, 65) / 100.0f, 0.0f, 1.0f);
  gn.g_tank = 0.3f + 0.32f * d;
  const float spin = clamp(num(p.spin, 15) / 100.0f, 0.0f, 1.0f);
  mod_depth_ = p.infinite ? 0.0f : 7.0f * std::sqrt(h) * spin;
  gn.mod_depth = mod_depth_;

  // The Inverse block's tap network.
  const float attack = clamp(num(p.attack, 35) / 100.0f, 0.0f, 1.0f);
  const float power = 0.6f + 2.4f * (1.0f - attack);
  const float span = std::max(32.0f, clamp(num(p.gateMs, 150), 5.0f, 2000.0f) * 0.001f * rate_);
  for (int i = 0; i < 24; ++i) {
    const float x = static_cast<float>(i) * 0.618034f;
    const float f = x - std::floor(x);
    const float position = clamp((static_cast<float>(i) + 1.0f) / 24.0f + (f - 0.5f) * 0.6f / 24.0f, 0.01f, 1.0f);
    tap_delay_[i] = std::max(1u, rounded(position * span));
    tap_gain_[i] = 0.4490731f * std::pow((static_cast<float>(i) + 1.0f) / 24.0f, power);
  }

  gn.e = std::exp(-kTwoPi * std::min(top, std::max(20.0f, 1200.0f * (1.0f - 0.7f * attack))) / rate_);
  gn.diffusion = clamp(0.42f + 0.36f * d, 0.0f, 0.72f);

  tone_coef_ = std::exp(-kTwoPi * std::min(top, std::max(20.0f, num(p.toneHz, 4000))) / rate_);
  ratio_ = std::exp2(clamp(num(p.pitch, 0), -12.0f, 12.0f) / 12.0f);
  static constexpr float kHarmonic[6] = {1, 2, 3, 4, 5, 6}, kChord[6] = {1, 1.25f, 1.5f, 2, 3, 4};
  const float* tuning = p.algorithm == 8 ? kHarmonic : kChord;
  for (int k = 0; k < 6; ++k) {
    Voice& v = voices_[k];
    v.feedback = clamp(num(p.resonance, 60) / 100.0f, 0.0f, 0.999f);
    v.tone = tone_coef_;
    v.period = clamp(rate_ / std::max(20.0f, 110.0f * ratio_ * tuning[k]), 4.0f, 4095.0f);
  }

  warm_ = warmth > 0.0f ? std::sqrt(clamp((warmth - 0.15f) / 2.35f, 0.0f, 1.0f)) : 0.0f;
  reads.predelay = std::max(1.0f, clamp(num(p.preDelayMs, 20), 0.0f, 1365.0f) * 0.001f * rate_);
  spin_ = spin;
  gn.spread = clamp(num(p.spread, 70) / 100.0f, 0.0f, 1.0f);
  gn.width = clamp(num(p.width, 80) / 100.0f, 0.0f, 1.0f);
  gn.xfb = clamp(num(p.xFbk, 25) / 100.0f, 0.0f, 0.95f);

  block_rate_ = clamp(num(p.rateHz, 0.8f), 0.02f, 12.0f);
  depth_ = clamp(num(p.depth, 40) / 100.0f, 0.0f, 1.0f);
  block_fb_ = clamp(num(p.modFbk, 20) / 100.0f, 0.0f, 0.98f);
  echo_ = std::max(2.0f, clamp(num(p.echoMs, 350), 0.5f, 2000.0f) * 0.001f * rate_);
  glide_window_ = std::max(16.0f, clamp(num(p.glideMs, 800), 4.0f, 2000.0f) * 0.001f * rate_);
  algorithm_ = a;
  gn.trim = std::pow(10.0f, (kTrimDb[a] - 0.9f) / 20.0f);
  infinite_ = p.infinite;
  gn.input = gn.cut = p.infinite ? 0.0f : 1.0f;
  gains_.start(fresh_);
  reads_.aim(reads, fresh_);
}

void P80Engine::reset() {
  pre_left_.clear();
  pre_right_.clear();
  for (auto* chain : {&diff_left_, &diff_right_}) {
    for (Allpass& stage : *chain) stage.line.clear();
  }
  std::fill(q_.begin(), q_.end(), 0.0f);
  w_ = 0;
  for (P80Line* l : {&gate_line_, &chorus_a_, &chorus_b_, &glide_left_, &glide_right_, &echo_a_, &echo_b_}) l->clear();
  for (Voice& v : voices_) {
    v.line.clear();
    v.state = 0.0f;
  }
  cross_.fill(0.0f);
  high_cut_.fill(0.0f);
  dc_in_.fill(0.0f);
  dc_out_.fill(0.0f);
  z_ = 0.0f;
  tone_a_ = tone_b_ = 0.0f;
  fresh_ = true;
}

StereoSample P80Engine::front_end(float left, float right) {
  const Gains& gn = gains_.now;
  pre_left_.write(left);
  pre_right_.write(right);
  float l = reads_.read([&](const Reads& r) { return pre_left_.read(r.predelay); });
  float r = reads_.read([&](const Reads& at) { return pre_right_.read(at.predelay); });
  for (int k = 0; k < 4; ++k) {
    diff_left_[k].g = diff_right_[k].g = gn.diffusion;
    l = diff_left_[k].run(l);
    r = diff_right_[k].run(r);
  }
  // One smoothing state serves both sides in turn, spreading each into the other.
  const float e = gn.e;
  const float u = (1.0f - e) * l + e * z_;
  z_ = e * u + (1.0f - e) * r;
  return {(u + l) * 0.5f, (z_ + r) * 0.5f};
}

StereoSample P80Engine::tank(float xl, float xr) {
  const Gains& gn = gains_.now;
  if (gn.input < 1.0f) xl *= gn.input, xr *= gn.input;
  float m1 = 0.0f, m2 = 0.0f;
  if (gn.mod_depth > 0.0f) {
    mod_phase1_ += (0.45f + 1.2f * spin_) / rate_;
    if (mod_phase1_ >= 1.0f) mod_phase1_ -= 1.0f;
    mod_phase2_ += (0.68f + 1.2f * spin_) / rate_;
    if (mod_phase2_ >= 1.0f) mod_phase2_ -= 1.0f;
    m1 = gn.mod_depth * (0.5f + 0.5f * std::sin(kTwoPi * mod_phase1_));
    m2 = gn.mod_depth * (0.5f + 0.5f * std::sin(kTwoPi * mod_phase2_));
  }
  const float ia = xl + 0.5f * gn.xfb * xr, ib = xr + 0.5f * gn.xfb * xl;
  float x = slot(t_[12]);
  for (int k = 0; k < 6; ++k) {
    cross_[k] = x + gn.c * (cross_[k] - x);
    float y = (x - cross_[k]) * gn.high_gain[k] + cross_[k] * gn.low_gain[k];
    // The high cuts and DC blockers stand aside while infinite, fading.
    if ((k == 2 || k == 5) && gn.cut > 0.0f) {
      float& hc = high_cut_[k == 2 ? 0 : 1];
      const float cut = y + (hc - y) * gn.c_high;
      hc = cut;
      y = gn.cut == 1.0f ? cut : y + (cut - y) * gn.cut;
    }
    if (warm_ > 0.0f) y = saturate(y, warm_);
    if ((k == 0 || k == 3) && gn.cut > 0.0f) {
      const int j = k == 0 ? 0 : 1;
      const float z = 0.9995f * dc_out_[j] + (y - dc_in_[j]);
      dc_in_[j] = y;
      dc_out_[j] = z;
      y = gn.cut == 1.0f ? z : y + (z - y) * gn.cut;
    }
    float v;
    if (k == 0 || k == 3) {
      const float length = static_cast<float>(t_[2 * k + 1]) - static_cast<float>(t_[2 * k]);
      const float pos = static_cast<float>(t_[2 * k]) + std::max(1.0f, length - (k == 0 ? m1 : m2));
      const float fl = std::floor(pos);
      const auto i = static_cast<std::uint32_t>(fl);
      const float q0 = slot(i), q1 = slot(i + 1);
      v = q0 + (pos - fl) * (q1 - q0);
    } else {
      v = slot(t_[2 * k + 1]);
    }
    if (k == 0) y += ia;
    if (k == 3) y += ib;
    const float u = std::clamp(y + gn.g_tank * v, -8.0f, 8.0f);
    slot(t_[2 * k]) = u;
    if (k < 5) x = slot(t_[2 * k + 2]);
    slot(t_[2 * k + 1]) = v - gn.g_tank * u;
  }
  float ol = 0.0f, orr = 0.0f;
  for (int i = 0; i < n_left_; ++i) ol += slot(taps_left_[i]);
  for (int i = 0; i < n_right_; ++i) orr += slot(taps_right_[i]);
  ol /= std::sqrt(static_cast<float>(std::max(n_left_, 1)));
  orr /= std::sqrt(static_cast<float>(std::max(n_right_, 1)));
  w_ = (w_ - 1) & mask_;
  const float b = (1.0f - gn.spread) * 0.25f;
  return {ol + (orr - ol) * b, orr + (ol - orr) * b};
}

StereoSample P80Engine::output(StereoSample t) const {
  const Gains& gn = gains_.now;
  const float mid = (t.left + t.right) * 0.5f, side = (t.left - t.right) * 0.5f * gn.width;
  return {(mid + side) * gn.trim, (mid - side) * gn.trim};
}

StereoSample P80Engine::process(float left, float right) {
  if (switch_.step(pending_)) {
    pending_ = false;
    // What the old layout left in the lines would ring on in the new one as
    // a burst; only an infinite hold, which has nothing else, keeps it.
    if (!pending_params_.infinite) reset();
    fresh_ = true;  // lands at once, under the silence
    apply(pending_params_, pending_warmth_);
    switch_.restart();
  }
  fresh_ = false;
  gains_.step();
  reads_.step();
  if (switch_.rising()) {
    left *= switch_.input();
    right *= switch_.input();
  }
  StereoSample y = route(left, right);
  if (switch_.fading()) {
    y.left *= switch_.output();
    y.right *= switch_.output();
  }
  return y;
}

}  // namespace caverla::p80

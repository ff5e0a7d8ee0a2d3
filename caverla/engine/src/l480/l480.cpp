#include "caverla/engine/src/l480/l480.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::l480 {
namespace {

constexpr float kTwoPi = 6.28318530717959f;

// Per family: the tank's base delays (ms), the modulation base and the
// output make-up (dB).
struct Family {
  float delay_ms[8];
  float mod_base;
  float level_db;
};
constexpr Family kFamilies[6] = {
    {{43.7f, 53.1f, 61.3f, 71.9f, 83.3f, 94.7f, 107.9f, 122.3f}, 0.2475f, 9.9f},  // hall
    {{17.3f, 21.7f, 26.9f, 33.1f, 39.7f, 47.3f, 55.9f, 64.1f}, 0.1125f, 7.2f},    // room
    {{23.9f, 29.3f, 34.7f, 41.1f, 47.9f, 55.3f, 63.7f, 72.1f}, 0.09f, 8.8f},      // plate
    {{61.7f, 73.9f, 89.3f, 103.1f, 119.9f, 137.3f, 157.1f, 178.9f}, 0.4275f, 11.5f},  // space
    {{9.7f, 12.3f, 15.1f, 18.7f, 22.3f, 26.9f, 31.7f, 37.1f}, 0.09f, 6.1f},       // ambience
    {{31.1f, 37.7f, 44.3f, 52.1f, 60.7f, 69.1f, 78.7f, 88.3f}, 0.3375f, 8.4f},    // effect
};

// Early reflections: left ms, right ms, gain.
constexpr float kHallTaps[][3] = {{13.7f, 15.2f, 0.5f}, {21.1f, 19.4f, 0.42f}, {29.9f, 32.6f, 0.36f},
                                  {41.3f, 38.7f, 0.3f}, {55.1f, 59.3f, 0.24f}, {71.7f, 67.9f, 0.18f}};
constexpr float kRoomTaps[][3] = {{3.1f, 3.6f, 0.62f}, {5.7f, 5.1f, 0.48f}, {8.3f, 9.2f, 0.36f}, {11.9f, 10.8f, 0.28f}};
constexpr float kPlateTaps[][3] = {{1.7f, 2.1f, 0.4f}, {3.3f, 2.9f, 0.32f}, {4.9f, 5.6f, 0.25f}, {7.1f, 6.4f, 0.19f}};
constexpr float kSpaceTaps[][3] = {{19.1f, 21.3f, 0.45f}, {31.7f, 28.9f, 0.37f}, {46.3f, 51.1f, 0.3f},
                                   {67.9f, 61.7f, 0.24f}, {89.3f, 95.9f, 0.18f}};
constexpr float kAmbienceTaps[][3] = {{2.3f, 2.7f, 0.55f}, {4.1f, 3.7f, 0.44f}, {6.3f, 7.1f, 0.33f}, {9.7f, 8.9f, 0.24f}};
constexpr float kEffectTaps[][3] = {{7.3f, 8.1f, 0.55f}, {11.7f, 10.6f, 0.46f}, {16.1f, 17.8f, 0.38f},
                                    {21.3f, 19.7f, 0.3f}, {27.9f, 30.2f, 0.24f}};

struct TapList {
  const float (*taps)[3];
  int count;
};
constexpr TapList kTaps[6] = {{kHallTaps, 6}, {kRoomTaps, 4}, {kPlateTaps, 4},
                              {kSpaceTaps, 5}, {kAmbienceTaps, 4}, {kEffectTaps, 5}};

constexpr float kTankCapacityMs[8] = {114.145f, 136.715f, 165.205f, 190.735f, 221.815f, 254.005f, 290.635f, 330.965f};
constexpr float kInputAllpassMs[4] = {4.77f, 3.59f, 6.31f, 5.23f};
constexpr float kTankAllpassCapacityMs[8] = {5.7905f, 7.8995f, 5.0135f, 9.3055f, 6.8635f, 8.5285f, 4.4215f, 10.1195f};
constexpr float kTankAllpassMs[8] = {3.13f, 4.27f, 2.71f, 5.03f, 3.71f, 4.61f, 2.39f, 5.47f};
constexpr float kLfoHz[8] = {0.113f, 0.147f, 0.191f, 0.233f, 0.281f, 0.331f, 0.389f, 0.443f};
constexpr float kLfoStart[8] = {0.0f, 0.37f, 0.71f, 0.19f, 0.53f, 0.89f, 0.29f, 0.61f};
constexpr float kLeftSign[8] = {1, -1, 1, -1, 1, -1, 1, -1};
constexpr float kRightSign[8] = {1, 1, -1, -1, 1, 1, -1, -1};

std::size_t samples(float ms, float rate) { return static_cast<std::size_t>(ms * rate / 1000.0f) + 8; }

void butterworth(float fc, float rate, float& b0, float& b1, float& b2, float& a1, float& a2) {
  const float w = kTwoPi * fc / rate;
  const float alpha = std::sin(w) / std::sqrt(2.0f);
  const float a0 = 1.0f + alpha;
  b0 = b2 = (1.0f - std::cos(w)) / (2.0f * a0);
  b1 = (1.0f - std::cos(w)) / a0;
  a1 = -2.0f * std::cos(w) / a0;
  a2 = (1.0f - alpha) / a0;
}

// The 0..128 controls as fractions.
float scaled(float v, float fallback) { return dsp::clamp_finite(v / 128.0f, 0.0f, 1.0f, fallback / 128.0f); }

}  // namespace

L480Params l480_params(const L480Settings& s, float warmth) {
  L480Params p;
  p.timeS = dsp::clamp_finite(s.timeS, 0.12f, 30.0f, 2.6f);
  p.size = scaled(s.size, 92);
  p.diffusion = scaled(s.diffusion, 84);
  p.motion = scaled(s.motion, 70);
  p.erLevel = scaled(s.erLevel, 64);
  p.hiDamp = scaled(s.hiDamp, 58);
  p.loDamp = scaled(s.loDamp, 26);
  p.width = scaled(s.width, 96);
  // The line holds 0.3 s; anything longer reads at its end.
  p.predelayMs = dsp::clamp_finite(s.predelayMs, 0.0f, 1000.0f, 30.0f);
  p.warmth = dsp::clamp_finite(warmth, 0.0f, 2.5f, 0.0f);
  p.family = std::min<std::uint8_t>(static_cast<std::uint8_t>(s.family), 5);
  p.freeze = s.freeze;
  p.stereoIn = s.stereoIn;
  return p;
}

L480Engine::L480Engine(float rate)
    : rate_(rate),
      mid_(std::max<std::size_t>(2, static_cast<std::size_t>(0.3f * rate) + 4)),
      side_(mid_.length()),
      early_a_(std::max<std::size_t>(2, static_cast<std::size_t>(0.22f * rate) + 4)),
      early_b_(early_a_.length()),
      gains_(rate),
      reads_(rate),
      dc_coef_(1.0f - std::exp(-kTwoPi * 5.0f / rate)),
      input_step_(1.0f / std::max(1.0f, 0.02f * rate)),
      fade_step_(1.0f / std::max(1.0f, 0.01f * rate)) {
  for (int k = 0; k < 8; ++k) {
    tank_[k] = dsp::DelayLine(samples(kTankCapacityMs[k], rate));
    tank_allpass_[k] = dsp::DelayLine(samples(kTankAllpassCapacityMs[k], rate));
  }
  for (int k = 0; k < 4; ++k) input_allpass_[k] = dsp::DelayLine(samples(kInputAllpassMs[k], rate));
  butterworth(std::min(12000.0f, 0.45f * rate), rate, input_lp_.b0, input_lp_.b1, input_lp_.b2, input_lp_.a1,
              input_lp_.a2);
  butterworth(std::min(15000.0f, 0.45f * rate), rate, out_left_.b0, out_left_.b1, out_left_.b2, out_left_.a1,
              out_left_.a2);
  out_right_ = out_left_;
  family_ = 0;
  const Family& f = kFamilies[0];
  for (int k = 0; k < 8; ++k) base_[k] = std::max(2.0f, f.delay_ms[k] * rate / 1000.0f);
  taps_ = kTaps[0].taps;
  tap_count_ = kTaps[0].count;
  reset();
  derive();
}

void L480Engine::set_family(std::uint8_t family) {
  family_ = std::min<std::uint8_t>(family, 5);
  const Family& f = kFamilies[family_];
  for (int k = 0; k < 8; ++k) base_[k] = std::max(2.0f, f.delay_ms[k] * rate_ / 1000.0f);
  taps_ = kTaps[family_].taps;
  tap_count_ = kTaps[family_].count;
  reset();
}

void L480Engine::reset() {
  for (dsp::DelayLine* l : {&mid_, &side_, &early_a_, &early_b_}) l->clear();
  for (auto& l : tank_) l.clear();
  for (auto& l : tank_allpass_) l.clear();
  for (auto& l : input_allpass_) l.clear();
  high_.fill(0.0f);
  low_.fill(0.0f);
  dc_.fill(0.0f);
  for (Biquad* b : {&input_lp_, &out_left_, &out_right_}) b->s1 = b->s2 = 0.0f;
  std::copy(std::begin(kLfoStart), std::end(kLfoStart), phase_.begin());
  fade_ = 1.0f;
  pending_ = kNone;
  fresh_ = true;
}

void L480Engine::update(const L480Params& params) {
  p_ = params;
  derive();
}

void L480Engine::derive() {
  if (p_.family != family_) {
    if (fresh_) {
      pending_ = kNone;
      fade_ = 1.0f;
      set_family(p_.family);
    } else if (pending_ == kNone) {
      pending_ = p_.family;
    }
  }
  const float t = std::clamp(p_.timeS, 0.12f, 30.0f);
  freeze_ = p_.freeze;
  warmth_ = p_.warmth;
  Gains& g = gains_.target;
  Reads r;
  r.frozen = freeze_;
  g.width = p_.width;
  g.side = p_.stereoIn ? 1.0f : 0.0f;
  r.size_factor = p_.size * 1.4000001f + 0.45f;
  r.predelay = std::max(1.0f, p_.predelayMs * rate_ / 1000.0f);
  g.g_in = std::min(0.9f, std::max(0.05f, p_.diffusion * 0.8f + 0.12f));
  g.g_tank = p_.diffusion * 0.25f + 0.35f;
  for (int k = 0; k < 4; ++k) input_delay_[k] = std::max(2.0f, kInputAllpassMs[k] * rate_ / 1000.0f);
  g.g_early = p_.erLevel * 0.9f / 1.25f / 1.25f;
  const float top = 0.45f * rate_;
  const float one_minus = 1.0f - p_.hiDamp;
  const float fh = std::clamp(1500.0f + 9000.0f * one_minus * one_minus, 20.0f, top);
  const float fl = std::clamp(60.0f + 600.0f * p_.loDamp, 20.0f, top);
  g.a_high = 1.0f - std::exp(-kTwoPi * fh / rate_);
  g.a_low = 1.0f - std::exp(-kTwoPi * fl / rate_);
  const float th = (1.0f - 0.85f * p_.hiDamp) * t, tl = (1.0f - 0.7f * p_.loDamp) * t;
  for (int k = 0; k < 8; ++k) {
    r.allpass[k] = std::max(2.0f, std::round(r.size_factor * kTankAllpassMs[k] * rate_ / 1000.0f));
    const float loop = std::max(2.0f, r.size_factor * base_[k]) + r.allpass[k];
    if (freeze_) {
      g.gain[k] = g.high_ratio[k] = g.low_ratio[k] = 1.0f;
    } else {
      g.gain[k] = std::pow(10.0f, -3.0f * loop / (t * rate_));
      g.high_ratio[k] = std::pow(10.0f, -3.0f * loop / (th * rate_)) / g.gain[k];
      g.low_ratio[k] = std::pow(10.0f, -3.0f * loop / (tl * rate_)) / g.gain[k];
    }
  }
  const Family& f = kFamilies[family_];
  // Frozen, the lines stop moving.
  g.depth = freeze_ ? 0.0f : std::min(1.0f, p_.motion * 0.55f + f.mod_base) * 1.6f * rate_ / 48000.0f;
  level_target_ = std::pow(std::max(0.3f, t) * 0.5f, -0.3f) * std::pow(10.0f, f.level_db / 20.0f);
  if (level_ < 0.0f) level_ = level_target_;
  gains_.start(fresh_);
  reads_.aim(r, fresh_);
}

StereoSample L480Engine::process(float left, float right) {
  if (pending_ != kNone) {
    fade_ -= fade_step_;
    if (fade_ <= 0.0f) {
      const std::uint8_t next = pending_;
      pending_ = kNone;
      set_family(next);
      fade_ = 0.0f;
      derive();
      // The new family's lines are empty: its input rises from nothing, so
      // that a running signal does not enter them with a step.
      input_gain_ = 0.0f;
    }
  } else if (fade_ < 1.0f) {
    fade_ = std::min(1.0f, fade_ + fade_step_);
  }
  fresh_ = false;
  gains_.step();
  reads_.step();
  const Gains& g = gains_.now;

  input_gain_ = freeze_ ? std::max(0.0f, input_gain_ - input_step_) : std::min(1.0f, input_gain_ + input_step_);
  const float xl = input_gain_ * left, xr = input_gain_ * right;

  mid_.write((xl + xr) * 0.5f);
  side_.write((xl - xr) * 0.5f);
  const float side = reads_.read([&](const Reads& r) { return side_.read_linear(r.predelay); });
  float x = reads_.read([&](const Reads& r) { return mid_.read_linear(r.predelay); });

  early_a_.write(xl + 0.25f * xr);
  early_b_.write(xr + 0.25f * xl);
  float er_left = 0.0f, er_right = 0.0f;
  for (int i = 0; i < tap_count_; ++i) {
    const float a = reads_.read([&](const Reads& r) { return early_a_.read_linear(taps_[i][0] * (r.size_factor * rate_ / 1000.0f)); });
    const float b = reads_.read([&](const Reads& r) { return early_b_.read_linear(taps_[i][1] * (r.size_factor * rate_ / 1000.0f)); });
    er_left += (i % 2 == 0 ? taps_[i][2] : -taps_[i][2]) * a;
    er_right += taps_[i][2] * b;
  }

  x = input_lp_.run(x);
  for (int k = 0; k < 4; ++k) {
    const float r = input_allpass_[k].read_linear(input_delay_[k]);
    const float v = r - g.g_in * x;
    input_allpass_[k].write(x + g.g_in * v);
    x = v;
  }
  const float u = x;

  std::array<float, 8> y;
  float sum = 0.0f;
  for (int k = 0; k < 8; ++k) {
    phase_[k] += kLfoHz[k] / rate_;
    if (phase_[k] >= 1.0f) phase_[k] -= 1.0f;
    const float swing = g.depth * std::sin(kTwoPi * phase_[k]);
    y[k] = g.gain[k] * reads_.read([&](const Reads& r) {
      // Frozen reads lie on whole samples and leave the motion out.
      if (r.frozen) return tank_[k].read_cubic(std::round(std::max(2.0f, r.size_factor * base_[k])));
      return tank_[k].read_cubic(std::max(2.0f, r.size_factor * base_[k] + (k % 2 == 0 ? swing : -swing)));
    });
    sum += y[k];
  }
  const float s = 0.25f * sum;
  float acc_left = 0.0f, acc_right = 0.0f;
  for (int k = 0; k < 8; ++k) {
    const float e = s - y[k];
    high_[k] += (e - high_[k]) * g.a_high;
    low_[k] += (e - low_[k]) * g.a_low;
    const float injection = u + (k % 2 == 0 ? 0.9f * side : -0.9f * side) * g.side;
    const float t = injection + e + (e - high_[k]) * (g.high_ratio[k] - 1.0f) + (g.low_ratio[k] - 1.0f) * low_[k];
    const float r = reads_.read([&](const Reads& at) { return tank_allpass_[k].read_linear(at.allpass[k]); });
    const float w = t - g.g_tank * r;
    tank_allpass_[k].write(w);
    float o = r + g.g_tank * w;
    if (warmth_ > 0.0f) {
      dc_[k] += (o - dc_[k]) * dc_coef_;
      o = dsp::warm_saturate(o - dc_[k], warmth_);
    }
    tank_[k].write(std::clamp(o, -8.0f, 8.0f));
    acc_left += y[k] * kLeftSign[k];
    acc_right += y[k] * kRightSign[k];
  }

  const float l = out_left_.run(g.g_early * er_left + 0.1767767f * acc_left);
  const float r = out_right_.run(g.g_early * er_right + 0.1767767f * acc_right);
  level_ += (level_target_ - level_) * 0.001f;
  const float gain = level_ * tonewright::fx::smooth_step(fade_);
  const float mid = (l * gain + r * gain) * 0.5f, side_out = (l * gain - r * gain) * 0.5f * g.width;
  return {mid + side_out, mid - side_out};
}

}  // namespace caverla::l480

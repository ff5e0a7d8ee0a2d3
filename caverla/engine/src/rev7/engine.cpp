#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"
#include "caverla/engine/src/dsp/quantised_line.h"
#include "caverla/engine/src/rev7/rev7.h"

namespace caverla::rev7 {
namespace {

constexpr float kTwoPi = 6.28318530717959f;
constexpr float kMaxInternalRate = 31250.0f;

// Mode levels (dB), whether the level follows the decay time, and the early
// reflections' share.
constexpr float kLevelDb[kModes] = {5.7f, 4.5f, 4.4f, 1.5f, 5.6f, 5.9f, 5.5f, 2.9f,
                                    2.9f, -0.8f, -1.2f, -0.3f, 2.2f, -0.3f, 2.6f};
constexpr bool kScaledByTime[kModes] = {true, true, true, true, false, true, true, false,
                                        false, false, false, false, false, false, false};

constexpr float kTankRatio[8] = {1.0f, 0.877f, 0.781f, 0.694f, 0.617f, 0.548f, 0.487f, 0.433f};
constexpr float kTankAllpassMs[8] = {3.7f, 5.1f, 2.9f, 6.3f, 4.3f, 5.9f, 3.3f, 6.9f};
constexpr float kChainAMs[6] = {2.3f, 3.1f, 4.3f, 5.7f, 7.9f, 10.7f};
constexpr float kChainBMs[6] = {3.099f, 4.003f, 5.359f, 6.941f, 9.427f, 12.591f};
constexpr float kTankLfoHz[8] = {0.13f, 0.17f, 0.21f, 0.27f, 0.31f, 0.37f, 0.41f, 0.47f};
constexpr float kLeftSign[8] = {1, -1, 1, -1, 1, -1, 1, -1};
constexpr float kRightSign[8] = {1, 1, -1, -1, 1, 1, -1, -1};
constexpr float kSpringMs[3][4] = {{43, 9.7f, 13.3f, 17.9f}, {57, 8.3f, 11.9f, 16.1f}, {71, 7.1f, 12.7f, 18.7f}};
constexpr float kSpringIn[3][2] = {{0.85f, 0.1f}, {0.55f, 0.55f}, {0.1f, 0.85f}};
constexpr float kSpringOut[3][2] = {{1.0f, 0.32f}, {-0.55f, 0.72f}, {0.3f, -0.86f}};
constexpr float kEarlyMs[8] = {0, 3.1f, 5.7f, 8.3f, 11.9f, 15.7f, 19.3f, 23.9f};
constexpr float kEarlyGain[8] = {1.0f, -0.86f, 0.74f, -0.66f, 0.58f, -0.5f, 0.44f, -0.38f};

float mode_base_ms(int mode) {
  switch (mode) {
    case 0: return 81.7f;
    case 1: return 41.1f;
    case 2: return 34.1f;
    default: return 72.1f;
  }
}

float scaled(float v, float fallback) { return dsp::clamp_finite(v / 128.0f, 0.0f, 1.0f, fallback / 128.0f); }

// A quantising line of `ms` at `rate` plus `extra` samples, with its own seed.
VintageLine line(float ms, float rate, std::size_t extra, std::uint32_t index) {
  VintageLine l = tonewright::fx::vintage_line_new(static_cast<std::size_t>(ms * rate / 1000.0f) + extra);
  l.seed ^= 0x85EBCA6Bu * (index + 1);
  return l;
}

float sine(float phase) { return std::sin(kTwoPi * phase); }

void advance(float& phase, float step) {
  phase += step;
  if (phase >= 1.0f) phase -= 1.0f;
}

}  // namespace

Rev7Params rev7_params(const Rev7Settings& s, float warmth) {
  Rev7Params p;
  p.timeS = dsp::clamp_finite(s.timeS, 0.05f, 10.0f, 2.0f);
  p.high = dsp::clamp_finite(s.high, 0.0f, 100.0f, 60.0f);
  p.low = dsp::clamp_finite(s.low, 0.0f, 100.0f, 0.0f);
  p.diffusion = scaled(s.diffusion, 88);
  p.liveness = scaled(s.liveness, 32);
  p.size = scaled(s.size, 72);
  // The pre-delay line holds 0.3 s; anything longer reads at its end.
  p.predelayMs = dsp::clamp_finite(s.predelayMs, 0.0f, 1000.0f, 2.0f);
  p.delayAMs = dsp::clamp_finite(s.delayAMs, 0.5f, 2000.0f, 12.0f);
  p.delayBMs = dsp::clamp_finite(s.delayBMs, 0.5f, 2000.0f, 50.0f);
  p.feedback = scaled(s.feedback, 48);
  p.modHz = dsp::clamp_finite(s.modHz, 0.02f, 12.0f, 0.5f);
  p.modDepth = scaled(s.modDepth, 0);
  p.amDepth = scaled(s.amDepth, 0);
  p.erLevel = scaled(s.erLevel, 64);
  p.erDelayMs = dsp::clamp_finite(s.erDelayMs, 0.0f, 200.0f, 8.0f);
  p.width = scaled(s.width, 96);
  p.warmth = dsp::clamp_finite(warmth, 0.0f, 2.5f, 0.0f);
  p.bits = std::clamp<std::uint8_t>(s.bits, 4, 32);
  p.rate = std::min<std::uint8_t>(s.rate, 2);
  p.mode = std::min<std::uint8_t>(static_cast<std::uint8_t>(s.mode), kModes - 1);
  p.freeze = s.freeze;
  p.stereoIn = s.stereoIn;
  return p;
}

Rev7Engine::Rev7Engine(float rate)
    : rate_(rate),
      ri_(std::min(rate, kMaxInternalRate)),
      increment_(ri_ / rate),
      input_step_(1.0f / std::max(1.0f, 0.02f * rate)),
      fade_step_(1.0f / std::max(1.0f, 0.01f * rate)),
      mid_line_(std::max<std::size_t>(2, static_cast<std::size_t>(0.3f * rate) + 4)),
      side_line_(mid_line_.length()),
      early_a_(static_cast<std::size_t>(0.26f * rate) + 8),
      early_b_(early_a_.length()),
      gains_(rate),
      reads_(rate),
      dc_coef_(1.0f - std::exp(-kTwoPi * std::min(5.0f, 0.45f * ri_) / ri_)),
      attack_step_(1.0f / std::max(1.0f, 0.002f * rate)),
      release_step_(1.0f / std::max(1.0f, 0.018f * rate)),
      reverse_step_(1.0f / std::max(1.0f, 0.006f * rate)) {
  const float ri = ri_;
  std::uint32_t index = 0;
  for (VintageLine& l : delay_lines_) l = line(2050.0f, rate, 16, index++);
  for (auto& side : voice_lines_) {
    for (dsp::DelayLine& l : side) l = dsp::DelayLine(static_cast<std::size_t>(0.06f * rate) + 64);
  }
  for (int k = 0; k < 6; ++k) {
    chains_[0][k] = line(kChainAMs[k], ri, 8, index++);
    chains_[1][k] = line(kChainBMs[k], ri, 8, index++);
  }
  // The longest size factor (2) and the modulation margins.
  for (int k = 0; k < 8; ++k) {
    tank_[k] = line(81.7f * 2.0f * kTankRatio[k] + 1.5f, ri, 16, index++);
    tank_allpass_[k] = line(2.0f * kTankAllpassMs[k] + 1.8f, ri, 16, index++);
  }
  for (int s = 0; s < 3; ++s) {
    for (int j = 0; j < 4; ++j) springs_[s][j] = line(2.0f * kSpringMs[s][j], ri, 16, index++);
  }
  set_rate_mode(0);
  bits_ = 0;  // every line gets the word length at the first update
  reset();
  set_voice_phases();
  derive();
}

void Rev7Engine::set_rate_mode(std::uint8_t mode) {
  rate_mode_ = mode;
  const float top = std::min(rate_, kMaxInternalRate);
  ri_ = mode == 0 ? top : 0.5f * top;
  increment_ = ri_ / rate_;
  float fc = mode == 2 ? 0.45f * rate_ : std::min(0.44f * ri_, 13000.0f);
  fc = std::min(fc, 0.45f * rate_);
  for (auto& c : converter_in_) tonewright::fx::vintage_lowpass_design(c, fc, rate_);
  for (auto& c : converter_out_) tonewright::fx::vintage_lowpass_design(c, fc, rate_);
  phase_ = 0.0f;
}

void Rev7Engine::clear() {
  for (auto& chain : chains_) {
    for (VintageLine& l : chain) tonewright::fx::vintage_line_clear(l);
  }
  for (VintageLine& l : tank_) tonewright::fx::vintage_line_clear(l);
  for (VintageLine& l : tank_allpass_) tonewright::fx::vintage_line_clear(l);
  for (auto& s : springs_) {
    for (VintageLine& l : s) tonewright::fx::vintage_line_clear(l);
  }
  previous_mid_ = previous_side_ = 0.0f;
  previous_out_ = current_out_ = {};
}

void Rev7Engine::reset() {
  clear();
  for (dsp::DelayLine* l : {&mid_line_, &side_line_, &early_a_, &early_b_}) l->clear();
  for (VintageLine& l : delay_lines_) tonewright::fx::vintage_line_clear(l);
  for (auto& side : voice_lines_) {
    for (dsp::DelayLine& l : side) l.clear();
  }
  for (auto* c : {&converter_in_, &converter_out_}) {
    for (auto& chain : *c) tonewright::fx::vintage_lowpass_clear(chain);
  }
  hp_.fill(0.0f);
  lp_.fill(0.0f);
  dc_.fill(0.0f);
  spring_lp_.fill(0.0f);
  spring_dc_ = spring_state_ = 0.0f;
  gate_state_ = 0;
  gate_gain_ = gate_env_ = gate_counter_ = 0.0f;
  tone_left_ = tone_right_ = feedback_left_ = feedback_right_ = 0.0f;
  for (auto& a : phaser_in_) a.fill(0.0f);
  for (auto& a : phaser_out_) a.fill(0.0f);
  for (int k = 0; k < 8; ++k) {
    allpass_phase_[k] = static_cast<float>(k) * 0.113f;
    tap_phase_[k] = static_cast<float>(k) * 0.137f;
  }
  delay_phase_ = shared_phase_ = 0.0f;
  phase_ = 0.0f;
  fade_ = 1.0f;
  pending_mode_ = kNone;
  silence_ = 0xFFFFFFFFu;
  fresh_ = true;
}

void Rev7Engine::update(const Rev7Params& params) {
  p_ = params;
  derive();
}

void Rev7Engine::derive() {
  if (p_.bits != bits_) {
    bits_ = p_.bits;
    auto set = [&](VintageLine& l) { dsp::set_word_length(l, bits_); };
    for (auto& chain : chains_) std::for_each(chain.begin(), chain.end(), set);
    std::for_each(tank_.begin(), tank_.end(), set);
    std::for_each(tank_allpass_.begin(), tank_allpass_.end(), set);
    for (auto& s : springs_) std::for_each(s.begin(), s.end(), set);
    std::for_each(delay_lines_.begin(), delay_lines_.end(), set);
  }
  if (p_.rate != rate_mode_) {
    if (fresh_) {
      set_rate_mode(p_.rate);
    } else if (pending_mode_ == kNone && !pending_rate_) {
      pending_rate_ = true;
      pending_rate_mode_ = p_.rate;
    }
  }
  if (p_.mode != mode_) {
    if (fresh_) {
      pending_mode_ = kNone;
      fade_ = 1.0f;
      mode_ = p_.mode;
      reset();
      set_voice_phases();
    } else if (pending_mode_ == kNone) {
      pending_mode_ = p_.mode;
    }
  }

  const float t = std::clamp(p_.timeS, 0.05f, 10.0f);
  const float sf = 1.55f * p_.size + 0.45f;
  const float ri = ri_;
  Gains& g = gains_.target;
  Reads r;
  freeze_ = p_.freeze;
  r.frozen = freeze_;
  g.side = p_.stereoIn ? 1.0f : 0.0f;
  g.width = p_.width;
  warmth_ = p_.warmth;

  const float h = p_.high / 100.0f;
  f_high_ = std::min(900.0f + 12000.0f * h * h, 0.45f * ri);
  if (!(f_high_ == f_high_)) f_high_ = 0.45f * ri;
  g.a_high = 1.0f - std::exp(-kTwoPi * std::max(20.0f, f_high_) / ri);
  g.a_low = 1.0f - std::exp(-kTwoPi * std::min(220.0f, 0.45f * ri) / ri);

  const float ms = ri / 1000.0f;
  const float base = mode_base_ms(mode_);
  for (int k = 0; k < 6; ++k) {
    chain_delay_a_[k] = std::max(2.0f, kChainAMs[k] * ms);
    chain_delay_b_[k] = std::max(2.0f, kChainBMs[k] * ms);
  }
  g.g1 = std::clamp(0.32f * p_.diffusion + 0.5f, 0.05f, 0.86f);
  g.g2 = std::clamp(0.3f * p_.diffusion + 0.35f, 0.05f, 0.78f);
  g.tank_depth = 0.45f * sf * ms;
  r.tap_depth = 0.6f * p_.liveness * ms;
  const float th = (0.2f + 0.8f * p_.high / 100.0f) * t, tl = (1.0f + 0.25f * p_.low / 100.0f) * t;
  for (int k = 0; k < 8; ++k) {
    r.tank[k] = std::max(2.0f, base * sf * kTankRatio[k] * ms);
    r.allpass[k] = std::max(2.0f, sf * kTankAllpassMs[k] * ms);
    const float loop = r.tank[k] + r.allpass[k];
    if (freeze_) {
      g.gain[k] = g.high_ratio[k] = g.low_ratio[k] = 1.0f;
    } else {
      const float gk = std::pow(10.0f, -3.0f * loop / (t * ri));
      g.gain[k] = std::min(0.9995f, gk);
      g.high_ratio[k] = std::pow(10.0f, -3.0f * loop / (th * ri)) / gk;
      g.low_ratio[k] = std::pow(10.0f, -3.0f * loop / (tl * ri)) / gk;
    }
  }
  for (int s = 0; s < 3; ++s) {
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j) {
      r.spring[s][j] = std::max(j == 0 ? 4.0f : 2.0f, kSpringMs[s][j] * sf * ms);
      sum += r.spring[s][j];
    }
    g.spring_gain[s] = freeze_ ? 1.0f : std::min(0.9995f, std::pow(10.0f, -3.0f * 1.24f * sum / (t * ri)));
    g.spring_coef[s] = freeze_ ? 1.0f : g.a_high;
  }
  g.spring_dc_coef = 1.0f - std::exp(-kTwoPi * std::min(180.0f, 0.45f * ri) / ri);
  const float z = std::min(0.42f * ri, 1.4f * f_high_);
  g.spring_out_coef = z > 0.0f ? 1.0f - std::exp(-kTwoPi * std::min(0.45f * ri, std::max(20.0f, z)) / ri) : 0.0f;

  r.predelay = std::max(1.0f, p_.predelayMs * rate_ / 1000.0f);
  const float host_ms = rate_ / 1000.0f;
  for (int k = 0; k < 8; ++k) {
    r.er_left[k] = std::max(1.0f, (p_.erDelayMs + kEarlyMs[k] * sf) * host_ms);
    r.er_right[k] = std::max(1.0f, (p_.erDelayMs + 0.6f + 1.07f * kEarlyMs[k] * sf) * host_ms);
  }
  hold_time_ = 0.08f + 0.42f * p_.size;
  g.er_mix = mode_ <= 4 ? 0.72f * p_.erLevel : 0.0f;
  level_target_ = std::pow(10.0f, kLevelDb[mode_] / 20.0f);
  if (kScaledByTime[mode_]) level_target_ *= std::pow(std::max(0.3f, t) * 0.5f, -0.3f);
  if (level_ < 0.0f) level_ = level_target_;
  dither_hold_ = freeze_ ? 0xFFFFFFFFu : static_cast<std::uint32_t>(1.7f * t * ri) + 1;

  // The effect modes.
  g.g_delay = std::min(0.95f, 0.95f * p_.feedback);
  g.g_mod = std::clamp(0.88f * p_.feedback, 0.0f, 0.94f);
  r.delay_left = std::max(2.0f, p_.delayAMs * host_ms);
  r.delay_right = std::max(2.0f, p_.delayBMs * host_ms);
  g.delay_depth = 8.0f * p_.modDepth * rate_ / 1000.0f;
  g.mod_depth = p_.modDepth;
  g.am_depth = p_.amDepth;
  const float fc = std::clamp(std::min(f_high_, 0.45f * rate_), 20.0f, 0.45f * rate_);
  g.c_feedback = 1.0f - std::exp(-kTwoPi * fc / rate_);
  static constexpr float kChorusLeft[3] = {11, 16, 21}, kChorusRight[3] = {12.2f, 17.2f, 22.2f};
  static constexpr float kChorusRate[3] = {0.83f, 1.0f, 1.21f};
  static constexpr float kEnsembleLeft[4] = {13, 17.5f, 22, 26.5f}, kEnsembleRight[4] = {14.5f, 19, 23.5f, 28};
  static constexpr float kEnsembleRate[4] = {0.67f, 0.89f, 1.13f, 1.37f};
  auto voices = [&](const float* left, const float* right, const float* rates, int count, float depth_ms) {
    left_voices_.count = right_voices_.count = count;
    for (int k = 0; k < count; ++k) {
      left_voices_.base[k] = left[k] * host_ms;
      right_voices_.base[k] = right[k] * host_ms;
      left_voices_.rate[k] = right_voices_.rate[k] = rates[k] * p_.modHz;
    }
    r.voice_depth = depth_ms * host_ms;
  };
  if (mode_ == static_cast<int>(Rev7Mode::Chorus)) {
    voices(kChorusLeft, kChorusRight, kChorusRate, 3, 5.5f * p_.modDepth);
  } else if (mode_ == static_cast<int>(Rev7Mode::Ensemble)) {
    voices(kEnsembleLeft, kEnsembleRight, kEnsembleRate, 4, 8.0f * p_.modDepth);
  } else {
    static constexpr float kLeft[1] = {0.35f}, kRight[1] = {0.6f}, kRate[1] = {1.0f};
    voices(kLeft, kRight, kRate, 1, 3.8f * p_.modDepth + 0.4f);
  }
  gains_.start(fresh_);
  reads_.aim(r, fresh_);
}

void Rev7Engine::set_voice_phases() {
  switch (static_cast<Rev7Mode>(mode_)) {
    case Rev7Mode::Chorus:
      left_voices_.phase = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 0.0f};
      right_voices_.phase = {0.5f, 0.8333f, 1.1667f, 0.0f};
      break;
    case Rev7Mode::Ensemble:
      left_voices_.phase = {0.0f, 0.25f, 0.5f, 0.75f};
      right_voices_.phase = {0.5f, 0.75f, 0.0f, 0.25f};
      break;
    case Rev7Mode::Flanger:
    case Rev7Mode::ReverbFlange:
      left_voices_.phase = {0.0f, 0.0f, 0.0f, 0.0f};
      right_voices_.phase = {0.25f, 0.0f, 0.0f, 0.0f};
      break;
    default: break;
  }
}

StereoSample Rev7Engine::internal_step(float mid, float side, bool spring) {
  const float a_in = mid + 0.5f * side, b_in = mid - 0.5f * side;
  const float t = spring ? std::max(std::fabs(mid + side), std::fabs(mid)) : std::max(std::fabs(a_in), std::fabs(b_in));
  const std::uint32_t before = silence_;
  if (t > 1e-5f) silence_ = 0;
  else if (silence_ != 0xFFFFFFFFu) ++silence_;
  // Once the input has been silent for the hold, writes truncate: the tail gates itself.
  const bool dither = spring ? silence_ < dither_hold_ : (t > 1e-6f || before < dither_hold_);
  const Gains& g = gains_.now;
  // Frozen reads lie on whole samples.
  auto held = [&](const VintageLine& line, const Reads& r, float delay) {
    return r.frozen ? dsp::read_whole(line, delay) : dsp::read_cubic(line, delay);
  };

  if (spring) {
    float left = 0.0f, right = 0.0f;
    for (int s = 0; s < 3; ++s) {
      auto& lines = springs_[s];
      const float o = reads_.read([&](const Reads& r) { return held(lines[0], r, r.spring[s][0]); });
      float x = o;
      for (int j = 1; j < 4; ++j) {
        const float r = reads_.read([&](const Reads& at) { return held(lines[j], at, at.spring[s][j]); });
        const float w = x + 0.62f * r;
        dsp::write(lines[j], w, dither);
        x = r - 0.62f * w;
      }
      spring_lp_[s] += (x - spring_lp_[s]) * g.spring_coef[s];
      dsp::write(lines[0], spring_lp_[s] * g.spring_gain[s] + kSpringIn[s][0] * mid + kSpringIn[s][1] * (mid + side),
                 dither);
      left += o * kSpringOut[s][0];
      right += o * kSpringOut[s][1];
    }
    spring_dc_ += (left - spring_dc_) * g.spring_dc_coef;
    const float c = g.spring_out_coef;
    const float u = spring_state_ + (left - spring_dc_ - spring_state_) * c;
    spring_state_ = u + (right - spring_dc_ - u) * c;
    return {u, spring_state_};
  }

  float a = a_in, b = b_in;
  for (int k = 0; k < 6; ++k) {
    VintageLine& la = chains_[0][k];
    const float ra = dsp::read_linear(la, chain_delay_a_[k]);
    const float wa = a + g.g1 * ra;
    dsp::write(la, wa, dither);
    a = ra - g.g1 * wa;
    VintageLine& lb = chains_[1][k];
    const float rb = dsp::read_linear(lb, chain_delay_b_[k]);
    const float wb = b + g.g1 * rb;
    dsp::write(lb, wb, dither);
    b = rb - g.g1 * wb;
  }

  std::array<float, 8> y;
  float sum = 0.0f;
  for (int k = 0; k < 8; ++k) {
    const float v = reads_.read([&](const Reads& r) { return held(tank_[k], r, r.tank[k]); });
    hp_[k] += (v - hp_[k]) * g.a_high;
    lp_[k] += (v - lp_[k]) * g.a_low;
    y[k] = g.gain[k] * (v + (v - hp_[k]) * (g.high_ratio[k] - 1.0f) + (g.low_ratio[k] - 1.0f) * lp_[k]);
    sum += y[k];
  }
  const float s = 0.25f * sum;
  const float inject = a + b, m = 0.15f * (a - b);
  for (int k = 0; k < 8; ++k) {
    advance(allpass_phase_[k], kTankLfoHz[k] / ri_);
    const float swing = g.tank_depth * sine(allpass_phase_[k]);
    const float r = reads_.read([&](const Reads& at) {
      return dsp::read_cubic(tank_allpass_[k], at.allpass[k] + (at.frozen ? 0.0f : swing));
    });
    const float q = 0.35f * (k % 2 == 1 ? -inject : inject) + (s - y[k]) + m - g.g2 * r;
    dsp::write(tank_allpass_[k], q, dither);
    float z = g.g2 * q + r;
    if (warmth_ > 0.0f) {
      dc_[k] += (z - dc_[k]) * dc_coef_;
      z = dsp::warm_saturate(z - dc_[k], warmth_);
    }
    dsp::write(tank_[k], z, dither);
  }
  float left = 0.0f, right = 0.0f;
  for (int k = 0; k < 8; ++k) {
    advance(tap_phase_[k], (0.21f + 0.037f * static_cast<float>(k)) / ri_);
    const float tap = reads_.read([&](const Reads& r) {
      const float u = std::max(r.tap_depth + 2.0f, r.tank[k] - r.tap_depth - 2.0f);
      return r.frozen ? dsp::read_whole(tank_[k], u) : dsp::read_cubic(tank_[k], r.tap_depth * sine(tap_phase_[k]) + u);
    });
    left += kLeftSign[k] * tap;
    right += kRightSign[k] * tap;
  }
  return {0.25f * left, 0.25f * right};
}

StereoSample Rev7Engine::render_reverb(float mid, float side, bool spring) {
  const float m = tonewright::fx::vintage_lowpass_run(converter_in_[0], mid);
  const float s = tonewright::fx::vintage_lowpass_run(converter_in_[1], side);
  phase_ += increment_;
  if (phase_ >= 1.0f) {
    phase_ -= 1.0f;
    const float f = std::min(1.0f, phase_ / increment_);
    const StereoSample o = internal_step(m + (previous_mid_ - m) * f, s + (previous_side_ - s) * f, spring);
    previous_out_ = current_out_;
    current_out_ = o;
  }
  previous_mid_ = m;
  previous_side_ = s;
  const float l = previous_out_.left + (current_out_.left - previous_out_.left) * phase_;
  const float r = previous_out_.right + (current_out_.right - previous_out_.right) * phase_;
  return {tonewright::fx::vintage_lowpass_run(converter_out_[0], l),
          tonewright::fx::vintage_lowpass_run(converter_out_[1], r)};
}

float Rev7Engine::gate(float mid) {
  const float level = std::fabs(mid);
  gate_env_ += (level - gate_env_) * (level > gate_env_ ? 0.01f : 0.002f);
  const float tick = 1.0f / rate_;
  switch (gate_state_) {
    case 0:
      if (gate_env_ > 0.004f) gate_state_ = 1;
      break;
    case 1:
      gate_gain_ += attack_step_;
      if (gate_gain_ >= 1.0f) {
        gate_gain_ = 1.0f;
        gate_state_ = 2;
        gate_counter_ = hold_time_;
      }
      break;
    case 2:
      if (gate_env_ > 0.004f) {
        gate_counter_ = hold_time_ - tick;
      } else {
        gate_counter_ -= tick;
        if (gate_counter_ <= 0.0f) gate_state_ = 3;
      }
      break;
    default:
      gate_gain_ -= release_step_;
      if (gate_gain_ <= 0.0f) {
        gate_gain_ = 0.0f;
        gate_state_ = 0;
      }
      break;
  }
  if (mode_ != static_cast<int>(Rev7Mode::Reverse)) return gate_gain_;
  switch (gate_state_) {
    case 0:
    case 1: return 0.0f;
    case 2: return 1.0f - std::clamp(gate_counter_ / hold_time_, 0.0f, 1.0f);
    default:
      // The reverse gate closes three times as fast.
      gate_gain_ = std::max(0.0f, gate_gain_ - reverse_step_);
      return gate_gain_;
  }
}

StereoSample Rev7Engine::process(float left, float right) {
  if (pending_mode_ != kNone) {
    fade_ -= fade_step_;
    if (fade_ <= 0.0f) {
      mode_ = pending_mode_;
      reset();
      set_voice_phases();
      fade_ = 0.0f;
      fresh_ = true;
      derive();
      // The new mode starts empty: its input rises from nothing, so that a
      // running signal does not enter it with a step.
      input_gain_ = 0.0f;
    }
  } else if (pending_rate_) {
    fade_ -= fade_step_;
    if (fade_ <= 0.0f) {
      fade_ = 0.0f;
      pending_rate_ = false;
      set_rate_mode(pending_rate_mode_);
      clear();
      derive();
      input_gain_ = 0.0f;
    }
  } else {
    fade_ = std::min(1.0f, fade_ + fade_step_);
  }
  fresh_ = false;
  gains_.step();
  reads_.step();
  const Gains& g = gains_.now;

  input_gain_ = freeze_ ? std::max(0.0f, input_gain_ - input_step_) : std::min(1.0f, input_gain_ + input_step_);
  const float rise = tonewright::fx::smooth_step(input_gain_);
  const float xl = rise * left, xr = rise * right;
  mid_line_.write((xl + xr) * 0.5f);
  side_line_.write((xl - xr) * 0.5f);
  const float side = g.side * reads_.read([&](const Reads& r) { return side_line_.read_linear(r.predelay); });
  const float mid = reads_.read([&](const Reads& r) { return mid_line_.read_linear(r.predelay); });

  early_a_.write(xl);
  early_b_.write(xr);
  float er_l = 0.0f, er_r = 0.0f;
  for (int k = 0; k < 8; ++k) {
    er_l += kEarlyGain[k] * reads_.read([&](const Reads& r) { return early_a_.read_linear(r.er_left[k]); });
    er_r += kEarlyGain[(k + 3) % 8] * reads_.read([&](const Reads& r) { return early_b_.read_linear(r.er_right[k]); });
  }

  StereoSample core;
  if (mode_ <= static_cast<int>(Rev7Mode::Reverse)) {
    core = render_reverb(mid, side, mode_ == static_cast<int>(Rev7Mode::Spring));
    if (mode_ == static_cast<int>(Rev7Mode::Gate) || mode_ == static_cast<int>(Rev7Mode::Reverse)) {
      const float gate_gain = gate(mid);
      core.left *= gate_gain;
      core.right *= gate_gain;
    }
  } else {
    core = render_effect(xl, xr, mid, side);
  }

  level_ += (level_target_ - level_) * 0.0015f;
  const float gain = level_ * tonewright::fx::smooth_step(fade_);
  const float l = (core.left + g.er_mix * er_l) * gain, r = (g.er_mix * er_r + core.right) * gain;
  const float m = (l + r) * 0.5f, s = (l - r) * 0.5f * g.width;
  return {m + s, m - s};
}

}  // namespace caverla::rev7

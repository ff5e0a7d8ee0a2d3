#include "caverla/engine/src/ir/player.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::ir {
namespace {

// 0 to 1 with level ends: the cross-fade's weight at position x.
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }

float cut_coefficient(float hz, float rate) {
  const float f = dsp::clamp_finite(hz, 1.0f, 0.49f * rate, 1.0f);
  return 1.0f - std::exp(-2.0f * 3.14159265358979f * f / rate);
}

}  // namespace

IrPlayer::IrPlayer(float rate)
    : ring_left_(static_cast<std::size_t>(std::floor(rate / 4.0f)) + 4, 0.0f),
      ring_right_(ring_left_.size(), 0.0f),
      rate_(rate),
      delay_coef_(dsp::smoothing(0.02f, rate)),
      fade_step_(1.0f / std::max(0.02f * rate, 1.0f)) {
  low_coef_ = cut_coefficient(20.0f, rate);
  high_coef_ = cut_coefficient(20000.0f, rate);
}

void IrPlayer::update(const IrParams& s) {
  low_coef_ = cut_coefficient(s.lowCut, rate_);
  high_coef_ = cut_coefficient(s.highCut, rate_);
  gain_target_ = std::pow(10.0f, dsp::clamp_finite(s.level, -96.0f, 36.0f, 0.0f) / 20.0f);
  mix_target_ = dsp::clamp_finite(s.mix / 100.0f, 0.0f, 1.0f, 1.0f);
  width_ = dsp::clamp_finite(s.width / 64.0f, 0.0f, 2.0f, 1.0f);
  const float longest = static_cast<float>(ring_left_.size() - 2);
  delay_target_ = dsp::clamp_finite(rate_ * s.delay / 1000.0f, 0.0f, longest, 0.0f);
  on_ = true;
  if (!initialised_) {
    gain_ = gain_target_;
    mix_ = mix_target_;
    delay_ = delay_target_;
    initialised_ = true;
  }
}

IrPlayerParts IrPlayer::process_parts(float xl, float xr) {
  if (!on_ || (!current_ && (!previous_ || fade_ >= 1.0f))) return {};
  gain_ += (gain_target_ - gain_) * 0.002f;
  mix_ += (mix_target_ - mix_) * 0.002f;
  float wl = 0.0f, wr = 0.0f;
  if (current_) {
    float in = 1.0f;
    if (input_ramp_ < 1.0f) {
      input_ramp_ = std::min(input_ramp_ + fade_step_, 1.0f);
      in = smooth(input_ramp_);
    }
    wl = current_->convolvers.left.process(in * xl);
    wr = current_->convolvers.right.process(in * xr);
  }
  if (fade_ < 1.0f) {
    float pl = 0.0f, pr = 0.0f;
    if (previous_) {
      pl = previous_->convolvers.left.process(xl);
      pr = previous_->convolvers.right.process(xr);
    }
    // Snap the last step, which float rounding would otherwise leave a hair short.
    fade_ = fade_ + fade_step_ > 1.0f - 0.5f * fade_step_ ? 1.0f : fade_ + fade_step_;
    // The new impulse's share already rises with its input.
    const float keep = 1.0f - fade_;
    wl += pl * keep;
    wr += pr * keep;
  }
  low_left_ += (wl - low_left_) * low_coef_;
  low_right_ += (wr - low_right_) * low_coef_;
  high_left_ += ((wl - low_left_) - high_left_) * high_coef_;
  high_right_ += ((wr - low_right_) - high_right_) * high_coef_;
  delay_ += (delay_target_ - delay_) * delay_coef_;
  const float mid = (high_left_ + high_right_) * 0.5f;
  const float side = (high_left_ - high_right_) * 0.5f * width_;
  ring_left_[write_] = mid + side;
  ring_right_[write_] = mid - side;
  float yl = ring_left_[write_], yr = ring_right_[write_];
  if (delay_ > 0.001f) {
    const std::size_t n = ring_left_.size();
    float p = static_cast<float>(write_) - delay_;
    if (p < 0.0f) p += static_cast<float>(n);
    const float fl = std::floor(p);
    const std::size_t i = static_cast<std::size_t>(fl) % n;
    const std::size_t next = i + 1 == n ? 0 : i + 1;
    const float t = p - fl;
    yl = ring_left_[i] * (1.0f - t) + ring_left_[next] * t;
    yr = ring_right_[i] * (1.0f - t) + ring_right_[next] * t;
  }
  write_ = write_ + 1 == ring_left_.size() ? 0 : write_ + 1;
  // Output = x + (y g - x) mix, kept apart as what is added and what stays.
  return {yl * gain_ * mix_, yr * gain_ * mix_, 1.0f - mix_};
}

void IrPlayer::clear_signal() {
  std::fill(ring_left_.begin(), ring_left_.end(), 0.0f);
  std::fill(ring_right_.begin(), ring_right_.end(), 0.0f);
  high_left_ = high_right_ = low_left_ = low_right_ = 0.0f;
  write_ = 0;
}

void IrPlayer::reset() {
  if (current_) {
    current_->convolvers.left.reset();
    current_->convolvers.right.reset();
  }
  fade_ = 1.0f;
  input_ramp_ = 1.0f;
  clear_signal();
  initialised_ = false;
}

std::unique_ptr<PreparedIr> IrPlayer::install(std::unique_ptr<PreparedIr> next) {
  const bool fading = previous_ && fade_ < 1.0f;
  std::unique_ptr<PreparedIr> retired = std::move(previous_);
  const bool had_current = current_ != nullptr;
  previous_ = std::move(current_);
  current_ = std::move(next);
  fade_ = had_current ? 0.0f : 1.0f;
  input_ramp_ = had_current ? 0.0f : 1.0f;
  if (!had_current && !fading) {
    clear_signal();
    initialised_ = false;
  }
  return retired;
}

std::unique_ptr<PreparedIr> IrPlayer::take_retired() {
  if (previous_ && fade_ >= 1.0f) return std::move(previous_);
  return nullptr;
}

}  // namespace caverla::ir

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

void IrPlayer::process_parts(const float* xl, const float* xr, float* wet_left, float* wet_right, float* dry,
                             std::size_t n) {
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t m = std::min(kBlock, n - at);
    process_chunk(xl + at, xr + at, wet_left + at, wet_right + at, dry + at, m);
  }
}

void IrPlayer::process_chunk(const float* xl, const float* xr, float* wl, float* wr, float* dry, std::size_t n) {
  Scratch& s = *scratch_;
  // The cross-fade is the same whatever the signal: its samples are a prefix
  // of the block, and without a current impulse nothing plays after it.
  std::size_t fading = 0;
  if (on_ && (current_ || previous_)) {
    while (fading < n && fade_ < 1.0f) {
      // Snap the last step, which float rounding would otherwise leave a hair short.
      fade_ = fade_ + fade_step_ > 1.0f - 0.5f * fade_step_ ? 1.0f : fade_ + fade_step_;
      // The new impulse's share already rises with its input.
      s.keep[fading++] = 1.0f - fade_;
    }
  }
  const std::size_t live = !on_ ? 0 : current_ ? n : previous_ ? fading : 0;
  for (std::size_t i = live; i < n; ++i) wl[i] = 0.0f, wr[i] = 0.0f, dry[i] = 1.0f;
  if (live == 0) return;
  // Locals over the loops: the members could alias the buffers as far as the
  // compiler knows.
  float gain = gain_, mix = mix_;
  const float gain_target = gain_target_, mix_target = mix_target_;
  // A glide whose step no longer moves it is left out of the loop.
  if (gain + (gain_target - gain) * 0.002f == gain && mix + (mix_target - mix) * 0.002f == mix) {
    std::fill(s.gain.begin(), s.gain.begin() + live, gain);
    std::fill(s.mix.begin(), s.mix.begin() + live, mix);
  } else {
    for (std::size_t i = 0; i < live; ++i) {
      gain += (gain_target - gain) * 0.002f;
      mix += (mix_target - mix) * 0.002f;
      s.gain[i] = gain;
      s.mix[i] = mix;
    }
    gain_ = gain, mix_ = mix;
  }
  if (current_) {
    const float* in_l = xl;
    const float* in_r = xr;
    if (input_ramp_ < 1.0f) {
      for (std::size_t i = 0; i < live; ++i) {
        float in = 1.0f;
        if (input_ramp_ < 1.0f) {
          input_ramp_ = std::min(input_ramp_ + fade_step_, 1.0f);
          in = smooth(input_ramp_);
        }
        s.in_left[i] = in * xl[i];
        s.in_right[i] = in * xr[i];
      }
      in_l = s.in_left.data();
      in_r = s.in_right.data();
    }
    current_->convolvers.left.process(in_l, wl, live);
    current_->convolvers.right.process(in_r, wr, live);
  } else {
    std::fill(wl, wl + live, 0.0f);
    std::fill(wr, wr + live, 0.0f);
  }
  if (fading > 0) {
    if (previous_) {
      previous_->convolvers.left.process(xl, s.previous_left.data(), fading);
      previous_->convolvers.right.process(xr, s.previous_right.data(), fading);
    } else {
      std::fill(s.previous_left.begin(), s.previous_left.begin() + fading, 0.0f);
      std::fill(s.previous_right.begin(), s.previous_right.begin() + fading, 0.0f);
    }
    for (std::size_t i = 0; i < fading; ++i) {
      wl[i] += s.previous_left[i] * s.keep[i];
      wr[i] += s.previous_right[i] * s.keep[i];
    }
  }
  const std::size_t ring = ring_left_.size();
  float* const ring_l = ring_left_.data();
  float* const ring_r = ring_right_.data();
  float low_l = low_left_, low_r = low_right_, high_l = high_left_, high_r = high_right_, delay = delay_;
  const float low_coef = low_coef_, high_coef = high_coef_, delay_target = delay_target_, delay_coef = delay_coef_;
  const float width = width_;
  std::size_t write = write_;
  // Without a pre-delay (its glide settled at none) the output is the ring's
  // newest sample; the ring is still written for a delay that comes later.
  const bool direct = delay + (delay_target - delay) * delay_coef == delay && !(delay > 0.001f);
  if (direct) {
    for (std::size_t i = 0; i < live; ++i) {
      low_l += (wl[i] - low_l) * low_coef;
      low_r += (wr[i] - low_r) * low_coef;
      high_l += ((wl[i] - low_l) - high_l) * high_coef;
      high_r += ((wr[i] - low_r) - high_r) * high_coef;
      const float mid = (high_l + high_r) * 0.5f;
      const float side = (high_l - high_r) * 0.5f * width;
      ring_l[write] = mid + side;
      ring_r[write] = mid - side;
      wl[i] = ring_l[write];
      wr[i] = ring_r[write];
      write = write + 1 == ring ? 0 : write + 1;
    }
  } else {
    for (std::size_t i = 0; i < live; ++i) {
      low_l += (wl[i] - low_l) * low_coef;
      low_r += (wr[i] - low_r) * low_coef;
      high_l += ((wl[i] - low_l) - high_l) * high_coef;
      high_r += ((wr[i] - low_r) - high_r) * high_coef;
      delay += (delay_target - delay) * delay_coef;
      const float mid = (high_l + high_r) * 0.5f;
      const float side = (high_l - high_r) * 0.5f * width;
      ring_l[write] = mid + side;
      ring_r[write] = mid - side;
      float yl = ring_l[write], yr = ring_r[write];
      if (delay > 0.001f) {
        float p = static_cast<float>(write) - delay;
        if (p < 0.0f) p += static_cast<float>(ring);
        const float fl = std::floor(p);
        const std::size_t k = static_cast<std::size_t>(fl) % ring;
        const std::size_t next = k + 1 == ring ? 0 : k + 1;
        const float t = p - fl;
        yl = ring_l[k] * (1.0f - t) + ring_l[next] * t;
        yr = ring_r[k] * (1.0f - t) + ring_r[next] * t;
      }
      write = write + 1 == ring ? 0 : write + 1;
      wl[i] = yl;
      wr[i] = yr;
    }
  }
  // Output = x + (y g - x) mix, kept apart as what is added and what stays.
  for (std::size_t i = 0; i < live; ++i) wl[i] = wl[i] * s.gain[i] * s.mix[i];
  for (std::size_t i = 0; i < live; ++i) wr[i] = wr[i] * s.gain[i] * s.mix[i];
  for (std::size_t i = 0; i < live; ++i) dry[i] = 1.0f - s.mix[i];
  low_left_ = low_l, low_right_ = low_r, high_left_ = high_l, high_right_ = high_r, delay_ = delay;
  write_ = write;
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

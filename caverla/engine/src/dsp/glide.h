// How the units change settings while they sound. Values that would click if
// they jumped (gains, coefficients, levels) glide to their targets; lengths
// that would step the signal if they jumped are read twice for a while, at
// the old and at the new length, cross-fading from one to the other.
//
//   Glide<Gains> gains(rate);       gains.target = ...; gains.start(fresh);   // per block
//   gains.step();                   // per sample, then read gains.now
//   CrossFade<Lengths> reads(rate); reads.aim(lengths, fresh);                 // per block
//   reads.step();                   // per sample; reads.read([&](const Lengths& l) { ... })
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::dsp {

// `Values` is a record of floats only. After `start`, `now` follows `target`
// with a 20 ms one-pole for 200 ms, then lands on it; settled, `now` is the
// target exactly, so a unit at rest computes what it would without the glide.
template <class Values>
class Glide {
  static_assert(std::is_trivially_copyable_v<Values> && sizeof(Values) % sizeof(float) == 0);
  using Floats = std::array<float, sizeof(Values) / sizeof(float)>;

 public:
  explicit Glide(float rate)
      : coef_(smoothing(0.02f, std::max(rate, 1.0f))), length_(static_cast<int>(std::max(0.2f * rate, 1.0f))) {}

  Values now{}, target{};

  // After the targets are set; `at_once` when nothing has sounded since a reset.
  void start(bool at_once) {
    if (at_once) snap();
    else left_ = length_;
  }
  void snap() {
    now = target;
    left_ = 0;
  }
  void step() {
    if (left_ == 0) return;
    if (--left_ == 0) {
      now = target;
      return;
    }
    Floats a = std::bit_cast<Floats>(now);
    const Floats b = std::bit_cast<Floats>(target);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] += (b[i] - a[i]) * coef_;
    now = std::bit_cast<Values>(a);
  }

 private:
  float coef_;
  int length_;
  int left_ = 0;
};

// `Lengths` is a comparable record of what places the reads. A new target
// cross-fades the reads (over 30 ms unless said) from the lengths in use to
// it; one that arrives during a fade waits for it to end.
template <class Lengths>
class CrossFade {
 public:
  explicit CrossFade(float rate, float seconds = 0.03f) : step_(1.0f / std::max(seconds * rate, 1.0f)) {}

  // Once per block; `at_once` when nothing has sounded since a reset.
  void aim(const Lengths& target, bool at_once) {
    target_ = target;
    if (at_once) {
      now_ = from_ = target;
      position_ = 1.0f;
      weight_ = 1.0f;
      moved_ = false;
    } else {
      moved_ = !(target_ == now_);
    }
  }
  // Once per sample, before the reads.
  void step() {
    if (position_ >= 1.0f) {
      if (!moved_) return;
      from_ = now_;
      now_ = target_;
      moved_ = false;
      position_ = 0.0f;
    }
    position_ = std::min(position_ + step_, 1.0f);
    weight_ = tonewright::fx::smooth_step(position_);
  }
  bool fading() const { return position_ < 1.0f; }
  const Lengths& now() const { return now_; }
  const Lengths& from() const { return from_; }
  float weight() const { return weight_; }

  // `read(lengths)` at the lengths in use, blended with the old ones while fading.
  template <class Read>
  float read(Read&& read) const {
    const float v = read(now_);
    if (!fading()) return v;
    const float old = read(from_);
    return old + (v - old) * weight_;
  }

 private:
  Lengths now_{}, from_{}, target_{};
  float position_ = 1.0f, weight_ = 1.0f, step_;
  bool moved_ = false;
};

// How a unit switches what it is while it sounds: its output fades out over
// 10 ms, the caller switches at the bottom and calls `restart`, and the
// output fades back in while the input rises from nothing over 20 ms, since
// the new state starts empty and a running signal would enter it with a step.
class SwitchFade {
 public:
  explicit SwitchFade(float rate)
      : fade_step_(1.0f / std::max(0.01f * rate, 1.0f)), rise_step_(1.0f / std::max(0.02f * rate, 1.0f)) {}

  // Once per sample; true at the bottom of the fade while a switch is `waiting`.
  bool step(bool waiting) {
    if (rise_ < 1.0f) rise_ = std::min(1.0f, rise_ + rise_step_);
    if (waiting) {
      fade_ -= fade_step_;
      return fade_ <= 0.0f;
    }
    if (fade_ < 1.0f) fade_ = std::min(1.0f, fade_ + fade_step_);
    return false;
  }
  void restart() { fade_ = rise_ = 0.0f; }
  // No fade: what a reset leaves.
  void reset() { fade_ = 1.0f; }
  float output() const { return tonewright::fx::smooth_step(fade_); }
  float input() const { return tonewright::fx::smooth_step(rise_); }
  bool rising() const { return rise_ < 1.0f; }
  bool fading() const { return fade_ < 1.0f; }

 private:
  float fade_ = 1.0f, rise_ = 1.0f, fade_step_, rise_step_;
};

}  // namespace caverla::dsp

// The IR layer kind's player, on the audio thread: convolves with the current
// impulse, cross-fades over 20 ms from the previous one, then cuts
// lows and highs, sets the stereo width, pre-delays, and mixes with its dry
// input. Impulses arrive prepared and leave whole, so it never allocates.
#pragma once

#include <memory>
#include <vector>

#include "caverla/engine/src/ir/impulse.h"

namespace caverla::ir {

// One sample of the player split into what it adds and what it keeps: the
// output is dry * input + wet.
struct IrPlayerParts {
  float wet_left = 0.0f;
  float wet_right = 0.0f;
  float dry = 1.0f;
};

class IrPlayer {
 public:
  explicit IrPlayer(float rate);

  void update(const IrParams& settings);
  IrPlayerParts process_parts(float left, float right);
  void process(float& left, float& right) {
    const IrPlayerParts p = process_parts(left, right);
    left = left * p.dry + p.wet_left;
    right = right * p.dry + p.wet_right;
  }
  void reset();

  // The current impulse becomes the previous one and fades out over 20 ms
  // while `next` (possibly nothing) fades in. Returns the impulse that was
  // still fading, if any, for the caller to free off the audio thread.
  std::unique_ptr<PreparedIr> install(std::unique_ptr<PreparedIr> next);
  // The previous impulse once its fade has finished, else nothing.
  std::unique_ptr<PreparedIr> take_retired();

  bool has_impulse() const { return current_ != nullptr; }
  float fade() const { return fade_; }
  std::size_t ring_length() const { return ring_left_.size(); }

 private:
  void clear_signal();

  std::vector<float> ring_left_, ring_right_;
  std::unique_ptr<PreparedIr> current_, previous_;
  float fade_ = 1.0f;
  // While an impulse replaces another, its convolvers are fed a rising copy
  // of the input (0 to 1 with the cross-fade): they start empty, and a
  // signal entering them at full level would ring out its own onset.
  float input_ramp_ = 1.0f;
  std::size_t write_ = 0;
  float high_left_ = 0, high_right_ = 0, high_coef_ = 1, low_left_ = 0, low_right_ = 0, low_coef_ = 0;
  float rate_;
  float delay_target_ = 0, delay_ = 0, delay_coef_;
  float gain_ = 1, mix_ = 1, gain_target_ = 1, mix_target_ = 1, width_ = 1, fade_step_;
  bool on_ = false, initialised_ = false;
};

}  // namespace caverla::ir

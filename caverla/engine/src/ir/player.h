// The IR layer kind's player, on the audio thread: convolves with the current
// impulse, cross-fades over 20 ms from the previous one, then cuts
// lows and highs, sets the stereo width, pre-delays, and mixes with its dry
// input. Impulses arrive prepared and leave whole, so it never allocates.
// It takes a sample at a time or a block, and a block goes through the
// convolvers whole, so they take their block path.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "caverla/engine/src/dsp/zeroed.h"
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

  static constexpr std::size_t kBlock = 256;

  void update(const IrParams& settings);
  IrPlayerParts process_parts(float left, float right) {
    IrPlayerParts p;
    process_parts(&left, &right, &p.wet_left, &p.wet_right, &p.dry, 1);
    return p;
  }
  // The same for n samples: wet pair and dry share per sample.
  void process_parts(const float* left, const float* right, float* wet_left, float* wet_right, float* dry,
                     std::size_t n);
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
  std::size_t ring_length() const { return ring_length_; }

 private:
  void clear_signal();
  void process_chunk(const float* left, const float* right, float* wet_left, float* wet_right, float* dry,
                     std::size_t n);

  // Per-block scratch: the ramped input, the previous impulse's output and
  // its cross-fade weights, the smoothed gain and mix, the cut output.
  struct Scratch {
    alignas(32) std::array<float, kBlock> in_left, in_right, previous_left, previous_right, keep, gain, mix,
        filtered_left, filtered_right;
  };
  std::unique_ptr<Scratch> scratch_ = std::make_unique<Scratch>();

  // The pre-delay rings, zero until first written: a layer that never
  // plays an impulse writes none of their pages.
  std::size_t ring_length_;
  dsp::ZeroedBlock rings_;
  float* ring_left_;
  float* ring_right_;
  bool ring_written_ = false;  // since built or last cleared
  std::unique_ptr<PreparedIr> current_, previous_;
  float fade_ = 1.0f;
  // While an impulse replaces another, its convolvers are fed a rising copy
  // of the input (0 to 1 with the cross-fade): they start empty, and a
  // signal entering them at full level would ring out its own onset.
  float input_ramp_ = 1.0f;
  std::size_t write_ = 0;
  // The 20 Hz and 20 kHz cuts, one-pole low-passes (the low cut keeps what
  // its low-pass leaves). A block runs four samples a step: `c` is the
  // step, `a` and `a2` the pole and its square for the samples inside a
  // step, `q[k]` is 1 - pole^(k+1) for the state carried in, worked out in
  // double so that the level at DC stays exact.
  struct Pole {
    float c = 0, a = 1, a2 = 1;
    std::array<float, 4> q{};
  };
  struct Cuts {
    Pole low, high;
  };
  static Pole pole(float c);
  // The cuts over n samples of both sides, the states carried in and out.
  static void cut_run(const Cuts& cuts, const float* left, const float* right, float* out_left, float* out_right,
                      std::size_t n, float& low_left, float& low_right, float& high_left, float& high_right);
  Cuts cuts_;
  float high_left_ = 0, high_right_ = 0, low_left_ = 0, low_right_ = 0;
  float rate_;
  float delay_target_ = 0, delay_ = 0, delay_coef_;
  float gain_ = 1, mix_ = 1, gain_target_ = 1, mix_target_ = 1, width_ = 1, fade_step_;
  bool on_ = false, initialised_ = false;
};

}  // namespace caverla::ir

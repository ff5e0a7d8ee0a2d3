// Zero-latency partitioned convolution of one channel, one sample at a time:
// a 256-tap direct head and three FFT stages (partitions of 256, 2048 and
// 8192 samples) whose latencies equal their start offsets, so the output is
// the exact convolution sum with no added delay. The larger stages spread
// their transform work evenly over the following block.
//
//   Convolver c;  c.build(impulse);   // worker thread: allocates
//   float y = c.process(x);            // audio thread: no allocation
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "caverla/engine/src/ir/fft.h"

namespace caverla::ir {

class ConvolverStage {
 public:
  ConvolverStage(std::uint32_t partition, bool immediate, const float* impulse, std::size_t length);

  // Adds this stage's share to one output sample and takes the input sample.
  float process(float x);
  void reset();

 private:
  void run_step();
  void multiply_accumulate(std::uint32_t partition, std::uint32_t slot);
  void block_end();

  // Frames and impulse parts are real: the stage transforms them at half size.
  std::shared_ptr<const RealFft> plan_;
  std::uint32_t p_, b_, k_, lg_;
  bool immediate_;
  std::vector<float> spectrum_re_, spectrum_im_;  // K x B impulse spectra
  std::vector<float> history_re_, history_im_;    // K x B input spectra, a ring
  std::vector<float> previous_, current_, frame_;
  std::vector<float> work_re_, work_im_, acc_re_, acc_im_;
  std::array<std::vector<float>, 2> output_;
  std::uint32_t newest_ = 0, stored_ = 0, input_count_ = 0;
  std::uint32_t read_buffer_ = 0, read_position_ = 0, write_buffer_ = 1;
  std::uint32_t steps_due_ = 0, steps_done_ = 0, period_samples_ = 0;
};

class Convolver {
 public:
  static constexpr std::uint32_t kHead = 256;

  // An inactive convolver: silent until built.
  Convolver();

  // (Re)builds from an impulse; trailing exact zeros are trimmed first, and a
  // silent impulse leaves the convolver inactive. Allocates.
  void build(const std::vector<float>& impulse);
  float process(float x);
  // Clears the signal state, keeps the impulse.
  void reset();

  bool active() const { return active_; }
  std::size_t stage_count() const { return stages_.size(); }

 private:
  alignas(32) std::array<float, kHead> head_{};
  alignas(32) std::array<float, 2 * kHead> history_{};
  std::uint32_t position_ = 0;
  std::vector<ConvolverStage> stages_;
  bool active_ = false;
};

struct ConvolverPair {
  Convolver left;
  Convolver right;
};

// Left from `left`, right from `right`, or from `left` again when `right` is empty.
ConvolverPair make_convolver_pair(const std::vector<float>& left, const std::vector<float>& right);

}  // namespace caverla::ir

// Zero-latency partitioned convolution of one channel: a 64-tap direct head,
// a first FFT stage of 64-sample partitions and larger ones (512 and 4096
// samples, 512 and 2048 from 16385 to 65536 taps, and 16384 for impulses past
// 434176 taps, about 9 s at 48 kHz) whose latencies equal their start offsets
// (the 512-sample stage works at each of its blocks' end, the larger ones
// over the next block), so the output is the exact convolution sum with no
// added delay. Samples come one at a time or in blocks; a block that covers a
// whole 64-sample partition is convolved by the first stage's transform
// alone, so the direct head only runs for partial partitions. The two largest stages spread their transform
// work evenly over the following partition, and silent input frames skip their
// transforms and products. The larger stages' spectra lie in one store per
// convolver, or per pair, with every page present before the first block (in
// large pages when the store is big: platform/memory's ResidentFloats).
//
//   Convolver c;  c.build(impulse);   // worker thread: allocates
//   float y = c.process(x);            // audio thread: no allocation
//   c.process(in, out, n);             // the same, n samples at once
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "caverla/engine/src/ir/fft.h"
#include "platform/memory/zeroed.h"

namespace caverla::ir {

// An impulse as a convolver reads it: `length` samples from `data`, each
// non-finite one taken as zero when `finite_only`, then multiplied by `gain`
// when `scaled`; each value rounds as the same steps on a copy would.
struct ImpulseView {
  const float* data = nullptr;
  std::size_t length = 0;
  float gain = 1.0f;
  bool scaled = false;
  bool finite_only = false;

  float operator[](std::size_t i) const {
    float v = data[i];
    if (finite_only && !std::isfinite(v)) v = 0.0f;
    return scaled ? v * gain : v;
  }
};

// A partition's spectrum and the input spectrum it multiplies (split arrays).
struct SpectrumPair {
  const float *hr, *hi, *xr, *xi;
};

// The 64-sample stage: taps 0 ... 64 K - 1, partition 0 being the head.
class ConvolverFirstStage {
 public:
  static constexpr std::uint32_t kPartition = 64;

  // Taps from..from + length - 1 of the impulse.
  ConvolverFirstStage(const ImpulseView& impulse, std::size_t from, std::size_t length);

  std::uint32_t position() const { return input_count_; }
  // One sample of a partial partition: the share of taps 64 and beyond.
  float partial(float x);
  // A whole partition from its start: all its taps, written to `out`.
  void whole(const float* in, float* out);
  void reset();

 private:
  void transform_frame();
  void next_accumulator();
  void end_partition();

  std::uint32_t k_;
  std::vector<float> spectrum_re_, spectrum_im_;  // K x 65 impulse spectra (fft128.h's order)
  std::vector<float> history_re_, history_im_;    // K x 65 input spectra, a ring
  std::vector<std::uint8_t> silent_;              // per ring slot: an all-zero frame
  std::vector<float> previous_, current_, tail_;
  std::vector<float> acc_re_, acc_im_;  // the next sum; its inverse runs in place
  std::vector<SpectrumPair> pairs_;  // the products of the next sum, made ready at build
  std::uint32_t newest_ = 0, input_count_ = 0;
  bool acc_silent_ = true, tail_ready_ = false;
};

// A stage of P-sample partitions starting 2 P into the impulse, its work
// spread over the period after each block; or, immediate, starting P into it,
// each block's work done when the block ends.
class ConvolverStage {
 public:
  // Its impulse and input spectra go in `store`, store_floats(partition,
  // length) zeros that outlive the stage.
  ConvolverStage(std::uint32_t partition, const ImpulseView& impulse, std::size_t from, std::size_t length,
                 bool immediate, float* store);
  static std::size_t store_floats(std::uint32_t partition, std::size_t length);

  // Adds this stage's share of n output samples to `out` and takes the input.
  void process(const float* in, float* out, std::uint32_t n);
  void reset();

 private:
  void run_step();
  void block_end();

  // Frames and impulse parts are real: the stage transforms them at half size.
  std::shared_ptr<const RealFft> plan_;
  bool immediate_;
  std::uint32_t p_, b_, k_, lg_;  // lg_: pass steps of one half-size transform
  float *spectrum_re_, *spectrum_im_;  // K x B impulse spectra, in the store
  float *history_re_, *history_im_;    // K x B input spectra, a ring, in the store
  std::vector<std::uint8_t> silent_;
  // The last two blocks; the newer one is packed into the work arrays when it
  // completes, so the next one may overwrite the older.
  std::vector<float> previous_, current_;
  std::vector<float> acc_re_, acc_im_;  // P + 1 each: the sum, then its inverse in place
  std::array<std::vector<float>, 2> output_;
  std::vector<SpectrumPair> pairs_;  // the products of this period's sum
  std::uint32_t pair_count_ = 0;
  std::uint32_t newest_ = 0, input_count_ = 0;
  std::uint32_t read_buffer_ = 0, read_position_ = 0, write_buffer_ = 1;
  std::uint32_t steps_due_ = 0, steps_done_ = 0;
  // due * m + P - 1 after m samples of the period, and the next multiple of
  // P at which one more step is due.
  std::uint64_t spread_ = 0, next_goal_at_ = 0;
  bool frame_silent_ = true, acc_silent_ = true;
};

class Convolver {
 public:
  static constexpr std::uint32_t kHead = ConvolverFirstStage::kPartition;

  // An inactive convolver: silent until built.
  Convolver();

  // (Re)builds from an impulse; trailing exact zeros are trimmed first, and a
  // silent impulse leaves the convolver inactive. Allocates.
  void build(const std::vector<float>& impulse) { build(ImpulseView{impulse.data(), impulse.size()}); }
  // The same from a view: no copy of the impulse is made.
  void build(const ImpulseView& impulse);
  // The same with the larger stages' spectra in `store`, store_floats(impulse)
  // zeros that outlive the build (one store serves both of a pair).
  void build(const ImpulseView& impulse, float* store);
  static std::size_t store_floats(const ImpulseView& impulse);
  float process(float x) {
    float y;
    process(&x, &y, 1);
    return y;
  }
  // `in` and `out` do not overlap.
  void process(const float* in, float* out, std::size_t n);
  // Clears the signal state, keeps the impulse.
  void reset();

  bool active() const { return active_; }
  // The FFT stages, the first one included.
  std::size_t stage_count() const { return first_.size() + stages_.size(); }

 private:
  float head(float x);
  void push_history(const float* in, std::uint32_t n);

  alignas(32) std::array<float, kHead> head_{};
  alignas(32) std::array<float, 2 * kHead> history_{};
  std::uint32_t position_ = 0;
  // Input samples since the last non-zero one, up to kHead: the head is silent at kHead.
  std::uint32_t zeros_ = kHead;
  std::vector<ConvolverFirstStage> first_;  // none or one
  std::vector<ConvolverStage> stages_;
  bool active_ = false;
  tramsel::platform::memory::ResidentFloats store_;  // of a build without a store given
};

// The two convolvers' spectra lie in the pair's store: they stay in the pair.
struct ConvolverPair {
  tramsel::platform::memory::ResidentFloats store;
  Convolver left;
  Convolver right;
};

// Left from `left`, right from `right`, or from `left` again when `right` is empty.
ConvolverPair make_convolver_pair(const std::vector<float>& left, const std::vector<float>& right);
ConvolverPair make_convolver_pair(const ImpulseView& left, const ImpulseView& right);

}  // namespace caverla::ir

// Radix-2 complex FFT on split real and imaginary arrays of floats: the
// transform behind the partitioned convolver and the spectrum analyser.
//
//   FftPlan plan(2048);
//   fft(plan, re.data(), im.data());   // in place, forward, unnormalised
#pragma once

#include <cstdint>
#include <vector>

namespace caverla::ir {

class FftPlan {
 public:
  // `size` must be a power of two of at least 4; anything else throws
  // std::invalid_argument. Allocates; off the audio thread.
  explicit FftPlan(std::uint32_t size);

  std::uint32_t size() const { return size_; }
  std::uint32_t log2_size() const { return log2_; }

  // Bit-reversal reordering of both arrays.
  void permute(float* re, float* im) const;
  // Where sample i lands after the bit-reversal reordering.
  std::uint32_t reversed(std::uint32_t i) const { return reversed_[i]; }
  // One decimation-in-time pass of butterfly size `a` (2, 4, ... size).
  void pass(float* re, float* im, std::uint32_t a) const;
  // Passes 2 and 4, or passes a and 2a (a >= 8), in one sweep: the same
  // arithmetic as the single passes with half the memory traffic.
  void first_pass_pair(float* re, float* im) const;
  void pass_pair(float* re, float* im, std::uint32_t a) const;
  // The passes of a whole transform as the steps it takes them in: passes
  // 2 and 4, then pairs a and 2a, and a last single pass where one is left.
  // Step by step gives the same bits as fft() after permute().
  std::uint32_t pass_steps() const { return (log2_ + 1) / 2; }
  void pass_step(float* re, float* im, std::uint32_t step) const;

  // Decimation in frequency, the passes in the reverse order (half-size
  // size/2 down to 1): natural order in, bit-reversed order out, so that a
  // forward transform by these and an inverse by the passes above need no
  // reordering at all. The same number of steps as pass_steps().
  void dif_pass(float* re, float* im, std::uint32_t h) const;
  void dif_pass_step(float* re, float* im, std::uint32_t step) const;

 private:
  std::uint32_t size_;
  std::uint32_t log2_;
  std::vector<float> cos_, sin_;
  // The twiddles of each pass laid out contiguously (pass of half-size h at
  // offset h - 1), so that its butterflies run four at a time.
  std::vector<float> pass_cos_, pass_sin_;
  std::vector<std::uint32_t> reversed_;
  // The index pairs (i, reversed i) with i < reversed i: swapping from a list
  // avoids a branch that mispredicts half the time.
  std::vector<std::uint32_t> swaps_;
};

// X[k] = sum x[j] e^(-2 pi i j k / n), in place. The inverse is formed by
// conjugating the input, transforming, and scaling the real part by 1/n.
void fft(const FftPlan& plan, float* re, float* im);

// The transform of n real samples through an n/2-point complex one: even
// samples ride in the real part, odd ones in the imaginary part, and one
// untangling sweep gives bins 0 ... n/2. Split into steps (load, the
// decimation-in-frequency passes of half(), untangle) so that a caller can
// spread the work over time. Work arrays hold at least n/2 + 1 floats each.
//
// The bins come out in the half-size transform's bit-reversed order (bin k at
// position(k)), which is what a convolution wants: its products are taken bin
// by bin, and the inverse takes the bins in that order, so neither direction
// reorders its samples.
class RealFft {
 public:
  // `size` (n) must be a power of two of at least 8.
  explicit RealFft(std::uint32_t size);

  std::uint32_t size() const { return 2 * half_.size(); }
  std::uint32_t bins() const { return half_.size() + 1; }
  const FftPlan& half() const { return half_; }

  // Where bin k (0 ... n/2) lies: bin n/2 last, the others bit-reversed.
  std::uint32_t position(std::uint32_t k) const { return k == half_.size() ? k : half_.reversed(k); }

  // n samples, packed into the work arrays; or the first and the second
  // half of them from two arrays.
  void load(const float* x, float* re, float* im) const;
  void load(const float* first, const float* second, float* re, float* im) const;
  // After the passes of half().dif_pass_step(): bins 0 ... n/2 in place.
  void untangle(float* re, float* im) const;
  // Bins 0 ... n/2 of a spectrum of real samples into the work arrays, ready
  // for half().pass_step() (the inverse runs through the forward transform).
  void load_inverse(const float* bins_re, const float* bins_im, float* re, float* im) const;
  // After those passes: samples `from` ... `from + count - 1` of the
  // normalised inverse; `from` and `count` are even.
  void unload_inverse(const float* re, const float* im, std::uint32_t from, std::uint32_t count,
                      float* out) const;

  // All steps at once.
  void forward(const float* x, float* re, float* im) const;
  void forward(const float* first, const float* second, float* re, float* im) const;
  void inverse(const float* bins_re, const float* bins_im, float* re, float* im, std::uint32_t from,
               std::uint32_t count, float* out) const;

 private:
  FftPlan half_;
  // e^(-2 pi i k / n) at position(k), k = 0 ... n/2 - 1.
  std::vector<float> twiddle_re_, twiddle_im_;
};

}  // namespace caverla::ir

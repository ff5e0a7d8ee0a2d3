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
  // One decimation-in-time pass of butterfly size `a` (2, 4, ... size).
  void pass(float* re, float* im, std::uint32_t a) const;

 private:
  std::uint32_t size_;
  std::uint32_t log2_;
  std::vector<float> cos_, sin_;
  // The twiddles of each pass laid out contiguously (pass of half-size h at
  // offset h - 1), so that its butterflies run four at a time.
  std::vector<float> pass_cos_, pass_sin_;
  std::vector<std::uint32_t> reversed_;
};

// X[k] = sum x[j] e^(-2 pi i j k / n), in place. The inverse is formed by
// conjugating the input, transforming, and scaling the real part by 1/n.
void fft(const FftPlan& plan, float* re, float* im);

}  // namespace caverla::ir

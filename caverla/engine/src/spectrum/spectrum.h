// The output spectrum for the panel's display: the last 2048 output samples,
// Hann-windowed and transformed, as 1024 levels in 0..1 over a 96 dB range,
// smoothed from one analysis to the next.
//
//   Spectrum s(rate);      // allocates
//   s.push(mono);          // audio thread, every sample frame (or push_mid a block)
//   s.compute();           // audio thread, about 30 times a second
//   s.levels();            // 1024 values; bin k is k * rate / 2048 Hz
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/ir/fft.h"

namespace caverla::spectrum {

class Spectrum {
 public:
  static constexpr std::uint32_t kSize = 2048;
  static constexpr std::uint32_t kBins = kSize / 2;

  explicit Spectrum(float sample_rate);

  void push(float sample) {
    ring_[write_] = sample;
    if (++write_ == kSize) write_ = 0;
  }
  // push((left[i] + right[i]) * 0.5) for n frames.
  void push_mid(const float* left, const float* right, std::size_t n);
  void clear();
  // The levels start again from nothing, as after `clear`; the samples stay.
  void clear_levels();
  void compute();
  const std::vector<float>& levels() const { return levels_; }

 private:
  ir::FftPlan plan_;
  std::vector<float> re_, im_, window_, ring_, levels_;
  std::uint32_t write_ = 0;
};

}  // namespace caverla::spectrum

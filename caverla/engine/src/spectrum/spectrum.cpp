#include "caverla/engine/src/spectrum/spectrum.h"

#include <algorithm>
#include <cmath>

namespace caverla::spectrum {

Spectrum::Spectrum(float)
    : plan_(kSize), re_(kSize), im_(kSize), window_(kSize), ring_(kSize, 0.0f), levels_(kBins, 0.0f) {
  // Periodic Hann window, in single precision.
  for (std::uint32_t n = 0; n < kSize; ++n) {
    window_[n] = 0.5f - 0.5f * std::cos(static_cast<float>(n) * 6.2831855f * (1.0f / 2048.0f));
  }
}

void Spectrum::clear() {
  std::fill(ring_.begin(), ring_.end(), 0.0f);
  std::fill(levels_.begin(), levels_.end(), 0.0f);
  write_ = 0;
}

void Spectrum::compute() {
  for (std::uint32_t i = 0; i < kSize; ++i) {
    float x = ring_[(write_ + i) % kSize];
    if (!std::isfinite(x)) x = 0.0f;  // one bad sample must not blank the display for good
    re_[i] = x * window_[i];
    im_[i] = 0.0f;
  }
  ir::fft(plan_, re_.data(), im_.data());
  for (std::uint32_t k = 0; k < kBins; ++k) {
    // A full-scale sine on a bin centre gives 1: the Hann window halves the 1024 of a bare sine.
    const float a = std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]) / 512.0f;
    const float d = 20.0f * std::log10(std::max(a, 1e-9f));
    const float v = std::clamp((d + 96.0f) / 96.0f, 0.0f, 1.0f);
    levels_[k] += (v - levels_[k]) * 0.35f;
  }
}

}  // namespace caverla::spectrum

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

void Spectrum::push_mid(const float* left, const float* right, std::size_t n) {
  // The last kSize frames are all the ring keeps.
  if (n > kSize) {
    left += n - kSize, right += n - kSize;
    n = kSize;
  }
  float* const ring = ring_.data();
  while (n > 0) {
    const std::size_t run = std::min<std::size_t>(n, kSize - write_);
    float* const to = ring + write_;
    for (std::size_t i = 0; i < run; ++i) to[i] = (left[i] + right[i]) * 0.5f;
    left += run, right += run, n -= run;
    write_ = static_cast<std::uint32_t>((write_ + run) % kSize);
  }
}

void Spectrum::clear_levels() { std::fill(levels_.begin(), levels_.end(), 0.0f); }

void Spectrum::compute() {
  // The ring from its oldest sample, in two runs rather than an index
  // wrapped every sample; the loops vectorise.
  const std::uint32_t first = kSize - write_;
  auto windowed = [this](const float* from, std::uint32_t at, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const float x = from[i];
      // One bad sample must not blank the display for good.
      re_[at + i] = (std::isfinite(x) ? x : 0.0f) * window_[at + i];
    }
  };
  windowed(ring_.data() + write_, 0, first);
  windowed(ring_.data(), first, write_);
  std::fill(im_.begin(), im_.end(), 0.0f);
  ir::fft(plan_, re_.data(), im_.data());
  float* const a = im_.data() + kBins;  // the upper half's room: magnitudes, then levels
  for (std::uint32_t k = 0; k < kBins; ++k) {
    // A full-scale sine on a bin centre gives 1: the Hann window halves the 1024 of a bare sine.
    a[k] = std::sqrt(re_[k] * re_[k] + im_[k] * im_[k]) / 512.0f;
  }
  for (std::uint32_t k = 0; k < kBins; ++k) {
    // Far below -96 dB the level is 0 and far above 0 dB it is 1 whatever
    // the logarithm gives, so those bins skip it.
    const float m = a[k];
    if (m < 1.5e-5f) a[k] = 0.0f;
    else if (m > 1.001f) a[k] = 1.0f;
    else a[k] = std::clamp((20.0f * std::log10(std::max(m, 1e-9f)) + 96.0f) / 96.0f, 0.0f, 1.0f);
  }
  for (std::uint32_t k = 0; k < kBins; ++k) levels_[k] += (a[k] - levels_[k]) * 0.35f;
}

}  // namespace caverla::spectrum

#include "caverla/engine/src/ir/fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace caverla::ir {

FftPlan::FftPlan(std::uint32_t size) : size_(size), log2_(0) {
  if (size < 4 || (size & (size - 1)) != 0) {
    throw std::invalid_argument("the FFT size must be a power of two");
  }
  while ((1u << log2_) < size) ++log2_;
  cos_.resize(size / 2);
  sin_.resize(size / 2);
  // Angles in single precision so that every plan of one size agrees bit for bit.
  for (std::uint32_t k = 0; k < size / 2; ++k) {
    float a = static_cast<float>(k) * -6.2831855f / static_cast<float>(size);
    cos_[k] = std::cos(a);
    sin_[k] = std::sin(a);
  }
  reversed_.resize(size);
  for (std::uint32_t i = 0; i < size; ++i) {
    std::uint32_t r = 0;
    for (std::uint32_t b = 0; b < log2_; ++b) {
      if (i & (1u << b)) r |= 1u << (log2_ - 1 - b);
    }
    reversed_[i] = r;
  }
}

void FftPlan::permute(float* re, float* im) const {
  for (std::uint32_t i = 0; i < size_; ++i) {
    std::uint32_t r = reversed_[i];
    if (i < r) {
      std::swap(re[i], re[r]);
      std::swap(im[i], im[r]);
    }
  }
}

void FftPlan::pass(float* re, float* im, std::uint32_t a) const {
  const std::uint32_t h = a / 2;
  const std::uint32_t stride = size_ / a;
  for (std::uint32_t b = 0; b < size_; b += a) {
    float* xr = re + b;
    float* xi = im + b;
    for (std::uint32_t i = 0; i < h; ++i) {
      const float wr = cos_[stride * i];
      const float wi = sin_[stride * i];
      const float yr = xr[h + i], yi = xi[h + i];
      const float tr = wr * yr - wi * yi;
      const float ti = wr * yi + wi * yr;
      xr[h + i] = xr[i] - tr;
      xi[h + i] = xi[i] - ti;
      xr[i] += tr;
      xi[i] += ti;
    }
  }
}

void fft(const FftPlan& plan, float* re, float* im) {
  plan.permute(re, im);
  for (std::uint32_t a = 2; a <= plan.size(); a *= 2) plan.pass(re, im, a);
}

}  // namespace caverla::ir

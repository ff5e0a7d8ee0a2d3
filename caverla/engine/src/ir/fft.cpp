#include "caverla/engine/src/ir/fft.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
  pass_cos_.resize(size);
  pass_sin_.resize(size);
  for (std::uint32_t h = 1; h < size; h *= 2) {
    const std::uint32_t stride = size / (2 * h);
    for (std::uint32_t i = 0; i < h; ++i) {
      pass_cos_[h - 1 + i] = cos_[stride * i];
      pass_sin_[h - 1 + i] = sin_[stride * i];
    }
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
  // The first two passes have trivial twiddles (1, and 1 and -i).
  if (a == 2) {
    for (std::uint32_t b = 0; b < size_; b += 2) {
      const float tr = re[b + 1], ti = im[b + 1];
      re[b + 1] = re[b] - tr, im[b + 1] = im[b] - ti;
      re[b] += tr, im[b] += ti;
    }
    return;
  }
  if (a == 4) {
    for (std::uint32_t b = 0; b < size_; b += 4) {
      float tr = re[b + 2], ti = im[b + 2];
      re[b + 2] = re[b] - tr, im[b + 2] = im[b] - ti;
      re[b] += tr, im[b] += ti;
      tr = im[b + 3], ti = -re[b + 3];  // times -i
      re[b + 3] = re[b + 1] - tr, im[b + 3] = im[b + 1] - ti;
      re[b + 1] += tr, im[b + 1] += ti;
    }
    return;
  }
  const std::uint32_t h = a / 2;
  const float* wc = pass_cos_.data() + (h - 1);
  const float* ws = pass_sin_.data() + (h - 1);
  for (std::uint32_t b = 0; b < size_; b += a) {
    float* xr = re + b;
    float* xi = im + b;
    std::uint32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= h; i += 4) {
      const __m128 wr = _mm_loadu_ps(wc + i), wi = _mm_loadu_ps(ws + i);
      const __m128 yr = _mm_loadu_ps(xr + h + i), yi = _mm_loadu_ps(xi + h + i);
      const __m128 tr = _mm_sub_ps(_mm_mul_ps(wr, yr), _mm_mul_ps(wi, yi));
      const __m128 ti = _mm_add_ps(_mm_mul_ps(wr, yi), _mm_mul_ps(wi, yr));
      const __m128 ur = _mm_loadu_ps(xr + i), ui = _mm_loadu_ps(xi + i);
      _mm_storeu_ps(xr + h + i, _mm_sub_ps(ur, tr));
      _mm_storeu_ps(xi + h + i, _mm_sub_ps(ui, ti));
      _mm_storeu_ps(xr + i, _mm_add_ps(ur, tr));
      _mm_storeu_ps(xi + i, _mm_add_ps(ui, ti));
    }
#endif
    for (; i < h; ++i) {
      const float wr = wc[i], wi = ws[i];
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

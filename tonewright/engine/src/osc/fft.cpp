#include "tonewright/engine/src/osc/fft.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace tonewright {

std::size_t next_power_of_two(std::size_t n) {
  std::size_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

void fft_complex(std::vector<std::complex<double>>& a, bool inverse) {
  const std::size_t n = a.size();
  if (n < 2) return;
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  const double sign = inverse ? 1.0 : -1.0;
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::size_t half = len / 2;
    for (std::size_t j = 0; j < half; ++j) {
      // Each twiddle straight from sin/cos keeps long tables accurate.
      const double angle = sign * 2.0 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(len);
      const std::complex<double> w(std::cos(angle), std::sin(angle));
      for (std::size_t k = 0; k < n; k += len) {
        const std::complex<double> t = w * a[k + j + half];
        a[k + j + half] = a[k + j] - t;
        a[k + j] += t;
      }
    }
  }
}

void fft_forward_split(float* re, float* im, std::size_t n) {
  if (n < 2) return;
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
  }
  for (std::size_t b = 2; b <= n; b <<= 1) {
    const float angle = -2.0f * std::numbers::pi_v<float> / static_cast<float>(b);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    for (std::size_t k = 0; k < n; k += b) {
      float wr = 1.0f;
      float wi = 0.0f;
      for (std::size_t j = 0; j < b / 2; ++j) {
        const std::size_t lo = k + j;
        const std::size_t hi = k + j + b / 2;
        const float tr = wr * re[hi] - wi * im[hi];
        const float ti = wr * im[hi] + wi * re[hi];
        re[hi] = re[lo] - tr;
        im[hi] = im[lo] - ti;
        re[lo] += tr;
        im[lo] += ti;
        const float nr = wr * c - wi * s;
        wi = wr * s + wi * c;
        wr = nr;
      }
    }
  }
}

}  // namespace tonewright

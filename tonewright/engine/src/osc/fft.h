// Radix-2 transforms for building band-limited tables off the audio thread.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

namespace tonewright {

// In-place complex transform of a power-of-two length, kernel e^(-2 pi i k n / N)
// forward and e^(+2 pi i k n / N) inverse, never scaled.
void fft_complex(std::vector<std::complex<double>>& data, bool inverse);

// The vintage-table generators' own forward transform on split real and
// imaginary arrays of one power-of-two length n, single precision, unscaled;
// twiddles are produced by repeated multiplication so tables match bit for bit.
void fft_forward_split(float* re, float* im, std::size_t n);

// Smallest power of two >= n (1 for n = 0).
std::size_t next_power_of_two(std::size_t n);

}  // namespace tonewright

// The 128-point real transform of the convolver's 64-sample stage, held in
// registers: the 64-point complex transform of the even and odd samples as
// eight by eight (a transform down the eight rows of eight lanes, twiddles,
// a transpose, the same again), then the untangling into the 65 bins of the
// real signal. Its spectra are laid out in its own order (see below), which
// the stage's products do not care about and its inverse takes as it comes.
//
// Bins are scaled by 2 (exactly), and the inverse takes a product of two such
// spectra: it divides by 4 besides the transform's own 128.
//
//   rfft128_forward(first, second, re, im);   // 128 samples in, 65 bins out
//   rfft128_inverse_tail(re, im, out);        // samples 64 ... 127 of the inverse
#pragma once

#include <cstdint>

namespace caverla::ir {

inline constexpr std::uint32_t kFft128Bins = 65;

// Where bin k (0 ... 64) of the real transform lies in the arrays.
std::uint32_t fft128_position(std::uint32_t k);

// The transform of first[0 ... 63] followed by second[0 ... 63]; 65 bins
// each into re and im (any alignment, no overlap with the input).
void rfft128_forward(const float* first, const float* second, float* re, float* im);

// Samples 64 ... 127 of the real inverse of a product of two spectra of
// rfft128_forward, into out[0 ... 63].
void rfft128_inverse_tail(const float* re, const float* im, float* out);

}  // namespace caverla::ir

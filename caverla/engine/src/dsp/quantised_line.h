// Reads of the quantising delay line (the plate tank's line, shared with the
// synthesizer) in the units' convention: `delay` samples back from the write
// index, so before a write 1 is the newest sample and after it the one just
// written. Words: step count and float flag for a word length.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tonewright/engine/src/fx/vintage_line.h"

namespace caverla::dsp {

using tonewright::fx::VintageLine;

// Linear read; the delay is limited to [1, length - 2] (a NaN reads at 1).
inline float read_linear(const VintageLine& line, float delay) {
  const float n = static_cast<float>(line.samples.size());
  delay = delay >= 1.0f ? std::min(delay, n - 2.0f) : 1.0f;
  return tonewright::fx::vintage_line_read(line, delay);
}

// The sample `delay` (rounded, limited to [1, length - 1]) back.
inline float read_whole(const VintageLine& line, float delay) {
  const std::size_t n = line.samples.size();
  const float d = delay >= 1.0f ? std::min(std::round(delay), static_cast<float>(n - 1)) : 1.0f;
  return line.samples[(line.write + n - static_cast<std::size_t>(d)) % n];
}

// 4-point Catmull-Rom read; the delay is limited to [2, length - 3].
inline float read_cubic(const VintageLine& line, float delay) {
  const std::size_t len = line.samples.size();
  const float n = static_cast<float>(len);
  delay = delay >= 2.0f ? std::min(delay, n - 3.0f) : 2.0f;
  float p = static_cast<float>(line.write) - delay;
  if (p < 0.0f) p += n;
  const float fl = std::floor(p);
  std::size_t i = static_cast<std::size_t>(fl);
  if (i >= len) i -= len;
  const std::size_t h = i == 0 ? len - 1 : i - 1;
  const std::size_t j = i + 1 >= len ? i + 1 - len : i + 1;
  const std::size_t k = i + 2 >= len ? i + 2 - len : i + 2;
  const float f = p - fl;
  const float* x = line.samples.data();
  const float a = x[h], b = x[i], c = x[j], d = x[k];
  return b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * d) + f * (1.5f * (b - c) + 0.5f * (d - a))));
}

// Sets a word length: 2^(min(bits, 24) - 2) steps a unit, no quantisation at 32 and above.
inline void set_word_length(VintageLine& line, unsigned bits) {
  line.q = std::exp2(static_cast<float>(std::min(bits, 24u)) - 2.0f);
  line.float_flag = bits >= 32;
}

// Writes through the quantiser when `quantise` is set, as it is otherwise.
inline void write(VintageLine& line, float x, bool dither, bool quantise = true) {
  if (quantise) tonewright::fx::vintage_line_write(line, x, dither);
  else tonewright::fx::vintage_line_write_plain(line, x);
}

}  // namespace caverla::dsp

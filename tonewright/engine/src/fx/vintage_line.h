// The plate tank's delay line: a ring that can quantize every write to a word
// length with dither (truncating while the machine is silent, so tails reach
// exact zero), and the allpass built on it. Shared by both plug-ins' tanks.
#pragma once

#include <cstdint>

#include "tonewright/engine/src/fx/zeroed_samples.h"

namespace tonewright::fx {

struct VintageLine {
  ZeroedSamples samples;
  std::size_t write = 0;      // slot of the next write
  std::uint32_t seed = 0;     // dither generator
  float q = 16384.0f;         // quantizer steps per unit, 2^(bits - 2)
  bool float_flag = false;    // no quantization
};

// A zeroed line of `length` samples (at least 4) with its dither seed.
VintageLine vintage_line_new(std::size_t length);
void vintage_line_clear(VintageLine& line);

// Writes one sample. Without the float flag the value is quantized: with
// dither while `active`, truncated otherwise.
void vintage_line_write(VintageLine& line, float x, bool active);

// Writes one sample as it is.
inline void vintage_line_write_plain(VintageLine& line, float x) {
  line.samples[line.write] = x;
  if (++line.write == line.samples.size()) line.write = 0;
}

// Linear read `distance` samples behind the write index (1 is the newest).
float vintage_line_read(const VintageLine& line, float distance);

// The newest-relative whole-sample read used by the output taps.
inline float vintage_line_tap(const VintageLine& line, std::size_t distance) {
  const std::size_t n = line.samples.size();
  return line.samples[(line.write + n - distance % n) % n];
}

// Allpass of delay `a` samples and coefficient `g` on `line`; the write goes
// through the quantizer when `quantize` is set.
float vintage_allpass(VintageLine& line, float a, float g, float x, bool active, bool quantize);

}  // namespace tonewright::fx

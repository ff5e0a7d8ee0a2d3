// The process-wide sine table every oscillator, LFO and model reads: one cycle
// in 4096 steps plus the closing point, read with linear interpolation.
#pragma once

#include <array>
#include <cmath>

namespace tonewright {

inline constexpr int kSineTableSize = 4096;

// sin(2 pi i / 4096) for i = 0..4096; built once, never written again.
extern const std::array<float, kSineTableSize + 1> SINE_TABLE;

// The fraction of a phase in cycles. Oscillators keep their phases inside
// (0, 1), where the fraction is the phase itself: skip the floor there. Both
// zeros take the floor so that -0 still comes out as +0.
inline float phase_fraction(float x) { return (x > 0.0f && x < 1.0f) ? x : x - std::floor(x); }

// Sine of the phase x in cycles (any value; only the fraction counts).
inline float sine_read(float x) {
  float u = phase_fraction(x) * static_cast<float>(kSineTableSize);
  int i = static_cast<int>(u);
  if (i < 0) i = 0;
  if (i > kSineTableSize - 1) i = kSineTableSize - 1;
  float a = SINE_TABLE[i];
  return a + (SINE_TABLE[i + 1] - a) * (u - static_cast<float>(i));
}

}  // namespace tonewright

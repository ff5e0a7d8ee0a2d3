// Small signal helpers of the reverb engine: one-pole coefficients, the
// rational tanh and the output soft clip, the warm saturator, and the guards
// that keep non-finite numbers out of gains, rates and indices.
#pragma once

#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/fx/dsp.h"

// A block function whose loops vectorise, built twice: eight lanes where the
// processor has AVX, four elsewhere, picked once when the program loads.
// Lane by lane and without fused multiply-adds, both give the same bits.
#if defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__))
#define CAVERLA_BLOCK_LOOPS __attribute__((target_clones("avx", "default")))
#else
#define CAVERLA_BLOCK_LOOPS
#endif

namespace caverla::dsp {

// v when finite, else `fallback`; then limited to [lo, hi].
inline float clamp_finite(float v, float lo, float hi, float fallback) {
  if (!std::isfinite(v)) v = fallback;
  return std::clamp(v, lo, hi);
}

// One-pole low-pass coefficient for a cutoff in Hz.
inline float coef(float cutoff_hz, float rate) { return tonewright::fx::one_pole_coefficient(cutoff_hz, rate); }

// Smoothing coefficient for a time constant in seconds.
inline float smoothing(float seconds, float rate) { return 1.0f - std::exp(-1.0f / (seconds * rate)); }

// [7/6] Pade approximation of tanh, clamped to [-1, 1].
inline float tanh7(float x) {
  if (std::fabs(x) > 1e4f) return std::copysign(1.0f, x);  // past float range of the rational
  const float c = x * x;
  const float t = x * (135135.0f + c * (17325.0f + c * (378.0f + c))) /
                  (135135.0f + c * (62370.0f + c * (3150.0f + 28.0f * c)));
  return std::clamp(t, -1.0f, 1.0f);
}

// Unity gain for small signals, a slight even-order bend, bounded output.
inline float warm_saturate(float x, float drive) {
  return (tanh7(drive * x + 0.12f) - 0.11942711f) / (0.98573714f * drive);
}

// The output clipper: the identity up to 0.9, then a tanh knee that never
// exceeds 1. NaN comes out as silence.
inline float soft_clip(float x) {
  if (!(x == x)) return 0.0f;
  const float m = std::fabs(x);
  if (m <= 0.9f) return x;
  const float t = (m - 0.9f) / 0.100000024f;
  const float h = tanh7(t);
  return std::copysign(0.9f + 0.100000024f * h, x);
}

}  // namespace caverla::dsp

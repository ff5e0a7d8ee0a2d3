// Small signal helpers shared by every effect stage: the stereo pair, the
// one-pole filter, the rational tanh used by saturating line writes, the
// stages' xorshift random step and a flush-to-zero guard for denormals on the
// audio thread.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace tonewright::fx {

struct StereoSample {
  float left = 0.0f;
  float right = 0.0f;
};

// state += c * (x - state); low-pass output is the state, high-pass x - state.
struct OnePole {
  float state = 0.0f;
  float coefficient = 1.0f;
  float low(float x) {
    state += coefficient * (x - state);
    return state;
  }
  float high(float x) { return x - low(x); }
};

// The one-pole coefficient for a cutoff of `hz` at `rate`.
inline float one_pole_coefficient(float hz, float rate) {
  return 1.0f - std::exp(-6.28318530717959f * hz / rate);
}

// [7/6] Pade approximation of tanh, clamped to [-1, 1]; exact enough for the
// saturating writes of the echo and the plate tank and cheap per sample.
// The input is bounded first: past |x| = 9 the result is already 1, and a
// huge x would overflow x^6 and give NaN, which would poison a feedback line.
inline float tanh_pade(float x) {
  x = std::clamp(x, -9.0f, 9.0f);
  float x2 = x * x;
  float x4 = x2 * x2;
  float x6 = x4 * x2;
  float y = x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f) /
            (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
  return std::clamp(y, -1.0f, 1.0f);
}

// 0 to 1 with level ends (smoothstep): the shape of fades and cross-fades,
// whose corners would otherwise splatter.
inline float smooth_step(float x) { return x * x * (3.0f - 2.0f * x); }

// One 32-bit xorshift step (shifts 13, 17, 5); the stages' random motion.
inline std::uint32_t xorshift32(std::uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// Sets flush-to-zero and denormals-are-zero for the current thread while it
// lives, so decaying tails and feedback loops never fall into slow denormals.
class ScopedFlushDenormals {
 public:
  ScopedFlushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
    saved_ = _mm_getcsr();
    _mm_setcsr(saved_ | 0x8040u);
#endif
  }
  ~ScopedFlushDenormals() {
#if defined(__SSE__) || defined(__x86_64__)
    _mm_setcsr(saved_);
#endif
  }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  unsigned saved_ = 0;
};

}  // namespace tonewright::fx

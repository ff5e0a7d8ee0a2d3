// The rack's small filters: the one-pole, the topology-preserving
// state-variable filter (wah, rotary crossover) and the single-precision
// biquad with the equaliser's band designs.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

#include "tonewright/engine/src/fx/dsp.h"

namespace tonewright::rack {

inline constexpr float kPi = 3.14159265358979f;
inline constexpr float kTwoPi = 6.28318530717959f;

using fx::OnePole;
using fx::one_pole_coefficient;

struct Svf {
  enum Mode : std::uint8_t { kLowPass = 0, kHighPass = 1, kBandPass = 2, kNotch = 3 };
  float cutoff = 1000.0f, q = 0.707f, rate = 48000.0f;
  float s = 0.0f, t = 0.0f;
  float g = 0.0f, k = 1.4142f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
  Mode mode = kLowPass;

  void set_q(float new_q) {
    q = new_q;
    k = 1.0f / std::max(new_q, 0.1f);
    update();
  }
  void set_cutoff(float hz) {
    cutoff = std::clamp(hz, 10.0f, 0.49f * rate);
    // Callers set the same cutoff sample after sample: while cutoff, rate and
    // damping repeat, g and the gains stand (a NaN never repeats).
    if (cutoff == set_for_[0] && rate == set_for_[1] && k == set_for_[2]) return;
    g = std::tan(kPi * cutoff / rate);
    update();
    set_for_ = {cutoff, rate, k};
  }
  float process(float x) {
    const float d = x - t;
    const float band = a1 * s + a2 * d;
    const float low = t + a2 * s + a3 * d;
    s = 2.0f * band - s;
    t = 2.0f * low - t;
    switch (mode) {
      case kLowPass: return low;
      case kHighPass: return x - k * band - low;
      case kBandPass: return band;
      default: return x - k * band;
    }
  }

 private:
  void update() {
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  std::array<float, 3> set_for_ = {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f};
};

inline Svf svf_new(float rate, Svf::Mode mode, float cutoff, float q) {
  Svf f;
  f.rate = rate;
  f.mode = mode;
  f.q = q;
  f.k = 1.0f / std::max(q, 0.1f);
  f.set_cutoff(cutoff);
  return f;
}

// Single-precision biquad, transposed direct form II.
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float s1 = 0, s2 = 0;
  float process(float x) {
    const float y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return y;
  }
};

enum EqBandKind : std::uint8_t { kLowShelf = 0, kPeaking = 1, kHighShelf = 2 };

// Writes one equaliser band's normalised coefficients (states untouched) and
// returns a2.
float eq_band_coefficients(Biquad& band, std::uint8_t kind, float frequency, float q, float gain_db,
                           float rate);

}  // namespace tonewright::rack

// The rotary speaker: the mono sum split at a crossover into a horn and a
// drum band, each swept in delay (Doppler) and gain by its rotor's angle.
// Two types: "cabinet" (continuous speeds) and "leslie122" (slow and fast
// speeds with run-up times and a counter-rotating drum).
#pragma once

#include <limits>

#include "tonewright/engine/src/rack/chorus.h"

namespace tonewright::rack {

// A speed glide's coefficient for the time constant and rate it was computed
// from (a NaN never matches, so it is computed again).
struct RotaryGlide {
  float tau = std::numeric_limits<float>::quiet_NaN(), rate = 0.0f, coefficient = 0.0f;
};

struct RotaryState {
  DelayRing cabinet_horn, cabinet_drum;
  Svf cabinet_low, cabinet_high;
  float cabinet_horn_angle = 0.0f, cabinet_drum_angle = 0.0f;
  float cabinet_horn_speed = 0.0f, cabinet_drum_speed = 0.0f;
  float cabinet_horn_max = 0.0f, cabinet_drum_max = 0.0f;
  DelayRing leslie_high, leslie_low;
  Svf leslie_lowpass, leslie_highpass;
  float leslie_horn_angle = 0.0f, leslie_drum_angle = 0.0f;
  float leslie_horn_speed = 6.8f, leslie_drum_speed = 5.6f;
  float rate = 0.0f;
  RotaryGlide leslie_horn_glide, leslie_drum_glide, cabinet_horn_glide, cabinet_drum_glide;
};

RotaryState rotary_new(float rate);

struct RotaryParams {
  std::uint8_t mode = 0;
  float depth = 0, spread = 0, crossover = 800, mix = 0;
  float horn_target = 0, drum_target = 0, horn_tau = 0, drum_tau = 0;
};
RotaryParams rotary_params(const FxSettings& s);

StereoSample rotary_process(RotaryState& r, const RotaryParams& p, StereoSample x);

}  // namespace tonewright::rack

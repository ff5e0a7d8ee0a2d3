// The rack's reverb in seven types: room, hall, chamber and shimmer run an
// eight-line feedback delay network (shimmer with pitch-shifted feedback from
// grain voices), plate and moorer a bank of filtered combs and allpasses, and
// lx224 the vintage plate machine. All share the pre-delay, the early
// reflections and the output stage; the wet pair is added to the dry one.
#pragma once

#include <array>
#include <cstdint>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/fx/grain.h"
#include "tonewright/engine/src/fx/vintage.h"
#include "tonewright/engine/src/rack/filters.h"
#include "tonewright/engine/src/rack/fx_settings.h"
#include "tonewright/engine/src/rack/ring.h"

namespace tonewright::rack {

struct ReverbComb {
  DelayRing ring;
  OnePole lowpass, highpass;
};

// A value of a pure function of a few floats, kept until they change (a NaN
// input never compares equal, so it is computed every time, as without).
template <int N>
struct ReverbMemo {
  std::array<float, N> key{};
  bool valid = false;
  // True (and the key taken) when `k` differs from the kept key.
  bool stale(const std::array<float, N>& k) {
    if (valid && k == key) return false;
    key = k;
    valid = true;
    return true;
  }
};

struct ReverbState {
  DelayRing predelay, early_a, early_b;
  std::array<DelayRing, 4> input_allpass;
  std::array<DelayRing, 8> network;
  std::array<ReverbComb, 8> combs;
  std::array<DelayRing, 4> out_allpass_left, out_allpass_right;
  std::array<fx::GrainShifter, 3> voices;
  fx::VintagePlateMachine machine;
  OnePole shimmer_highpass, shimmer_loop_lowpass, shimmer_lowpass;
  std::array<OnePole, 2> tone;
  std::array<OnePole, 8> network_lowpass, network_highpass;
  std::array<float, 3> shimmer_cache{};   // pitch, damping, fat
  std::array<float, 7> machine_cache{};   // time, size, diffusion, damping hi/lo, mod depth, rate
  float rate = 48000.0f;
  float coefficient_floor = 0.35f;
  float shimmer_feedback = 0.0f;
  float mod_phase = 0.0f;
  std::uint8_t shimmer_fat = 0;
  std::uint8_t type = 1;
  // Per-line feedback gains and filter coefficients of the late part, from
  // the block's settings: kept until type, size, time or rate change.
  ReverbMemo<4> gains_for, lowpass_for, highpass_for;
  std::array<float, 8> gains{};
  float lowpass_c = 0.0f, highpass_c = 0.0f;
};

// Builds the reverb for `rate` with storage for every type, configured for
// type 1 ("hall"). Allocates; off the audio thread.
ReverbState reverb_new(float rate);

// Switches to `type` 0..6 and clears the reverb's memory. Works within the
// storage reserved at construction: never allocates.
void reverb_configure(ReverbState& reverb, std::uint8_t type);

struct ReverbParams {
  std::uint8_t type = 1;
  float predelay_ms = 20, size = 1, diffusion = 0.5f, density = 0.5f, early = 0.45f;
  float damping = 0.3f, low_cut_hz = 60, mod_depth = 0.25f, mod_rate = 0.6f;
  float width = 0.75f, tone = 0, tone_lowpass_hz = 18000, tone_highpass_hz = 20;
  float shimmer_pitch = 12, shimmer_loop_hz = 6000, wet_gain = 0.25f, time = 2;
  std::uint8_t shimmer_fat = 0;
  fx::VintageMachineParams machine;
};

ReverbParams reverb_params(const FxSettings& s);

// Adds the reverb of the pair to the pair.
fx::StereoSample reverb_process(ReverbState& reverb, const ReverbParams& p, fx::StereoSample x);

}  // namespace tonewright::rack

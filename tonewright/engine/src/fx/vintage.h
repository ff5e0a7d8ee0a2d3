// The vintage plate machine: a figure-8 plate tank (four input diffusers, two
// cross-coupled halves of modulated allpass, delay, allpass, delay) read by the
// lx224 taps. Mode 1 ("clean") runs at the host rate in single precision;
// mode 0 ("vintage") runs at a reduced internal rate with anti-alias filters
// and quantized, dithered line writes. The synthesizer's lx224 reverb builds
// mode 1; the reverb plug-in builds both.
//
//   VintagePlateMachine m = vintage_machine_new(48000.0f, 1);   // allocates
//   vintage_machine_update(m, params);                          // on a change
//   StereoSample late = vintage_machine_process(m, in, side);   // per sample
#pragma once

#include <array>
#include <cstdint>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/fx/vintage_line.h"

namespace tonewright::fx {

struct VintageMachineParams {
  float time = 2.0f;            // decay time, seconds
  float size = 1.0f;            // 0.45..1.85
  float diffusion = 0.5f;       // 0..1
  float high_damping = 0.5f;    // 0..1
  float low_damping = 0.25f;    // 0..1
  float mod_depth = 0.25f;      // 0..1
  float mod_rate = 0.6f;        // Hz
  float drive = 0.0f;           // tank saturation ("warmth"); 0 is clean
  std::uint8_t bits = 32;       // word length of the lines in mode 0
  bool freeze = false;
  bool float_flag = true;       // no quantization
};

struct VintageBiquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float s1 = 0, s2 = 0;
};

struct VintageModulator {
  std::uint32_t counter = 0;
  std::uint32_t period = 1;
  float target = 0.0f;
  float smoothed = 0.0f;
  float coefficient = 1.0f;
};

struct VintageTankHalf {
  std::array<float, 4> row{};  // allpass 1, delay 1, allpass 2, delay 2 (internal samples)
  float damping_state = 0.0f, damping_coefficient = 1.0f;
  float low_state = 0.0f, low_coefficient = 1.0f;
  float dc_state = 0.0f;
  float decay_gain = 1.0f;
  float low_ratio = 1.0f;
  float cross_feed = 0.0f;
  // Where an update sends the lengths and gains; they glide or cross-fade
  // there from what they were (row_from while the lengths cross-fade).
  std::array<float, 4> row_from{}, row_target{};
  float damping_target = 1.0f, decay_gain_target = 1.0f, low_ratio_target = 1.0f, low_target = 1.0f;
};

struct VintagePlateMachine {
  // 0..3 the input diffusers, 4..7 tank half 0, 8..11 tank half 1.
  std::array<VintageLine, 12> lines;
  std::array<std::array<VintageBiquad, 4>, 2> input_lowpass{}, output_lowpass{};
  std::array<float, 4> diffuser_delay{};
  std::array<VintageTankHalf, 2> halves{};
  float dc_coefficient = 0.0f;
  float c1 = 0.0f, c2 = 0.0f;
  float decay_diffusion_base = 0.5f, decay_diffusion = 0.7f, decay_diffusion2 = 0.5f;
  float drive = 0.0f;
  std::array<VintageModulator, 2> modulators{};
  float excursion = 0.0f, step = 0.0f;
  std::uint32_t random_state = 0x5EED3B3Cu;
  float internal_rate = 0.0f, ratio = 1.0f, phase = 0.0f;
  StereoSample previous_input, previous_output, current_output;
  float peak = 0.0f, tracked_db = -120.0f;
  std::uint32_t count = 0, level_ticks = 0, level_blocks = 0;
  float fall_per_block = 0.0f;
  bool dropped = false;
  std::uint32_t silence_counter = 0xFFFFFFFFu, silence_limit = 0xFFFFFFFFu;
  std::uint8_t mode = 1;
  bool bypass_input = true;
  bool quantize = false;
  bool freeze = false;
  std::uint8_t bits = 32;
  // A change of size or freeze cross-fades the reads of every line from the
  // old lengths to the new ones (30 ms); gains and coefficients glide (20 ms)
  // for glide_left internal samples. Right after construction or a reset an
  // update applies at once.
  std::array<float, 4> diffuser_from{}, diffuser_target{};
  bool reads_frozen = false, reads_frozen_from = false, reads_frozen_target = false;
  float c1_target = 0.0f, c2_target = 0.0f;
  float lengths_fade = 1.0f, lengths_step = 1.0f, glide_coefficient = 1.0f;
  std::uint32_t glide_left = 0, glide_length = 1;
  bool fresh = true;
};

// The machines' converter filter: an 8th-order Butterworth low-pass at `fc`
// as four biquads in transposed direct form II. Designing keeps the states.
using VintageLowpass = std::array<VintageBiquad, 4>;
void vintage_lowpass_design(VintageLowpass& chain, float fc, float rate);
float vintage_lowpass_run(VintageLowpass& chain, float x);
void vintage_lowpass_clear(VintageLowpass& chain);

// Builds a machine for `host_rate` in `mode` (1 clean, 0 vintage) and applies
// the construction settings. Allocates; off the audio thread.
VintagePlateMachine vintage_machine_new(float host_rate, std::uint8_t mode);

// Moves a vintage-mode machine to another internal rate (at most the one it
// was built for) with its converter filters at `cutoff`, and clears it; the
// next update derives the lengths for the new rate. Never allocates.
void vintage_machine_set_rate(VintagePlateMachine& machine, float host_rate, float internal_rate, float cutoff);

// Recomputes every coefficient from `params`; never allocates.
void vintage_machine_update(VintagePlateMachine& machine, const VintageMachineParams& params);

// Silences the tank and filters; the random state and tick counters keep going.
void vintage_machine_reset(VintagePlateMachine& machine);

// One host sample: the tank input `in` and the side signal `side` (the
// synthesizer passes 0) in, the late pair out.
StereoSample vintage_machine_process(VintagePlateMachine& machine, float in, float side);

}  // namespace tonewright::fx

// One granular pitch-shifting voice: the input is written into a ring and read
// back by eight overlapping Hann-windowed grains that start at a jittered
// distance behind the write position and run at `rate` times the input speed.
// The reverbs' shimmer runs two or three of them in their feedback loops.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tonewright/engine/src/fx/zeroed_samples.h"

namespace tonewright::fx {

struct GrainShifter {
  static constexpr int kGrains = 8;

  ZeroedSamples ring;         // 5 * grain_length + 8 samples
  std::vector<float> window;  // periodic Hann window of grain_length values
  std::array<float, kGrains> phase{};
  std::array<std::int32_t, kGrains> countdown{};
  std::array<std::int64_t, kGrains> offset{};
  std::uint64_t write_index = 0;
  std::uint64_t tick = 0;
  std::uint64_t grain_length = 32;
  std::uint64_t restart_period = 10;
  std::int64_t mean_offset = 32;
  std::int32_t jitter = 0;
  float target_rate = 1.0f;  // pitch ratio; the owner writes it directly
  float rate = 1.0f;         // smoothed towards target_rate
  std::uint32_t random_state = 0xC0FFEEu;
  bool ring_silent = true;   // nothing written since built or cleared
};

// Builds a voice for `sample_rate` with grains of `grain_ms` (at least 32
// samples) and a restart jitter of +-`jitter_ms`. Allocates; off the audio thread.
GrainShifter grain_shifter_new(float sample_rate, float grain_ms, float jitter_ms);

// One sample in, one pitch-shifted sample out.
float grain_shifter_process(GrainShifter& voice, float x);

// Silences the ring and restarts every grain; the smoothed rate jumps to the
// target so the next output already uses it. The random state is kept.
void grain_shifter_clear(GrainShifter& voice);

// The same voice under the name the reverb's shimmer stages use.
using ReverbJitterTaps = GrainShifter;
inline GrainShifter reverb_jitter_taps_new(float sample_rate, float window_ms, float jitter_ms) {
  return grain_shifter_new(sample_rate, window_ms, jitter_ms);
}
inline float reverb_jitter_taps_process(GrainShifter& voice, float x) {
  return grain_shifter_process(voice, x);
}

}  // namespace tonewright::fx

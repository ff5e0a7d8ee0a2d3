// The particle layer: a granular processor that keeps recording the layer's
// output into a three-second ring and plays up to 32 windowed grains read back
// from it, blended with the dry signal at a matched loudness. The buffer and
// grain slots are allocated when the layer is built, never while rendering.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tonewright/engine/src/enginepatch/engine_patch.h"

namespace tonewright {

struct Grain {
  float pos = 0, speed = 1, age = 1e9f, length = 1, pan = 0, gain = 0;
};

struct ParticleLayer {
  std::vector<float> buffer;
  std::uint64_t write_pos = 0;
  std::array<Grain, 32> grains{};
  float spawn_timer = 0;
  float grain_len = 0, density = 0.5f, spread = 0.5f, rate = 1, mix = 0, smooth = 0;
  float in_power = 0, grain_power = 0, match_gain = 1;
  std::uint32_t rng = 0x9E3779B9u;
  float sample_rate = 44100;
};

// Allocates the ring for the rate (off the audio thread).
ParticleLayer particle_layer_new(float sample_rate, const ParticleSettings& settings);
// Takes new settings; buffer, grains and follower stay.
void particle_layer_apply(ParticleLayer& layer, const ParticleSettings& settings);
// Processes min(frames, both lengths) frames in place.
void particle_render(ParticleLayer& layer, float* left, float* right, std::size_t frames);

}  // namespace tonewright

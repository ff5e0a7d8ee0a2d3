// The built-in wavetable generators: 451 tables computed from formulas (the
// factory families and the classic shapes) and 134 made from stored vintage-
// style wave data. Each returns 256 frames of 2048 samples at a nominal 44100
// Hz, every frame or table normalised to a peak of 0.98 and not yet
// band-limited. Pure functions; they allocate and run off the audio thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tonewright/engine/src/osc/wavetable.h"

namespace tonewright {

enum class FactoryRecipe : std::uint8_t {
  Classic = 0, ShapeBlend, BentSine, SkewSweep, Rolloff, TriangleSkew, PulseSweep, PulseFixed, HardSync,
  FormantTrio, Stretched, HarmonicBand, RandomPartials, Hollow, TwoSines, Generic
};

struct FactoryFamily {
  std::string_view name;
  std::uint8_t members;
  FactoryRecipe recipe;
};

inline constexpr int kFactoryFamilyCount = 50;
extern const FactoryFamily FACTORY_FAMILIES[kFactoryFamilyCount];

inline constexpr std::size_t kGeneratedFrames = 256;
inline constexpr std::size_t kGeneratedFrameLen = 2048;

// Family 0..49 and a member below its count; out-of-range values are clamped.
WaveData generate_factory_table(std::uint32_t family, std::uint32_t member);
// Code 0..127: group = code / 16, variant = code % 16.
WaveData generate_classic_shape_table(std::uint32_t code);

// None when the table is not available (7 or more, 52 or more, 75 or more).
std::optional<WaveData> generate_ppg_table(std::uint64_t table);
std::optional<WaveData> generate_waldorf_table(std::uint64_t table);
std::optional<WaveData> generate_sq80_table(std::uint64_t wave);

// An 8-bit memory sample as a value: (b - 128) / 128, with byte 0 silent.
inline float sq80_byte_value(std::uint8_t b) { return b == 0 ? 0.0f : (static_cast<float>(b) - 128.0f) / 128.0f; }

// The stored blocks, as the generators read them.
std::span<const std::uint8_t> ppg_wave_data();
std::span<const std::uint8_t> waldorf_wave_data();
std::span<const std::uint8_t> sq80_sample_memory();
std::span<const std::uint8_t> sq80_sample_records();
std::span<const std::uint8_t> sq80_wave_maps();

}  // namespace tonewright

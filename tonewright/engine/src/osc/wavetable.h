// Band-limited wavetables: every stored waveform an oscillator plays is split
// into levels, each holding only the harmonics that stay below 0.45 of the
// sample rate for the phase increments it serves. Builders run off the audio
// thread; the reads are allocation-free and lock-free.
//
//   auto table = build_mip_wavetable(wave);              // off the audio thread
//   size_t level = mip_level_for_increment(table, inc);  // when the pitch moves
//   float s = mip_wavetable_read(table, level, position, phase);
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tonewright/engine/src/osc/sine_table.h"

namespace tonewright {

// Frames of one waveform as made by the catalogue (or a user file).
struct WaveData {
  std::vector<float> samples;  // frames x frame_len values, frame after frame
  std::uint64_t frame_len = 2048;
  std::uint64_t frames = 0;
  std::uint32_t sample_rate = 44100;  // informative; the tables are rate-free
};

struct MipLevel {
  std::vector<float> samples;  // frames x table_len
  std::uint64_t harmonics = 0;
  std::uint64_t table_len = 0;
  float top = 0.0f;  // highest phase increment (cycles per sample) served
};

struct MipWavetable {
  std::vector<MipLevel> levels;  // rising `top`
  std::uint64_t frames = 1;
};

// One single-cycle shape at one band limit.
struct ShapeLevel {
  std::vector<float> samples;  // 2048 values
  std::uint64_t harmonics = 0;
  float top = 0.0f;
};

using ShapeMip = std::vector<ShapeLevel>;

// Saw and triangle for one sample rate, shared by every engine of that rate.
struct BasicShapeTables {
  ShapeMip saw;
  ShapeMip triangle;
};

inline constexpr std::size_t kShapeTableLen = 2048;

MipWavetable build_mip_wavetable(const WaveData& wave);

// Sum of c_k cos(2 pi k t / L) + s_k sin(2 pi k t / L) for k = 1..K, as a table
// of `length` (rounded up to a power of two, at least 4) samples.
std::vector<float> table_from_harmonics(const std::vector<float>& sines, const std::vector<float>& cosines,
                                        std::uint64_t harmonics, std::uint64_t length);

ShapeMip build_shape_mip(const std::vector<float>& sines, const std::vector<float>& cosines, float sample_rate);
ShapeMip build_shape_mip_from_sines(const std::vector<float>& sines, float sample_rate);
BasicShapeTables build_basic_shape_tables(float sample_rate);

// The process-wide tables for a rate (rounded to whole hertz); builds them once
// under the cache lock. Call off the audio thread where possible.
std::shared_ptr<const BasicShapeTables> basic_shape_tables_for_rate(float sample_rate);

// The first level whose top exceeds |increment|, else the last (0 when empty).
template <typename Levels>
std::size_t mip_level_for_increment(const Levels& levels, float increment) {
  float a = std::fabs(increment);
  if (!(a >= 1e-9f)) a = 1e-9f;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i].top > a) return i;
  }
  return levels.empty() ? 0 : levels.size() - 1;
}
inline std::size_t mip_level_for_increment(const MipWavetable& table, float increment) {
  return mip_level_for_increment(table.levels, increment);
}

// An oscillator keeps its chosen level while its increment `a` stays within 1%
// of the increment `chosen_for` the level was chosen at.
inline bool mip_level_holds(float a, float chosen_for) { return std::fabs(a / chosen_for - 1.0f) < 0.01f; }
// The increments for which mip_level_holds(a, chosen_for) is true, as [low,
// high]; an empty range (low > high) unless chosen_for is positive and finite.
std::pair<float, float> mip_hold_range(float chosen_for);

float mip_wavetable_read(const MipWavetable& table, std::size_t level, float position, float phase);

// One cycle table of n samples at phase (wrapped), linear interpolation.
inline float shape_table_read(const float* table, std::size_t n, float phase) {
  float u = static_cast<float>(n) * phase_fraction(phase);
  std::size_t i = static_cast<std::size_t>(u);
  if (i > n - 1) i = n - 1;
  std::size_t j = i + 1 == n ? 0 : i + 1;
  return table[i] + (table[j] - table[i]) * (u - static_cast<float>(i));
}

// Level `level` (lowered to the last) of a shape, 0 when the mip is empty.
inline float shape_mip_read(const ShapeMip& mip, std::size_t level, float phase) {
  if (mip.empty()) return 0.0f;
  if (level >= mip.size()) level = mip.size() - 1;
  const ShapeLevel& l = mip[level];
  if (l.samples.empty()) return 0.0f;
  return shape_table_read(l.samples.data(), l.samples.size(), phase);
}

// Variable-width pulse as the difference of two band-limited saws; width 0.5 is
// a square of +-1.
// Inline: square oscillators read it every sample.
inline float mip_pulse_read(const ShapeMip& saw, std::size_t level, float phase, float width) {
  float w = std::clamp(width, 0.02f, 0.98f);
  if (!(w == w)) w = 0.5f;
  const float a = shape_mip_read(saw, level, phase);
  const float b = shape_mip_read(saw, level, phase + w);
  return (a - b) * 0.5f / std::max(w, 1.0f - w);
}

enum class LfoDest : std::uint8_t { Off = 0, Pitch = 1, Cutoff = 2, Resonance = 3, Level = 4, Pan = 5, WaveScan = 6 };

std::optional<LfoDest> lfo_dest_parse(std::string_view text);
// The name the bridge stores in the document ("Wave Scan" and so on).
std::string_view lfo_dest_display_name(LfoDest dest);

}  // namespace tonewright

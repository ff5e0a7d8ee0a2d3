// Tunings of a layer: twelve cents offsets, one per pitch class counted from a
// root, added to a note's pitch when it starts. Named systems come from
// build_tuning; a custom tuning from the patch's own list of cents.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tonewright {

using TuningTable = std::array<float, 12>;

// "equal", "just", "pythagorean", "meantone", "werckmeister", "rast" in any
// ASCII case, no trimming; the empty name is equal. Anything else is none.
std::optional<TuningTable> build_tuning(std::string_view name);

// The first twelve values clamped to -100..100 cents; missing entries are 0.
TuningTable tuning_from_cents(const std::vector<float>& cents);

// Pitch in semitones (69 = 440 Hz) of MIDI note `note` with the table applied
// from `root` (0..11), plus the layer's transpositions.
float tuned_pitch(int note, const TuningTable& table, std::uint8_t root, float global_pitch, float transpose);

}  // namespace tonewright

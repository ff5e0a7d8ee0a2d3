// The 24 tempo note lengths (1/64 triplet to 8 bars) that turn a note index
// into a time; the echo's synced time and pattern taps count in them.
#pragma once

#include <array>
#include <cstdint>

namespace tonewright::fx {

// Lengths in quarter notes, index 0 ("1/64T") to 23 ("8 bars").
inline constexpr std::array<float, 24> kNoteLengthQuarters = {
    1.0f / 24, 1.0f / 16, 3.0f / 32, 1.0f / 12, 1.0f / 8, 3.0f / 16, 1.0f / 6, 1.0f / 4,
    3.0f / 8,  1.0f / 3,  1.0f / 2,  3.0f / 4,  2.0f / 3, 1.0f,      1.5f,     4.0f / 3,
    2.0f,      3.0f,      8.0f / 3,  4.0f,      6.0f,     8.0f,      16.0f,    32.0f};

// Seconds of note `index` (taken modulo 24) at `tempo` beats per minute; the
// caller bounds the tempo.
inline float note_seconds(std::uint32_t index, float tempo) {
  return kNoteLengthQuarters[index % 24] * 60.0f / tempo;
}

}  // namespace tonewright::fx

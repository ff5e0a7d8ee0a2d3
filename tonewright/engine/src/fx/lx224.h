// The lx224 output taps: fourteen reads of the figure-8 tank (seven a side)
// that give the plate its stereo image.
#pragma once

#include <array>
#include <cstdint>

#include "tonewright/engine/src/fx/vintage_line.h"

namespace tonewright::fx {

struct Lx224Tap {
  std::uint8_t half;      // tank half 0 or 1
  std::uint8_t line;      // within the half: 1 delay 1, 2 allpass 2, 3 delay 2
  float distance;         // samples at the 29761 Hz reference rate
  float gain;
};

using Lx224TapTable = std::array<Lx224Tap, 7>;

extern const Lx224TapTable kLx224LeftTaps;
extern const Lx224TapTable kLx224RightTaps;

// The eight tank lines, half 0 then half 1, each: allpass 1, delay 1,
// allpass 2, delay 2.
using TankLines = std::array<const VintageLine*, 8>;

// Sum of the table's gain-weighted taps, distances scaled by `scale`; each
// read is at least the newest sample and inside its line.
float lx224_taps(float scale, const Lx224TapTable& table, const TankLines& lines);

}  // namespace tonewright::fx

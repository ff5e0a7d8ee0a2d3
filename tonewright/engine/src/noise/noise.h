// The noise generator of a voice's two noise sources: one sample of a chosen
// colour per call, from a 32-bit xorshift state and a few filter memories.
// No allocation, no tables, no transcendental functions.
#pragma once

#include <cstdint>
#include <string_view>

#include "tonewright/engine/src/names/names.h"

namespace tonewright {

// Colours: 0 white, 1 pink, 2 brown, 3 grey, 4 blue, 5 violet, 6 velvet, 7 crackle.
struct NoiseGen {
  std::uint32_t rng = 1;  // a zero state stays zero: seed it non-zero
  float pink0 = 0, pink1 = 0, pink2 = 0;
  float walk = 0;
  float prev1 = 0, prev2 = 0;
  float burst = 0;
};

// One sample of `colour` (0..7); advances the state.
float noise_next(NoiseGen& gen, std::uint8_t colour);

// "white" .. "crackle" without regard to ASCII case, whole text, no trimming;
// anything else is kNameNone.
std::uint8_t noise_colour_parse(std::string_view text);

}  // namespace tonewright

// The classical MIDI export: movements composed afresh from their seed and
// written as a format 1 Standard MIDI File, one track per instrument, with the
// tempo law, time and key signatures and a marker at every section.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "tonewright/engine/src/classical/composer.h"

namespace tonewright::classical {

struct ComposedMovement {
  MovementPlan plan;
  std::vector<ScoreNote> notes;  // ticks from the movement's start
};
std::vector<ComposedMovement> compose_movements(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble,
                                                std::uint32_t first, std::uint32_t count);

std::vector<std::uint8_t> export_movements_midi(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble,
                                                std::uint32_t first, std::uint32_t count);

}  // namespace tonewright::classical

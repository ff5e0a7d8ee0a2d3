// The classical player: plays the composed movements of a seed in the layer
// stack, composing each section just before it is heard, following the host
// transport, seeks and its tempo law, and sending every note to a section
// patch, a SoundFont instrument or the synthesized orchestra, then through
// the stage, the hall and the output stage.
#pragma once

#include <cstdint>
#include <memory>

#include "tonewright/engine/src/classical/plan.h"

#include "tonewright/engine/src/players/players.h"

namespace tonewright::classical {

// The movement tick the player reaches after `seconds` of playing the piece
// of this seed and style from its start (the tempo law, gaps and all), as
// (movement, tick). Used to place the piece at a host position.
struct PiecePlace {
  std::uint32_t movement = 0;
  double tick = 0;
};
PiecePlace place_after_seconds(std::uint32_t seed, std::uint8_t style, double seconds);

// The real player behind `cls_player_new`; built off the audio thread (the
// hall's response is synthesised whole here).
std::unique_ptr<ClassicalPlayer> make_player(float sample_rate);

// Beats of the player's tempo at a tick of a planned movement whose sections
// lie at their nominal places (quarter notes per minute).
double planned_tempo(const MovementPlan& plan, double tick);

}  // namespace tonewright::classical

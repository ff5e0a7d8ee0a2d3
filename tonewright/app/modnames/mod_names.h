// Names of the modulation records' three modes: an envelope's stage loop, an
// LFO's restart mode and a source's level envelope. Each parser folds ASCII
// case (no trimming) and gives 255 when the text names no mode.
#pragma once

#include <cstdint>
#include <string_view>

namespace tonewright {

inline constexpr std::uint8_t kNoModName = 255;

// `stageLoop`: delayAttack 0, delayHold 1, delayDecay 2.
std::uint8_t stage_loop_parse(std::string_view text);
// `trigSync`: poly 0, single 1, off 2.
std::uint8_t trig_sync_parse(std::string_view text);
// `envSource`: self 0, env1 1, env2 2, env3 3.
std::uint8_t env_source_parse(std::string_view text);

}  // namespace tonewright

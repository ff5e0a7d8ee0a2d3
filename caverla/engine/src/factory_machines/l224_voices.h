// The L224's ten named voices and the lookup that loads one into a layer's
// L224 settings. The table is the one source of the voices' values.
//
//   if (auto error = find_l224_voice(settings, "L224 Long Hall")) report(*error);
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "caverla/engine/src/preset/records.h"

namespace caverla {

struct L224Voice {
  std::string_view name;  // "L224 Init" .. "L224 Infinite"
  float timeS, size, predelayMs, diffusion, bass, treble, width;
  L224Program program;
};

// The voices in catalogue order.
std::span<const L224Voice> l224_voices();

// Loads the voice whose name equals `name` (same length, ASCII case folded,
// nothing trimmed): its values, program and name, freeze off; the word
// length, converter, structure and stereo input stay. Otherwise
// "unknown L224 voice <name>" and nothing changes.
std::optional<std::string> find_l224_voice(L224Settings& settings, std::string_view name);

}  // namespace caverla

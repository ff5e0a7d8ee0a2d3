// What the preset browser shows of a preset: a one-line description of each
// layer, the details card of its four slots and global line (every number
// already a text with its unit), the engines it uses and its key.
//
//   describe_layer(layer)            // "Reverb · Hall", "Bypassed"
//   preset_details(preset)           // {"global": {...}, "layers": [...]}
#pragma once

#include <array>
#include <string>
#include <vector>

#include "base/json/value.h"
#include "caverla/engine/src/preset/key.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla {

// One line naming what the layer plays; "Bypassed" when it is off.
std::string describe_layer(const LayerParams& layer);

// The four describe_layer lines, layer 1 first.
std::array<std::string, 4> layer_summaries(const Preset& preset);

// The engine ids of the layers that are on ("reverb:hall", "lush", "echo",
// "ir:<name>", "t246" ...), each once, in the order of their first layer.
std::vector<std::string> preset_uses(const Preset& preset);

// The preset's key (preset_key of key.h).
inline std::string preset_key_of(const Preset& preset, bool user) { return preset_key(preset, user); }

// The details card as a JSON value (members in key order).
tramsel::base::json::Value preset_details(const Preset& preset);

// The display names the browser shows for the units' modes and algorithms.
std::string_view rev7_mode_display_name(Rev7Mode mode);
std::string_view p80_algorithm_name(unsigned algorithm);  // by algorithm modulo 10

}  // namespace caverla

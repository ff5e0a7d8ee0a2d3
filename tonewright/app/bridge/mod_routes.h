// The modulation route vocabulary shared by the panel's modulation page and
// the engine: source texts ("env1", "lfo2+", "cc74" ...) and destination
// texts ("cutoff", "osc3Ratio", "lfo1Depth" ...), matched byte for byte.
#pragma once

#include <optional>
#include <string_view>

#include "tonewright/engine/src/modulation/routes.h"

namespace tonewright::bridge {

// A route with both ends matched and every index within the arrays that
// exist; none when either text is unknown.
std::optional<ModRoute> parse_mod_route(std::string_view source, std::string_view dest, float amount);

}  // namespace tonewright::bridge

// Rewrites effects settings that describe an emulated studio reverb unit or
// an impulse-response chain into the rack's own reverb (and, for some unit
// modes, its other effects), then drops the foreign keys. Runs on the `fx`
// value before it is read as an `FxDto`.
#pragma once

#include "base/json/value.h"

namespace tonewright {

// Never fails; a value that is not an object is left as it is.
void map_machine_reverb(tramsel::base::json::Value& fx);

}  // namespace tonewright

// The factory FX preset table: 200 settings of the whole effects rack, each
// the rack's defaults with one to three effects switched on and set, with a
// name, a category (its folder), a mood and a one-sentence note.
#pragma once

#include <string_view>
#include <vector>

#include "tonewright/app/patch/records.h"

namespace tonewright {

inline constexpr std::string_view kFxPresetFormat = "tonewright-fxpreset";

// A record with the format tag, version 1 and the default particle layer; `fx` is taken over.
FxPreset new_fx_preset(std::string_view name, std::string_view category, std::string_view mood, std::string_view note,
                       FxDto fx);

// The 200 records in table order; a fresh list with the same content on every call.
std::vector<FxPreset> build_factory_fx_presets();

}  // namespace tonewright

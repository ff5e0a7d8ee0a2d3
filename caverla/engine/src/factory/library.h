// The reverb's factory library: 838 presets in one fixed order, built afresh
// on every call from the tables in this folder and in factory_machines. It
// is pure computation, touches no file and keeps nothing, so any thread may
// call it; the preset store installs the list it returns into the data
// folder, and a document that cannot be read falls back to its first entry,
// the Default preset.
//
//   FactoryProblems problems;
//   std::vector<Preset> library = build_factory_library(&problems);
#pragma once

#include <cstddef>
#include <vector>

#include "caverla/engine/src/factory/preset_builder.h"

namespace caverla {

inline constexpr std::size_t kFactoryPresetCount = 838;

// The whole library, the Default preset first. A table row that names a
// voice or ROM preset its unit lacks is left out and its sentence added to
// `problems`; with the tables as they ship there is none.
std::vector<Preset> build_factory_library(FactoryProblems* problems = nullptr);

// The library's first entry alone, as the whole library has it: what a new
// instance starts from, made without building the other 837.
Preset build_first_factory_preset();

}  // namespace caverla

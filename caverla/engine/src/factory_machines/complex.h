// The Complex folder's chain presets: four layers, all on and in series,
// each preset made by `chain_preset` with its own strip volumes. Five banks,
// one a subfolder: Chains, Kinetic, Cascades, Kitchens and Machines.
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "caverla/engine/src/factory/preset_builder.h"

namespace caverla {

// A preset in "Complex/<subfolder>" with these tags (stored as given), note
// and layers, strip n at the n-th volume in dB.
Preset chain_preset(std::string_view name, std::string_view subfolder, std::vector<std::string> tags,
                    std::string_view note, Layers layers, const std::array<float, 4>& volumes);

std::vector<Preset> bank_complex_1();  // Chains
std::vector<Preset> bank_complex_2();  // Kinetic
std::vector<Preset> bank_complex_3();  // Cascades
std::vector<Preset> bank_complex_4();  // Kitchens
std::vector<Preset> bank_complex_5();  // Machines

}  // namespace caverla

// The Lush folder: 80 presets, each one algorithmic layer running the Lush
// (lx224) algorithm, built from a table of rows.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "caverla/engine/src/factory/preset_builder.h"

namespace caverla {

struct LushPresetRow {
  std::string_view category;  // the subfolder under "Lush"
  std::string_view name;
  std::array<std::string_view, 3> tags;  // after "Lush"
  float predelayMs, timeS, size, diffusion, density, erLevel, modDepth, modRate, width, hiDamp, loDamp, tone;
  float mix;                  // reverbMix, percent
  std::optional<float> warm;  // lights Vintage on strip 1
  std::string_view description;
};

std::span<const LushPresetRow> lush_rows();
Preset lush_preset_from_row(const LushPresetRow& row);
std::vector<Preset> bank_lush();

}  // namespace caverla

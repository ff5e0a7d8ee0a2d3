// The REV7's 30 ROM presets, their conversion into REV7 settings (each
// mode's profile of character values and fallbacks, the row's own values on
// top), the lookup that loads a preset by name and the setting of a mode by
// name. Constant tables, pure functions.
//
//   Rev7Settings s = rev7_rom_presets(rev7_rom_table()[0], current);
//   if (auto error = set_rev7_mode(s, "plate")) report(*error);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "caverla/engine/src/preset/records.h"

namespace caverla {

struct Rev7RomPreset {
  std::string_view name;  // upper case; its surrounding blanks never count
  Rev7Mode mode;
  // Size on the unit's own scale, reverb time in 1/100 s, high and low in
  // percent, then three values whose meaning depends on the mode.
  std::uint16_t size, rt, high, low, p1, p2, p3;
};

inline constexpr int kRev7RomPresets = 30;

std::span<const Rev7RomPreset> rev7_rom_table();

// The row's settings; of `current` only width, stereo input, bits and rate stay.
Rev7Settings rev7_rom_presets(const Rev7RomPreset& row, const Rev7Settings& current);

// Loads the row whose trimmed name equals the trimmed `name` byte for byte;
// "unknown REV7 preset <name>" otherwise, nothing changed.
std::optional<std::string> find_rev7_preset(Rev7Settings& settings, std::string_view name);

// Sets the mode named (blanks around it and ASCII case ignored) with its
// profile values; time, tone, size, pre-delay, width, input and converter
// stay. "unknown REV7 mode <text>" otherwise, nothing changed.
std::optional<std::string> set_rev7_mode(Rev7Settings& settings, std::string_view text);

}  // namespace caverla

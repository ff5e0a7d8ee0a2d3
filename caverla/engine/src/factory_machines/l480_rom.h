// The 480L's 207 ROM presets in their 22 banks, the lookup of a preset by
// name or by "BANK/NAME", its conversion into L480 settings (a family chosen
// from the name and bank, values shaped by keywords of the name), and the
// setters the parameter paths use. Constant tables, pure functions.
//
//   const L480RomPreset* row = find_480l_bank("HALLS/LARGE HALL");
//   L480Settings s = l480_rom_preset(*row);   // preset "HALLS/LARGE HALL"
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "caverla/engine/src/preset/records.h"

namespace caverla {

struct L480RomPreset {
  std::string_view name;  // upper case, inner runs of blanks kept
  std::uint8_t bank;      // index into the bank names
  std::uint16_t scale;    // 255 and above all act as 255
};

inline constexpr int kL480Banks = 22;
inline constexpr int kL480RomPresets = 207;

// All rows in table order.
std::span<const L480RomPreset> l480_rom_table();
// "BANK 0", "HALLS" .. "MULTI BAND"; an index above 21 reads as "BANK 0".
std::string_view l480_bank_name(unsigned bank);
// "Hall", "Room", "Plate", "Space", "Ambience", "Effect".
std::string_view l480_family_display_name(L480Family family);

// The row a plain name (trailing white space ignored, ASCII case folded) or
// a "bank/name" path (neither part trimmed) names; the first in table order.
const L480RomPreset* find_480l_bank(std::string_view text);

// The settings of a ROM preset; `preset` is "<bank name>/<name>".
L480Settings l480_rom_preset(const L480RomPreset& row);

// A family by its id ("hall" .. "effect"), blanks around it and ASCII case ignored.
std::optional<L480Family> parse_480l_type(std::string_view text);

// Sets the family and forgets the ROM preset; "unknown 480L family <text>" otherwise.
std::optional<std::string> set_l480_type(L480Settings& settings, std::string_view text);
// Replaces the settings by a ROM preset's (stereo input kept, freeze off);
// "unknown 480L preset <text>" otherwise. Nothing changes on an error.
std::optional<std::string> set_l480_preset(L480Settings& settings, std::string_view text);

}  // namespace caverla

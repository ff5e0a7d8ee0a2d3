// The MV4's vocabulary: the 256 factory programs (only those of the five
// reverb algorithms are ever offered), the slot maxima, and the lookups the
// preset document and the panel use. The algorithm names and slot labels are
// the preset document's table (preset/mv4_labels.h).
//
//   auto s = mv4_program_by_name("large hl", current);   // slot 18, algorithm 3
//   auto mix = mv4_slot_by_label(s->algorithm, s->p);     // its WET/DRY MIX byte
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/json/value.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla::mv4 {

struct Mv4Program {
  std::string_view name;  // at most 8 characters
  std::uint8_t algorithm;  // 0..31
  std::array<std::uint8_t, 17> p;
};

inline constexpr int kProgramSlots = 256;

// Every program slot in order.
std::span<const Mv4Program> mv4_factory_programs();

// The first program whose name equals `name` (trimmed of white space, ASCII
// case folded), as settings built on `current` (its bits, rate and stereo
// input stay); nothing when no name matches or the first match is not a
// reverb program (algorithms 2 to 6).
std::optional<Mv4Settings> mv4_program_by_name(std::string_view name, const Mv4Settings& current);

// The byte of the highest slot whose label holds "WET/DRY MIX"; nothing for
// an algorithm of 32 or more or when no slot does.
std::optional<std::uint8_t> mv4_slot_by_label(unsigned algorithm, const std::array<std::uint8_t, 17>& p);

// The largest value of a parameter by its label (trimmed, compared exactly).
std::optional<std::uint8_t> mv4_short_label(std::string_view label);

// The largest value of slot `slot` of `algorithm` (0..31): its label's own
// maximum, else the slot's.
std::uint8_t mv4_slot_max(unsigned algorithm, unsigned slot);

// The panel's catalogue: the five reverb algorithms with their parameters and
// the 89 reverb programs.
tramsel::base::json::Value mv4_catalogue();

}  // namespace caverla::mv4

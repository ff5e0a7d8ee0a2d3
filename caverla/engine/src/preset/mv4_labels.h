// The MV4 unit's names: its 32 algorithms and the labels of each
// algorithm's 17 parameter slots (an empty label: the slot carries a byte in
// the programs but no parameter). The unit, its catalogue and the preset
// browser read the same tables.
#pragma once

#include <array>
#include <string_view>

namespace caverla {

inline constexpr int kMv4Algorithms = 32;
inline constexpr int kMv4Slots = 17;

// "CHORUS~DLY~ROOM" .. "FLANGE~DLY~ROOM" for 0 to 31.
std::string_view mv4_algorithm_name(int algorithm);
// The upper-case label of slot `slot` of `algorithm` (0..31, 0..16).
std::string_view mv4_slot_label(int algorithm, int slot);

}  // namespace caverla

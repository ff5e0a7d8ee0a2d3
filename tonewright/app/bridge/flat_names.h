// Pieces of flat-name parsing shared by the numeric and the text setters.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tonewright::bridge {

// A family name: the prefix, a run of ASCII digits (within 64 bits) and at
// least one more byte, the field suffix.
struct FamilyName {
  std::uint64_t number = 0;
  std::string_view suffix;
};
std::optional<FamilyName> family_name(std::string_view name, std::string_view prefix);

}  // namespace tonewright::bridge

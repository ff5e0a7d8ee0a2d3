// One patch text file in memory: its header fields and the patch document as
// JSON text. Reading and writing the file belong to the patch library
// (tonewright/app/qelpatch).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonewright {

struct PatchFileRecord {
  std::string name, category, mood, designer, author;
  std::string origin = "tonewright";
  std::string bank;
  std::optional<std::uint64_t> slot;
  std::optional<std::uint8_t> categoryCode;
  std::string params;  // the patch document as JSON text
  std::optional<std::vector<std::uint16_t>> words;  // raw words of an imported hardware patch
  bool operator==(const PatchFileRecord&) const = default;
};

}  // namespace tonewright

// One own patch text file in memory: its header fields and the patch
// document as JSON text. The file's reading and writing belong to the patch
// library; the plug-in shell fills a new record's defaults.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tonewright {

struct PatchFile {
  std::optional<std::uint64_t> slot;
  std::string name, category, mood, designer, author, origin, bank;
  std::string params;  // the patch document as JSON text
  std::optional<std::uint8_t> categoryCode;
  std::optional<std::string> note;  // kept in memory only; the header writer does not write it
};

}  // namespace tonewright

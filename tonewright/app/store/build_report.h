// The answer of the library's bulk builders (bank conversions, SoundFont
// patches): what was built, and one text per item that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonewright {

struct BuildReport {
  std::uint64_t banks = 0;
  std::uint64_t written = 0;
  std::vector<std::string> errors;
  std::uint64_t mappedPerPatch = 0;
  std::string outDir;
};

}  // namespace tonewright

// An impulse response as decoded from the pack or a user file: float channels
// in -1..1 full scale, the rate they were recorded at, and a display name.
#pragma once

#include <string>
#include <vector>

namespace caverla::ir {

struct DecodedIr {
  std::vector<std::vector<float>> channels;
  float rate = 48000.0f;
  std::string name;
};

// Largest user impulse file read at all, before any decoding.
inline constexpr std::size_t kMaxUserFileBytes = 256ull << 20;

}  // namespace caverla::ir

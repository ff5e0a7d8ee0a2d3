// The seven algorithms of the algorithmic reverb, by their stored numbers.
#pragma once

#include <cstdint>

namespace caverla::reverb {

enum class ReverbType : std::uint8_t { room = 0, hall = 1, plate = 2, chamber = 3, moorer = 4, shimmer = 5, lx224 = 6 };

inline constexpr int kReverbTypeCount = 7;

}  // namespace caverla::reverb

// Cross-modulation layouts between a voice's eight ordinary oscillators: which
// oscillator modulates which, which are heard, and the order they run in.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tonewright {

inline constexpr int kOscFmAlgorithmCount = 70;

struct OscFmRouting {
  std::array<std::uint8_t, 8> carrierMask{};
  std::array<std::uint8_t, 8> modulatorMask{};
  std::array<std::array<std::uint8_t, 8>, 8> matrix{};  // [source][target]
  std::array<std::uint8_t, 8> modulatorCount{};
  std::array<std::uint8_t, 8> order{};  // modulators before their targets
};

// Layout a as text, rows top to bottom separated by "/" ("3 6 / 2 5 / 8 / 1 4 7").
extern const std::array<std::string_view, kOscFmAlgorithmCount> OSC_FM_ALGORITHMS;

// Any index; taken modulo 70. Never allocates.
OscFmRouting osc_fm_routing_build(std::uint64_t index);

}  // namespace tonewright

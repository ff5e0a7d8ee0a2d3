// Stand-in for the suite's shared crypto routines until they are on main.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace tonewright::interim {

std::array<std::uint8_t, 32> sha256_slices(std::initializer_list<std::span<const std::uint8_t>> slices);
std::uint64_t random_seed();
std::array<std::uint8_t, 16> random_bytes16(std::uint64_t seed);
std::string base64_encode(std::span<const std::uint8_t> bytes);
bool equal_constant_time(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace tonewright::interim

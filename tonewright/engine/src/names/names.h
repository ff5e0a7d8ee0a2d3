// ASCII matching for the engine's setting-name parsers: names of modes, kinds,
// models and colours compare without regard to ASCII letter case, and an
// unknown name gives kNameNone so the caller keeps its default.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tonewright {

inline constexpr std::uint8_t kNameNone = 255;

// The index of the first of `names` equal to `text` (case ignored), else kNameNone.
std::uint8_t match_name(std::string_view text, std::span<const std::string_view> names);

}  // namespace tonewright

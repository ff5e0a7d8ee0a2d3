// ASCII matching for the engine's setting-name parsers: names of modes, kinds,
// models and colours compare without regard to ASCII letter case, and an
// unknown name gives kNameNone so the caller keeps its default.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tonewright {

inline constexpr std::uint8_t kNameNone = 255;

// Same length and the same letters, ASCII case ignored.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

// Without leading and trailing ASCII white space.
std::string_view trim_ascii_space(std::string_view text);

// The index of the first of `names` equal to `text` (case ignored), else kNameNone.
std::uint8_t match_name(std::string_view text, std::span<const std::string_view> names);

}  // namespace tonewright

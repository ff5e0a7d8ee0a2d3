// Byte scanning shared by the reader and the writer of string literals.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tramsel::base::json::scan {

// Whether any of eight bytes (loaded as one word) may need a look of its
// own: a control, the quote, the backslash or a byte from 0x80. It may also
// say so for a byte just above one that does; the look then finds nothing.
inline bool any_special(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t backslash = w ^ (ones * '\\');
  const std::uint64_t found = (w - ones * 0x20) | (quote - ones) | (backslash - ones);
  return ((found & ~w) | w) & highs;
}

// The length of the valid UTF-8 sequence at `p` (its lead byte from 0x80),
// or 0 where the text is not valid UTF-8: shortest forms, no surrogates,
// nothing above U+10FFFF.
inline std::size_t utf8_sequence(const unsigned char* p, const unsigned char* end) {
  const unsigned char c = *p;
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0) lo = 0xA0;  // overlong
    if (c == 0xED) hi = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0) lo = 0x90;  // overlong
    if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (static_cast<std::size_t>(end - p) < n) return 0;
  if (p[1] < lo || p[1] > hi) return 0;
  for (std::size_t k = 2; k < n; ++k)
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  return n;
}

}  // namespace tramsel::base::json::scan

// Small text helpers shared by every product: UTF-8 checks and repair, and
// the ASCII-only case folding and trimming used for names, modes and headers.
//
//   if (!text::is_valid_utf8(bytes)) name = text::to_valid_utf8(bytes);
//   if (text::equals_ascii_nocase(mode, "hall")) ...
#pragma once

#include <string>
#include <string_view>

namespace tramsel::base::text {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view s);

// Replaces each maximal invalid subsequence with U+FFFD, as browsers decode.
std::string to_valid_utf8(std::string_view s);

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
std::string ascii_lower(std::string_view s);
std::string ascii_upper(std::string_view s);
bool equals_ascii_nocase(std::string_view a, std::string_view b);

// Decodes each "%" and two hex digits into that byte; any other "%" stays.
// The result may be any bytes, valid UTF-8 or not.
std::string percent_decode(std::string_view s);

// Trims ASCII white space (space, tab, line feed, vertical tab, form feed, return).
std::string_view trim_ascii(std::string_view s);

// Trims the characters of the Unicode White_Space property (ASCII 9-13 and
// space, U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) from both ends, or from the end only.
std::string_view trim_unicode_space(std::string_view s);
std::string_view trim_end_unicode_space(std::string_view s);

}  // namespace tramsel::base::text

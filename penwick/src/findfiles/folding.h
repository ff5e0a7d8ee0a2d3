// Case mapping through ICU for find in files: full lower-casing (with its
// context rules), simple upper-casing character by character, and the
// conversions between UTF-8 and UTF-16 they need.
#pragma once

#include <string>
#include <string_view>

namespace penwick {

bool is_ascii(std::string_view s);
std::u16string utf8_to_utf16(std::string_view s);  // invalid input becomes U+FFFD
std::string utf16_to_utf8(std::u16string_view s);
std::u16string lower_full(std::u16string_view s);
std::u16string upper_simple(std::u16string_view s);
std::string lower_full_utf8(std::string_view s);

}  // namespace penwick

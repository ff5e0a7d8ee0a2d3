#include "tonewright/engine/src/names/names.h"

#include "base/text/text.h"

namespace tonewright {

std::uint8_t match_name(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size() && i < kNameNone; ++i) {
    if (tramsel::base::text::equals_ascii_nocase(text, names[i])) return static_cast<std::uint8_t>(i);
  }
  return kNameNone;
}

}  // namespace tonewright

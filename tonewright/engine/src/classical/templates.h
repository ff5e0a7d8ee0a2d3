// The progression templates, by style, mode and slot: bars of chord symbols
// separated by "|", "-" holding the chord, "@" changing the local key.
#pragma once

#include <cstddef>

namespace tonewright::classical {

struct TemplateSlot {
  const char* const* texts;
  std::size_t count;
};

const TemplateSlot& progression_slot(int style, bool minor, int slot);

}  // namespace tonewright::classical

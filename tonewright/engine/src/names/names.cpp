#include "tonewright/engine/src/names/names.h"

namespace tonewright {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim_ascii_space(std::string_view t) {
  while (!t.empty() && space(t.front())) t.remove_prefix(1);
  while (!t.empty() && space(t.back())) t.remove_suffix(1);
  return t;
}

std::uint8_t match_name(std::string_view text, std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size() && i < kNameNone; ++i) {
    if (equals_ignoring_ascii_case(text, names[i])) return static_cast<std::uint8_t>(i);
  }
  return kNameNone;
}

}  // namespace tonewright

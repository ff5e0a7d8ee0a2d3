#include "tonewright/app/modnames/mod_names.h"

#include <initializer_list>

namespace tonewright {
namespace {

bool equals_folded(std::string_view text, std::string_view lower_name) {
  if (text.size() != lower_name.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower_name[i]) return false;
  }
  return true;
}

std::uint8_t parse(std::string_view text, std::initializer_list<std::string_view> names) {
  std::uint8_t index = 0;
  for (std::string_view name : names) {
    if (equals_folded(text, name)) return index;
    ++index;
  }
  return kNoModName;
}

}  // namespace

std::uint8_t stage_loop_parse(std::string_view text) {
  return parse(text, {"delayattack", "delayhold", "delaydecay"});
}

std::uint8_t trig_sync_parse(std::string_view text) {
  return parse(text, {"poly", "single", "off"});
}

std::uint8_t env_source_parse(std::string_view text) {
  return parse(text, {"self", "env1", "env2", "env3"});
}

}  // namespace tonewright

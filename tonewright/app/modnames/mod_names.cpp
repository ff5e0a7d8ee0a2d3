#include "tonewright/app/modnames/mod_names.h"

#include <initializer_list>

#include "base/text/text.h"

namespace tonewright {
namespace {

std::uint8_t parse(std::string_view text, std::initializer_list<std::string_view> names) {
  std::uint8_t index = 0;
  for (std::string_view name : names) {
    if (tramsel::base::text::equals_ascii_nocase(text, name)) return index;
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

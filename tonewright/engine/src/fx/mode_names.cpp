#include "tonewright/engine/src/fx/mode_names.h"

#include <array>
#include <cstddef>

#include "base/text/text.h"

namespace tonewright::fx {
namespace {

using tramsel::base::text::equals_ascii_nocase;

template <std::size_t N>
std::uint8_t parse_in(const std::array<std::string_view, N>& names, std::string_view text,
                      std::uint8_t no_match) {
  for (std::size_t i = 0; i < N; ++i) {
    if (equals_ascii_nocase(text, names[i])) return static_cast<std::uint8_t>(i);
  }
  return no_match;
}

template <std::size_t N>
std::string_view name_in(const std::array<std::string_view, N>& names, std::uint8_t index) {
  return index < N ? names[index] : names[N - 1];
}

constexpr std::array<std::string_view, 7> kReverbTypes = {"room",    "hall",    "plate", "chamber",
                                                          "moorer",  "shimmer", "lx224"};
constexpr std::array<std::string_view, 6> kChorusTypes = {"classic",  "junoi",    "junoii",
                                                          "junoboth", "ensemble", "solina"};
constexpr std::array<std::string_view, 9> kPedals = {"off",      "boost",     "tubescreamer",
                                                     "rat",      "bigmuff",   "fuzzface",
                                                     "metalzone", "octavefuzz", "klon"};
constexpr std::array<std::string_view, 12> kAmpModels = {
    "tweed", "blackface", "bassman", "plexi", "jcm800", "hotrod",
    "recto", "5150",      "ac30",    "dumble", "jc120", "modern"};
constexpr std::array<std::string_view, 9> kCabinets = {"off",     "combo112", "closed212",
                                                       "v30",     "greenback", "g12t75",
                                                       "bass810", "jc120",    "user"};
constexpr std::array<std::string_view, 2> kWahModes = {"auto", "manual"};
constexpr std::array<std::string_view, 2> kRotaryModes = {"cabinet", "leslie122"};
constexpr std::array<std::string_view, 3> kEchoSides = {"left", "right", "random"};
constexpr std::array<std::string_view, 3> kEchoPans = {"off", "bounce", "pan"};

}  // namespace

std::uint8_t reverb_machine_parse(std::string_view text) {
  if (equals_ascii_nocase(text, "l224")) return 6;
  if (equals_ascii_nocase(text, "t246") || equals_ascii_nocase(text, "l480") || equals_ascii_nocase(text, "rev7")) {
    return 1;
  }
  return 255;
}

std::uint8_t reverb_type_parse(std::string_view text) {
  if (equals_ascii_nocase(text, "lush")) return 6;
  std::uint8_t machine = reverb_machine_parse(text);
  if (machine != 255) return machine;
  return parse_in(kReverbTypes, text, 255);
}
std::string_view reverb_type_name(std::uint8_t index) { return name_in(kReverbTypes, index); }

std::uint8_t chorus_type_parse(std::string_view text) { return parse_in(kChorusTypes, text, 255); }
std::string_view chorus_type_name(std::uint8_t index) { return name_in(kChorusTypes, index); }

std::uint8_t pedal_parse(std::string_view text) { return parse_in(kPedals, text, 255); }
std::string_view pedal_name(std::uint8_t index) { return name_in(kPedals, index); }

std::uint8_t amp_model_parse(std::string_view text) { return parse_in(kAmpModels, text, 255); }
std::string_view amp_model_name(std::uint8_t index) { return name_in(kAmpModels, index); }

std::uint8_t cabinet_parse(std::string_view text) { return parse_in(kCabinets, text, 255); }
std::string_view cabinet_name(std::uint8_t index) { return name_in(kCabinets, index); }

std::uint8_t wah_mode_parse(std::string_view text) { return parse_in(kWahModes, text, 2); }
std::string_view wah_mode_name(std::uint8_t index) { return index == 0 ? kWahModes[0] : kWahModes[1]; }

std::uint8_t rotary_mode_parse(std::string_view text) { return parse_in(kRotaryModes, text, 2); }
std::string_view rotary_mode_name(std::uint8_t index) {
  return index == 0 ? kRotaryModes[0] : kRotaryModes[1];
}
std::string_view default_rotary_mode() { return kRotaryModes[0]; }

std::uint8_t echo_pattern_side_parse(std::string_view text) { return parse_in(kEchoSides, text, 255); }
std::uint8_t echo_pan_mode_parse(std::string_view text) { return parse_in(kEchoPans, text, 255); }


}  // namespace tonewright::fx

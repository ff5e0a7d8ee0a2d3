// The P80's 200 ROM programs: each a name, the control it parks on and one
// of the ten algorithms; its settings are rebuilt from the algorithm's base
// voicing and word rules on the name and label. Constant tables, pure functions.
//
//   std::optional<P80Settings> s = p80_program_settings("Concert Hall");
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "base/json/value.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla::p80 {

struct P80Program {
  std::string_view name;
  std::string_view parks;  // the control the program parks on
  std::uint8_t algorithm;
};

inline constexpr int kPrograms = 200;

// Row i is program i mod 50 + 1 of bank i div 50 + 1.
std::span<const P80Program> p80_programs();

// The base settings of algorithm `a` (0..9): the common values and its own.
P80Settings p80_algorithm_voicing(std::uint8_t a);

// Applies the name rules, then the first matching label rule, then sets the
// algorithm to `algorithm` modulo 10.
void p80_voicing(std::string_view name, std::uint8_t algorithm, std::string_view parks, P80Settings& settings);

// The settings of the first program whose name has exactly these bytes.
std::optional<P80Settings> p80_program_settings(std::string_view name);

// The panel's catalogue: the algorithms with their voicings and the 200 programs.
tramsel::base::json::Value p80_catalogue();

}  // namespace caverla::p80

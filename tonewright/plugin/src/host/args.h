// Reading one argument of a panel command: look the key up (every key is
// absent when the arguments are no object), check the JSON kind, convert,
// or give the one sentence the page shows, "<key>: <reason>". Nothing is
// clamped, rounded or defaulted here; a wrong value is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/value.h"
#include "tonewright/app/patch/records.h"

namespace tonewright::panel {

// A reader's refusal sentence.
struct Refused {
  std::string text;
};

// A value or the refusal sentence.
template <class T>
struct Arg {
  Arg(T value) : v(std::in_place_index<0>, std::move(value)) {}
  Arg(Refused r) : v(std::in_place_index<1>, std::move(r)) {}
  std::variant<T, Refused> v;
  bool ok() const { return v.index() == 0; }
  const T& value() const { return std::get<0>(v); }
  T& value() { return std::get<0>(v); }
  const std::string& error() const { return std::get<1>(v).text; }
};

using Json = tramsel::base::json::Value;

Arg<std::string> read_str_arg(const Json& args, std::string_view key);
Arg<std::optional<std::string>> read_opt_arg(const Json& args, std::string_view key);
Arg<std::optional<std::vector<std::string>>> read_paths_arg(const Json& args);
Arg<float> read_num_arg(const Json& args, std::string_view key);
Arg<std::uint64_t> read_int_arg(const Json& args, std::string_view key);
Arg<std::uint32_t> read_u32_arg(const Json& args, std::string_view key);
Arg<std::uint8_t> read_note_arg(const Json& args);
Arg<std::int32_t> read_bars_arg(const Json& args);
Arg<bool> read_bool_arg(const Json& args);
Arg<std::optional<std::uint64_t>> read_frames_arg(const Json& args);
Arg<std::optional<std::uint64_t>> read_since_arg(const Json& args);
Arg<SeqDto> read_seq_arg(const Json& args);
Json read_settings_arg(const Json& args);

// The argument under `key`, null when absent or when the arguments are no object.
const Json& arg_value(const Json& args, std::string_view key);
// "unit value", "boolean `true`", "integer `5`", "floating point `3.0`", "string \"a\"", "sequence", "map".
std::string describe_found(const Json& v);
// "<key>: invalid type: <found>, expected <wanted>".
std::string wrong_kind(std::string_view key, const Json& v, std::string_view wanted);

}  // namespace tonewright::panel

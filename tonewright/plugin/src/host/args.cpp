#include "tonewright/plugin/src/host/args.h"

#include <limits>

#include "base/json/reader.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright::panel {

namespace json = tramsel::base::json;

namespace {

const Json kNull;

std::string wrong_value(std::string_view key, const Json& v, std::string_view wanted) {
  return std::string(key) + ": invalid value: " + describe_found(v) + ", expected " + std::string(wanted);
}

// An unsigned integer no larger than `max`, named `wanted` in messages.
Arg<std::uint64_t> unsigned_arg(const Json& v, std::string_view key, std::uint64_t max, std::string_view wanted) {
  if (v.kind() == json::Kind::Unsigned) {
    if (v.as_unsigned() > max) return Refused{wrong_value(key, v, wanted)};
    return {v.as_unsigned()};
  }
  if (v.kind() == json::Kind::Signed) return Refused{wrong_value(key, v, wanted)};
  return Refused{wrong_kind(key, v, wanted)};
}

}  // namespace

const Json& arg_value(const Json& args, std::string_view key) {
  if (!args.is_object()) return kNull;
  const Json* v = args.find(key);
  return v ? *v : kNull;
}

std::string describe_found(const Json& v) {
  if (v.is_null()) return "unit value";
  return json::describe(v);
}

std::string wrong_kind(std::string_view key, const Json& v, std::string_view wanted) {
  return std::string(key) + ": invalid type: " + describe_found(v) + ", expected " + std::string(wanted);
}

Arg<std::string> read_str_arg(const Json& args, std::string_view key) {
  const Json& v = arg_value(args, key);
  if (!v.is_string()) return Refused{wrong_kind(key, v, "a string")};
  return {std::string(v.as_string())};
}

Arg<std::optional<std::string>> read_opt_arg(const Json& args, std::string_view key) {
  const Json& v = arg_value(args, key);
  if (v.is_null()) return {std::optional<std::string>()};
  if (!v.is_string()) return Refused{wrong_kind(key, v, "a string")};
  return {std::optional<std::string>(v.as_string())};
}

Arg<std::optional<std::vector<std::string>>> read_paths_arg(const Json& args) {
  const Json& v = arg_value(args, "paths");
  if (v.is_null()) return {std::optional<std::vector<std::string>>()};
  if (!v.is_array()) return Refused{wrong_kind("paths", v, "a sequence")};
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& e : v.as_array()) {
    if (!e.is_string()) return Refused{wrong_kind("paths", e, "a string")};
    out.emplace_back(e.as_string());
  }
  return {std::optional<std::vector<std::string>>(std::move(out))};
}

Arg<float> read_num_arg(const Json& args, std::string_view key) {
  const Json& v = arg_value(args, key);
  if (!v.is_number()) return Refused{wrong_kind(key, v, "f32")};
  double d = v.as_double();
  // Beyond the float range the nearest float is the largest one, as the patch readers take it.
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) return {std::numeric_limits<float>::max()};
  if (d < -kMax) return {-std::numeric_limits<float>::max()};
  return {static_cast<float>(d)};
}

Arg<std::uint64_t> read_int_arg(const Json& args, std::string_view key) {
  return unsigned_arg(arg_value(args, key), key, std::numeric_limits<std::uint64_t>::max(), "usize");
}

Arg<std::uint32_t> read_u32_arg(const Json& args, std::string_view key) {
  auto r = unsigned_arg(arg_value(args, key), key, 4294967295u, "u32");
  if (!r.ok()) return Refused{r.error()};
  return {static_cast<std::uint32_t>(r.value())};
}

Arg<std::uint8_t> read_note_arg(const Json& args) {
  auto r = unsigned_arg(arg_value(args, "note"), "note", 255, "u8");
  if (!r.ok()) return Refused{r.error()};
  return {static_cast<std::uint8_t>(r.value())};
}

Arg<std::int32_t> read_bars_arg(const Json& args) {
  const Json& v = arg_value(args, "bars");
  if (v.kind() == json::Kind::Unsigned) {
    if (v.as_unsigned() > 2147483647u) return Refused{wrong_value("bars", v, "i32")};
    return {static_cast<std::int32_t>(v.as_unsigned())};
  }
  if (v.kind() == json::Kind::Signed) {
    if (v.as_signed() < -2147483648LL) return Refused{wrong_value("bars", v, "i32")};
    return {static_cast<std::int32_t>(v.as_signed())};
  }
  return Refused{wrong_kind("bars", v, "i32")};
}

Arg<bool> read_bool_arg(const Json& args) {
  const Json& v = arg_value(args, "play");
  if (!v.is_bool()) return Refused{wrong_kind("play", v, "a boolean")};
  return {v.as_bool()};
}

namespace {
Arg<std::optional<std::uint64_t>> optional_u64(const Json& args, std::string_view key, std::string_view wanted) {
  const Json& v = arg_value(args, key);
  if (v.is_null()) return {std::optional<std::uint64_t>()};
  auto r = unsigned_arg(v, key, std::numeric_limits<std::uint64_t>::max(), wanted);
  if (!r.ok()) return Refused{r.error()};
  return {std::optional<std::uint64_t>(r.value())};
}
}  // namespace

Arg<std::optional<std::uint64_t>> read_frames_arg(const Json& args) { return optional_u64(args, "frames", "usize"); }
Arg<std::optional<std::uint64_t>> read_since_arg(const Json& args) { return optional_u64(args, "since", "u64"); }

Arg<SeqDto> read_seq_arg(const Json& args) {
  const Json& v = arg_value(args, "seq");
  if (!v.is_object() && !v.is_array()) return Refused{wrong_kind("seq", v, "struct SeqDto")};
  auto r = read_seq_value(v);
  if (!r) return Refused{"seq: " + r.error().message};
  return {std::move(*r)};
}

Json read_settings_arg(const Json& args) { return arg_value(args, "settings"); }

}  // namespace tonewright::panel

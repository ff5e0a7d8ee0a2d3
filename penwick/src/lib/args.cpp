#include "penwick/src/lib/args.h"

#include <charconv>
#include <cmath>
#include <cstdio>


namespace penwick {

namespace json = tramsel::base::json;

JsonValue parse_json(std::string_view text) {
  auto v = json::parse(text);
  if (!v) throw std::invalid_argument(v.error().text());
  return std::move(v).value();
}

std::optional<std::uint64_t> whole_number(const JsonValue& v) {
  switch (v.kind()) {
    case json::Kind::Unsigned: return v.as_unsigned();
    case json::Kind::Float: {
      double d = v.as_float();
      if (d >= 0 && d < 18446744073709551616.0 && std::floor(d) == d) return std::uint64_t(d);
      return std::nullopt;
    }
    default: return std::nullopt;
  }
}

namespace {
const char* kind_name(json::Kind k) {
  switch (k) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return "a boolean";
    case json::Kind::Unsigned:
    case json::Kind::Signed:
    case json::Kind::Float: return "a number";
    case json::Kind::String: return "a string";
    case json::Kind::Array: return "a list";
    case json::Kind::Object: return "an object";
  }
  return "?";
}
std::string number_text(const JsonValue& v) {
  switch (v.kind()) {
    case json::Kind::Unsigned: return std::to_string(v.as_unsigned());
    case json::Kind::Signed: return std::to_string(v.as_signed());
    case json::Kind::Float: return json::format_f64(v.as_float());
    default: return kind_name(v.kind());
  }
}
}  // namespace

void Args::fail(std::string_view key, std::string_view why) const {
  throw ArgError("invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(why));
}

const JsonValue* Args::get(std::string_view key) const {
  const JsonValue* v = body_.find(key);
  return v;
}

const JsonValue& Args::value(std::string_view key) const {
  const JsonValue* v = get(key);
  if (!v) fail(key, "missing required key " + std::string(key));
  return *v;
}

std::string Args::text(std::string_view key) const {
  const JsonValue& v = value(key);
  if (!v.is_string()) fail(key, std::string("expected a string, found ") + kind_name(v.kind()));
  return std::string(v.as_string());
}

std::optional<std::string> Args::opt_text(std::string_view key) const {
  const JsonValue* v = get(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) fail(key, std::string("expected a string, found ") + kind_name(v->kind()));
  return std::string(v->as_string());
}

std::vector<std::string> Args::texts(std::string_view key) const {
  const JsonValue& v = value(key);
  if (!v.is_array()) fail(key, std::string("expected a list, found ") + kind_name(v.kind()));
  std::vector<std::string> out;
  out.reserve(v.as_array().size());
  for (const auto& item : v.as_array()) {
    if (!item.is_string()) fail(key, std::string("expected a string, found ") + kind_name(item.kind()));
    out.emplace_back(item.as_string());
  }
  return out;
}

std::uint64_t Args::u64(std::string_view key) const {
  const JsonValue& v = value(key);
  auto n = whole_number(v);
  if (!n) fail(key, std::string("expected an unsigned 64-bit integer, found ") + number_text(v));
  return *n;
}

std::optional<std::uint64_t> Args::opt_u64(std::string_view key) const {
  const JsonValue* v = get(key);
  if (!v || v->is_null()) return std::nullopt;
  return u64(key);
}

std::uint32_t Args::u32(std::string_view key) const {
  const JsonValue& v = value(key);
  auto n = whole_number(v);
  if (!n || *n > 0xFFFFFFFFull) fail(key, std::string("expected an unsigned 32-bit integer, found ") + number_text(v));
  return std::uint32_t(*n);
}

bool Args::boolean(std::string_view key) const {
  const JsonValue& v = value(key);
  if (!v.is_bool()) fail(key, std::string("expected a boolean, found ") + kind_name(v.kind()));
  return v.as_bool();
}

tramsel::platform::shell::StreamChannel Args::channel(std::string_view key) const {
  const JsonValue& v = value(key);
  auto prefix = tramsel::platform::shell::kChannelPrefix;
  if (!v.is_string() || v.as_string().compare(0, prefix.size(), prefix) != 0) fail(key, "expected a channel");
  std::uint64_t id = 0;
  std::string_view digits = std::string_view(v.as_string()).substr(prefix.size());
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || p != digits.data() + digits.size() || digits.empty()) fail(key, "expected a channel");
  return reply_.channel(id);
}

std::string json_string(std::string_view s) {
  std::string out;
  json::append_quoted(out, s);
  return out;
}

}  // namespace penwick

#include "caverla/plugin/src/bridge/protocol.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/json/json.h"
#include "base/text/text.h"

namespace caverla::bridge {

namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

std::optional<Message> decode_message(std::string_view body) {
  json::ParseOptions options;
  options.duplicates = json::DuplicateKeys::Refuse;
  auto parsed = json::parse(body, options);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  Message m;
  for (const auto& [key, v] : parsed->as_object()) {
    // A plain reference: the clang we build with cannot capture a structured binding in a lambda.
    const auto& value = v;
    auto string_into = [&value](std::string& out) {
      if (!value.is_string()) return false;
      out = value.as_string();
      return true;
    };
    bool ok = true;
    if (key == "cmd") ok = string_into(m.cmd);
    else if (key == "path") ok = string_into(m.path);
    else if (key == "text") ok = string_into(m.text);
    else if (key == "id") ok = string_into(m.id);
    else if (key == "name") ok = string_into(m.name);
    else if (key == "category") ok = string_into(m.category);
    else if (key == "url") ok = string_into(m.url);
    else if (key == "value") {
      ok = v.is_number();
      if (ok) {
        double d = v.as_double();
        // Beyond the float range the nearest finite float, never infinity.
        m.value = std::fabs(d) > double(std::numeric_limits<float>::max())
                      ? std::copysign(std::numeric_limits<float>::max(), float(d))
                      : float(d);
      }
    } else if (key == "index") {
      ok = v.kind() == json::Kind::Unsigned;
      if (ok) m.index = v.as_unsigned();
    } else if (key == "order") {
      if (v.kind() == json::Kind::Unsigned) {
        ok = v.as_unsigned() <= std::uint64_t(std::numeric_limits<std::int32_t>::max());
        if (ok) m.order = std::int32_t(v.as_unsigned());
      } else if (v.kind() == json::Kind::Signed) {
        ok = v.as_signed() >= std::numeric_limits<std::int32_t>::min();
        if (ok) m.order = std::int32_t(v.as_signed());
      } else {
        ok = false;
      }
    } else if (key == "overwrite") {
      ok = v.is_bool();
      if (ok) m.overwrite = v.as_bool();
    }
    if (!ok) return std::nullopt;
  }
  return m;
}

std::string js_quote(std::string_view s) {
  std::string valid = text::is_valid_utf8(s) ? std::string(s) : text::to_valid_utf8(s);
  std::string out;
  out.reserve(valid.size() + 2);
  out.push_back('"');
  static const char* hex = "0123456789abcdef";
  for (char c : valid) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20) {
          out += "\\u00";
          out.push_back(hex[u >> 4]);
          out.push_back(hex[u & 15]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
  return out;
}

std::string float_list(std::span<const float> values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out.push_back(',');
    out += std::isfinite(values[i]) ? json::format_f32(values[i]) : "null";
  }
  out.push_back(']');
  return out;
}

std::string flash_script(std::string_view message) { return "window.cv && window.cv.flash(" + js_quote(message) + ")"; }

namespace {
std::atomic<bool> update_checked{false};
}

std::string session_info_json() {
  return update_checked.load() ? R"({"updateChecked":true})" : R"({"updateChecked":false})";
}

void mark_update_checked() { update_checked.store(true); }

std::uint32_t to_u32(double v) {
  if (!(v > 0)) return 0;
  double r = std::round(v);
  if (r > 4294967040.0) return 4294967295u;
  return std::uint32_t(r);
}

namespace {
std::optional<float> read_float(std::string_view s) {
  s = text::trim_unicode_space(s);
  if (s.empty()) return std::nullopt;
  std::string copy(s);
  char* end = nullptr;
  float v = std::strtof(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}
}  // namespace

std::optional<LogicalSize> parse_resize(std::string_view t) {
  std::size_t x = t.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  auto w = read_float(t.substr(0, x));
  auto h = read_float(t.substr(x + 1));
  if (!w || !h) return std::nullopt;
  LogicalSize s{to_u32(*w), to_u32(*h)};
  s.width = std::min<std::uint32_t>(std::max<std::uint32_t>(s.width, 900), 3840);
  s.height = std::min<std::uint32_t>(std::max<std::uint32_t>(s.height, 640), 2400);
  return s;
}

}  // namespace caverla::bridge

#include "penwick/src/lib/args.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/shell/page_api.h"

namespace penwick {

const JsonValue* JsonValue::find(std::string_view key) const {
  if (kind != Kind::Object) return nullptr;
  for (const auto& [k, v] : members)
    if (k == key) return &v;
  return nullptr;
}

std::optional<std::uint64_t> JsonValue::as_u64() const {
  if (kind != Kind::Number) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc() && p == text.data() + text.size()) return v;
  // 5.0 or 1e3 are whole numbers too.
  auto d = as_double();
  if (d && *d >= 0 && *d < 18446744073709551616.0 && std::floor(*d) == *d) return std::uint64_t(*d);
  return std::nullopt;
}

std::optional<double> JsonValue::as_double() const {
  if (kind != Kind::Number) return std::nullopt;
  return std::strtod(text.c_str(), nullptr);
}

namespace {

struct Reader {
  std::string_view s;
  std::size_t i = 0;
  int depth = 0;

  [[noreturn]] void bad(const char* what) const {
    throw std::invalid_argument(std::string(what) + " at byte " + std::to_string(i));
  }
  void ws() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  }
  bool lit(std::string_view w) {
    if (s.substr(i, w.size()) != w) return false;
    i += w.size();
    return true;
  }
  static void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  std::uint32_t hex4() {
    if (i + 4 > s.size()) bad("short escape");
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = s[i++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= std::uint32_t(c - '0');
      else if (c >= 'a' && c <= 'f') v |= std::uint32_t(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= std::uint32_t(c - 'A' + 10);
      else bad("bad escape");
    }
    return v;
  }
  std::string str() {
    ++i;  // opening quote
    std::string out;
    for (;;) {
      if (i >= s.size()) bad("unterminated string");
      unsigned char c = static_cast<unsigned char>(s[i]);
      if (c == '"') {
        ++i;
        return out;
      }
      if (c < 0x20) bad("control character in string");
      if (c != '\\') {
        out += char(c);
        ++i;
        continue;
      }
      ++i;
      if (i >= s.size()) bad("unterminated string");
      char e = s[i++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && s.substr(i, 2) == "\\u") {
            std::size_t back = i;
            i += 2;
            std::uint32_t lo = hex4();
            if (lo >= 0xDC00 && lo < 0xE000) cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
            else i = back, cp = 0xFFFD;
          } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
          }
          put_utf8(out, cp);
          break;
        }
        default: bad("bad escape");
      }
    }
  }
  std::string number() {
    std::size_t start = i;
    if (s[i] == '-') ++i;
    if (i >= s.size()) bad("bad number");
    if (s[i] == '0') ++i;
    else if (s[i] >= '1' && s[i] <= '9') while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    else bad("bad number");
    if (i < s.size() && s[i] == '.') {
      ++i;
      if (i >= s.size() || s[i] < '0' || s[i] > '9') bad("bad number");
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
      ++i;
      if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
      if (i >= s.size() || s[i] < '0' || s[i] > '9') bad("bad number");
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    }
    return std::string(s.substr(start, i - start));
  }
  JsonValue value() {
    ws();
    if (i >= s.size()) bad("unexpected end");
    JsonValue v;
    char c = s[i];
    if (c == '{' || c == '[') {
      if (++depth > 128) bad("nested too deeply");
      ++i;
      ws();
      char close = c == '{' ? '}' : ']';
      v.kind = c == '{' ? JsonValue::Kind::Object : JsonValue::Kind::Array;
      if (i < s.size() && s[i] == close) {
        ++i;
      } else {
        for (;;) {
          if (c == '{') {
            ws();
            if (i >= s.size() || s[i] != '"') bad("expected a key");
            std::string k = str();
            ws();
            if (i >= s.size() || s[i] != ':') bad("expected ':'");
            ++i;
            v.members.emplace_back(std::move(k), value());
          } else {
            v.items.push_back(value());
          }
          ws();
          if (i < s.size() && s[i] == ',') {
            ++i;
            continue;
          }
          if (i < s.size() && s[i] == close) {
            ++i;
            break;
          }
          bad("expected ',' or a closing bracket");
        }
      }
      --depth;
    } else if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.text = str();
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      v.kind = JsonValue::Kind::Number;
      v.text = number();
    } else if (lit("true")) {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = true;
    } else if (lit("false")) {
      v.kind = JsonValue::Kind::Bool;
    } else if (lit("null")) {
    } else {
      bad("unexpected character");
    }
    return v;
  }
};

const char* kind_name(JsonValue::Kind k) {
  switch (k) {
    case JsonValue::Kind::Null: return "null";
    case JsonValue::Kind::Bool: return "a boolean";
    case JsonValue::Kind::Number: return "a number";
    case JsonValue::Kind::String: return "a string";
    case JsonValue::Kind::Array: return "a list";
    case JsonValue::Kind::Object: return "an object";
  }
  return "?";
}

}  // namespace

JsonValue parse_json(std::string_view text) {
  Reader r{text};
  JsonValue v = r.value();
  r.ws();
  if (r.i != text.size()) r.bad("trailing characters");
  return v;
}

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
  if (v.kind != JsonValue::Kind::String) fail(key, std::string("expected a string, found ") + kind_name(v.kind));
  return v.text;
}

std::optional<std::string> Args::opt_text(std::string_view key) const {
  const JsonValue* v = get(key);
  if (!v || v->is_null()) return std::nullopt;
  if (v->kind != JsonValue::Kind::String) fail(key, std::string("expected a string, found ") + kind_name(v->kind));
  return v->text;
}

std::vector<std::string> Args::texts(std::string_view key) const {
  const JsonValue& v = value(key);
  if (v.kind != JsonValue::Kind::Array) fail(key, std::string("expected a list, found ") + kind_name(v.kind));
  std::vector<std::string> out;
  out.reserve(v.items.size());
  for (const auto& item : v.items) {
    if (item.kind != JsonValue::Kind::String) fail(key, std::string("expected a string, found ") + kind_name(item.kind));
    out.push_back(item.text);
  }
  return out;
}

std::uint64_t Args::u64(std::string_view key) const {
  const JsonValue& v = value(key);
  auto n = v.as_u64();
  if (!n) fail(key, std::string("expected an unsigned 64-bit integer, found ") + (v.kind == JsonValue::Kind::Number ? v.text : kind_name(v.kind)));
  return *n;
}

std::optional<std::uint64_t> Args::opt_u64(std::string_view key) const {
  const JsonValue* v = get(key);
  if (!v || v->is_null()) return std::nullopt;
  return u64(key);
}

std::uint32_t Args::u32(std::string_view key) const {
  const JsonValue& v = value(key);
  auto n = v.as_u64();
  if (!n || *n > 0xFFFFFFFFull) fail(key, std::string("expected an unsigned 32-bit integer, found ") + (v.kind == JsonValue::Kind::Number ? v.text : kind_name(v.kind)));
  return std::uint32_t(*n);
}

bool Args::boolean(std::string_view key) const {
  const JsonValue& v = value(key);
  if (v.kind != JsonValue::Kind::Bool) fail(key, std::string("expected a boolean, found ") + kind_name(v.kind));
  return v.boolean;
}

tramsel::platform::shell::StreamChannel Args::channel(std::string_view key) const {
  const JsonValue& v = value(key);
  auto prefix = tramsel::platform::shell::kChannelPrefix;
  if (v.kind != JsonValue::Kind::String || v.text.compare(0, prefix.size(), prefix) != 0) fail(key, "expected a channel");
  std::uint64_t id = 0;
  std::string_view digits = std::string_view(v.text).substr(prefix.size());
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (ec != std::errc() || p != digits.data() + digits.size() || digits.empty()) fail(key, "expected a channel");
  return reply_.channel(id);
}

std::string json_string(std::string_view s) { return tramsel::platform::shell::json_quote(s); }

void JsonWriter::comma() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_.empty()) {
    if (!first_.back()) out_ += ',';
    first_.back() = false;
  }
}
JsonWriter& JsonWriter::begin_object() {
  comma();
  out_ += '{';
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::end_object() {
  out_ += '}';
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::begin_array() {
  comma();
  out_ += '[';
  first_.push_back(true);
  return *this;
}
JsonWriter& JsonWriter::end_array() {
  out_ += ']';
  first_.pop_back();
  return *this;
}
JsonWriter& JsonWriter::key(std::string_view k) {
  comma();
  out_ += json_string(k);
  out_ += ':';
  after_key_ = true;
  return *this;
}
JsonWriter& JsonWriter::string(std::string_view s) {
  comma();
  out_ += json_string(s);
  return *this;
}
JsonWriter& JsonWriter::number(std::uint64_t n) {
  comma();
  out_ += std::to_string(n);
  return *this;
}
JsonWriter& JsonWriter::number_signed(std::int64_t n) {
  comma();
  out_ += std::to_string(n);
  return *this;
}
JsonWriter& JsonWriter::number(double d) {
  comma();
  if (!std::isfinite(d)) d = 0;
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
  out_.append(buf, p);
  return *this;
}
JsonWriter& JsonWriter::boolean(bool b) {
  comma();
  out_ += b ? "true" : "false";
  return *this;
}
JsonWriter& JsonWriter::null() {
  comma();
  out_ += "null";
  return *this;
}
JsonWriter& JsonWriter::raw(std::string_view json) {
  comma();
  out_ += json;
  return *this;
}

}  // namespace penwick

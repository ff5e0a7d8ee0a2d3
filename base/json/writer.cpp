#include "base/json/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/text/text.h"

namespace tramsel::base::json {

namespace text = tramsel::base::text;

namespace {

// Appends the float form of `v` at `out` (room for 40 bytes), returns the
// end. to_chars gives the shortest digits that read back as the same value
// and, among equally short ones, the nearest to it; they are then laid out
// by the decimal exponent of the first digit.
template <class F>
char* format_float(F v, int lowest_plain, int highest_plain, char* out) {
  if (std::isnan(v)) v = 0;
  if (std::isinf(v)) v = std::copysign(std::numeric_limits<F>::max(), v);
  if (std::signbit(v)) *out++ = '-';
  v = std::fabs(v);
  if (v == 0) {
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  // A whole number below 2^digits is held exactly and neighbours at most 1
  // away, so its own digits are the shortest that read back: written as an
  // integer, in the plain form (it has at most 16 digits, within both ranges).
  constexpr F exact = F(std::uint64_t{1} << std::numeric_limits<F>::digits);
  if (v < exact && v == std::trunc(v)) {
    out = std::to_chars(out, out + 20, static_cast<std::uint64_t>(v)).ptr;
    std::memcpy(out, ".0", 2);
    return out + 2;
  }
  // "d.ddde+XX" or "de-XX": the digits around the point, then the exponent.
  char buf[48];
  char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  char* e_at = end - 1;
  while (*e_at != 'e') --e_at;
  int e = 0;
  for (const char* p = e_at + 2; p < end; ++p) e = e * 10 + (*p - '0');
  if (e_at[1] == '-') e = -e;
  char digits[24];
  int n = 1;
  digits[0] = buf[0];
  if (buf[1] == '.') {
    std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(e_at - buf - 2));
    n += static_cast<int>(e_at - buf - 2);
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  auto put = [&](const char* p, int count) {
    std::memcpy(out, p, static_cast<std::size_t>(count));
    out += count;
  };
  if (e >= lowest_plain && e <= highest_plain) {
    if (e < 0) {
      put("0.", 2);
      for (int i = 0; i < -e - 1; ++i) *out++ = '0';
      put(digits, n);
    } else if (n > e + 1) {
      put(digits, e + 1);
      *out++ = '.';
      put(digits + e + 1, n - e - 1);
    } else {
      put(digits, n);
      for (int i = 0; i < e + 1 - n; ++i) *out++ = '0';
      put(".0", 2);
    }
  } else {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      put(digits + 1, n - 1);
    }
    *out++ = 'e';
    *out++ = e < 0 ? '-' : '+';
    out = std::to_chars(out, out + 8, e < 0 ? -e : e).ptr;
  }
  return out;
}

}  // namespace

std::string format_f32(float f) {
  char buf[48];
  return std::string(buf, format_float(f, -6, 12, buf));
}

std::string format_f64(double d) {
  char buf[48];
  return std::string(buf, format_float(d, -5, 15, buf));
}

namespace {

// Bytes a string literal cannot hold as they are: controls, the quote, the
// backslash; and bytes from 0x80, where the text's UTF-8 is checked once.
constexpr auto kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return t;
}();
// Once the UTF-8 is known to be valid: only the bytes to escape.
constexpr auto kEscaped = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\';
  return t;
}();

// The escaped body of a string literal. Text that is not valid UTF-8 (a file
// name from the disk, say) is written repaired, each invalid run as U+FFFD,
// so that no reader refuses the document.
void append_escaped(std::string& out, std::string_view s, bool checked) {
  static const char hex[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the bytes copied unchanged
  const std::size_t size = s.size();
  for (std::size_t i = 0; i < size; ++i) {
    while (i < size && !kSpecial[static_cast<unsigned char>(s[i])]) ++i;
    if (i == size) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (checked) continue;
      checked = true;
      if (text::is_valid_utf8(s.substr(i))) continue;
      out.append(s, run, i - run);
      append_escaped(out, text::to_valid_utf8(s.substr(i)), true);
      return;
    }
    out.append(s, run, i - run);
    run = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\t': out.push_back('t'); break;
      case '\n': out.push_back('n'); break;
      case '\f': out.push_back('f'); break;
      case '\r': out.push_back('r'); break;
      default:
        out += "u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s, run, s.size() - run);
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  append_escaped(out, s, false);
  out.push_back('"');
}

Writer::Writer(Layout layout, std::size_t reserve) : layout_(layout) { out_.resize(reserve); }

void Writer::grow(std::size_t n) {
  // The string must be sized before it is written into, which clears the
  // new room: it is opened 64 KiB at a time, so that what is cleared is
  // written while still in the cache. The capacity under it doubles, so a
  // long text is moved a few times at most.
  out_.resize(std::max(out_.size() + (64u << 10), len_ + n));
}

void Writer::put(std::string_view s) {
  char* p = room(s.size());
  std::memcpy(p, s.data(), s.size());
  len_ += s.size();
}

void Writer::quoted(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  const std::size_t size = s.size();
  // Written in place: an escape takes at most six bytes for one. A long
  // string, or text that needs repairing, goes the general way.
  auto general = [&] {
    std::string t;
    append_quoted(t, s);
    put(t);
  };
  if (size > (64u << 10)) return general();
  char* p = room(6 * size + 2);
  *p++ = '"';
  bool checked = false;  // the UTF-8 from the first byte over 0x7F on
  for (std::size_t i = 0;;) {
    const std::size_t run = i;
    const auto& special = checked ? kEscaped : kSpecial;
    while (i < size && !special[static_cast<unsigned char>(s[i])]) ++i;
    std::memcpy(p, s.data() + run, i - run);
    p += i - run;
    if (i == size) break;
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    if (c >= 0x80) {
      if (!checked && !text::is_valid_utf8(s.substr(i - 1))) return general();
      checked = true;
      *p++ = static_cast<char>(c);
      continue;
    }
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\b': *p++ = 'b'; break;
      case '\t': *p++ = 't'; break;
      case '\n': *p++ = 'n'; break;
      case '\f': *p++ = 'f'; break;
      case '\r': *p++ = 'r'; break;
      default:
        std::memcpy(p, "u00", 3);
        p[3] = hex[c >> 4];
        p[4] = hex[c & 15];
        p += 5;
    }
  }
  *p++ = '"';
  wrote(p);
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) put(',');
  has_member_.back() = true;
  if (layout_ == Layout::Pretty) {
    const std::size_t indent = 2 * has_member_.size();
    char* p = room(indent + 1);
    *p = '\n';
    std::memset(p + 1, ' ', indent);
    len_ += indent + 1;
  }
}

void Writer::open(char c) {
  before_value();
  put(c);
  has_member_.push_back(false);
}

void Writer::close(char c) {
  bool had = has_member_.back();
  has_member_.pop_back();
  if (had && layout_ == Layout::Pretty) {
    const std::size_t indent = 2 * has_member_.size();
    char* p = room(indent + 1);
    *p = '\n';
    std::memset(p + 1, ' ', indent);
    len_ += indent + 1;
  }
  put(c);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  before_value();
  quoted(k);
  if (layout_ == Layout::Pretty) put(": ");
  else put(':');
  after_key_ = true;
}

void Writer::null() {
  before_value();
  put("null");
}

void Writer::boolean(bool b) {
  before_value();
  put(b ? std::string_view("true") : std::string_view("false"));
}

void Writer::unsigned_int(std::uint64_t u) {
  before_value();
  char* p = room(24);
  wrote(std::to_chars(p, p + 24, u).ptr);
}

void Writer::signed_int(std::int64_t i) {
  before_value();
  char* p = room(24);
  wrote(std::to_chars(p, p + 24, i).ptr);
}

void Writer::f32(float f) {
  before_value();
  wrote(format_float(f, -6, 12, room(48)));
}

void Writer::f64(double d) {
  before_value();
  wrote(format_float(d, -5, 15, room(48)));
}

void Writer::string(std::string_view s) {
  before_value();
  quoted(s);
}

void Writer::raw(std::string_view json) {
  before_value();
  put(json);
}

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: null(); break;
    case Kind::Bool: boolean(v.as_bool()); break;
    case Kind::Unsigned: unsigned_int(v.as_unsigned()); break;
    case Kind::Signed: signed_int(v.as_signed()); break;
    case Kind::Float: f64(v.as_float()); break;
    case Kind::String: string(v.as_string()); break;
    case Kind::Array:
      begin_array();
      for (const Value& e : v.as_array()) value(e);
      end_array();
      break;
    case Kind::Object:
      begin_object();
      for (const auto& [k, m] : v.as_object()) {
        key(k);
        value(m);
      }
      end_object();
      break;
  }
}

std::string write_compact(const Value& v) {
  Writer w(Writer::Layout::Compact);
  w.value(v);
  return w.take();
}

std::string write_pretty(const Value& v) {
  Writer w(Writer::Layout::Pretty);
  w.value(v);
  return w.take();
}

}  // namespace tramsel::base::json

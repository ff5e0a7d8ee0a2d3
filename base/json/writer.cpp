#include "base/json/writer.h"

#include <algorithm>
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
  if (v == 0) {
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  char buf[48];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  char* e_at = std::find(buf, r.ptr, 'e');
  char digits[24];
  int n = 0;
  for (char* p = buf; p < e_at; ++p)
    if (*p != '.') digits[n++] = *p;
  while (n > 1 && digits[n - 1] == '0') --n;
  int e = 0;
  std::from_chars(e_at + (e_at[1] == '+' ? 2 : 1), r.ptr, e);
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

// The escaped body of a string literal. Text that is not valid UTF-8 (a file
// name from the disk, say) is written repaired, each invalid run as U+FFFD,
// so that no reader refuses the document.
void append_escaped(std::string& out, std::string_view s, bool checked) {
  static const char hex[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the bytes copied unchanged
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (checked) continue;
      checked = true;
      if (text::is_valid_utf8(s.substr(i))) continue;
      out.append(s, run, i - run);
      append_escaped(out, text::to_valid_utf8(s.substr(i)), true);
      return;
    }
    if (c >= 0x20 && c != '"' && c != '\\') continue;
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

Writer::Writer(Layout layout, std::size_t reserve) : layout_(layout) { out_.reserve(reserve); }

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) out_.push_back(',');
  has_member_.back() = true;
  if (layout_ == Layout::Pretty) {
    out_.push_back('\n');
    out_.append(2 * has_member_.size(), ' ');
  }
}

void Writer::open(char c) {
  before_value();
  out_.push_back(c);
  has_member_.push_back(false);
}

void Writer::close(char c) {
  bool had = has_member_.back();
  has_member_.pop_back();
  if (had && layout_ == Layout::Pretty) {
    out_.push_back('\n');
    out_.append(2 * has_member_.size(), ' ');
  }
  out_.push_back(c);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  before_value();
  append_quoted(out_, k);
  out_ += layout_ == Layout::Pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::unsigned_int(std::uint64_t u) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}

void Writer::signed_int(std::int64_t i) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::f32(float f) {
  before_value();
  char buf[48];
  out_.append(buf, format_float(f, -6, 12, buf));
}

void Writer::f64(double d) {
  before_value();
  char buf[48];
  out_.append(buf, format_float(d, -5, 15, buf));
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::raw(std::string_view json) {
  before_value();
  out_ += json;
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

#include "base/json/writer.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tramsel::base::json {

namespace {

// Shortest round-trip digits of a finite non-zero magnitude, and the decimal
// exponent of the first digit. to_chars picks the shortest string and, among
// equally short ones, the nearest to the exact value.
template <class F>
void shortest_digits(F v, std::string& digits, int& exponent) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, r.ptr - buf);  // d.ddde±XX
  auto e = s.find('e');
  digits.clear();
  for (char c : s.substr(0, e))
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  exponent = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exponent);
}

template <class F>
std::string format_float(F v, int lowest_plain, int highest_plain) {
  if (std::isnan(v)) v = 0;
  if (std::isinf(v)) v = std::copysign(std::numeric_limits<F>::max(), v);
  std::string out;
  if (std::signbit(v)) out.push_back('-');
  if (v == 0) {
    out += "0.0";
    return out;
  }
  std::string d;
  int e;
  shortest_digits(std::fabs(v), d, e);
  int n = static_cast<int>(d.size());
  if (e >= lowest_plain && e <= highest_plain) {
    if (e < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-e - 1), '0');
      out += d;
    } else if (n > e + 1) {
      out.append(d, 0, static_cast<std::size_t>(e + 1));
      out.push_back('.');
      out.append(d, static_cast<std::size_t>(e + 1));
    } else {
      out += d;
      out.append(static_cast<std::size_t>(e + 1 - n), '0');
      out += ".0";
    }
  } else {
    out.push_back(d[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(d, 1);
    }
    out.push_back('e');
    out.push_back(e < 0 ? '-' : '+');
    out += std::to_string(e < 0 ? -e : e);
  }
  return out;
}

}  // namespace

std::string format_f32(float f) { return format_float(f, -6, 12); }
std::string format_f64(double d) { return format_float(d, -5, 15); }

void append_quoted(std::string& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;  // start of the bytes copied unchanged
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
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
  out_ += format_f32(f);
}

void Writer::f64(double d) {
  before_value();
  out_ += format_f64(d);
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

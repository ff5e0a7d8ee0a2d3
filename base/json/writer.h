// Writing JSON text into one growing buffer, compact (no whitespace at all)
// or pretty (two spaces a level, "key": value, no line feed at the end),
// with the products' number and string forms.
//
//   Writer w(Writer::Layout::Pretty);
//   w.begin_object(); w.key("mix"); w.f32(50.0f); w.end_object();
//   std::string text = w.take();   // "{\n  \"mix\": 50.0\n}"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"

namespace tramsel::base::json {

class Writer {
 public:
  enum class Layout : std::uint8_t { Compact, Pretty };

  explicit Writer(Layout layout = Layout::Compact, std::size_t reserve = 128);

  Layout layout() const { return layout_; }

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // A member's key; its value follows.
  void key(std::string_view k);

  void null();
  void boolean(bool b);
  void unsigned_int(std::uint64_t u);
  void signed_int(std::int64_t i);
  // Shortest digits that read back as the same float. A non-finite value is
  // written as the nearest finite one (NaN as 0.0): JSON has no literal for
  // it, and a null would make the whole text unreadable.
  void f32(float f);
  // The same for doubles (at most 17 digits).
  void f64(double d);
  void string(std::string_view s);
  // A whole value; doubles in the double form.
  void value(const Value& v);
  // Text that is already one complete JSON value, in this layout.
  void raw(std::string_view json);

  const std::string& text() const {
    out_.resize(len_);
    return out_;
  }
  std::string take() {
    out_.resize(len_);
    len_ = 0;
    return std::move(out_);
  }

 private:
  void before_value();
  void open(char c);
  void close(char c);
  // Room for `n` more bytes at the end of the text, written through the
  // pointer and then counted with `wrote`.
  char* room(std::size_t n) {
    if (out_.size() - len_ < n) grow(n);
    return out_.data() + len_;
  }
  void wrote(char* end) { len_ = static_cast<std::size_t>(end - out_.data()); }
  void put(char c) { *room(1) = c, ++len_; }
  void put(std::string_view s);
  void grow(std::size_t n);
  void quoted(std::string_view s);

  Layout layout_;
  // The text is the first len_ bytes; the rest is room already made, so that
  // each piece is written straight into it with one check for space.
  mutable std::string out_;
  std::size_t len_ = 0;
  // One entry per open container: whether it has a member yet.
  std::vector<char> has_member_;
  bool after_key_ = false;
};

// The float forms on their own (what Writer::f32 and f64 append):
// 0.0, -0.0, 1.0, 0.1, 0.000001, 1.5e-7, 1e+13, 3.4028235e+38.
std::string format_f32(float f);
std::string format_f64(double d);
// Appends `s` as a JSON string literal.
void append_quoted(std::string& out, std::string_view s);

// A value as compact or pretty text.
std::string write_compact(const Value& v);
std::string write_pretty(const Value& v);

}  // namespace tramsel::base::json

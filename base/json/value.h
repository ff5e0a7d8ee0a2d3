// The JSON value tree: null, booleans, three kinds of numbers kept apart
// (unsigned, negative, floating), strings, arrays and objects whose members
// are ordered by the bytes of their keys.
//
//   Value v = Value::object();
//   v.set("level", Value::from_f32(0.1f));   // prints as 0.10000000149011612
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tramsel::base::json {

class Value;
using Array = std::vector<Value>;
// std::string compares as unsigned bytes, a shorter key first where it is a
// prefix: exactly the byte order the records' value form is sorted by.
using Object = std::map<std::string, Value, std::less<>>;

enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // Non-negative integers are always held as unsigned, so a number has one
  // kind whichever constructor made it.
  Value(int i) { set_int(i); }
  Value(long i) { set_int(i); }
  Value(long long i) { set_int(i); }
  Value(unsigned u) : v_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long u) : v_(static_cast<std::uint64_t>(u)) {}
  Value(unsigned long long u) : v_(static_cast<std::uint64_t>(u)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  static Value object() { return Value(Object{}); }
  static Value array() { return Value(Array{}); }
  // A float widened to the double of identical value. A non-finite float
  // becomes the nearest finite one (NaN becomes 0), so that every value
  // prints as text that reads back.
  static Value from_f32(float f);
  // The same for doubles.
  static Value from_f64(double d);

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Unsigned || kind() == Kind::Signed || kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors for a value of the matching kind (undefined otherwise).
  bool as_bool() const { return std::get<bool>(v_); }
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
  std::int64_t as_signed() const { return std::get<std::int64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  // Any number as a double (integers rounded to the nearest double).
  double as_double() const;
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Object members: null when the key is absent or this is no object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Puts a member, replacing one of the same key; turns a null into an object.
  Value& set(std::string key, Value v);
  // Appends an array element; turns a null into an array.
  Value& push_back(Value v);
  std::size_t size() const;  // elements or members; 0 for scalars

  friend bool operator==(const Value& a, const Value& b) { return a.v_ == b.v_; }

 private:
  void set_int(long long i) {
    if (i >= 0) v_ = static_cast<std::uint64_t>(i);
    else v_ = static_cast<std::int64_t>(i);
  }
  std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> v_;
};

}  // namespace tramsel::base::json

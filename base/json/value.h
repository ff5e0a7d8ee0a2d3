// The JSON value tree: null, booleans, three kinds of numbers kept apart
// (unsigned, negative, floating), strings, arrays and objects whose members
// are ordered by the bytes of their keys.
//
//   Value v = Value::object();
//   v.set("level", Value::from_f32(0.1f));   // prints as 0.10000000149011612
#pragma once

#include <cstdint>
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tramsel::base::json {

class Value;
using Array = std::vector<Value>;

// An object's members, kept sorted by the bytes of their keys (std::string
// compares as unsigned bytes, a shorter key first where it is a prefix:
// exactly the byte order the records' value form is sorted by). They sit in
// one block, so a parsed or written object costs one allocation and is
// walked in order; a key is found by binary search. Keys are never changed
// through an iterator. Unlike a tree map, adding or removing a member moves
// the others: pointers and iterators into an object last until it changes.
class Object {
 public:
  using key_type = std::string;
  using mapped_type = Value;
  using value_type = std::pair<std::string, Value>;
  using size_type = std::size_t;
  using iterator = std::vector<value_type>::iterator;
  using const_iterator = std::vector<value_type>::const_iterator;
  using reverse_iterator = std::vector<value_type>::reverse_iterator;
  using const_reverse_iterator = std::vector<value_type>::const_reverse_iterator;

  Object() = default;
  // Members whose keys are already strictly increasing (the parser's).
  static Object from_sorted(std::vector<value_type> members);

  iterator begin();
  iterator end();
  const_iterator begin() const;
  const_iterator end() const;
  reverse_iterator rbegin();
  reverse_iterator rend();
  const_reverse_iterator rbegin() const;
  const_reverse_iterator rend() const;
  std::size_t size() const;
  bool empty() const;
  void clear();

  // The first member whose key is not less than `key`.
  iterator lower_bound(std::string_view key);
  const_iterator lower_bound(std::string_view key) const;
  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  bool contains(std::string_view key) const;
  std::size_t count(std::string_view key) const { return contains(key) ? 1 : 0; }

  // Puts a member, replacing the value of one with the same key; second:
  // whether it was new.
  std::pair<iterator, bool> insert_or_assign(std::string key, Value v);
  // Puts a member unless one with the same key is there.
  std::pair<iterator, bool> try_emplace(std::string key, Value v);
  iterator erase(const_iterator at);
  std::size_t erase(std::string_view key);

  friend bool operator==(const Object& a, const Object& b);

 private:
  std::vector<value_type> m_;
};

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

inline Object Object::from_sorted(std::vector<value_type> members) {
  Object o;
  o.m_ = std::move(members);
  return o;
}

// Defined here, where a member's value is a complete type.
inline Object::iterator Object::begin() { return m_.begin(); }
inline Object::iterator Object::end() { return m_.end(); }
inline Object::const_iterator Object::begin() const { return m_.begin(); }
inline Object::const_iterator Object::end() const { return m_.end(); }
inline Object::reverse_iterator Object::rbegin() { return m_.rbegin(); }
inline Object::reverse_iterator Object::rend() { return m_.rend(); }
inline Object::const_reverse_iterator Object::rbegin() const { return m_.rbegin(); }
inline Object::const_reverse_iterator Object::rend() const { return m_.rend(); }
inline std::size_t Object::size() const { return m_.size(); }
inline bool Object::empty() const { return m_.empty(); }
inline void Object::clear() { m_.clear(); }
inline bool Object::contains(std::string_view key) const { return find(key) != end(); }
inline Object::iterator Object::erase(const_iterator at) { return m_.erase(at); }
inline bool operator==(const Object& a, const Object& b) { return a.m_ == b.m_; }

inline Object::iterator Object::lower_bound(std::string_view key) {
  return std::partition_point(m_.begin(), m_.end(), [key](const value_type& m) { return std::string_view(m.first) < key; });
}

inline Object::const_iterator Object::lower_bound(std::string_view key) const {
  return std::partition_point(m_.begin(), m_.end(), [key](const value_type& m) { return std::string_view(m.first) < key; });
}

inline Object::iterator Object::find(std::string_view key) {
  auto at = lower_bound(key);
  return at != m_.end() && at->first == key ? at : m_.end();
}

inline Object::const_iterator Object::find(std::string_view key) const {
  auto at = lower_bound(key);
  return at != m_.end() && at->first == key ? at : m_.end();
}

}  // namespace tramsel::base::json

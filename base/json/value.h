// The JSON value tree: null, booleans, three kinds of numbers kept apart
// (unsigned, negative, floating), strings, arrays and objects whose members
// are ordered by the bytes of their keys.
//
//   Value v = Value::object();
//   v.set("level", Value::from_f32(0.1f));   // prints as 0.10000000149011612
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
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
  // Members in any order, sorted once; of a repeated key the last counts,
  // as when each is put in turn.
  static Object from_members(std::vector<value_type> members);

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

// A value is 32 bytes. A string of up to 30 bytes sits inside it; a longer
// one takes one allocation of its exact size. Strings are read as views of
// those bytes, which last while the value is neither changed nor moved.
class Value {
 public:
  Value() noexcept {}
  Value(std::nullptr_t) noexcept {}
  Value(bool b) noexcept : kind_(Kind::Bool) { as<bool>() = b; }
  // Non-negative integers are always held as unsigned, so a number has one
  // kind whichever constructor made it.
  Value(int i) noexcept { set_int(i); }
  Value(long i) noexcept { set_int(i); }
  Value(long long i) noexcept { set_int(i); }
  Value(unsigned u) noexcept : Value(static_cast<unsigned long long>(u)) {}
  Value(unsigned long u) noexcept : Value(static_cast<unsigned long long>(u)) {}
  Value(unsigned long long u) noexcept : kind_(Kind::Unsigned) { as<std::uint64_t>() = u; }
  Value(double d) noexcept : kind_(Kind::Float) { as<double>() = d; }
  Value(const char* s) : Value(std::string_view(s)) {}
  Value(const std::string& s) : Value(std::string_view(s)) {}
  Value(std::string_view s) { set_string(s); }
  Value(Array a) noexcept : kind_(Kind::Array) { new (raw_) Array(std::move(a)); }
  Value(Object o) noexcept : kind_(Kind::Object) { new (raw_) Object(std::move(o)); }

  Value(const Value& o) { copy(o); }
  Value(Value&& o) noexcept { take(o); }
  // A value holding a string, array or object goes through a temporary, so
  // that it may be given one of its own parts.
  Value& operator=(const Value& o) {
    if (kind_ < Kind::String) {
      copy(o);
    } else {
      Value t(o);
      release_held();
      take(t);
    }
    return *this;
  }
  Value& operator=(Value&& o) noexcept {
    if (kind_ < Kind::String) {
      take(o);
    } else if (this != &o) {
      Value t(std::move(o));
      release_held();
      take(t);
    }
    return *this;
  }
  ~Value() { release(); }

  static Value object() { return Value(Object{}); }
  static Value array() { return Value(Array{}); }
  // A float widened to the double of identical value. A non-finite float
  // becomes the nearest finite one (NaN becomes 0), so that every value
  // prints as text that reads back.
  static Value from_f32(float f);
  // The same for doubles.
  static Value from_f64(double d);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::Unsigned || kind() == Kind::Signed || kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  // Accessors for a value of the matching kind (undefined otherwise).
  bool as_bool() const { return as<bool>(); }
  std::uint64_t as_unsigned() const { return as<std::uint64_t>(); }
  std::int64_t as_signed() const { return as<std::int64_t>(); }
  double as_float() const { return as<double>(); }
  // Any number as a double (integers rounded to the nearest double).
  double as_double() const;
  std::string_view as_string() const {
    if (length_ == kLong) return {as<LongString>().bytes, as<LongString>().size};
    return {reinterpret_cast<const char*>(raw_), length_};
  }
  const Array& as_array() const { return as<Array>(); }
  Array& as_array() { return as<Array>(); }
  const Object& as_object() const { return as<Object>(); }
  Object& as_object() { return as<Object>(); }

  // Object members: null when the key is absent or this is no object.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Puts a member, replacing one of the same key; turns a null into an object.
  Value& set(std::string key, Value v);
  // Appends an array element; turns a null into an array.
  Value& push_back(Value v);
  std::size_t size() const;  // elements or members; 0 for scalars

  friend bool operator==(const Value& a, const Value& b);

 private:
  struct LongString {
    char* bytes;
    std::size_t size;
  };
  static constexpr std::size_t kInline = 30;
  static constexpr unsigned char kLong = 0xFF;

  template <class T>
  T& as() {
    return *std::launder(reinterpret_cast<T*>(raw_));
  }
  template <class T>
  const T& as() const {
    return *std::launder(reinterpret_cast<const T*>(raw_));
  }
  void set_int(long long i) {
    if (i >= 0) {
      kind_ = Kind::Unsigned;
      as<std::uint64_t>() = static_cast<std::uint64_t>(i);
    } else {
      kind_ = Kind::Signed;
      as<std::int64_t>() = static_cast<std::int64_t>(i);
    }
  }
  void set_string(std::string_view s);
  void copy(const Value& o);
  // Moves `o` into this unset value and leaves `o` null. Every kind moves
  // as its bytes: an array or object placed here is a vector, three
  // pointers to its block and none into the value itself, so it is
  // relocated as it is (the source is then null and not destroyed).
  void take(Value& o) noexcept {
    std::memcpy(raw_, o.raw_, sizeof raw_);
    length_ = o.length_;
    kind_ = o.kind_;
    o.kind_ = Kind::Null;
  }
  // Frees what this value holds; it is then to be set anew.
  void release() noexcept {
    if (kind_ >= Kind::String) release_held();
  }
  void release_held() noexcept;

  // The payload: a scalar, an inline string's bytes, a long string, or an
  // array or object placed here.
  alignas(8) unsigned char raw_[kInline] = {};
  unsigned char length_ = 0;  // an inline string's length, or kLong
  Kind kind_ = Kind::Null;
};

static_assert(sizeof(Value) == 32);
static_assert(sizeof(Array) <= 30 && sizeof(Object) <= 30, "an array or object sits in a value's payload");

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

#include "base/json/value.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <limits>

namespace tramsel::base::json {

Object Object::from_members(std::vector<value_type> members) {
  const auto by_key = [](const value_type& a, const value_type& b) { return a.first < b.first; };
  std::stable_sort(members.begin(), members.end(), by_key);
  // Of each run of equal keys the last one stays.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    if (kept != i) members[kept] = std::move(members[i]);
    ++kept;
  }
  members.erase(members.begin() + std::ptrdiff_t(kept), members.end());
  return from_sorted(std::move(members));
}

std::pair<Object::iterator, bool> Object::insert_or_assign(std::string key, Value v) {
  auto at = lower_bound(key);
  if (at != m_.end() && at->first == key) {
    at->second = std::move(v);
    return {at, false};
  }
  return {m_.emplace(at, std::move(key), std::move(v)), true};
}

std::pair<Object::iterator, bool> Object::try_emplace(std::string key, Value v) {
  auto at = lower_bound(key);
  if (at != m_.end() && at->first == key) return {at, false};
  return {m_.emplace(at, std::move(key), std::move(v)), true};
}

std::size_t Object::erase(std::string_view key) {
  auto at = find(key);
  if (at == m_.end()) return 0;
  m_.erase(at);
  return 1;
}

void Value::set_string(std::string_view s) {
  kind_ = Kind::String;
  if (s.size() <= kInline) {
    if (!s.empty()) std::memcpy(raw_, s.data(), s.size());
    length_ = static_cast<unsigned char>(s.size());
    return;
  }
  char* bytes = static_cast<char*>(::operator new(s.size()));
  std::memcpy(bytes, s.data(), s.size());
  new (raw_) LongString{bytes, s.size()};
  length_ = kLong;
}

void Value::copy(const Value& o) {
  switch (o.kind_) {
    case Kind::String: set_string(o.as_string()); return;
    case Kind::Array: new (raw_) Array(o.as<Array>()); break;
    case Kind::Object: new (raw_) Object(o.as<Object>()); break;
    default:
      std::memcpy(raw_, o.raw_, sizeof raw_);
      length_ = o.length_;
      break;
  }
  kind_ = o.kind_;
}

void Value::release_held() noexcept {
  switch (kind_) {
    case Kind::String:
      if (length_ == kLong) ::operator delete(as<LongString>().bytes);
      break;
    case Kind::Array: as<Array>().~Array(); break;
    case Kind::Object: as<Object>().~Object(); break;
    default: break;
  }
}

Value& Value::move_over_held(Value& o) noexcept {
  if (this != &o) {
    Value t(std::move(o));
    release_held();
    take(t);
  }
  return *this;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case Kind::Null: return true;
    case Kind::Bool: return a.as_bool() == b.as_bool();
    case Kind::Unsigned: return a.as_unsigned() == b.as_unsigned();
    case Kind::Signed: return a.as_signed() == b.as_signed();
    case Kind::Float: return a.as_float() == b.as_float();
    case Kind::String: return a.as_string() == b.as_string();
    case Kind::Array: return a.as_array() == b.as_array();
    case Kind::Object: return a.as_object() == b.as_object();
  }
  return false;
}

Value Value::from_f32(float f) {
  if (std::isnan(f)) return Value(0.0);
  if (std::isinf(f)) f = std::copysign(std::numeric_limits<float>::max(), f);
  return Value(static_cast<double>(f));
}

Value Value::from_f64(double d) {
  if (std::isnan(d)) return Value(0.0);
  if (std::isinf(d)) d = std::copysign(std::numeric_limits<double>::max(), d);
  return Value(d);
}

double Value::as_double() const {
  switch (kind()) {
    case Kind::Unsigned: return static_cast<double>(as_unsigned());
    case Kind::Signed: return static_cast<double>(as_signed());
    case Kind::Float: return as_float();
    default: return 0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  if (!is_object()) return nullptr;
  Object& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

Value& Value::set(std::string key, Value v) {
  if (is_null()) *this = Value(Object{});
  return as_object().insert_or_assign(std::move(key), std::move(v)).first->second;
}

Value& Value::push_back(Value v) {
  if (is_null()) *this = Value(Array{});
  Array& a = as_array();
  a.push_back(std::move(v));
  return a.back();
}

std::size_t Value::size() const {
  if (is_array()) return as_array().size();
  if (is_object()) return as_object().size();
  return 0;
}

}  // namespace tramsel::base::json

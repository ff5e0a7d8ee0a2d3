#include "base/json/value.h"

#include <cmath>
#include <limits>

namespace tramsel::base::json {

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
  if (is_null()) v_ = Object{};
  return as_object().insert_or_assign(std::move(key), std::move(v)).first->second;
}

Value& Value::push_back(Value v) {
  if (is_null()) v_ = Array{};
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

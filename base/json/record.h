// Records as tables of their fields. A record declares once its name, its
// keys in declaration order, each field's kind, aliases, required fields and
// missing-field defaults; reading (keyed and positional form, from text and
// from a value), duplicate and unknown keys, and every writer follow from it.
//
//   struct Strip { float volumeDb; bool mute; };
//   const json::Record<Strip>& json_record(std::type_identity<Strip>) {
//     static const json::Record<Strip> r = json::Record<Strip>("Strip")
//                               .field("volumeDb", &Strip::volumeDb, 0.0f)
//                               .field("mute", &Strip::mute, false);
//     return r;
//   }
//   auto s = json::read_text<Strip>(R"({"mute":true})");   // {0.0, true}
//   std::string text = json::write_pretty(*s);
//
// A type is made readable by a `Codec` specialisation or by the hooks
// `json_record(std::type_identity<T>)` and `json_enum(std::type_identity<E>)`,
// declared in the type's namespace.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/json/reader.h"
#include "base/json/value.h"
#include "base/json/writer.h"

namespace tramsel::base::json {

// ---------------------------------------------------------------- policies

// Where the three products' rules differ.
struct Policy {
  enum class Road : std::uint8_t {
    // Records are read straight from the text: a repeated key is refused,
    // every error carries its line and column, skipped values are not
    // counted against the nesting budget.
    Direct,
    // The text is parsed whole into a value first (a repeated key keeps its
    // last value, members are visited in key order); only parse errors carry
    // a position.
    TreeFirst,
  };
  Road road = Road::Direct;
};

inline constexpr Policy kSynthPolicy{Policy::Road::Direct};
inline constexpr Policy kEditorPolicy{Policy::Road::Direct};
inline constexpr Policy kReverbPolicy{Policy::Road::TreeFirst};

// ---------------------------------------------------------------- codecs

template <class T, class = void>
struct Codec;  // read(Reader&, T&), write(Writer&, const T&), to_value(const T&)

// A number as the nearest 32-bit float. Magnitudes beyond the float range
// become the largest finite float: an infinity would reach the engines and
// could not be written back.
float number_to_f32(const Number& n);
double number_to_f64(const Number& n);

template <>
struct Codec<bool> {
  static bool read(Reader& in, bool& out) { return in.read_bool(out, "a boolean"); }
  static void write(Writer& w, bool v) { w.boolean(v); }
  static Value to_value(bool v) { return Value(v); }
};

template <>
struct Codec<float> {
  static bool read(Reader& in, float& out) {
    Number n;
    if (!in.read_number(n, "f32")) return false;
    out = number_to_f32(n);
    return true;
  }
  static void write(Writer& w, float v) { w.f32(v); }
  static Value to_value(float v) { return Value::from_f32(v); }
};

template <>
struct Codec<double> {
  static bool read(Reader& in, double& out) {
    Number n;
    if (!in.read_number(n, "f64")) return false;
    out = number_to_f64(n);
    return true;
  }
  static void write(Writer& w, double v) { w.f64(v); }
  static Value to_value(double v) { return Value::from_f64(v); }
};

// Integers: a literal with a fraction or exponent is refused even when whole.
template <class I>
struct IntCodec {
  static constexpr std::string_view name() {
    if constexpr (std::is_same_v<I, std::uint8_t>) return "u8";
    else if constexpr (std::is_same_v<I, std::uint16_t>) return "u16";
    else if constexpr (std::is_same_v<I, std::uint32_t>) return "u32";
    else if constexpr (std::is_same_v<I, std::uint64_t>) return "u64";
    else if constexpr (std::is_same_v<I, std::int8_t>) return "i8";
    else if constexpr (std::is_same_v<I, std::int16_t>) return "i16";
    else if constexpr (std::is_same_v<I, std::int32_t>) return "i32";
    else return "i64";
  }
  static bool read(Reader& in, I& out, std::string_view expected = name()) {
    Number n;
    if (!in.read_number(n, expected)) return false;
    auto invalid = [&](std::string found) {
      std::string m = "invalid value: integer `" + found + "`, expected ";
      m += expected;
      return in.fail(std::move(m));
    };
    if (n.kind == Kind::Float) {
      std::string m = "invalid type: floating point `" + float_for_message(n.d) + "`, expected ";
      m += expected;
      return in.fail(std::move(m));
    }
    if (n.kind == Kind::Unsigned) {
      if (n.u > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) return invalid(std::to_string(n.u));
      out = static_cast<I>(n.u);
      return true;
    }
    if constexpr (std::is_unsigned_v<I>) {
      return invalid(std::to_string(n.i));
    } else {
      if (n.i < static_cast<std::int64_t>(std::numeric_limits<I>::min())) return invalid(std::to_string(n.i));
      out = static_cast<I>(n.i);
      return true;
    }
  }
  static void write(Writer& w, I v) {
    if constexpr (std::is_unsigned_v<I>) w.unsigned_int(v);
    else w.signed_int(v);
  }
  static Value to_value(I v) {
    if constexpr (std::is_unsigned_v<I>) return Value(static_cast<std::uint64_t>(v));
    else return Value(static_cast<long long>(v));
  }
};

template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>>
    : IntCodec<I> {};

// A list length or index: an unsigned 64-bit value named "usize" in messages.
struct UsizeCodec : IntCodec<std::uint64_t> {
  static bool read(Reader& in, std::uint64_t& out) { return IntCodec<std::uint64_t>::read(in, out, "usize"); }
};

template <>
struct Codec<std::string> {
  static bool read(Reader& in, std::string& out) { return in.read_string(out, "a string"); }
  static void write(Writer& w, const std::string& v) { w.string(v); }
  static Value to_value(const std::string& v) { return Value(v); }
};

template <>
struct Codec<Value> {
  static bool read(Reader& in, Value& out) { return in.read_value(out); }
  static void write(Writer& w, const Value& v) { w.value(v); }
  static Value to_value(const Value& v) { return v; }
};

// Absent is null, both ways.
template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& in, std::optional<T>& out) {
    if (in.peek() == Next::Null) {
      out.reset();
      return in.read_null("");
    }
    T v{};
    if (!Codec<T>::read(in, v)) return false;
    out = std::move(v);
    return true;
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) Codec<T>::write(w, *v);
    else w.null();
  }
  static Value to_value(const std::optional<T>& v) { return v ? Codec<T>::to_value(*v) : Value(); }
};

// A list of any length, the empty one included, each element by `C`.
template <class T, class C = Codec<T>>
struct ListCodec {
  static bool read(Reader& in, std::vector<T>& out) {
    out.clear();
    if (!in.begin_array("a sequence")) return false;
    bool more;
    while (in.next_element(more) && more) {
      T v{};
      if (!C::read(in, v)) return false;
      out.push_back(std::move(v));
    }
    return !in.failed();
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) C::write(w, e);
    w.end_array();
  }
  static Value to_value(const std::vector<T>& v) {
    Array a;
    a.reserve(v.size());
    for (const auto& e : v) a.push_back(C::to_value(e));
    return Value(std::move(a));
  }
};

template <class T>
struct Codec<std::vector<T>> : ListCodec<T> {};

// An object of any keys, each value by `C`; a repeated key keeps its last
// value. Written in byte order of the keys.
template <class T, class C = Codec<T>>
struct MapCodec {
  static bool read(Reader& in, std::map<std::string, T, std::less<>>& out) {
    out.clear();
    if (!in.begin_object("a map")) return false;
    std::string_view k;
    bool more;
    while (in.next_key(k, more) && more) {
      std::string key(k);
      T v{};
      if (!in.enter_value() || !C::read(in, v)) return false;
      out.insert_or_assign(std::move(key), std::move(v));
    }
    return !in.failed();
  }
  static void write(Writer& w, const std::map<std::string, T, std::less<>>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
      w.key(k);
      C::write(w, e);
    }
    w.end_object();
  }
  static Value to_value(const std::map<std::string, T, std::less<>>& v) {
    Value o = Value::object();
    for (const auto& [k, e] : v) o.set(k, C::to_value(e));
    return o;
  }
};

template <class T>
struct Codec<std::map<std::string, T, std::less<>>> : MapCodec<T> {};

// Exactly N elements: "an array of length N".
template <class T, std::size_t N, class C = Codec<T>>
struct FixedArrayCodec {
  static std::string expected() { return "an array of length " + std::to_string(N); }
  static bool read(Reader& in, std::array<T, N>& out) {
    if (!in.begin_array(expected())) return false;
    std::array<T, N> tmp{};
    for (std::size_t i = 0; i < N; ++i) {
      bool more;
      if (!in.next_element(more)) return false;
      if (!more) return in.fail("invalid length " + std::to_string(i) + ", expected " + expected());
      if (!C::read(in, tmp[i])) return false;
    }
    if (!in.end_positional()) return false;
    out = std::move(tmp);
    return true;
  }
  static void write(Writer& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const auto& e : v) C::write(w, e);
    w.end_array();
  }
  static Value to_value(const std::array<T, N>& v) {
    Array a;
    for (const auto& e : v) a.push_back(C::to_value(e));
    return Value(std::move(a));
  }
};

template <class T, std::size_t N>
struct Codec<std::array<T, N>> : FixedArrayCodec<T, N> {};

// ---------------------------------------------------------------- records

// Missing-field default: the field keeps its value in the record's default
// object (`Record::defaults`, else a value-initialised record).
struct FromDefault {};
inline constexpr FromDefault from_default{};

template <class T>
class Record {
 public:
  explicit Record(std::string name)
      : name_(std::move(name)), expected_("struct " + name_) {}

  // The object a read starts from, and what `from_default` fields keep.
  Record& defaults(std::function<T()> make) {
    defaults_ = std::move(make);
    return *this;
  }

  // A required field: "missing field `key`" when absent.
  template <class C = void, class M>
  Record& field(std::string key, M T::*member) {
    add(std::make_shared<Member<M, codec_t<C, M>>>(std::move(key), member, Missing::Required, std::nullopt));
    return *this;
  }
  // An optional field taking `def` when absent.
  template <class C = void, class M, class D>
    requires(!std::is_same_v<std::decay_t<D>, FromDefault>)
  Record& field(std::string key, M T::*member, D&& def) {
    add(std::make_shared<Member<M, codec_t<C, M>>>(std::move(key), member, Missing::Value,
                                                    std::optional<M>(M(std::forward<D>(def)))));
    return *this;
  }
  // An optional field keeping the default object's value when absent.
  template <class C = void, class M>
  Record& field(std::string key, M T::*member, FromDefault) {
    add(std::make_shared<Member<M, codec_t<C, M>>>(std::move(key), member, Missing::Keep, std::nullopt));
    return *this;
  }
  // A further key filling the field of `key`; writers use only `key`.
  Record& alias(std::string alias_key, std::string_view key) {
    std::size_t i = index_of(key);
    if (i < fields_.size()) index(std::move(alias_key), i);
    return *this;
  }
  // A check or completion after a successful read; fails through `in.fail`.
  Record& finish(std::function<bool(T&, Reader&)> fn) {
    finish_ = std::move(fn);
    return *this;
  }

  const std::string& name() const { return name_; }
  // "struct <Name>", the expectation in type errors.
  const std::string& expected() const { return expected_; }
  // "struct <Name> with <N> elements".
  std::string length_text() const { return expected_ + " with " + std::to_string(fields_.size()) + " elements"; }
  std::size_t size() const { return fields_.size(); }
  const std::string& key(std::size_t i) const { return fields_[i]->key; }
  bool required(std::size_t i) const { return fields_[i]->missing == Missing::Required; }

  // The field of a key (aliases included), or size() for none. Allocates
  // nothing: a dispatch on the key's length, then whole-key comparisons.
  std::size_t index_of(std::string_view k) const {
    if (k.size() >= by_length_.size()) return fields_.size();
    for (const auto& [text, i] : by_length_[k.size()])
      if (text == k) return i;
    return fields_.size();
  }

  // The default object with every field's missing-field default applied.
  T make_default() const {
    T v = start();
    for (const auto& f : fields_)
      if (f->missing == Missing::Value) f->set_default(v);
    return v;
  }

  bool read(Reader& in, T& out) const {
    switch (in.peek()) {
      case Next::Object: return read_keyed(in, out);
      case Next::Array: return read_positional(in, out);
      default: return in.fail_type(expected_);
    }
  }

  void write(Writer& w, const T& v) const {
    w.begin_object();
    for (const auto& f : fields_) {
      w.key(f->key);
      f->write(w, v);
    }
    w.end_object();
  }

  Value to_value(const T& v) const {
    std::vector<Object::value_type> members;
    members.reserve(fields_.size());
    for (const auto& f : fields_) members.emplace_back(f->key, f->to_value(v));
    return Value(Object::from_members(std::move(members)));
  }

  // One field alone, for writers that interleave their own members.
  bool read_field(std::size_t i, Reader& in, T& v) const { return fields_[i]->read(in, v); }
  void write_field(std::size_t i, Writer& w, const T& v) const { fields_[i]->write(w, v); }
  Value field_to_value(std::size_t i, const T& v) const { return fields_[i]->to_value(v); }

 private:
  enum class Missing : std::uint8_t { Required, Value, Keep };

  template <class C, class M>
  using codec_t = std::conditional_t<std::is_void_v<C>, Codec<M>, C>;

  struct Field {
    std::string key;
    Missing missing;
    Field(std::string k, Missing m) : key(std::move(k)), missing(m) {}
    virtual ~Field() = default;
    virtual bool read(Reader& in, T& v) const = 0;
    virtual void write(Writer& w, const T& v) const = 0;
    virtual json::Value to_value(const T& v) const = 0;
    virtual void set_default(T& v) const = 0;
  };

  template <class M, class C>
  struct Member final : Field {
    M T::*member;
    std::optional<M> def;
    Member(std::string k, M T::*m, Missing missing, std::optional<M> d)
        : Field(std::move(k), missing), member(m), def(std::move(d)) {}
    bool read(Reader& in, T& v) const override { return C::read(in, v.*member); }
    void write(Writer& w, const T& v) const override { C::write(w, v.*member); }
    json::Value to_value(const T& v) const override { return C::to_value(v.*member); }
    void set_default(T& v) const override {
      if (def) v.*member = *def;
    }
  };

  void add(std::shared_ptr<const Field> f) {
    index(f->key, fields_.size());
    fields_.push_back(std::move(f));
  }
  void index(std::string k, std::size_t i) {
    if (by_length_.size() <= k.size()) by_length_.resize(k.size() + 1);
    by_length_[k.size()].emplace_back(std::move(k), i);
  }

  T start() const { return defaults_ ? defaults_() : T{}; }

  bool complete(Reader& in, T& tmp, T& out) const {
    if (finish_ && !finish_(tmp, in)) return false;
    out = std::move(tmp);
    return true;
  }

  bool read_keyed(Reader& in, T& out) const {
    if (!in.begin_object(expected_)) return false;
    T tmp = start();
    std::vector<bool> seen(fields_.size());
    std::string_view k;
    bool more;
    while (in.next_key(k, more) && more) {
      std::size_t i = index_of(k);
      if (i == fields_.size()) {
        if (!in.enter_value() || !in.skip_value()) return false;
        continue;
      }
      if (seen[i]) return in.fail("duplicate field `" + fields_[i]->key + "`");
      seen[i] = true;
      if (!in.enter_value() || !fields_[i]->read(in, tmp)) return false;
    }
    if (in.failed()) return false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (seen[i]) continue;
      if (fields_[i]->missing == Missing::Required) return in.fail("missing field `" + fields_[i]->key + "`");
      fields_[i]->set_default(tmp);
    }
    return complete(in, tmp, out);
  }

  bool read_positional(Reader& in, T& out) const {
    if (!in.begin_array(expected_)) return false;
    T tmp = start();
    bool more = true;
    std::size_t i = 0;
    for (; i < fields_.size(); ++i) {
      if (!in.next_element(more)) return false;
      if (!more) break;
      if (!fields_[i]->read(in, tmp)) return false;
    }
    if (more) {
      if (!in.end_positional()) return false;
    } else {
      for (; i < fields_.size(); ++i) {
        if (fields_[i]->missing == Missing::Required)
          return in.fail("invalid length " + std::to_string(i) + ", expected " + length_text());
        fields_[i]->set_default(tmp);
      }
    }
    return complete(in, tmp, out);
  }

  std::string name_;
  std::string expected_;
  std::vector<std::shared_ptr<const Field>> fields_;
  std::vector<std::vector<std::pair<std::string, std::size_t>>> by_length_;
  std::function<T()> defaults_;
  std::function<bool(T&, Reader&)> finish_;
};

template <class T>
concept HasRecord = requires { json_record(std::type_identity<T>{}); };

template <class T>
  requires HasRecord<T>
struct Codec<T> {
  static const Record<T>& record() { return json_record(std::type_identity<T>{}); }
  static bool read(Reader& in, T& out) { return record().read(in, out); }
  static void write(Writer& w, const T& v) { record().write(w, v); }
  static Value to_value(const T& v) { return record().to_value(v); }
};

// ---------------------------------------------------------------- enumerations

// An enumeration by its texts: a string holding one of them, or an object
// whose only key is one and whose value is null. Texts marked not written
// are accepted when reading only.
template <class E>
class Enum {
 public:
  struct Name {
    std::string_view text;
    E value;
    bool written = true;
  };

  Enum(std::initializer_list<Name> names) : names_(names) {}

  std::optional<E> parse(std::string_view text) const {
    for (const auto& n : names_)
      if (n.text == text) return n.value;
    return std::nullopt;
  }
  std::string_view text(E value) const {
    for (const auto& n : names_)
      if (n.value == value && n.written) return n.text;
    return {};
  }
  // "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
  std::string expected_list() const {
    std::string out;
    if (names_.size() > 2) out = "one of ";
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i) out += names_.size() == 2 ? " or " : ", ";
      out += "`";
      out += names_[i].text;
      out += "`";
    }
    return out;
  }

  bool read(Reader& in, E& out) const {
    auto pick = [&](std::string_view s) {
      if (auto v = parse(s)) {
        out = *v;
        return true;
      }
      const auto [prefix, rest] = message_prefix(s);
      std::string m = "unknown variant `" + std::string(prefix) + "`";
      if (rest) m += " (and " + std::to_string(rest) + " more bytes)";
      return in.fail(m + ", expected " + expected_list());
    };
    static constexpr std::string_view single = "invalid value: map, expected map with a single key";
    switch (in.peek()) {
      case Next::String: {
        std::string s;
        return in.read_string(s, "string or map") && pick(s);
      }
      case Next::Object: {
        if (!in.begin_object("string or map")) return false;
        if (auto n = in.object_size(); n && *n != 1) return in.fail(std::string(single));
        std::string_view k;
        bool more;
        if (!in.next_key(k, more)) return false;
        if (!more) return in.fail(std::string(single));
        if (!pick(std::string(k)) || !in.enter_value()) return false;
        if (in.peek() == Next::Null ? !in.read_null("unit") : !in.fail_type("unit")) return false;
        if (!in.next_key(k, more)) return false;
        if (more) return in.fail(std::string(single));
        return true;
      }
      default: return in.fail_type("string or map");
    }
  }
  void write(Writer& w, E v) const { w.string(text(v)); }
  Value to_value(E v) const { return Value(text(v)); }

 private:
  std::vector<Name> names_;
};

template <class E>
concept HasEnum = requires { json_enum(std::type_identity<E>{}); };

template <class E>
  requires HasEnum<E>
struct Codec<E> {
  static const Enum<E>& table() { return json_enum(std::type_identity<E>{}); }
  static bool read(Reader& in, E& out) { return table().read(in, out); }
  static void write(Writer& w, E v) { table().write(w, v); }
  static Value to_value(E v) { return table().to_value(v); }
};

// ---------------------------------------------------------------- entry points

// Reads a whole text as one T under a product's policy.
template <class T, class C = Codec<T>>
Result<T> read_text(std::string_view text, const Policy& policy = kSynthPolicy) {
  if (policy.road == Policy::Road::TreeFirst) {
    auto v = parse(text);
    if (!v) return v.error();
    // A generic value is the tree itself.
    if constexpr (std::is_same_v<T, Value> && std::is_same_v<C, Codec<Value>>) return std::move(*v);
    T out{};
    ValueReader r(std::move(*v));
    if (!C::read(r, out)) return r.error();
    return out;
  }
  T out{};
  TextReader r(text);
  if (!C::read(r, out) || !r.finish()) return r.error();
  return out;
}

// Reads a parsed value as one T; errors carry no position.
template <class T, class C = Codec<T>>
Result<T> read_value(const Value& v) {
  T out{};
  ValueReader r(v);
  if (!C::read(r, out)) return r.error();
  return out;
}

template <class T, class C = Codec<T>>
void write(Writer& w, const T& v) {
  C::write(w, v);
}

template <class T, class C = Codec<T>>
std::string write_compact(const T& v) {
  Writer w(Writer::Layout::Compact);
  C::write(w, v);
  return w.take();
}

template <class T, class C = Codec<T>>
std::string write_pretty(const T& v) {
  Writer w(Writer::Layout::Pretty);
  C::write(w, v);
  return w.take();
}

template <class T, class C = Codec<T>>
Value to_value(const T& v) {
  return C::to_value(v);
}

}  // namespace tramsel::base::json

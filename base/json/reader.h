// Reading JSON: the strict text parser (UTF-8, byte positions, line and
// column, a nesting budget, the products' exact messages) and the `Reader`
// interface through which records are read alike from text and from a
// parsed value.
//
//   auto v = json::parse(text);
//   if (!v) log(v.error().text());   // "trailing comma at line 3 column 7"
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "base/json/value.h"

namespace tramsel::base::json {

// One reading fault: the message and, for faults found in text, where.
struct Error {
  std::string message;
  bool has_position = false;
  std::size_t offset = 0;  // byte offset into the text
  std::size_t line = 0;    // from 1
  std::size_t column = 0;  // bytes since the start of the line

  // The message, then " at line <l> column <c>" when it has a position.
  std::string text() const;
};

// A value or the one error that prevented it.
template <class T>
class Result {
 public:
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// Nesting budget of a text: entering an array or object takes one unit and
// the read fails when none would be left, so at most 127 can be open.
inline constexpr int kDepthBudget = 128;

enum class DuplicateKeys : std::uint8_t {
  LastWins,  // a repeated key counts once, with its last value
  Refuse,    // "duplicate field `<key>`"
};

struct ParseOptions {
  DuplicateKeys duplicates = DuplicateKeys::LastWins;
};

// Parses a whole text into a value; only space, tab, line feed and carriage
// return may surround it.
Result<Value> parse(std::string_view text, const ParseOptions& options = {});

// A number as the text classified it.
struct Number {
  Kind kind = Kind::Unsigned;  // Unsigned, Signed (negative) or Float
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double d = 0;
};

// What the next value is, seen without reading it.
enum class Next : std::uint8_t { Null, Bool, Number, String, Array, Object, Other };

// The source of one record read: a cursor in JSON text or in a parsed value.
// Every operation returns false once the read has failed; the first error
// is kept and later operations do nothing.
//
// Containers: `begin_array` / `begin_object` enter (or fail with a type error
// naming `expected`), `next_element` / `next_key` step and report the end
// (which closes the container), `enter_value` passes the colon after a key.
class Reader {
 public:
  virtual ~Reader() = default;

  virtual Next peek() = 0;
  // Reads a null; anything else fails with a type error naming `expected`.
  virtual bool read_null(std::string_view expected) = 0;
  virtual bool read_bool(bool& out, std::string_view expected) = 0;
  virtual bool read_number(Number& out, std::string_view expected) = 0;
  virtual bool read_string(std::string& out, std::string_view expected) = 0;
  // Reads any value whole (text: under the remaining nesting budget).
  virtual bool read_value(Value& out) = 0;
  // Passes over one well-formed value of any kind and depth.
  virtual bool skip_value() = 0;

  virtual bool begin_array(std::string_view expected) = 0;
  // `more` false: the array has ended and is closed.
  virtual bool next_element(bool& more) = 0;
  // A record or fixed array has all it takes: refuses further elements
  // (text: "trailing characters" / "trailing comma"; value: "invalid length
  // <n>, expected fewer elements in array") and closes the array.
  virtual bool end_positional() = 0;

  virtual bool begin_object(std::string_view expected) = 0;
  // `key` stays valid until the next operation.
  virtual bool next_key(std::string_view& key, bool& more) = 0;
  virtual bool enter_value() = 0;
  // The member count of an object just entered, when the source knows it.
  virtual std::optional<std::size_t> object_size() const { return std::nullopt; }

  // "invalid type: <found>, expected <expected>" for the next value.
  virtual bool fail_type(std::string_view expected) = 0;
  // Any other message, at the current position.
  virtual bool fail(std::string message) = 0;

  // Whether a text source: keys may repeat there, in a parsed value not.
  virtual bool is_text() const = 0;

  bool failed() const { return failed_; }
  const Error& error() const { return error_; }

 protected:
  bool failed_ = false;
  Error error_;
};

// A reader over text, starting at its first byte with the full budget.
// `finish()` then refuses anything but whitespace after the value.
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text);
  ~TextReader() override;

  bool finish();
  std::size_t offset() const;

  Next peek() override;
  bool read_null(std::string_view expected) override;
  bool read_bool(bool& out, std::string_view expected) override;
  bool read_number(Number& out, std::string_view expected) override;
  bool read_string(std::string& out, std::string_view expected) override;
  bool read_value(Value& out) override;
  bool skip_value() override;
  bool begin_array(std::string_view expected) override;
  bool next_element(bool& more) override;
  bool end_positional() override;
  bool begin_object(std::string_view expected) override;
  bool next_key(std::string_view& key, bool& more) override;
  bool enter_value() override;
  bool fail_type(std::string_view expected) override;
  bool fail(std::string message) override;
  bool is_text() const override { return true; }

  // Parse the next value into a tree, counting nesting against the budget.
  bool parse_value(Value& out, DuplicateKeys duplicates);

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// A reader over a parsed value, which must outlive it. Errors carry no
// position. Given the value to keep, it moves the values it reads out of it
// instead of copying them (the tree-first road reads a tree it owns).
class ValueReader final : public Reader {
 public:
  explicit ValueReader(const Value& root);
  explicit ValueReader(Value&& root);
  ~ValueReader() override;

  Next peek() override;
  bool read_null(std::string_view expected) override;
  bool read_bool(bool& out, std::string_view expected) override;
  bool read_number(Number& out, std::string_view expected) override;
  bool read_string(std::string& out, std::string_view expected) override;
  bool read_value(Value& out) override;
  bool skip_value() override;
  bool begin_array(std::string_view expected) override;
  bool next_element(bool& more) override;
  bool end_positional() override;
  bool begin_object(std::string_view expected) override;
  bool next_key(std::string_view& key, bool& more) override;
  bool enter_value() override;
  std::optional<std::size_t> object_size() const override;
  bool fail_type(std::string_view expected) override;
  bool fail(std::string message) override;
  bool is_text() const override { return false; }

 private:
  struct State;
  std::unique_ptr<State> s_;
};

// How the messages name a value that was met: "null", "boolean `true`",
// "integer `-3`", "floating point `8.0`", "string \"a\"", "sequence", "map".
std::string describe(const Value& v);
// A text quoted for a message: double quotes, \" \\ \t \r \n \0 escaped and
// other unprintable characters as \u{hex}.
std::string quote_for_message(std::string_view text);
// Characters of a value that a message quotes; the rest is counted instead.
inline constexpr std::size_t kMessageQuoteLength = 64;
// The text's first kMessageQuoteLength characters, and how many bytes follow them.
std::pair<std::string_view, std::size_t> message_prefix(std::string_view text);
// quote_for_message of that prefix, then " (and <n> more bytes)" when cut:
// a message never grows with the value it names.
std::string quote_prefix_for_message(std::string_view text);
// A double as messages show it: shortest digits in plain notation, ".0"
// added to a whole number ("8.0", "0.0000001", "100000000000000000000.0").
std::string float_for_message(double d);

}  // namespace tramsel::base::json

// Command arguments: the JSON body of a page call read into a small value
// tree, and typed getters whose failures are the shell's argument errors
// ("invalid args `path` for command `fs_list`: ..."). Answers are written
// with JsonWriter.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/shell/ipc.h"

namespace penwick {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  std::string text;  // a string's value, or a number's literal
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;

  const JsonValue* find(std::string_view key) const;
  bool is_null() const { return kind == Kind::Null; }
  // An unsigned integer literal that fits, else none.
  std::optional<std::uint64_t> as_u64() const;
  std::optional<double> as_double() const;
};

// Strict JSON (RFC 8259) of at most 128 nested containers; throws std::invalid_argument.
JsonValue parse_json(std::string_view text);

// A thrown argument error; its message is the whole sentence.
struct ArgError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Args {
 public:
  Args(std::string command, const JsonValue& body, tramsel::platform::shell::Reply reply)
      : command_(std::move(command)), body_(body), reply_(std::move(reply)) {}

  std::string text(std::string_view key) const;
  std::optional<std::string> opt_text(std::string_view key) const;
  std::vector<std::string> texts(std::string_view key) const;
  std::uint64_t u64(std::string_view key) const;
  std::optional<std::uint64_t> opt_u64(std::string_view key) const;
  std::uint32_t u32(std::string_view key) const;
  bool boolean(std::string_view key) const;
  tramsel::platform::shell::StreamChannel channel(std::string_view key) const;
  const JsonValue& value(std::string_view key) const;  // required, any kind

  [[noreturn]] void fail(std::string_view key, std::string_view why) const;

 private:
  const JsonValue* get(std::string_view key) const;
  std::string command_;
  const JsonValue& body_;
  tramsel::platform::shell::Reply reply_;
};

// Builds JSON text: values are appended in order; objects take a key before each value.
class JsonWriter {
 public:
  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view k);
  JsonWriter& string(std::string_view s);
  JsonWriter& number(std::uint64_t n);
  JsonWriter& number_signed(std::int64_t n);
  JsonWriter& number(double d);
  JsonWriter& boolean(bool b);
  JsonWriter& null();
  JsonWriter& raw(std::string_view json);
  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void comma();
  std::string out_;
  std::vector<bool> first_;  // per open container: no element yet
  bool after_key_ = false;
};

std::string json_string(std::string_view s);

}  // namespace penwick

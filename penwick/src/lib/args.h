// Command arguments: the JSON body of a page call as a value tree, and typed
// getters whose failures are the shell's argument errors ("invalid args
// `path` for command `fs_list`: ..."). Answers are written with JsonWriter,
// a chaining front of the suite's JSON writer.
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

#include "base/json/json.h"
#include "platform/shell/ipc.h"

namespace penwick {

using JsonValue = tramsel::base::json::Value;

// Strict JSON (the suite's reader); throws std::invalid_argument with the reader's message.
JsonValue parse_json(std::string_view text);
// A whole unsigned integer (also written as 5.0 or 1e3), else none.
std::optional<std::uint64_t> whole_number(const JsonValue& v);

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
  bool has(std::string_view key) const { return get(key) != nullptr; }  // present, whatever its value

  [[noreturn]] void fail(std::string_view key, std::string_view why) const;

 private:
  const JsonValue* get(std::string_view key) const;
  std::string command_;
  const JsonValue& body_;
  tramsel::platform::shell::Reply reply_;
};

// Builds compact JSON text: values are appended in order; objects take a key before each value.
class JsonWriter {
 public:
  JsonWriter& begin_object() { return w_.begin_object(), *this; }
  JsonWriter& end_object() { return w_.end_object(), *this; }
  JsonWriter& begin_array() { return w_.begin_array(), *this; }
  JsonWriter& end_array() { return w_.end_array(), *this; }
  JsonWriter& key(std::string_view k) { return w_.key(k), *this; }
  JsonWriter& string(std::string_view s) { return w_.string(s), *this; }
  JsonWriter& number(std::uint64_t n) { return w_.unsigned_int(n), *this; }
  JsonWriter& number(double d) { return w_.f64(d), *this; }
  JsonWriter& boolean(bool b) { return w_.boolean(b), *this; }
  JsonWriter& null() { return w_.null(), *this; }
  JsonWriter& raw(std::string_view json) { return w_.raw(json), *this; }
  const std::string& str() const { return w_.text(); }
  std::string take() { return w_.take(); }

 private:
  tramsel::base::json::Writer w_;
};

std::string json_string(std::string_view s);

}  // namespace penwick

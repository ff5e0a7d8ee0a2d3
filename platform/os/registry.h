// An emulated per-user registry: keys named by backslash paths (compared
// without regard to ASCII case), values with Windows types and their raw
// bytes, and Windows error codes as results, kept in a file or in memory.
//
//   auto reg = Registry::in_memory();
//   reg->set_value("HKEY_CURRENT_USER\\Environment", "Path", RegValue::text("C:\\bin"));
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tramsel::platform::os {

enum class RegType : std::uint32_t { None = 0, Sz = 1, ExpandSz = 2, Binary = 3, Dword = 4, MultiSz = 7 };

struct RegValue {
  RegType type = RegType::Sz;
  std::string bytes;  // raw data; texts are UTF-16LE with their terminating zero unit

  // A text value: UTF-8 in, stored as UTF-16LE plus one zero unit.
  static RegValue text(const std::string& utf8, RegType type = RegType::Sz);
  // The UTF-16 text up to the first zero unit, as UTF-8 (invalid units become U+FFFD).
  std::string as_text() const;
};

namespace regerr {
inline constexpr std::uint32_t kOk = 0, kNotFound = 2, kAccessDenied = 5, kMoreData = 234;
}

class Registry {
 public:
  // Kept in `file`, loaded now and rewritten whole (temporary file, rename) after each change.
  static std::shared_ptr<Registry> in_file(std::string file);
  static std::shared_ptr<Registry> in_memory();
  // The user's registry file in the roaming data folder.
  static std::shared_ptr<Registry> user();

  // 0, or 2 when the key does not exist and `create` is false.
  std::uint32_t open_key(const std::string& key, bool create);
  bool key_exists(const std::string& key);
  // Copies at most `buffer` bytes: 234 when the data is longer, 2 when absent.
  std::uint32_t get_value(const std::string& key, const std::string& name, RegValue& out, std::size_t buffer = SIZE_MAX);
  std::uint32_t set_value(const std::string& key, const std::string& name, const RegValue& value);
  std::uint32_t delete_value(const std::string& key, const std::string& name);
  // Removes the key with every key below it; 2 when it does not exist.
  std::uint32_t delete_tree(const std::string& key);
  // Names of a key's values.
  std::vector<std::string> value_names(const std::string& key);

  // Tests: every later call of that operation answers `code` (0 clears).
  enum class Op { Open, Read, Write, Delete };
  void fail(Op op, std::uint32_t code);

 private:
  explicit Registry(std::string file) : file_(std::move(file)) {}
  struct Value {
    std::string name;
    RegValue value;
  };
  struct Key {
    std::string name;
    std::map<std::string, Value> values;  // by lower-cased name
  };
  static std::string fold(const std::string& s);
  void load();
  std::uint32_t save();
  std::uint32_t failing(Op op) const;

  std::string file_;  // empty: in memory
  std::mutex mutex_;
  std::map<std::string, Key> keys_;  // by lower-cased path
  std::map<Op, std::uint32_t> failures_;
};

}  // namespace tramsel::platform::os

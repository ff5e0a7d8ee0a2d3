// The sealed library file (".qel", magic "CAVERLA1"): a plain JSON header
// line, a deflated and enciphered JSON body and an HMAC trailer over both;
// keys from the password by 600,000 SHA-256 steps over salt and password.
// Also the small readers the library operations share.
//
//   auto bytes = write_library(contents, password, crypto::random_seed());
//   auto back = read_library(*bytes, password, std::nullopt);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/crypto/crypto.h"
#include "base/json/json.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla::bank {

namespace json = tramsel::base::json;
using ByteString = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kKeyIterations = 600000;
inline constexpr std::size_t kMaxHeaderBytes = 5740372;
inline constexpr std::uint64_t kMaxLibraryBytes = 1073741824;  // files and inflated bodies

// The password factory libraries are sealed with. It is a setting of the
// build (CAVERLA_FACTORY_PASSWORD); factory libraries are obfuscated by it,
// not protected, since every copy of the plug-in holds it.
std::string_view factory_password();

struct LibraryParts {
  json::Value header;
  std::string header_text;
  ByteString body;
  ByteString trailer;
};

struct LibraryContents {
  std::string name;
  std::string description;
  std::string author;
  std::vector<std::pair<std::string, Preset>> presets;  // category in the library, document
  std::vector<std::pair<std::string, ByteString>> irs;  // path in the impulse folder, bytes
  std::optional<std::string> legal;
  std::optional<std::string> cover;
  bool factory = false;
};

// A value, or the one sentence that says why there is none.
template <class T>
using Result = std::variant<T, std::string>;

Result<LibraryParts> identify_library(std::span<const std::uint8_t> bytes);
// `approval` is the terms of use the user accepted, when any.
Result<LibraryContents> read_library(std::span<const std::uint8_t> bytes, std::string_view password,
                                     const std::optional<std::string>& approval);
Result<ByteString> write_library(const LibraryContents& contents, std::string_view password, std::uint64_t seed);

tramsel::base::crypto::SealKeys derive_library_keys(std::span<const std::uint8_t> password,
                                                    std::span<const std::uint8_t> salt);
tramsel::base::crypto::Digest library_mac(const tramsel::base::crypto::Digest& mac_key, std::string_view header,
                                          std::span<const std::uint8_t> body);

// Base64 of covers, impulses and request data: a "data:...;base64," prefix
// is skipped, white space trimmed, "=" at the end dropped, CR and LF ignored.
std::optional<ByteString> decode_base64_data(std::string_view text);

// Why a file that a request names may not be touched (one sentence), or
// nothing when it may; asked after the name checks and before the file is
// opened. None lets every path through.
using PathGate = std::function<std::optional<std::string>(const std::filesystem::path& file)>;

// The library a request names: its `data` (Base64) or its `path` (a .qel
// file, which `may_read` is asked about).
Result<ByteString> read_library_source(const json::Value& request, const PathGate& may_read = {});

// Whether the preset file holds the same preset, categories set aside.
bool preset_file_matches(const std::filesystem::path& file, const Preset& preset);

// Request field readers.
std::string json_str_field(const json::Value& object, std::string_view key);
std::optional<std::string> json_trimmed_field(const json::Value& object, std::string_view key);
std::set<std::string> json_string_set(const json::Value& array);
std::string path_error_text(std::string_view path, int error);

}  // namespace caverla::bank

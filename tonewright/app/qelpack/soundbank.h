// The sealed soundbank (".qel"): a named collection of patches with an
// optional description, author, legal statement and cover, sealed with a
// password. Factory banks are sealed with the factory bank password, which
// only obfuscates them: anyone holding the program holds that password.
//
//   auto file = write_soundbank(bank, password, sealed::new_bank_seed());
//   auto opened = read_soundbank(file.bytes, password, approved);
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tonewright {

enum class BankKind { Factory, User };

struct BankPatch {
  std::string name, category, mood, designer, params;
};

struct Soundbank {
  std::string name;
  std::string owner;
  std::string description;
  std::string author;
  std::vector<BankPatch> patches;
  std::optional<std::string> legal;
  std::optional<std::string> cover;  // Base64 text of a JPEG or PNG picture
  BankKind kind = BankKind::User;
};

struct SoundbankInfo {
  std::string name;
  std::string description;
  std::optional<std::string> legal;
  std::string author;
  std::optional<std::string> cover;
  std::optional<std::string> cover_type;
  std::uint64_t count = 0;
};

// A value or one error sentence.
template <class T>
struct BankResult {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

inline constexpr std::string_view kSoundbankMagic = "QELPACK1";

// The password factory banks are sealed with: the setting
// TONEWRIGHT_FACTORY_BANK_PASSWORD when it is set in the environment, else the
// value the build was configured with. The same on both sides of a bank.
std::string factory_bank_password();

BankResult<std::vector<std::uint8_t>> write_soundbank(const Soundbank& bank, std::string_view password, std::uint64_t seed);
BankResult<Soundbank> read_soundbank(std::span<const std::uint8_t> file, std::string_view password,
                                     const std::optional<std::string>& approved);
BankResult<SoundbankInfo> inspect_soundbank(std::span<const std::uint8_t> file);

bool is_factory_kind(std::string_view text);

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// "image/jpeg" (FF D8 FF) or "image/png" (the PNG signature), else none.
std::optional<std::string_view> picture_mime_type(std::span<const std::uint8_t> bytes);

}  // namespace tonewright

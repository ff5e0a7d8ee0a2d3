// Reader of foreign patch-bank archives (".hydra" files): ZIP archives whose
// ".patch" entries each hold one patch as a small record of bytes, with an
// optional "list.xml" naming them. Each call opens the archive, reads what it
// needs and closes it; nothing is shared, so calls may run on any thread.
//
//   auto listing = list_patch_bank_archive("Bank.hydra");
//   if (!listing) show(listing.error.message());
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonewright {

struct PatchListEntry {
  std::string name;
  std::uint32_t id = 0;
};

struct BankPatchListing {
  std::string name;
  std::uint8_t category = 0;
};

struct BankPatchData {
  std::string name;
  std::vector<std::uint8_t> data;  // the whole entry
};

struct PatchArchiveError {
  enum class Kind { Io, Zip, TooShort, NameLength };
  Kind kind = Kind::Io;
  std::string text;          // the system's or the archive reader's words (Io, Zip)
  std::uint64_t number = 0;  // the entry size (TooShort) or 0 (NameLength)
  std::string message() const;
};

template <typename T>
struct ArchiveResult {
  std::optional<T> value;
  PatchArchiveError error;
  explicit operator bool() const { return value.has_value(); }
};

struct ParsedPatchEntry {
  std::string name;
  std::uint8_t category = 0;
};

ArchiveResult<std::vector<BankPatchListing>> list_patch_bank_archive(const std::string& path);
ArchiveResult<std::vector<BankPatchData>> import_patch_bank_archive(const std::string& path);

// Up to 1382 little-endian words from byte 22 on; none below 24 bytes.
std::vector<std::uint16_t> patch_entry_words(const std::vector<std::uint8_t>& data);
// The 2- or 3-letter ASCII code the name begins with, or the empty text.
std::string patch_name_code(std::string_view name);

ArchiveResult<ParsedPatchEntry> parse_patch_entry(const std::vector<std::uint8_t>& data);
std::vector<PatchListEntry> parse_patch_list(std::string_view text);
std::optional<std::string> xml_attribute_value(std::string_view line, std::string_view attribute);

}  // namespace tonewright

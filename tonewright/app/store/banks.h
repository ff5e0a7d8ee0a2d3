// Soundbanks and the library: gathering patch files into a bank, bank folders
// (an opened soundbank written below the Users root with its manifest, cover
// and terms file), and the export, inspect and import commands with the
// picture readers the page uses.
//
//   auto path = export_qel(args);          // the written ".qel" file
//   auto done = import_qel(path, password, approved);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "tonewright/app/qelpack/soundbank.h"

namespace tonewright {

// Why a file named by a page may not be touched (one sentence), or nothing
// when it may; asked after the name checks and before the file is opened.
// None lets every path through.
using PathGate = std::function<std::optional<std::string>(const std::filesystem::path& file)>;

// ---- gathering ----

BankResult<Soundbank> bank_from_folder(const std::filesystem::path& root, std::string name, BankKind kind, std::string owner,
                                       std::optional<std::string_view> filter);
// Appends the patches below `folder`; `prefix` is the folder's own category
// path. Only a folder that cannot be listed fails.
std::optional<std::string> collect_bank_patches(const std::filesystem::path& folder, std::optional<std::string_view> filter,
                                                const std::string& prefix, std::vector<BankPatch>& into);
std::string bank_category_for_patch(std::string_view bank, std::string_view own_category);
std::vector<std::string> split_category_path(std::string_view category);

// ---- bank folders ----

struct BankFolderWrite {
  std::uint64_t written = 0;
  std::filesystem::path folder;
};
// Writes only inside the bank's own folder. A folder of that name that is not
// this bank's folder (a user folder, another bank) is left alone and the bank
// goes to the first free "<name> 2", "<name> 3" …; a re-import removes only
// the patch files its own earlier import wrote.
BankResult<BankFolderWrite> write_bank_folder(const std::filesystem::path& users_root, const Soundbank& bank);
// null, or {name, author, description, cover}; never fails.
tramsel::base::json::Value bank_info(std::string_view bank);
// The picture file as a data URL, its type from the extension.
BankResult<std::string> read_image(std::string_view path, const PathGate& may_read = {});
std::string data_url(std::string_view mime, std::span<const std::uint8_t> bytes);

// ---- soundbank commands ----

struct ExportRequest {
  std::string name;
  std::vector<std::string> paths;
  std::optional<std::string> category, kind, password, description, legal, destination, author, cover;
};
// `may_write` is asked about the soundbank file about to be written.
BankResult<std::string> export_qel(const ExportRequest& request, const PathGate& may_write = {});
BankResult<std::filesystem::path> export_file_path(std::string_view name, const std::optional<std::string>& destination);
// {path, name, description, legal, count, author, cover}
BankResult<tramsel::base::json::Value> inspect_qel(std::string_view path, const PathGate& may_read = {});
// {bank, owner, written, categories}
BankResult<tramsel::base::json::Value> import_qel(std::string_view path, std::string_view password,
                                                  const std::optional<std::string>& approved,
                                                  const PathGate& may_read = {});

}  // namespace tonewright

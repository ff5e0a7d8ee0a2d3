#include "tonewright/app/store/foreign_banks.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "base/text/text.h"
#include "tonewright/engine/src/bankarchive/bank_archive.h"

namespace tonewright {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotFound = "patch banks not found (looked for Info/patches next to the app)";

std::string display(const fs::path& p) { return tramsel::base::text::to_valid_utf8(p.string()); }

// Patch rows of one archive, or the "<archive>: <reader's text>" sentence.
ForeignResult<std::vector<BankPatchListing>> read_archive(const fs::path& archive) {
  auto listing = list_patch_bank_archive(archive.string());
  if (!listing) return {std::nullopt, display(archive) + ": " + listing.error.message()};
  return {std::move(listing.value), {}};
}

ForeignResult<std::vector<fs::path>> archives_or_error(const std::optional<fs::path>& dir) {
  if (!dir) return {std::nullopt, kNotFound};
  HydraArchives a = hydra_archives_in(*dir);
  if (!a.error.empty()) return {std::nullopt, "cannot read " + display(*dir) + ": " + a.error};
  return {std::move(a.paths), {}};
}

}  // namespace

HydraArchives hydra_archives_in(const fs::path& folder) {
  HydraArchives out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) {
    out.error = ec.message();
    return out;
  }
  for (fs::directory_iterator end; it != end;) {
    if (has_hydra_extension(it->path())) out.paths.push_back(it->path());
    it.increment(ec);
    if (ec) break;
  }
  std::sort(out.paths.begin(), out.paths.end());
  return out;
}

std::string foreign_bank_name(const fs::path& archive) {
  const std::string stem = archive.stem().string();
  if (stem.empty()) return display(archive);
  std::string name = tramsel::base::text::to_valid_utf8(stem);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

std::string_view hydra_category_name(std::uint8_t code) {
  static constexpr std::array<std::string_view, 19> names = {
      "Pad", "Arp", "Bass", "Bass", "Brass", "Other", "Drums", "Keys", "FX", "FX",
      "Synth", "Lead", "Organ", "Pad", "Bells", "Sequence", "Other", "Strings", "Vocal"};
  return code < names.size() ? names[code] : "Other";
}

std::string designer_initials(std::string_view name) {
  const std::size_t space = name.rfind(' ');
  const std::string_view last = space == std::string_view::npos ? name : name.substr(space + 1);
  if (last.size() < 2 || last.size() > 3) return {};
  for (char c : last)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return {};
  return std::string(last);
}

ForeignResult<std::vector<ForeignBank>> list_patch_banks_in(const fs::path& banks_dir) {
  auto archives = archives_or_error(banks_dir);
  if (!archives) return {std::nullopt, archives.error};
  std::vector<ForeignBank> banks;
  for (const fs::path& a : *archives.value) {
    auto rows = read_archive(a);
    if (!rows) return {std::nullopt, rows.error};
    ForeignBank b{foreign_bank_name(a), {}};
    std::uint64_t i = 0;
    for (BankPatchListing& p : *rows.value) b.patches.push_back({i++, std::move(p.name)});
    banks.push_back(std::move(b));
  }
  return {std::move(banks), {}};
}

ForeignResult<std::vector<ForeignPatchRow>> list_patches_in(const fs::path& banks_dir) {
  auto archives = archives_or_error(banks_dir);
  if (!archives) return {std::nullopt, archives.error};
  std::vector<ForeignPatchRow> out;
  for (const fs::path& a : *archives.value) {
    auto rows = read_archive(a);
    if (!rows) return {std::nullopt, rows.error};
    const std::string bank = foreign_bank_name(a);
    std::uint64_t slot = 0;
    for (BankPatchListing& p : *rows.value) {
      ForeignPatchRow r;
      r.bank = bank;
      r.slot = slot++;
      r.category = std::string(hydra_category_name(p.category));
      r.designer = designer_initials(p.name);
      r.name = std::move(p.name);
      out.push_back(std::move(r));
    }
  }
  return {std::move(out), {}};
}

ForeignResult<std::vector<ForeignBank>> list_patch_banks() {
  auto dir = find_patch_banks_dir();
  if (!dir) return {std::nullopt, kNotFound};
  return list_patch_banks_in(*dir);
}

ForeignResult<std::vector<ForeignPatchRow>> list_patches() {
  auto dir = find_patch_banks_dir();
  if (!dir) return {std::nullopt, kNotFound};
  return list_patches_in(*dir);
}

}  // namespace tonewright

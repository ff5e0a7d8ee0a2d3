// Foreign patch banks: the Hydrasynth bank archives (".hydra") that lie in a
// patch-banks folder "Info/patches", found by searching upwards from the
// working folder and from the running program's folder, and the two listings
// of their patches. Nothing here writes.
//
//   auto banks = list_patch_banks();
//   if (!banks) show(banks.error);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/app/store/banks_dir.h"

namespace tonewright {

// The entries of `folder` whose extension is exactly "hydra", in byte order
// of their names; unreadable entries are skipped. Empty with `error` set when
// the folder cannot be listed.
struct HydraArchives {
  std::vector<std::filesystem::path> paths;
  std::string error;  // the system's text
};
HydraArchives hydra_archives_in(const std::filesystem::path& folder);

// The archive's stem with "_" as spaces (invalid bytes as U+FFFD), or the
// path's display text when it has no stem.
std::string foreign_bank_name(const std::filesystem::path& archive);

std::string_view hydra_category_name(std::uint8_t code);

// The last space-separated word of a name when it is two or three ASCII letters.
std::string designer_initials(std::string_view name);

struct ForeignBankPatch {
  std::uint64_t index = 0;
  std::string name;
};
struct ForeignBank {
  std::string name;
  std::vector<ForeignBankPatch> patches;
};
struct ForeignPatchRow {
  std::string bank;
  std::uint64_t slot = 0;
  std::string name, category, mood, designer;
};

template <class T>
struct ForeignResult {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
};

ForeignResult<std::vector<ForeignBank>> list_patch_banks();
ForeignResult<std::vector<ForeignPatchRow>> list_patches();
// Both listings over a given patch-banks folder.
ForeignResult<std::vector<ForeignBank>> list_patch_banks_in(const std::filesystem::path& banks_dir);
ForeignResult<std::vector<ForeignPatchRow>> list_patches_in(const std::filesystem::path& banks_dir);

}  // namespace tonewright

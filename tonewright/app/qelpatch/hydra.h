// Converting Hydrasynth bank archives into patch files of the converted tree:
// each patch's 16-bit words feed members of a default patch document through
// the byte-to-parameter map "hydra_map.json" beside the archives.
//
//   auto report = import_hydra_banks(banks_dir, converted_dir(), default_params);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "tonewright/app/store/build_report.h"

namespace tonewright {

struct HydraMapEntry {
  std::uint64_t word = 0;
  std::string param;  // a member's key path: "cutoff", or "afilter.cutoff", "oscs.0.level"
  float scale = 1.0f;
  float offset = 0.0f;
};

// Never fails: a missing, unreadable or non-UTF-8 map is empty.
std::vector<HydraMapEntry> read_hydra_map(const std::filesystem::path& banks_dir);
// The raw value text of `key` inside one map piece.
std::optional<std::string> map_entry_value(std::string_view piece, std::string_view key);

// Sets the number at `path` in a parsed document to v: an integer member stays
// an integer (rounded), a floating one takes v at four decimals. Nothing is
// set when the path names no number, or v is not finite.
bool substitute_member(tramsel::base::json::Value& doc, std::string_view path, float v);

// The file name of a converted patch: "007_Name.tonewright".
std::string hydra_patch_file_name(std::uint64_t slot, std::string_view name);

struct HydraImport {
  std::optional<BuildReport> report;
  std::string error;
  explicit operator bool() const { return report.has_value(); }
};
HydraImport import_hydra_banks(const std::filesystem::path& banks_dir, const std::filesystem::path& converted_root,
                               std::string_view default_params);
// The command: the patch-banks folder found, the converted tree as output.
HydraImport import_hydra(std::string_view default_params);

}  // namespace tonewright

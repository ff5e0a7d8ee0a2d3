// The FX preset store: the "fxpresets" folder of the data folder with its
// "factory" tree (written by the plug-in from the built-in table, marked by
// "factory-version.txt") and its "Users" tree (the user's own presets in
// folders of any depth), the checks on preset paths the panel sends, and the
// single-file operations. Nothing is kept in memory; every call reads the
// disk afresh. Every failure is one sentence for the panel.
//
//   auto folder = resolve_fx_folder(user_fx_root(), "Live/Pads");   // created
//   std::vector<FxPresetEntry> all = collect_fx_presets();
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/app/patch/records.h"

namespace tonewright {

// The version of the factory set that "factory-version.txt" must hold.
inline constexpr std::uint32_t kFactoryFxVersion = 3;

// A path, or the sentence why not.
struct FxPath {
  std::filesystem::path path;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};
// A text, or the sentence why not.
struct FxText {
  std::string text;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};

std::filesystem::path fx_presets_dir();  // <data>/fxpresets
std::filesystem::path user_fx_root();    // <data>/fxpresets/Users
std::filesystem::path factory_fx_dir();  // <data>/fxpresets/factory

// The folder a panel folder text names below `root`, created with its parents.
// Only "/" separates; "users" pieces (any ASCII case) are dropped and every
// other piece is made a safe name, so nothing can lead out of `root`.
FxPath resolve_fx_folder(const std::filesystem::path& root, std::string_view folder);

// The path's plain names joined with "/" (root, "." and ".." left out).
std::string slash_path_text(const std::filesystem::path& path);

// A path as the panel is given it.
std::string fx_display_path(const std::filesystem::path& path);

// Every folder below "Users" as a text relative to it, sorted by bytes.
std::vector<std::string> list_fx_folders();

// One row of the preset listing.
struct FxPresetEntry {
  std::string name;
  std::string folder;  // "Reverbs", "Unsorted", "Users", "Users/Live/Pads"
  std::string path;
  bool owned = false;
  std::string mood;
  std::string note;
  std::vector<std::string> uses;
};
// The effects a preset switches on, in the listing's fixed order.
std::vector<std::string> fx_preset_uses(const FxPreset& preset);
// Factory and user presets, sorted by folder, then name (bytes).
std::vector<FxPresetEntry> collect_fx_presets();
// Appends the presets below `folder`; `root` is what folder texts are relative to.
void walk_fx_presets(const std::filesystem::path& folder, const std::filesystem::path& root, bool owned,
                     std::string_view prefix, std::vector<FxPresetEntry>& out);

// The canonical path of a preset file inside "fxpresets".
FxPath check_fx_preset_path(std::string_view path);
// The same, only for files inside "Users": factory presets are read-only.
FxPath guard_factory_preset(std::string_view path);
// The whole file, unparsed.
FxText load_fx_preset_text(std::string_view path);
// Writes the record into the folder text's folder below `root` as
// "<safe name>.zqfx", replacing a file of that name; answers its path.
FxText save_fx_preset_file(const std::filesystem::path& root, const FxPreset& preset, std::string_view folder);

// Brings the factory tree up to date with the table: nothing happens while
// the marker reads the current version and the folder exists; otherwise the
// whole set is written anew. Answers how many files were written.
struct FactoryWrite {
  std::uint32_t written = 0;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};
FactoryWrite ensure_factory_fx_presets();

}  // namespace tonewright

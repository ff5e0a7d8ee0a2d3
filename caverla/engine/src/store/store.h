// The preset store: the preset tree of the data folder mirrored in memory
// (factory and user presets, favourites, user folders, library folders), the
// operations that change it, and the library requests of the panel's
// browser. The panel bridge holds one store behind its own lock; the worker
// opens a short-lived one to write the factory presets.
//
// Only the user's tree is ever written; every write replaces a whole file
// through a temporary and a rename, and every change ends with a rescan.
//
//   PresetStore s = open_preset_store(paths::data_dir());
//   auto tree = list_presets(s);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/json.h"
#include "caverla/engine/src/store/names.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla::store {

// The factory version marker's text in "factory/version.txt".
inline constexpr std::string_view kFactoryPresetVersion = "7";

struct PresetEntry {
  Preset preset;
  std::filesystem::path path;
  bool user = false;
};

struct LibraryFolder {
  std::string folder, name, author, description;
  std::optional<std::string> cover;  // "cover.jpg" or "cover.png"
  bool eula = false;
};

struct TreeNode {
  std::string name;
  std::string path;
  std::vector<TreeNode> children;
  std::vector<std::size_t> presets;  // positions in `entries`
};

struct PresetStore {
  std::filesystem::path root;  // the data folder's "presets"
  std::vector<PresetEntry> entries;
  std::vector<std::string> favourites;
  std::vector<std::string> user_folders;
  std::vector<LibraryFolder> libraries;
};

// One sentence for the user.
struct Failure {
  std::string message;
};
// A value, or why there is none.
template <class T>
using Outcome = std::variant<T, Failure>;
struct Done {};

PresetStore open_preset_store(const std::filesystem::path& data_dir);
// Rebuilds entries, user folders and libraries from the disk; never fails.
void rescan(PresetStore& store);
// Whether the data folder lacks this version's factory presets (told by the
// marker), so that the library is built only when it must be.
bool factory_presets_needed(const PresetStore& store);
// Files written (0 when the marker is current), or the first failure. One
// install runs at a time in the process: the worker's write-out and the
// panel's first opening never write the tree at once. `keep_going`, when
// given, is called after every file; false stops the install (the marker is
// not written, so the next one starts over).
Outcome<std::size_t> install_factory_presets(PresetStore& store, const std::vector<Preset>& presets,
                                             const std::function<bool()>& keep_going = {});

// Favorites, factory and Users, in this order.
std::array<TreeNode, 3> list_presets(const PresetStore& store);
bool is_favourite(const PresetStore& store, std::size_t position);
const LibraryFolder* library_of_preset(const PresetStore& store, std::size_t position);
// "data:<type>;base64,..." of the library folder's cover; nothing without one.
std::optional<std::string> library_cover_data_url(const PresetStore& store, std::string_view folder);
// Positions of the side's entries whose category is the folder or lies below it.
std::vector<std::size_t> presets_in_folder(const PresetStore& store, bool user, std::string_view folder);
// Positions of the user entries whose files lie inside Users/<folder> on disk:
// what deleting that folder removes.
std::vector<std::size_t> presets_filed_in(const PresetStore& store, std::string_view folder);

// The operations on the tree (positions are indexes into `entries`).
Outcome<std::filesystem::path> ensure_user_folder(const std::filesystem::path& root, std::string_view category);
Outcome<Done> create_user_folder(PresetStore& store, std::string_view folder);
Outcome<std::filesystem::path> save_preset(PresetStore& store, const Preset& preset, bool overwrite);
Outcome<Done> delete_preset(PresetStore& store, std::size_t position);
Outcome<Done> rename_preset(PresetStore& store, std::size_t position, std::string_view name);
Outcome<std::string> copy_preset(PresetStore& store, std::size_t position, std::string_view folder);
Outcome<Done> move_preset(PresetStore& store, std::size_t position, std::string_view folder, std::int32_t order);
Outcome<std::string> duplicate_preset(PresetStore& store, std::size_t position);
Outcome<bool> toggle_favourite(PresetStore& store, std::size_t position);
Outcome<Done> save_favourites(PresetStore& store);
Outcome<Done> rename_favourite(PresetStore& store, std::string_view old_id, std::string_view new_id);
// The number of presets the folder held.
Outcome<std::size_t> delete_user_folder(PresetStore& store, std::string_view folder);
// The folder's new relative path.
Outcome<std::string> rename_user_folder(PresetStore& store, std::string_view folder, std::string_view new_name);
bool preset_file_exists(const std::filesystem::path& folder, std::string_view name);
std::string strip_copy_suffix(std::string_view name);

}  // namespace caverla::store

// The preset store: the preset tree of the data folder mirrored in memory
// (factory and user presets, favourites, user folders, library folders), the
// operations that change it, and the library requests of the panel's
// browser. The panel bridge holds one store behind its own lock; the worker
// opens a short-lived one to write the factory presets.
//
// Only the user's tree is ever written; every write replaces a whole file
// through a temporary and a rename. The store is an index of the tree: each
// change made through it updates the index by that change alone, and a
// rescan reads a tree again only when it changed behind the store's back:
// the user's tree when one of its folders did (told by the folders' change
// stamps, so a file rewritten in place without touching its folder goes
// unseen until the next such change), the factory tree when its marker was
// written again (only the factory install writes there).
//
//   PresetStore s = open_preset_store(paths::data_dir());
//   auto tree = list_presets(s);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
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
  // What a reader of the store (the panel's listing) made of this entry on
  // first use; it goes with the entry, which every change replaces.
  mutable std::shared_ptr<const void> rendered;
};

// A folder's (or the factory marker's) identity and last change, as the
// file system stamps it.
struct FolderStamp {
  std::uint64_t device = 0, inode = 0, links = 0;
  std::int64_t modified_ns = -1, changed_ns = -1;  // -1: the folder was not there
  bool operator==(const FolderStamp&) const = default;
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
  // Per tree (factory, Users): what stands for it (every folder of the
  // user's; the factory's root and marker) as it was when the index last
  // matched it; a tree never read has none.
  std::array<std::map<std::string, FolderStamp>, 2> stamps;
  // Preset files read and parsed so far.
  std::size_t files_read = 0;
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
// Brings entries, user folders and libraries in line with the disk, reading
// again each tree one of whose folders changed since it was read; never
// fails. True when it read anything.
bool rescan(PresetStore& store);
// Reads both trees again, whatever their stamps say.
void rescan_all(PresetStore& store);
// Takes the entry into the index in its sorted place, replacing one read
// from the same file.
void index_entry(PresetStore& store, PresetEntry entry);
// The folder, and each folder above it up to the tree's root, as it is now:
// a change made through the store is not one behind its back. A Users
// folder is listed among the user's folders.
void note_folder(PresetStore& store, const std::filesystem::path& folder);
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

// The preset store: the preset tree of the data folder mirrored in memory
// (factory and user presets, favourites, user folders, library folders), the
// operations that change it, and the library requests of the panel's
// browser. The panel bridge holds one store behind its own lock; the worker
// opens a short-lived one to write the factory presets.
//
// This build holds the interface with an empty store: nothing is read from
// or written to the disk, the listing is empty and every operation that
// would change the tree answers `kStoreUnavailable`.
//
//   PresetStore s = open_preset_store(paths::data_dir());
//   auto tree = list_presets(s);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json/json.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla::store {

inline constexpr std::string_view kStoreUnavailable = "The preset library is not available in this version.";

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
void rescan(PresetStore& store);
// Whether the data folder lacks this version's factory presets (told by the
// store's version text), so that the library is built only when it must be.
bool factory_presets_needed(const PresetStore& store);
// Files written, or the first failure.
Outcome<std::size_t> install_factory_presets(PresetStore& store, const std::vector<Preset>& presets);

// Favorites, factory and Users, in this order.
std::array<TreeNode, 3> list_presets(const PresetStore& store);
bool is_favourite(const PresetStore& store, std::size_t position);
const LibraryFolder* library_of_preset(const PresetStore& store, std::size_t position);

Outcome<std::filesystem::path> save_preset(PresetStore& store, const Preset& preset, bool overwrite);
Outcome<Done> delete_preset(PresetStore& store, std::size_t position);
Outcome<Done> rename_preset(PresetStore& store, std::size_t position, std::string_view name);
Outcome<std::string> copy_preset(PresetStore& store, std::size_t position, std::string_view folder);
Outcome<Done> move_preset(PresetStore& store, std::size_t position, std::string_view folder, std::int32_t order);
Outcome<std::string> duplicate_preset(PresetStore& store, std::size_t position);
Outcome<bool> toggle_favourite(PresetStore& store, std::size_t position);
Outcome<Done> create_user_folder(PresetStore& store, std::string_view folder);

// A library request of the browser (its JSON text) and its answer object,
// with "op", "ok", "req" and the operation's fields.
tramsel::base::json::Value library_request(PresetStore& store, std::string_view request);
// Operations that change nothing in the store.
bool is_read_only_library_op(std::string_view op);

}  // namespace caverla::store

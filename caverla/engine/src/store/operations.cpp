// The operations that change the preset tree. Only the user's tree is
// written; each change updates the index by what it changed (the folder
// operations, which move many files, read the user's tree again), a failure
// part-way changes nothing in it.
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unistd.h>

#include "base/json/json.h"
#include "base/text/text.h"
#include "caverla/engine/src/preset/details.h"
#include "caverla/engine/src/store/disk.h"
#include "caverla/engine/src/store/store.h"

namespace caverla::store {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

namespace {

constexpr std::string_view kNoSuchPreset = "no such preset";

std::string quoted_name(std::string_view name) { return "\u201C" + std::string(name) + "\u201D"; }

void unindex(PresetStore& store, const fs::path& file) {
  std::erase_if(store.entries, [&](const PresetEntry& e) { return e.path == file; });
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

bool same_file(const fs::path& a, const fs::path& b) {
  if (a == b) return true;
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

// Writes the document to the file; the writer's or the system's text on failure.
std::optional<std::string> write_preset(const fs::path& file, const Preset& p, bool say_cannot_write) {
  std::string body = p.to_json();
  if (int e = write_file(file, body)) return say_cannot_write ? cannot_write(file, e) : os_error_text(e);
  return std::nullopt;
}

std::string base_name(const Preset& p) {
  std::string_view t = text::trim_unicode_space(p.name);
  return t.empty() ? std::string("Untitled") : std::string(t);
}

std::string free_copy_name(const fs::path& folder, std::string_view base) {
  std::string stem = strip_copy_suffix(base);
  std::string candidate = stem + " copy";
  for (int n = 2; preset_file_exists(folder, candidate); ++n) candidate = stem + " copy " + std::to_string(n);
  return candidate;
}

// The name the file at `path` holds, when it is a readable preset.
std::optional<std::string> stored_name(const fs::path& path) {
  auto bytes = read_file(path, 16u << 20);
  if (!bytes) return std::nullopt;
  auto read = Preset::from_json(*bytes);
  if (!read) return std::nullopt;
  return read.preset->name;
}

}  // namespace

Outcome<fs::path> ensure_user_folder(const fs::path& root, std::string_view category) {
  fs::path folder = root / "Users" / normalize_folder_path(category);
  if (int e = make_folders(folder)) return Failure{"cannot create " + folder.string() + ": " + os_error_text(e)};
  return folder;
}

Outcome<Done> create_user_folder(PresetStore& store, std::string_view folder) {
  auto made = ensure_user_folder(store.root, folder);
  if (auto* f = std::get_if<Failure>(&made)) return *f;
  note_folder(store, std::get<fs::path>(made));
  return Done{};
}

Outcome<fs::path> save_preset(PresetStore& store, const Preset& preset, bool overwrite) {
  auto made = ensure_user_folder(store.root, preset.category);
  if (auto* f = std::get_if<Failure>(&made)) return *f;
  const fs::path& folder = std::get<fs::path>(made);
  fs::path file = preset_file_path(folder, preset.name);
  if (present(file)) {
    // Another preset whose name maps to the same stem ("a:b" and "a/b") keeps
    // its file: this one gets the first free numbered stem.
    auto held = stored_name(file);
    if (held && *held != preset.name) {
      std::string stem = file.stem().string();
      for (int n = 2;; ++n) {
        fs::path candidate = folder / (stem + " " + std::to_string(n) + "." + std::string(kPresetExtension));
        if (!present(candidate)) {
          file = candidate;
          break;
        }
        auto other = stored_name(candidate);
        if (other && *other == preset.name) {
          file = candidate;
          if (!overwrite) return Failure{quoted_name(preset.name) + " already exists"};
          break;
        }
      }
    } else if (!overwrite) {
      return Failure{quoted_name(preset.name) + " already exists"};
    }
  }
  if (auto e = write_preset(file, preset, true)) return Failure{*e};
  index_entry(store, PresetEntry{preset, file, true, {}});
  note_folder(store, folder);
  return file;
}

Outcome<Done> delete_preset(PresetStore& store, std::size_t position) {
  if (position >= store.entries.size()) return Failure{std::string(kNoSuchPreset)};
  const PresetEntry& e = store.entries[position];
  if (!e.user) return Failure{"factory presets cannot be deleted"};
  if (!path_within(store.root / "Users", e.path)) return Failure{"factory presets cannot be deleted"};
  std::error_code ec;
  if (!fs::remove(e.path, ec) && ec) return Failure{ec.message()};
  const fs::path file = e.path;
  unindex(store, file);
  note_folder(store, file.parent_path());
  return Done{};
}

Outcome<Done> rename_preset(PresetStore& store, std::size_t position, std::string_view name) {
  if (position >= store.entries.size()) return Failure{std::string(kNoSuchPreset)};
  const PresetEntry entry = store.entries[position];
  if (!entry.user) return Failure{"factory presets are read-only"};
  if (!entry.path.has_parent_path()) return Failure{"preset has no folder"};
  fs::path target = preset_file_path(entry.path.parent_path(), name);
  if (target != entry.path && present(target)) return Failure{quoted_name(name) + " already exists"};
  Preset renamed = entry.preset;
  renamed.name = std::string(name);
  if (auto e = write_preset(target, renamed, false)) return Failure{*e};
  if (target != entry.path && !same_file(target, entry.path)) {
    std::error_code ec;
    if (!fs::remove(entry.path, ec) && ec) return Failure{ec.message()};
  }
  unindex(store, entry.path);
  index_entry(store, PresetEntry{renamed, target, true, {}});
  note_folder(store, target.parent_path());
  return rename_favourite(store, preset_key_of(entry.preset, true), preset_key_of(renamed, true));
}

Outcome<std::string> copy_preset(PresetStore& store, std::size_t position, std::string_view folder) {
  if (position >= store.entries.size()) return Failure{std::string(kNoSuchPreset)};
  const Preset source = store.entries[position].preset;
  auto made = ensure_user_folder(store.root, folder);
  if (auto* f = std::get_if<Failure>(&made)) return *f;
  const fs::path& target = std::get<fs::path>(made);
  std::string name = base_name(source);
  if (preset_file_exists(target, name)) name = free_copy_name(target, name);
  Preset copy = source;
  copy.name = name;
  copy.category = std::string(folder);
  auto saved = save_preset(store, copy, false);
  if (auto* f = std::get_if<Failure>(&saved)) return *f;
  return name;
}

Outcome<Done> move_preset(PresetStore& store, std::size_t position, std::string_view folder, std::int32_t order) {
  if (position >= store.entries.size()) return Failure{std::string(kNoSuchPreset)};
  const PresetEntry entry = store.entries[position];
  if (!entry.user) {
    auto copied = copy_preset(store, position, folder);
    if (auto* f = std::get_if<Failure>(&copied)) return *f;
    return Done{};
  }
  Preset moved = entry.preset;
  moved.category = std::string(folder);
  moved.order = order;
  auto made = ensure_user_folder(store.root, folder);
  if (auto* f = std::get_if<Failure>(&made)) return *f;
  fs::path target = preset_file_path(std::get<fs::path>(made), moved.name);
  if (target != entry.path && present(target) && !same_file(target, entry.path))
    return Failure{quoted_name(moved.name) + " already exists"};
  if (auto e = write_preset(target, moved, false)) return Failure{*e};
  if (target != entry.path && !same_file(target, entry.path)) {
    std::error_code ec;
    if (!fs::remove(entry.path, ec) && ec) return Failure{ec.message()};
  }
  unindex(store, entry.path);
  index_entry(store, PresetEntry{moved, target, true, {}});
  note_folder(store, target.parent_path());
  note_folder(store, entry.path.parent_path());
  return rename_favourite(store, preset_key_of(entry.preset, true), preset_key_of(moved, true));
}

Outcome<std::string> duplicate_preset(PresetStore& store, std::size_t position) {
  if (position >= store.entries.size()) return Failure{std::string(kNoSuchPreset)};
  const Preset source = store.entries[position].preset;
  auto made = ensure_user_folder(store.root, source.category);
  if (auto* f = std::get_if<Failure>(&made)) return *f;
  Preset dup = source;
  dup.name = free_copy_name(std::get<fs::path>(made), base_name(source));
  auto saved = save_preset(store, dup, false);
  if (auto* f = std::get_if<Failure>(&saved)) return *f;
  return dup.name;
}

Outcome<bool> toggle_favourite(PresetStore& store, std::size_t position) {
  if (position >= store.entries.size()) return Failure{std::string(kNoSuchPreset)};
  const PresetEntry& e = store.entries[position];
  std::string id = preset_key_of(e.preset, e.user);
  auto it = std::find(store.favourites.begin(), store.favourites.end(), id);
  bool now = it == store.favourites.end();
  if (now) store.favourites.push_back(id);
  else store.favourites.erase(it);
  auto saved = save_favourites(store);
  if (auto* f = std::get_if<Failure>(&saved)) return *f;
  return now;
}

Outcome<Done> save_favourites(PresetStore& store) {
  json::Value list = json::Value::array();
  for (const std::string& id : store.favourites) list.push_back(id);
  std::string body = store.favourites.empty() ? std::string("[]") : json::write_pretty(list);
  if (int e = make_folders(store.root)) return Failure{os_error_text(e)};
  if (int e = write_file(store.root / "favorites.json", body)) return Failure{os_error_text(e)};
  return Done{};
}

Outcome<Done> rename_favourite(PresetStore& store, std::string_view old_id, std::string_view new_id) {
  if (old_id == new_id) return Done{};
  auto it = std::find(store.favourites.begin(), store.favourites.end(), old_id);
  if (it == store.favourites.end()) return Done{};
  if (std::find(store.favourites.begin(), store.favourites.end(), new_id) != store.favourites.end())
    store.favourites.erase(it);
  else
    *it = std::string(new_id);
  return save_favourites(store);
}

Outcome<std::size_t> delete_user_folder(PresetStore& store, std::string_view folder_text) {
  std::string folder = normalize_folder_path(folder_text);
  if (folder.empty()) return Failure{"the Users folder itself cannot be deleted"};
  // The count is of the files that go with the folder, the rule the page's question uses too.
  std::size_t count = presets_filed_in(store, folder).size();
  fs::path dir = store.root / "Users" / folder;
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(dir, ec))) {
    fs::remove_all(dir, ec);
    if (ec) return Failure{"cannot delete " + dir.string() + ": " + ec.message()};
  } else if (fs::is_symlink(fs::symlink_status(dir, ec))) {
    // A link is removed itself; what it points at lies outside the tree.
    fs::remove(dir, ec);
    if (ec) return Failure{"cannot delete " + dir.string() + ": " + ec.message()};
  }
  std::string prefix = "Users/" + folder + "/";
  std::size_t before = store.favourites.size();
  std::erase_if(store.favourites, [&](const std::string& id) { return id.starts_with(prefix); });
  if (store.favourites.size() != before) {
    auto saved = save_favourites(store);
    if (auto* f = std::get_if<Failure>(&saved)) return *f;
  }
  rescan(store);
  return count;
}

Outcome<std::string> rename_user_folder(PresetStore& store, std::string_view folder_text, std::string_view new_name) {
  std::string old_path = normalize_folder_path(folder_text);
  if (old_path.empty()) return Failure{"the Users folder itself cannot be renamed"};
  std::string_view trimmed = text::trim_unicode_space(new_name);
  if (trimmed.empty()) return Failure{"type a name for the folder"};
  std::string leaf = file_stem_for(trimmed);
  std::size_t slash = old_path.rfind('/');
  std::string new_path = slash == std::string::npos ? leaf : old_path.substr(0, slash) + "/" + leaf;
  if (new_path == old_path) return new_path;
  const fs::path users = store.root / "Users";
  fs::path old_dir = users / old_path, new_dir = users / new_path;
  bool case_only = new_path.size() == old_path.size() && text::equals_ascii_nocase(new_path, old_path);
  if (present(new_dir) && !case_only) return Failure{quoted_name(leaf) + " already exists here"};

  std::vector<PresetEntry> moving;
  for (std::size_t i : presets_in_folder(store, true, old_path)) moving.push_back(store.entries[i]);

  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(old_dir, ec))) {
    if (case_only) {
      // Through a temporary name: on a file system that ignores case the two
      // names are one folder, and a direct rename may do nothing at all.
      fs::path temp = users / (old_path + ".renaming-" + std::to_string(::getpid()));
      fs::rename(old_dir, temp, ec);
      if (!ec) fs::rename(temp, new_dir, ec);
    } else {
      fs::rename(old_dir, new_dir, ec);
    }
    if (ec) return Failure{"cannot rename " + old_dir.string() + ": " + ec.message()};
  } else if (int e = make_folders(new_dir)) {
    return Failure{os_error_text(e)};
  }

  for (const PresetEntry& e : moving) {
    Preset p = e.preset;
    std::string rest = p.category.starts_with(old_path) ? p.category.substr(old_path.size()) : std::string();
    p.category = new_path + rest;
    fs::path relative = path_within(old_dir, e.path) ? e.path.lexically_relative(old_dir) : e.path.filename();
    fs::path new_file = new_dir / relative;
    if (int err = make_folders(new_file.parent_path())) return Failure{os_error_text(err)};
    if (auto err = write_preset(new_file, p, true)) return Failure{*err};
    // After the folder moved, the old path may be the very file just written
    // (a case-only rename on a file system that ignores case): never remove that.
    if (new_file != e.path && present(e.path) && !same_file(new_file, e.path)) fs::remove(e.path, ec);
  }

  std::string old_prefix = "Users/" + old_path + "/", new_prefix = "Users/" + new_path + "/";
  bool changed = false;
  for (std::string& id : store.favourites)
    if (id.starts_with(old_prefix)) {
      id = new_prefix + id.substr(old_prefix.size());
      changed = true;
    }
  if (changed) {
    auto saved = save_favourites(store);
    if (auto* f = std::get_if<Failure>(&saved)) return *f;
  }
  rescan(store);
  return new_path;
}

bool preset_file_exists(const fs::path& folder, std::string_view name) { return present(preset_file_path(folder, name)); }

std::string strip_copy_suffix(std::string_view name) {
  if (name.ends_with(" copy")) return std::string(name.substr(0, name.size() - 5));
  std::size_t at = name.rfind(" copy ");
  if (at != std::string_view::npos) {
    std::string_view tail = name.substr(at + 6);
    if (!tail.empty() && std::all_of(tail.begin(), tail.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::string(name.substr(0, at));
  }
  return std::string(name);
}

}  // namespace caverla::store

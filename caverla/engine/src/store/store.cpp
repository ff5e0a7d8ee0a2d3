#include "caverla/engine/src/store/store.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/crypto/crypto.h"
#include "base/text/text.h"
#include "caverla/engine/src/preset/details.h"
#include "caverla/engine/src/store/disk.h"

namespace caverla::store {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

namespace {

// Preset documents are small; anything far larger is not one of ours.
constexpr std::uint64_t kMaxPresetBytes = 16u << 20;
constexpr std::uint64_t kMaxSmallFileBytes = 4u << 20;
constexpr std::uint64_t kMaxCoverBytes = 8u << 20;

bool valid_name(const fs::path& p) { return text::is_valid_utf8(p.filename().native()); }

FolderStamp stamp_of(const fs::path& folder) {
  FolderStamp stamp;
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.links = st.st_nlink;
  stamp.modified_ns = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed_ns = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

constexpr int kFactory = 0, kUsers = 1;
fs::path tree_root(const PresetStore& store, int tree) { return store.root / (tree == kUsers ? "Users" : "factory"); }

std::vector<std::string> read_favourites(const fs::path& file) {
  auto bytes = read_file(file, kMaxSmallFileBytes);
  if (!bytes) return {};
  auto parsed = json::parse(*bytes);
  if (!parsed || !parsed->is_array()) return {};
  std::vector<std::string> out;
  for (const json::Value& v : parsed->as_array()) {
    if (!v.is_string()) return {};
    out.emplace_back(v.as_string());
  }
  return out;
}

void walk_user_folders(PresetStore& store, const fs::path& folder, const std::string& relative) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return;
  std::vector<fs::path> subfolders;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (!it->is_directory(e2) || !valid_name(it->path())) continue;
    subfolders.push_back(it->path());
  }
  std::sort(subfolders.begin(), subfolders.end());
  for (const fs::path& sub : subfolders) {
    std::string name = sub.filename().string();
    std::string rel = relative.empty() ? name : relative + "/" + name;
    store.user_folders.push_back(rel);
    if (relative.empty()) {
      if (auto bytes = read_file(sub / "library.json", kMaxSmallFileBytes); bytes && text::is_valid_utf8(*bytes)) {
        if (auto parsed = json::parse(*bytes)) {
          LibraryFolder lib;
          lib.folder = name;
          lib.name = name;
          auto str = [&](const char* key) -> std::optional<std::string_view> {
            const json::Value* v = parsed->find(key);
            if (!v || !v->is_string()) return std::nullopt;
            return v->as_string();
          };
          if (auto n = str("name"); n && !text::trim_unicode_space(*n).empty()) lib.name = *n;
          if (auto a = str("author")) lib.author = *a;
          if (auto d = str("description")) lib.description = *d;
          std::error_code e3;
          if (fs::exists(sub / "cover.jpg", e3)) lib.cover = "cover.jpg";
          else if (fs::exists(sub / "cover.png", e3)) lib.cover = "cover.png";
          lib.eula = fs::exists(sub / "EULA.txt", e3);
          store.libraries.push_back(std::move(lib));
        }
      }
    }
    walk_user_folders(store, sub, rel);
  }
}

// Every folder's stamp is taken before its files are read, so a change
// made while the walk runs shows at the next rescan. The factory tree is
// written only by the factory install, which replaces its marker last: the
// marker's stamp stands for the whole tree.
void walk_presets(PresetStore& store, const fs::path& folder, bool user) {
  auto& stamps = store.stamps[user ? kUsers : kFactory];
  stamps[folder.string()] = stamp_of(folder);
  if (!user) stamps[(folder / "version.txt").string()] = stamp_of(folder / "version.txt");
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  if (ec) return;
  std::vector<fs::path> files;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code e2;
    if (it->is_directory(e2)) {
      if (!valid_name(it->path())) {
        it.disable_recursion_pending();
        continue;
      }
      if (user) stamps[it->path().string()] = stamp_of(it->path());
    }
    const fs::path& p = it->path();
    if (p.extension() != ".zqpv") continue;
    if (!it->is_regular_file(e2)) continue;
    files.push_back(p);
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& p : files) {
    auto bytes = read_file(p, kMaxPresetBytes);
    if (!bytes) continue;
    ++store.files_read;
    auto read = Preset::from_json(*bytes);
    if (!read) {
      std::fprintf(stderr, "Caverla: skipping unreadable preset %s\n", p.c_str());
      continue;
    }
    store.entries.push_back(PresetEntry{std::move(*read.preset), p, user, {}});
  }
}

// The listing's order: category byte by byte, then order, then the
// lower-cased name; among equals the order the walks meet files in (the
// factory tree first, each tree's files by path).
bool listed_before(const PresetEntry& a, const std::string& a_key, const PresetEntry& b, const std::string& b_key) {
  const Preset& pa = a.preset;
  const Preset& pb = b.preset;
  if (pa.category != pb.category) return pa.category < pb.category;
  if (pa.order != pb.order) return pa.order < pb.order;
  if (a_key != b_key) return a_key < b_key;
  if (a.user != b.user) return b.user;
  return a.path < b.path;
}

void sort_entries(PresetStore& store) {
  std::vector<std::string> keys;
  keys.reserve(store.entries.size());
  std::vector<std::size_t> order(store.entries.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    order[i] = i;
    keys.push_back(unicode_lower(store.entries[i].preset.name));
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return listed_before(store.entries[a], keys[a], store.entries[b], keys[b]);
  });
  std::vector<PresetEntry> sorted;
  sorted.reserve(order.size());
  for (std::size_t i : order) sorted.push_back(std::move(store.entries[i]));
  store.entries = std::move(sorted);
}

bool tree_current(const PresetStore& store, int tree) {
  const auto& stamps = store.stamps[tree];
  if (stamps.empty()) return false;
  for (const auto& [folder, stamp] : stamps)
    if (!(stamp_of(folder) == stamp)) return false;
  return true;
}

void read_tree(PresetStore& store, int tree) {
  const bool user = tree == kUsers;
  std::erase_if(store.entries, [&](const PresetEntry& e) { return e.user == user; });
  store.stamps[tree].clear();
  if (user) {
    store.user_folders.clear();
    store.libraries.clear();
    walk_user_folders(store, tree_root(store, tree), "");
  }
  walk_presets(store, tree_root(store, tree), user);
}

}  // namespace

PresetStore open_preset_store(const fs::path& data_dir) {
  PresetStore store;
  store.root = data_dir / "presets";
  store.favourites = read_favourites(store.root / "favorites.json");
  rescan(store);
  return store;
}

bool rescan(PresetStore& store) {
  bool read = false;
  for (int tree : {kFactory, kUsers})
    if (!tree_current(store, tree)) {
      read_tree(store, tree);
      read = true;
    }
  if (read) sort_entries(store);
  return read;
}

void rescan_all(PresetStore& store) {
  for (auto& stamps : store.stamps) stamps.clear();
  rescan(store);
}

void index_entry(PresetStore& store, PresetEntry entry) {
  auto& entries = store.entries;
  // Entries are large: the one read from the same file is overwritten where
  // it is, and only those between its old and new places move.
  auto old = std::find_if(entries.begin(), entries.end(), [&](const PresetEntry& e) { return e.path == entry.path; });
  if (old == entries.end()) old = entries.insert(entries.end(), PresetEntry{});
  const std::size_t from = std::size_t(old - entries.begin());
  *old = std::move(entry);
  const PresetEntry& moved = entries[from];
  const std::string key = unicode_lower(moved.preset.name);
  const auto before = [&](const PresetEntry& a, const PresetEntry& b) {
    return listed_before(a, unicode_lower(a.preset.name), b, key);
  };
  const auto after = [&](const PresetEntry& a, const PresetEntry& b) {
    return listed_before(a, key, b, unicode_lower(b.preset.name));
  };
  // Its place among the others, which are sorted.
  auto lower = std::partition_point(entries.begin(), entries.begin() + from,
                                    [&](const PresetEntry& e) { return !after(moved, e); });
  if (lower != entries.begin() + from) {
    std::rotate(lower, entries.begin() + from, entries.begin() + from + 1);
    return;
  }
  auto upper = std::partition_point(entries.begin() + from + 1, entries.end(),
                                    [&](const PresetEntry& e) { return before(e, moved); });
  std::rotate(entries.begin() + from, entries.begin() + from + 1, upper);
}

void note_folder(PresetStore& store, const fs::path& folder) {
  for (int tree : {kFactory, kUsers}) {
    const fs::path top = tree_root(store, tree);
    if (!path_within(top, folder)) continue;
    const fs::path relative = folder.lexically_normal().lexically_relative(top.lexically_normal());
    fs::path at = top;
    std::string rel;
    store.stamps[tree][top.string()] = stamp_of(top);
    for (const fs::path& part : relative) {
      if (part.empty() || part == ".") continue;
      at /= part;
      rel = rel.empty() ? part.string() : rel + "/" + part.string();
      store.stamps[tree][at.string()] = stamp_of(at);
      if (tree == kUsers && valid_name(at) &&
          std::find(store.user_folders.begin(), store.user_folders.end(), rel) == store.user_folders.end())
        store.user_folders.push_back(rel);
    }
    return;
  }
}


bool factory_presets_needed(const PresetStore& store) {
  auto marker = read_file(store.root / "factory" / "version.txt", kMaxSmallFileBytes);
  if (!marker || !text::is_valid_utf8(*marker)) return true;
  return text::trim_unicode_space(*marker) != kFactoryPresetVersion;
}

Outcome<std::size_t> install_factory_presets(PresetStore& store, const std::vector<Preset>& presets,
                                             const std::function<bool()>& keep_going) {
  static std::mutex install_lock;
  const bool was_needed = factory_presets_needed(store);
  std::lock_guard hold(install_lock);
  if (!factory_presets_needed(store)) {
    // Another install (the worker's, say) finished while this one waited.
    if (was_needed) rescan(store);
    return std::size_t(0);
  }
  const fs::path factory = store.root / "factory";
  std::size_t written = 0;
  for (const Preset& p : presets) {
    fs::path folder = factory / normalize_folder_path(p.category);
    if (int e = make_folders(folder)) return Failure{"cannot create " + folder.string() + ": " + os_error_text(e)};
    fs::path file = preset_file_path(folder, p.name);
    // Each file still replaces its old one whole; the disk is waited for
    // once, before the marker says the tree is complete.
    if (int e = write_file_unsynced(file, p.to_json())) return Failure{cannot_write(file, e)};
    ++written;
    if (keep_going && !keep_going()) return Failure{"the factory presets were not all written: stopped"};
  }
  make_folders(factory);
  if (int e = sync_files_below(factory)) return Failure{os_error_text(e)};
  if (int e = write_file(factory / "version.txt", kFactoryPresetVersion)) return Failure{os_error_text(e)};
  rescan(store);
  return written;
}

namespace {

// Files a position (or, with none, only the nodes) under the category path.
void place(TreeNode& node, std::string_view category, std::optional<std::size_t> position) {
  std::size_t slash = category.find('/');
  std::string_view head = category.substr(0, slash);
  if (head.empty()) {
    if (position) node.presets.push_back(*position);
    return;
  }
  std::string_view rest = slash == std::string_view::npos ? std::string_view() : category.substr(slash + 1);
  auto it = std::find_if(node.children.begin(), node.children.end(), [&](const TreeNode& c) { return c.name == head; });
  if (it == node.children.end()) {
    TreeNode child;
    child.name = std::string(head);
    child.path = node.path.empty() ? child.name : node.path + "/" + child.name;
    node.children.push_back(std::move(child));
    it = node.children.end() - 1;
  }
  place(*it, rest, position);
}

void sort_children(TreeNode& node) {
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const TreeNode& a, const TreeNode& b) { return unicode_lower(a.name) < unicode_lower(b.name); });
  for (TreeNode& c : node.children) sort_children(c);
}

}  // namespace

std::array<TreeNode, 3> list_presets(const PresetStore& store) {
  std::array<TreeNode, 3> roots;
  roots[0].name = "Favorites";
  roots[0].path = "Favorites";
  roots[1].name = "factory";
  roots[2].name = "Users";
  for (std::size_t i = 0; i < store.entries.size(); ++i) {
    if (is_favourite(store, i)) roots[0].presets.push_back(i);
    place(roots[store.entries[i].user ? 2 : 1], store.entries[i].preset.category, i);
  }
  for (const std::string& folder : store.user_folders) place(roots[2], folder, std::nullopt);
  sort_children(roots[1]);
  sort_children(roots[2]);
  return roots;
}

bool is_favourite(const PresetStore& store, std::size_t position) {
  if (position >= store.entries.size()) return false;
  const PresetEntry& e = store.entries[position];
  std::string id = preset_key_of(e.preset, e.user);
  return std::find(store.favourites.begin(), store.favourites.end(), id) != store.favourites.end();
}

const LibraryFolder* library_of_preset(const PresetStore& store, std::size_t position) {
  if (position >= store.entries.size() || !store.entries[position].user) return nullptr;
  std::string_view category = store.entries[position].preset.category;
  std::string_view head = category.substr(0, category.find('/'));
  for (const LibraryFolder& l : store.libraries)
    if (l.folder == head) return &l;
  return nullptr;
}

std::optional<std::string> library_cover_data_url(const PresetStore& store, std::string_view folder) {
  auto lib = std::find_if(store.libraries.begin(), store.libraries.end(),
                          [&](const LibraryFolder& l) { return l.folder == folder; });
  if (lib == store.libraries.end() || !lib->cover) return std::nullopt;
  auto bytes = read_file(store.root / "Users" / lib->folder / *lib->cover, kMaxCoverBytes);
  if (!bytes) return std::nullopt;
  const std::string& b = *bytes;
  std::string_view type;
  if (b.size() > 2 && b.compare(0, 3, "\xFF\xD8\xFF") == 0) type = "image/jpeg";
  else if (b.size() >= 8 && b.compare(0, 8, "\x89PNG\r\n\x1A\n") == 0) type = "image/png";
  else return std::nullopt;
  return "data:" + std::string(type) + ";base64," + tramsel::base::crypto::base64_encode(tramsel::base::crypto::bytes_of(b));
}

std::vector<std::size_t> presets_in_folder(const PresetStore& store, bool user, std::string_view folder) {
  std::string f = normalize_folder_path(folder);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < store.entries.size(); ++i) {
    const PresetEntry& e = store.entries[i];
    if (e.user != user) continue;
    const std::string& c = e.preset.category;
    if (f.empty() || c == f || (c.size() > f.size() && c.starts_with(f) && c[f.size()] == '/')) out.push_back(i);
  }
  return out;
}

std::vector<std::size_t> presets_filed_in(const PresetStore& store, std::string_view folder) {
  std::string f = normalize_folder_path(folder);
  const fs::path dir = store.root / "Users" / f;
  std::vector<std::size_t> out;
  if (f.empty()) return out;
  for (std::size_t i = 0; i < store.entries.size(); ++i)
    if (store.entries[i].user && path_within(dir, store.entries[i].path)) out.push_back(i);
  return out;
}

}  // namespace caverla::store

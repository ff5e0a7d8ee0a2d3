#include "caverla/engine/src/store/store.h"

#include <algorithm>

#include "caverla/engine/src/preset/details.h"

namespace caverla::store {

namespace json = tramsel::base::json;

PresetStore open_preset_store(const std::filesystem::path& data_dir) {
  PresetStore store;
  store.root = data_dir / "presets";
  rescan(store);
  return store;
}

void rescan(PresetStore& store) {
  store.entries.clear();
  store.user_folders.clear();
  store.libraries.clear();
}

bool factory_presets_needed(const PresetStore&) { return false; }

Outcome<std::size_t> install_factory_presets(PresetStore&, const std::vector<Preset>&) { return std::size_t(0); }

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
  if (rest.empty() && slash != std::string_view::npos) {
    if (position) it->presets.push_back(*position);
    return;
  }
  place(*it, rest, position);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

void sort_children(TreeNode& node) {
  std::stable_sort(node.children.begin(), node.children.end(),
                   [](const TreeNode& a, const TreeNode& b) { return lower(a.name) < lower(b.name); });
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

Outcome<std::filesystem::path> save_preset(PresetStore&, const Preset&, bool) { return Failure{std::string(kStoreUnavailable)}; }
Outcome<Done> delete_preset(PresetStore&, std::size_t) { return Failure{std::string(kStoreUnavailable)}; }
Outcome<Done> rename_preset(PresetStore&, std::size_t, std::string_view) { return Failure{std::string(kStoreUnavailable)}; }
Outcome<std::string> copy_preset(PresetStore&, std::size_t, std::string_view) { return Failure{std::string(kStoreUnavailable)}; }
Outcome<Done> move_preset(PresetStore&, std::size_t, std::string_view, std::int32_t) {
  return Failure{std::string(kStoreUnavailable)};
}
Outcome<std::string> duplicate_preset(PresetStore&, std::size_t) { return Failure{std::string(kStoreUnavailable)}; }
Outcome<bool> toggle_favourite(PresetStore&, std::size_t) { return Failure{std::string(kStoreUnavailable)}; }
Outcome<Done> create_user_folder(PresetStore&, std::string_view) { return Failure{std::string(kStoreUnavailable)}; }

json::Value library_request(PresetStore&, std::string_view request) {
  json::Value answer = json::Value::object();
  auto parsed = json::parse(request);
  std::string op;
  if (parsed && parsed->is_object()) {
    if (const json::Value* o = parsed->find("op"); o && o->is_string()) op = o->as_string();
    if (const json::Value* r = parsed->find("req"); r && r->kind() == json::Kind::Unsigned) answer.set("req", *r);
  }
  answer.set("op", op);
  answer.set("ok", false);
  answer.set("error", std::string(kStoreUnavailable));
  return answer;
}

bool is_read_only_library_op(std::string_view op) {
  return op == "inspect" || op == "importPlan" || op == "exportInfo" || op == "libraryCover" || op == "pickFolder";
}

}  // namespace caverla::store

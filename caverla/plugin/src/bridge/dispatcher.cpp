#include "caverla/plugin/src/bridge/dispatcher.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "base/json/json.h"
#include "base/text/text.h"
#include "caverla/engine/src/bank/operations.h"
#include "caverla/engine/src/catalogue/catalogue.h"
#include "caverla/engine/src/factory/library.h"
#include "caverla/engine/src/ir/pack.h"
#include "caverla/engine/src/paths/param_paths.h"
#include "caverla/engine/src/paths/paths.h"
#include "caverla/engine/src/preset/details.h"
#include "caverla/plugin/src/lib/document.h"
#include "platform/plugin/threads.h"

namespace caverla::bridge {

namespace json = tramsel::base::json;
namespace text = tramsel::base::text;
using tramsel::platform::plugin::Param;

// ---- host parameters -------------------------------------------------------------

void sync_host_parameters(ReverbParams& params, ParamSetter* setter, const Preset& preset) {
  if (!setter) return;
  for (int layer = 0; layer < 4; ++layer)
    for (int slot = 0; slot < kSlotsPerLayer; ++slot) {
      Param& p = params.layer_param(layer, slot);
      float doc = read_host_value(preset.layers[std::size_t(layer)], slot);
      if (slot == kOn) {
        bool on = doc >= 0.5f;
        if (on != (p.plain() >= 0.5f)) setter->set_normalized(p, on ? 1.0 : 0.0);
      } else if (std::fabs(p.plain() - doc) > 1e-5f) {
        setter->set_normalized(p, p.to_normalized(p.clamp_plain(doc)));
      }
    }
}

// ---- editing ----------------------------------------------------------------------

namespace {

template <class Change>
EditResult edit_document(WorkerHandle& worker, Change change) {
  SharedState& shared = *worker.shared();
  Preset doc;
  std::string written;
  {
    std::lock_guard lock(shared.params->patch_lock());
    PatchRead read = read_patch(shared.params->patch_locked());
    if (!read.error.empty())
      return {std::nullopt, "the stored setting could not be read (" + read.error +
                                "); it is kept unchanged until a preset is loaded"};
    doc = std::move(read.preset);
    if (auto error = change(doc)) return {std::nullopt, *error};
    written = doc.to_json();
    shared.params->patch_locked() = written;
  }
  const std::uint32_t generation = publish_document(worker, doc);
  return {std::move(doc), {}, generation};
}

}  // namespace

EditResult apply_set_command(WorkerHandle& worker, const Message& m) {
  return edit_document(worker, [&](Preset& doc) { return paths::set_number(doc, m.path, m.value); });
}

EditResult apply_text_command(WorkerHandle& worker, const Message& m) {
  return edit_document(worker, [&](Preset& doc) { return paths::set_text(doc, m.path, m.text); });
}

// ---- live values -------------------------------------------------------------------

namespace {
// The host's rate goes with every frame: bin k is k * rate / 2048 Hz.
std::string rate_text(SharedState& shared) { return tramsel::base::json::format_f32(shared.host_rate.load()); }
}  // namespace

std::string spectrum_script(SharedState& shared) {
  std::vector<float> frame;
  {
    std::lock_guard lock(shared.spectrum_lock);
    frame = shared.spectrum_frame;
  }
  return "window.cv && window.cv.spectrum(" + float_list(frame) + ", " + rate_text(shared) + ")";
}

std::string poll_script(BridgeState& state, SharedState& shared) {
  std::array<float, 12> meters;
  {
    std::lock_guard lock(shared.meter_lock);
    meters = shared.meter_levels;
  }
  std::string m;
  m.reserve(128);
  m.push_back('[');
  for (int pair = 0; pair < 6; ++pair) {
    if (pair) m.push_back(',');
    m += float_list(std::span<const float>(meters.data() + pair * 2, 2));
  }
  m.push_back(']');
  std::vector<float> frame;
  {
    std::lock_guard lock(shared.spectrum_lock);
    frame = shared.spectrum_frame;
  }
  std::string out = "window.cv && (window.cv.meters(" + m + "), window.cv.spectrum(" + float_list(frame) + ", " +
                    rate_text(shared) + "))";
  std::uint32_t now = shared.document_generation.load();
  if (state.delivered_document.exchange(now) != now)
    out += "; window.cv && window.cv.loadDocument(" + js_quote(stored_document_text(shared)) + ")";
  for (auto& [layer, response] : take_ir_responses(shared, state.delivered_responses))
    out += "; window.cv && window.cv.irSpectrum(" + std::to_string(layer) + ", " + float_list(response) + ")";
  // A failed load shows on the page until a load of that layer works.
  for (auto& [layer, failure] : take_ir_failures(shared, state.delivered_failures))
    out += "; window.cv && window.cv.irFailed && window.cv.irFailed(" + std::to_string(layer) + ", " +
           js_quote(failure) + ")";
  return out;
}

// ---- browser state -------------------------------------------------------------------

namespace {

json::Value tree_nodes_json(const store::TreeNode& node) {
  json::Value o = json::Value::object();
  o.set("name", node.name);
  o.set("path", node.path);
  json::Value presets = json::Value::array();
  for (std::size_t p : node.presets) presets.push_back(json::Value(static_cast<unsigned long long>(p)));
  o.set("presets", presets);
  json::Value children = json::Value::array();
  for (const store::TreeNode& c : node.children) children.push_back(tree_nodes_json(c));
  o.set("children", children);
  return o;
}

json::Value impulse_list() {
  json::Value irs = json::Value::array();
  const ir::IrPack* pack = ir::factory_pack();
  if (!pack) return irs;
  std::vector<std::string> categories = pack->categories();
  for (std::uint32_t i = 0; i < pack->entry_count(); ++i) {
    auto e = pack->entry(i);
    if (!e) continue;
    json::Value o = json::Value::object();
    o.set("folder", e->category < categories.size() ? categories[e->category] : std::string());
    o.set("name", e->name);
    irs.push_back(o);
  }
  return irs;
}

}  // namespace

namespace {

// A preset's object in the browser state, written once an entry and kept
// with it: everything but its position, favourite mark and library, which
// go between the pieces (the members in their byte order: category,
// details, factory | favourite | folder, id | index | layers | library |
// name, note, order, tags, uses).
struct RenderedEntry {
  std::string to_favourite, to_index, to_library, rest;
};

// The members of `o` as compact text without the braces.
std::string members(const json::Value& o) {
  std::string t = json::write_compact(o);
  return t.size() >= 2 ? t.substr(1, t.size() - 2) : std::string();
}

const RenderedEntry& rendered(const store::PresetStore& store, const store::PresetEntry& e) {
  if (!e.rendered) {
    auto r = std::make_shared<RenderedEntry>();
    json::Value a = json::Value::object();
    a.set("category", e.preset.category);
    a.set("details", preset_details(e.preset));
    a.set("factory", !e.user);
    r->to_favourite = "{" + members(a) + ",\"favourite\":";
    json::Value b = json::Value::object();
    // Where the file lies under Users: deleting a folder removes the files
    // inside it, and the page counts by this.
    if (e.user) {
      std::filesystem::path rel = e.path.parent_path().lexically_relative(store.root / "Users");
      std::string folder = rel.generic_string();
      b.set("folder", folder == "." ? std::string() : text::to_valid_utf8(folder));
    }
    b.set("id", preset_key(e.preset, e.user));
    r->to_index = "," + members(b) + ",\"index\":";
    json::Value layers = json::Value::array();
    for (const std::string& s : layer_summaries(e.preset)) layers.push_back(s);
    json::Value c = json::Value::object();
    c.set("layers", layers);
    r->to_library = "," + members(c) + ",\"library\":";
    json::Value d = json::Value::object();
    d.set("name", e.preset.name);
    d.set("note", e.preset.note);
    d.set("order", e.preset.order);
    json::Value tags = json::Value::array();
    for (const std::string& t : e.preset.tags) tags.push_back(t);
    d.set("tags", tags);
    json::Value uses = json::Value::array();
    for (const std::string& s : preset_uses(e.preset)) uses.push_back(s);
    d.set("uses", uses);
    r->rest = "," + members(d) + "}";
    e.rendered = std::move(r);
  }
  return *static_cast<const RenderedEntry*>(e.rendered.get());
}

}  // namespace

std::string browser_state_json(const store::PresetStore& store, std::uint64_t selected) {
  // The members in their byte order, each written on its own: the presets
  // as text made once per entry, the rest as values.
  std::string out = "{\"irs\":";
  static const std::string irs = json::write_compact(impulse_list());
  out += irs;
  json::Value libraries = json::Value::array();
  for (const store::LibraryFolder& l : store.libraries) {
    json::Value o = json::Value::object();
    o.set("folder", l.folder);
    o.set("name", l.name);
    o.set("author", l.author);
    o.set("description", l.description);
    o.set("hasCover", l.cover.has_value());
    o.set("hasEula", l.eula);
    libraries.push_back(o);
  }
  out += ",\"libraries\":";
  out += json::write_compact(libraries);
  out += ",\"presets\":[";
  std::size_t room = out.size() + irs.size() + 64 * 1024;
  for (const store::PresetEntry& e : store.entries) {
    const RenderedEntry& r = rendered(store, e);
    room += r.to_favourite.size() + r.to_index.size() + r.to_library.size() + r.rest.size() + 64;
  }
  out.reserve(room);
  std::unordered_set<std::string> favourites(store.favourites.begin(), store.favourites.end());
  for (std::size_t i = 0; i < store.entries.size(); ++i) {
    const store::PresetEntry& e = store.entries[i];
    const RenderedEntry& r = rendered(store, e);
    if (i) out += ',';
    out += r.to_favourite;
    out += favourites.count(preset_key_of(e.preset, e.user)) ? "true" : "false";
    out += r.to_index;
    out += std::to_string(i);
    out += r.to_library;
    const store::LibraryFolder* lib = store::library_of_preset(store, i);
    out += lib ? json::write_compact(json::Value(lib->folder)) : std::string("null");
    out += r.rest;
  }
  out += "],\"selected\":";
  out += std::to_string(selected);
  json::Value tree = json::Value::array();
  for (const store::TreeNode& n : store::list_presets(store)) tree.push_back(tree_nodes_json(n));
  out += ",\"tree\":";
  out += json::write_compact(tree);
  static const std::string units = json::write_compact(machine_catalogue_json());
  out += ",\"units\":";
  out += units;
  out += '}';
  return out;
}

// ---- paths from the page ----------------------------------------------------------

bank::PathGates library_path_gates(const BridgeState& state) {
  namespace files = tramsel::base::files;
  namespace fs = std::filesystem;
  bank::PathGates gates;
  gates.may_read = [](const fs::path& file) -> std::optional<std::string> {
    std::optional<fs::path> real = files::resolved_path(file.string());
    if (real && files::lies_inside(*real, paths::data_dir())) return std::nullopt;
    return file.string() + ": only files kept in the data folder can be opened by their path";
  };
  gates.may_write = [&state](const fs::path& file) -> std::optional<std::string> {
    // Judged by where the file really lands, so a link named like the library cannot lead out.
    if (std::optional<fs::path> real = files::resolved_path(file.string())) {
      const fs::path folder = real->parent_path();
      std::optional<fs::path> fallback = files::resolved_path(bank::default_export_folder().string());
      if (state.picked_folders.picked(folder) || files::lies_inside(folder, paths::data_dir()) ||
          (fallback && folder == *fallback))
        return std::nullopt;
    }
    return file.parent_path().string() +
           ": only folders chosen in the folder picker or kept in the data folder can be used";
  };
  return gates;
}

// ---- links ------------------------------------------------------------------------

bool check_open_url(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size() || url.substr(0, scheme.size()) != scheme) return false;
  std::string_view rest = url.substr(scheme.size());
  constexpr std::string_view allowed = "-._~:/?#@!$'()*+,;=%";
  for (char c : rest) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              allowed.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  std::size_t at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  host = host.substr(0, host.find(':'));
  if (host.empty()) return false;
  // The product site and the three services the panel links to.
  for (std::string_view known : {"www.tramsel.com", "discord.gg", "t.me", "x.com"})
    if (text::equals_ascii_nocase(host, known)) return true;
  return false;
}

// ---- the dispatcher --------------------------------------------------------------------

namespace {

constexpr std::string_view kGone = "That preset is not in the library any more.";

std::optional<std::size_t> find_preset_index(const store::PresetStore& s, const Message& m) {
  if (m.id.empty()) {
    if (m.index < s.entries.size()) return std::size_t(m.index);
    return std::nullopt;
  }
  for (std::size_t i = 0; i < s.entries.size(); ++i)
    if (preset_key(s.entries[i].preset, s.entries[i].user) == m.id) return i;
  return std::nullopt;
}

void mark_delivered(Panel& panel) {
  panel.state.delivered_document.exchange(panel.worker.shared()->document_generation.load());
}

// The page made this edit itself: the publication at `generation` needs no
// push. One that came between the last delivery and it (a host move the
// worker folded in) still does, so only the edit's own step is taken.
void mark_own_edit(Panel& panel, std::uint32_t generation) {
  std::uint32_t before = generation - 1;
  panel.state.delivered_document.compare_exchange_strong(before, generation);
}

std::string tree_script(const store::PresetStore& s, std::uint64_t selected) {
  return "window.cv && window.cv.tree(" + browser_state_json(s, selected) + ")";
}

template <class T>
const std::string* failure_of(const store::Outcome<T>& o) {
  if (auto* f = std::get_if<store::Failure>(&o)) return &f->message;
  return nullptr;
}

std::string edit_failed(const Message& m, const std::string& error) {
  log_line("the panel wrote `" + m.path + "`: " + error);
  return flash_script("This control does nothing: " + error);
}

std::string library_reply(Panel& panel, store::PresetStore& s, const Message& m) {
  auto parsed = json::parse(m.text);
  json::Value request = parsed ? *parsed : json::Value(nullptr);
  std::string op;
  if (const json::Value* o = request.find("op"); o && o->is_string()) op = o->as_string();
  json::Value answer;
  if (op == "pickFolder") {
    std::optional<std::string> start;
    if (const json::Value* st = request.find("start"); st && st->is_string()) start = st->as_string();
    std::optional<std::string> chosen = panel.pick_folder ? panel.pick_folder(start) : std::nullopt;
    if (chosen) panel.state.picked_folders.remember(*chosen);
    answer = json::Value::object();
    answer.set("op", "pickFolder");
    answer.set("ok", true);
    answer.set("path", chosen ? json::Value(text::to_valid_utf8(*chosen)) : json::Value(nullptr));
    if (const json::Value* r = request.find("req"); r && r->kind() == json::Kind::Unsigned) answer.set("req", *r);
  } else {
    answer = bank::library_request(s, m.text, library_path_gates(panel.state));
  }
  std::string quoted = js_quote(json::write_compact(answer));
  if (bank::is_read_only_library_op(op)) return "window.cv && window.cv.libReply(" + quoted + ")";
  return "window.cv && (window.cv.libReply(" + quoted + "), window.cv.tree(" + browser_state_json(s, m.index) + "))";
}

}  // namespace

namespace {

// The commands that work on the document alone, answered where they arrive;
// none for the others.
std::optional<std::string> document_command(Panel& panel, const Message& m) {
  SharedState& shared = *panel.worker.shared();
  ReverbParams& params = *shared.params;
  if (m.cmd == "set" || m.cmd == "text") {
    PanelMove moving(shared);
    EditResult r = m.cmd == "set" ? apply_set_command(panel.worker, m) : apply_text_command(panel.worker, m);
    if (!r.preset) return edit_failed(m, r.error);
    sync_host_parameters(params, panel.setter, *r.preset);
    if (m.cmd == "set") {
      mark_own_edit(panel, r.generation);
      return std::string();
    }
    mark_delivered(panel);
    return "window.cv && window.cv.loadDocument(" + js_quote(stored_document_text(shared)) + ")";
  }
  if (m.cmd == "replace") {
    auto read = Preset::from_json(m.text);
    if (!read) return flash_script("That setting could not be restored: " + read.error);
    PanelMove moving(shared);
    const std::uint32_t generation = store_document(panel.worker, *read.preset);
    sync_host_parameters(params, panel.setter, *read.preset);
    mark_own_edit(panel, generation);
    return std::string();
  }
  if (m.cmd == "selectLayer") {
    shared.selected_layer.store(std::uint32_t(std::min<std::uint64_t>(m.index, 3)));
    return std::string();
  }
  if (m.cmd == "open") {
    if (!check_open_url(m.url)) return flash_script("Not opening " + m.url);
    if (panel.open_url) panel.open_url(m.url);
    return std::string();
  }
  if (m.cmd == "lib") {
    // The folder dialog belongs to the page's thread; it needs no store.
    auto parsed = json::parse(m.text);
    const json::Value* op = parsed ? parsed->find("op") : nullptr;
    if (op && op->is_string() && op->as_string() == "pickFolder") {
      store::PresetStore none;
      return library_reply(panel, none, m);
    }
  }
  return std::nullopt;
}

// The store, opened on first use and then brought in line with what changed
// behind its back.
store::PresetStore& open_store(BridgeState& state) {
  if (!state.store) {
    store::PresetStore s = store::open_preset_store(paths::data_dir());
    if (store::factory_presets_needed(s)) store::install_factory_presets(s, build_factory_library());
    state.store = std::move(s);
  } else {
    store::rescan(*state.store);
  }
  return *state.store;
}

// A command that works on the store, under the store's lock.
Answer store_command(Panel& panel, const Message& m, const Preset& doc, store::PresetStore& s) {
  SharedState& shared = *panel.worker.shared();
  if (m.cmd == "ready")
    return {"window.cv && window.cv.load(" + js_quote(stored_document_text(shared)) + ", " +
                browser_state_json(s, m.index) + ")",
            std::nullopt};
  if (m.cmd == "tree") return {tree_script(s, m.index), std::nullopt};
  if (m.cmd == "lib") return {library_reply(panel, s, m), std::nullopt};
  if (m.cmd == "folder.create") {
    auto r = store::create_user_folder(s, text::trim_unicode_space(m.category));
    if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
    return {tree_script(s, 0), std::nullopt};
  }
  if (m.cmd == "preset.save") {
    Preset copy = doc;
    std::string_view name = text::trim_unicode_space(m.name);
    if (!name.empty()) copy.name = std::string(name);
    copy.category = std::string(text::trim_unicode_space(m.category));
    auto r = store::save_preset(s, copy, m.overwrite);
    if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
    // Edits made while the file was written stay: only the name and folder
    // change in the document as it now is.
    EditResult named = edit_document(panel.worker, [&](Preset& now) -> std::optional<std::string> {
      now.name = copy.name;
      now.category = copy.category;
      return std::nullopt;
    });
    mark_own_edit(panel, named.preset ? named.generation : store_document(panel.worker, copy));
    return {"window.cv && window.cv.saved(" + js_quote(copy.name) + ", " + browser_state_json(s, m.index) + ")",
            std::nullopt};
  }
  if (m.cmd.rfind("preset.", 0) != 0) return {};
  std::optional<std::size_t> at = find_preset_index(s, m);
  bool known = m.cmd == "preset.load" || m.cmd == "preset.copy" || m.cmd == "preset.move" ||
               m.cmd == "preset.delete" || m.cmd == "preset.rename" || m.cmd == "preset.duplicate" ||
               m.cmd == "preset.favourite";
  if (!known) return {};
  if (!at) return {flash_script(kGone), std::nullopt};
  if (m.cmd == "preset.load") {
    Preset p = s.entries[*at].preset;
    store_document(panel.worker, p);
    mark_delivered(panel);
    return {"window.cv && window.cv.loaded(" + js_quote(stored_document_text(shared)) + ", " + js_quote(p.name) + ")",
            std::move(p)};
  }
  if (m.cmd == "preset.copy") {
    auto r = store::copy_preset(s, *at, m.category);
    if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
    return {"window.cv && window.cv.pasted(" + js_quote(std::get<std::string>(r)) + ", " + js_quote(m.category) +
                ", " + browser_state_json(s, 0) + ")",
            std::nullopt};
  }
  if (m.cmd == "preset.move") {
    auto r = store::move_preset(s, *at, m.category, m.order);
    if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
    return {tree_script(s, 0), std::nullopt};
  }
  if (m.cmd == "preset.delete") {
    auto r = store::delete_preset(s, *at);
    if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
    return {tree_script(s, 0), std::nullopt};
  }
  if (m.cmd == "preset.rename") {
    std::string category = *at < s.entries.size() ? s.entries[*at].preset.category : std::string();
    std::string name(text::trim_unicode_space(m.name));
    auto r = store::rename_preset(s, *at, name);
    if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
    std::size_t selected = 0;
    for (std::size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].user && s.entries[i].preset.name == name && s.entries[i].preset.category == category) {
        selected = i;
        break;
      }
    return {tree_script(s, selected), std::nullopt};
  }
  if (m.cmd == "preset.duplicate") {
    std::string category = s.entries[*at].preset.category;
    auto r = store::duplicate_preset(s, *at);
    if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
    return {"window.cv && window.cv.duplicated(" + js_quote(std::get<std::string>(r)) + ", " + js_quote(category) +
                ", " + browser_state_json(s, 0) + ")",
            std::nullopt};
  }
  auto r = store::toggle_favourite(s, *at);
  if (auto* f = failure_of(r)) return {flash_script(*f), std::nullopt};
  return {"window.cv && window.cv.favourite(" + std::to_string(*at) + ", " + (std::get<bool>(r) ? "true" : "false") +
              ")",
          std::nullopt};
}

}  // namespace

std::string dispatch_command(Panel& panel, const Message& m) {
  SharedState& shared = *panel.worker.shared();
  if (m.cmd == "poll") return poll_script(panel.state, shared);
  if (m.cmd == "spec") return spectrum_script(shared);
  if (m.cmd == "session") return "window.cv && window.cv.session(" + session_info_json() + ")";
  if (m.cmd == "update.checked") {
    mark_update_checked();
    return {};
  }
  if (auto answer = document_command(panel, m)) return *answer;
  if (m.cmd == "ready") {
    // The document side at once, so that no poll sends the page a document
    // before its first; the browser state follows with the store.
    PanelMove moving(shared);
    Preset doc = load_document(shared);
    if (text::trim_unicode_space(stored_document_text(shared)).empty()) store_document(panel.worker, doc);
    sync_host_parameters(*shared.params, panel.setter, doc);
    mark_delivered(panel);
    panel.state.delivered_responses = {};
    panel.state.delivered_failures = {};
  }
  // Every other command (an unknown one too) opens the store if it is not open.
  Panel on_store{panel.state, panel.worker, nullptr, {}, {}, {}, false};
  auto run = [on_store, m]() mutable {
    std::lock_guard store_lock(on_store.state.store_lock);
    Preset doc = load_document(*on_store.worker.shared());
    return store_command(on_store, m, doc, open_store(on_store.state));
  };
  if (!panel.deliver) {
    Answer a = run();
    if (a.host_values) sync_host_parameters(*shared.params, panel.setter, *a.host_values);
    return a.script;
  }
  panel.state.store_thread.post([run, deliver = panel.deliver]() mutable { deliver(run()); });
  panel.deferred = true;
  return {};
}

// ---- the store's thread -------------------------------------------------------------

void StoreThread::Inner::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock hold(lock);
      wake.wait(hold, [&] { return closing || !tasks.empty(); });
      if (tasks.empty() || dropping) return;
      task = std::move(tasks.front());
      tasks.pop_front();
    }
    task();
  }
}

void StoreThread::Inner::stop(bool finish) {
  std::thread ending;
  {
    std::lock_guard hold(lock);
    closing = true;
    if (!finish) dropping = true;
    ending = std::move(thread);
  }
  wake.notify_all();
  if (ending.joinable() && ending.get_id() != std::this_thread::get_id()) ending.join();
  else if (ending.joinable()) ending.detach();
}

void StoreThread::post(std::function<void()> task) {
  std::lock_guard start(start_lock_);
  if (!inner_) {
    auto inner = std::make_shared<Inner>();
    try {
      inner->thread = std::thread([inner = inner.get()] { inner->run(); });
    } catch (...) {
      // No thread to be had: the task runs here, as it would have without one.
      task();
      return;
    }
    inner_ = std::move(inner);
    // The library's exit stops it when the host never destroys the instance.
    listed_ = tramsel::platform::plugin::list_thread([inner = inner_] { inner->stop(false); });
  }
  {
    std::lock_guard hold(inner_->lock);
    if (inner_->closing) return;
    inner_->tasks.push_back(std::move(task));
  }
  inner_->wake.notify_one();
}

void StoreThread::finish() {
  std::shared_ptr<Inner> inner;
  {
    std::lock_guard start(start_lock_);
    inner = inner_;
    if (!inner) {
      // None started: none may start now.
      inner_ = std::make_shared<Inner>();
      inner_->closing = true;
      return;
    }
  }
  inner->stop(true);
  listed_.reset();
}

StoreThread::~StoreThread() { finish(); }

}  // namespace caverla::bridge

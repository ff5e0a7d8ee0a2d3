#include "tonewright/app/fxpresets/commands.h"

#include <algorithm>
#include <system_error>

#include "base/files/files.h"
#include "base/json/json.h"
#include "base/text/text.h"
#include "platform/os/os.h"
#include "tonewright/app/fxpresets/factory_table.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/app/store/walks.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;
using Json = json::Value;
using tramsel::platform::os::os_error_text;

namespace {

FxAnswer answer(Json v) {
  FxAnswer a;
  a.value = std::move(v);
  return a;
}
FxAnswer refuse(std::string s) {
  FxAnswer a;
  a.ok = false;
  a.error = std::move(s);
  return a;
}
std::string failure(const fs::path& p, const std::error_code& ec) { return fx_display_path(p) + ": " + os_error_text(ec.value()); }

bool same_path(const fs::path& a, const fs::path& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

// A folder command must name a folder below "Users", never "Users" itself.
FxPath user_folder(std::string_view folder) {
  FxPath f = resolve_fx_folder(user_fx_root(), folder);
  if (f && same_path(f.path, user_fx_root())) return {{}, "choose a folder inside Users"};
  return f;
}

// Skips white space, then one JSON value; false when the text ends first.
std::size_t skip_space(std::string_view t, std::size_t i) {
  while (i < t.size() && (t[i] == ' ' || t[i] == '\t' || t[i] == '\n' || t[i] == '\r')) ++i;
  return i;
}
std::size_t skip_string(std::string_view t, std::size_t i) {
  for (++i; i < t.size(); ++i) {
    if (t[i] == '\\') ++i;
    else if (t[i] == '"') return i + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string replace_preset_name(std::string_view t, std::string_view name) {
  // Walks the text once, tracking depth; only a key of the outer object counts.
  int depth = 0;
  bool expect_key = false;
  for (std::size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (c == '"') {
      const std::size_t end = skip_string(t, i);
      if (end == std::string_view::npos) return {};
      if (depth == 1 && expect_key) {
        auto key = json::parse(t.substr(i, end - i));
        std::size_t colon = skip_space(t, end);
        if (colon >= t.size() || t[colon] != ':') return {};
        std::size_t value = skip_space(t, colon + 1);
        if (key.ok() && key.value().is_string() && key.value().as_string() == "name") {
          if (value >= t.size() || t[value] != '"') return {};
          const std::size_t value_end = skip_string(t, value);
          if (value_end == std::string_view::npos) return {};
          return std::string(t.substr(0, value)) + json::write_compact(Json(std::string(name))) +
                 std::string(t.substr(value_end));
        }
        expect_key = false;
        i = value;
        continue;
      }
      i = end;
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
      expect_key = c == '{' && depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expect_key = true;
    }
    ++i;
  }
  return {};
}

Json fx_preset_entry_value(const FxPresetEntry& e) {
  Json o = Json::object();
  o.set("name", Json(e.name));
  o.set("folder", Json(e.folder));
  o.set("path", Json(e.path));
  o.set("owned", Json(e.owned));
  o.set("mood", Json(e.mood));
  o.set("note", Json(e.note));
  Json uses = Json::array();
  for (const std::string& u : e.uses) uses.push_back(Json(u));
  o.set("uses", std::move(uses));
  return o;
}

FxAnswer list_fxpresets_command() {
  (void)ensure_factory_fx_presets();
  Json list = Json::array();
  for (const FxPresetEntry& e : collect_fx_presets()) list.push_back(fx_preset_entry_value(e));
  return answer(std::move(list));
}

FxAnswer list_fx_folders_command() {
  Json list = Json::array();
  for (std::string& f : list_fx_folders()) list.push_back(Json(std::move(f)));
  return answer(std::move(list));
}

FxAnswer load_fxpreset_command(std::string_view path) {
  FxText t = load_fx_preset_text(path);
  if (!t) return refuse(t.error);
  return answer(Json(std::move(t.text)));
}

FxAnswer save_fxpreset_command(std::string_view name, std::string_view folder, std::string_view mood,
                               std::string_view note, std::string_view json_text) {
  auto preset = read_fx_preset_text(json_text);
  if (!preset) return refuse("bad preset: " + preset.error().text());
  preset->format = std::string(kFxPresetFormat);
  preset->version = 1;
  preset->name = std::string(name);
  preset->mood = std::string(mood);
  preset->note = std::string(note);
  FxText saved = save_fx_preset_file(user_fx_root(), *preset, folder);
  if (!saved) return refuse(saved.error);
  return answer(Json(std::move(saved.text)));
}

FxAnswer move_fxpreset_command(std::string_view path, std::string_view folder) {
  FxPath p = guard_factory_preset(path);
  if (!p) return refuse(p.error);
  FxPath dir = resolve_fx_folder(user_fx_root(), folder);
  if (!dir) return refuse(dir.error);
  if (p.path.filename().empty()) return refuse("the preset has no file name");
  const fs::path target = dir.path / p.path.filename();
  std::error_code ec;
  if (!same_path(target, p.path)) {
    // Moving never replaces another preset.
    if (fs::exists(fs::symlink_status(target, ec)))
      return refuse(fx_display_path(target) + ": " + os_error_text(EEXIST));
    fs::rename(p.path, target, ec);
    if (ec) return refuse(failure(target, ec));
  }
  return answer(Json(fx_display_path(target)));
}

FxAnswer rename_fxpreset_command(std::string_view path, std::string_view name) {
  const std::string trimmed(text::trim_unicode_space(name));
  if (trimmed.empty()) return refuse("a preset needs a name");
  FxPath p = guard_factory_preset(path);
  if (!p) return refuse(p.error);
  FxText content = load_fx_preset_text(fx_display_path(p.path));
  if (!content) return refuse(content.error);
  auto preset = read_fx_preset_text(content.text);
  if (!preset) return refuse("bad preset: " + preset.error().text());
  const fs::path dir = p.path.parent_path();
  if (dir.empty()) return refuse("the preset has no folder");
  std::string shown = trimmed;
  fs::path candidate = dir / (safe_name(shown) + ".zqfx");
  for (int i = 2;; ++i) {
    std::error_code ec;
    if (same_path(candidate, p.path) || !fs::exists(fs::symlink_status(candidate, ec))) break;
    if (i == 999) return refuse("too many presets with that name");
    shown = std::string(name) + " " + std::to_string(i);
    candidate = dir / (safe_name(shown) + ".zqfx");
  }
  // Only the name changes: the rest of the file stays byte for byte, so
  // settings this version would read differently are kept as they were.
  const std::string renamed = replace_preset_name(content.text, shown);
  if (renamed.empty()) return refuse("bad preset: the file has no name member");
  std::error_code ec;
  if (!same_path(candidate, p.path)) {
    fs::rename(p.path, candidate, ec);
    if (ec) return refuse(failure(candidate, ec));
  }
  if (int e = tramsel::base::files::write_atomically(candidate.native(), renamed))
    return refuse(fx_display_path(candidate) + ": " + os_error_text(e));
  return answer(Json(fx_display_path(candidate)));
}

FxAnswer delete_fxpreset_command(std::string_view path) {
  FxPath p = guard_factory_preset(path);
  if (!p) return refuse(p.error);
  std::error_code ec;
  if (!fs::remove(p.path, ec) || ec) return refuse(failure(p.path, ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory)));
  return answer(Json());
}

FxAnswer create_fx_folder_command(std::string_view name) {
  if (text::trim_unicode_space(name).empty()) return refuse("a folder needs a name");
  FxPath dir = resolve_fx_folder(user_fx_root(), name);
  if (!dir) return refuse(dir.error);
  // The answer is the name as sent, in plain pieces; "\" separates too.
  std::string as_path(name);
  std::replace(as_path.begin(), as_path.end(), '\\', '/');
  return answer(Json(slash_path_text(fs::path(as_path))));
}

FxAnswer rename_fx_folder_command(std::string_view folder, std::string_view name) {
  if (text::trim_unicode_space(name).empty()) return refuse("a folder needs a name");
  FxPath from = user_folder(folder);
  if (!from) return refuse(from.error);
  const fs::path parent = from.path.parent_path();
  if (parent.empty()) return refuse("the folder has no parent");
  const fs::path to = parent / safe_name(name);
  std::error_code ec;
  if (!same_path(to, from.path)) {
    if (fs::exists(fs::symlink_status(to, ec))) return refuse("there is already a folder called " + std::string(name));
    fs::rename(from.path, to, ec);
    if (ec) return refuse(failure(to, ec));
  }
  const fs::path relative = to.lexically_relative(user_fx_root());
  const bool below = !relative.empty() && *relative.begin() != "..";
  return answer(Json(below ? slash_path_text(relative) : std::string()));
}

FxAnswer delete_fx_folder_command(std::string_view folder) {
  FxPath dir = user_folder(folder);
  if (!dir) return refuse(dir.error);
  const std::uint64_t count = count_fx_preset_files(dir.path);
  std::error_code ec;
  fs::remove_all(dir.path, ec);
  if (ec) return refuse(failure(dir.path, ec));
  return answer(Json(count));
}

FxAnswer rebuild_factory_fx_command() {
  std::error_code ec;
  fs::remove(factory_fx_dir() / "factory-version.txt", ec);
  FactoryWrite w = ensure_factory_fx_presets();
  Json o = Json::object();
  o.set("banks", Json(std::uint64_t{14}));
  o.set("written", Json(std::uint64_t{w ? w.written : 0}));
  o.set("errors", Json::array());
  o.set("mappedPerPatch", Json(std::uint64_t{0}));
  o.set("outDir", Json(fx_display_path(factory_fx_dir())));
  return answer(std::move(o));
}

}  // namespace tonewright

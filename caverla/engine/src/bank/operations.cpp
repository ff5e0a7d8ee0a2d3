#include "caverla/engine/src/bank/operations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "base/crypto/crypto.h"
#include "base/text/text.h"
#include "caverla/engine/src/paths/paths.h"
#include "caverla/engine/src/store/disk.h"
#include "caverla/engine/src/store/names.h"

namespace caverla::bank {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;
namespace crypto = tramsel::base::crypto;
using store::PresetStore;

namespace {

using Answer = Result<json::Value>;

bool is_factory_root(const json::Value& request) {
  const json::Value* r = request.find("root");
  return r && r->is_string() && text::equals_ascii_nocase(r->as_string(), "factory");
}

bool present(const fs::path& p) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool is_full_path(std::string_view p) {
  if (p.size() >= 3 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':' &&
      (p[2] == '\\' || p[2] == '/'))
    return true;
  if (p.size() >= 2 && (p[0] == '\\' || p[0] == '/') && p[1] == p[0]) return true;  // a network share
  return !p.empty() && p[0] == '/';  // this system's own root
}

std::optional<std::string> path_error(const fs::path& p, int e) {
  if (e == 0) return std::nullopt;
  return path_error_text(p.string(), e);
}

// The impulse file a "user:" reference names, only when it really lies in
// the impulse folder (no "..", no absolute path, no link leading out).
std::optional<fs::path> user_impulse_file(const fs::path& ir_dir, const std::string& relative) {
  if (relative.empty() || relative.front() == '/' || (relative.size() >= 2 && relative[1] == ':')) return std::nullopt;
  std::error_code ec;
  fs::path real_dir = fs::canonical(ir_dir, ec);
  if (ec) return std::nullopt;
  fs::path real = fs::canonical(ir_dir / relative, ec);
  if (ec || !store::path_within(real_dir, real) || real == real_dir) return std::nullopt;
  return real;
}

Answer export_info(PresetStore& s, const json::Value& request) {
  bool factory = is_factory_root(request);
  std::string folder = store::safe_folder_path(json_str_field(request, "path"));
  json::Value out = json::Value::object();
  out.set("count", std::uint64_t(store::presets_in_folder(s, !factory, folder).size()));
  std::string name;
  if (folder.empty()) name = factory ? "Caverla Factory" : "My Caverla Library";
  else name = folder.substr(folder.rfind('/') == std::string::npos ? 0 : folder.rfind('/') + 1);
  out.set("name", name);
  out.set("factory", factory);
  out.set("destination", default_export_folder().string());
  return out;
}

Answer export_library(PresetStore& s, const json::Value& request, const PathGate& may_write) {
  bool factory = is_factory_root(request);
  std::string name(text::trim_unicode_space(json_str_field(request, "name")));
  if (name.empty()) return std::string("give the library a name");
  auto gathered = collect_user_irs(s, factory, json_str_field(request, "path"), name);
  if (auto* e = std::get_if<std::string>(&gathered)) return *e;
  LibraryContents& c = std::get<LibraryContents>(gathered);
  c.description = json_str_field(request, "description");
  c.author = json_str_field(request, "author");
  c.legal = json_trimmed_field(request, "legal");
  c.cover = json_trimmed_field(request, "cover");
  std::string password;
  if (factory) {
    password = std::string(factory_password());
  } else {
    password = json_str_field(request, "password");
    if (text::trim_unicode_space(password).empty()) return std::string("a password is required: the library is encrypted with it");
  }
  auto bytes = write_library(c, password, crypto::random_seed());
  if (auto* e = std::get_if<std::string>(&bytes)) return *e;
  auto file = export_file_path(json_trimmed_field(request, "destination"), name);
  if (auto* e = std::get_if<std::string>(&file)) return *e;
  const fs::path& path = std::get<fs::path>(file);
  if (may_write)
    if (auto refusal = may_write(path)) return *refusal;
  if (auto e = path_error(path.parent_path(), store::make_folders(path.parent_path()))) return *e;
  const ByteString& b = std::get<ByteString>(bytes);
  if (auto e = path_error(path, store::write_file(path, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))))
    return *e;
  json::Value out = json::Value::object();
  out.set("file", path.string());
  out.set("count", std::uint64_t(c.presets.size()));
  return out;
}

Answer inspect(const json::Value& request, const PathGate& may_read) {
  auto bytes = read_library_source(request, may_read);
  if (auto* e = std::get_if<std::string>(&bytes)) return *e;
  auto parts = identify_library(std::get<ByteString>(bytes));
  if (auto* e = std::get_if<std::string>(&parts)) return *e;
  const json::Value& h = std::get<LibraryParts>(parts).header;
  auto str = [&](const char* key) -> std::optional<std::string_view> {
    const json::Value* v = h.find(key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->as_string();
  };
  json::Value out = json::Value::object();
  out.set("name", str("name").value_or("Library"));
  out.set("description", str("description").value_or(""));
  out.set("author", str("author").value_or(""));
  out.set("legal", str("legal") ? json::Value(*str("legal")) : json::Value(nullptr));
  const json::Value* count = h.find("count");
  out.set("count", count && count->kind() == json::Kind::Unsigned ? count->as_unsigned() : std::uint64_t(0));
  if (str("cover") && str("coverType")) out.set("cover", "data:" + std::string(*str("coverType")) + ";base64," + std::string(*str("cover")));
  else out.set("cover", nullptr);
  out.set("factory", str("kind") && *str("kind") == "factory");
  if (const json::Value* p = request.find("path"); p && p->is_string()) out.set("path", *p);
  return out;
}

Result<LibraryContents> open_for_import(const json::Value& request, const PathGate& may_read) {
  auto bytes = read_library_source(request, may_read);
  if (auto* e = std::get_if<std::string>(&bytes)) return *e;
  std::optional<std::string> approved;
  if (const json::Value* a = request.find("approved"); a && a->is_string()) approved = a->as_string();
  return read_library(std::get<ByteString>(bytes), json_str_field(request, "password"), approved);
}

std::string conflict_key(const Preset& p) { return p.category + "/" + p.name; }

Answer plan_import(PresetStore& s, const json::Value& request, const PathGate& may_read) {
  auto opened = open_for_import(request, may_read);
  if (auto* e = std::get_if<std::string>(&opened)) return *e;
  const LibraryContents& lib = std::get<LibraryContents>(opened);
  ImportTargets t = import_targets(s, lib);
  std::uint64_t fresh = 0;
  json::Value conflicts = json::Value::array();
  std::set<fs::path> seen;
  for (const ImportTarget& target : t.targets) {
    if (!present(target.file)) {
      ++fresh;
      continue;
    }
    if (!seen.insert(target.file).second) continue;
    json::Value c = json::Value::object();
    c.set("category", target.preset.category);
    c.set("identical", preset_file_matches(target.file, target.preset));
    c.set("key", conflict_key(target.preset));
    c.set("name", target.preset.name);
    conflicts.push_back(std::move(c));
  }
  json::Value out = json::Value::object();
  out.set("bank", lib.name);
  out.set("conflicts", std::move(conflicts));
  out.set("count", std::uint64_t(lib.presets.size()));
  out.set("folder", t.folder);
  out.set("folderExists", is_folder(s.root / "Users" / t.folder));
  out.set("newCount", fresh);
  return out;
}

std::string eula_text(const LibraryContents& lib) {
  std::string out = lib.name + "\n\n";
  std::string_view d = text::trim_unicode_space(lib.description);
  if (!d.empty()) out += std::string(d) + "\n\n";
  return out + *lib.legal + "\n";
}

Answer import_library(PresetStore& s, const json::Value& request, const PathGate& may_read) {
  auto opened = open_for_import(request, may_read);
  if (auto* e = std::get_if<std::string>(&opened)) return *e;
  const LibraryContents& lib = std::get<LibraryContents>(opened);
  // Without an answer about overwriting, differing files are kept: nothing
  // the user made is replaced unasked.
  std::set<std::string> overwrite;
  if (const json::Value* o = request.find("overwrite"); o && o->is_array()) overwrite = json_string_set(*o);
  ImportTargets t = import_targets(s, lib);
  const fs::path folder = s.root / "Users" / t.folder;
  if (auto e = path_error(folder, store::make_folders(folder))) return *e;
  std::error_code ec;
  fs::remove(folder / "cover.jpg", ec);
  fs::remove(folder / "cover.png", ec);
  if (lib.cover) {
    if (auto bytes = decode_base64_data(*lib.cover)) {
      const ByteString& b = *bytes;
      std::optional<fs::path> file;
      if (b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) file = folder / "cover.jpg";
      else if (b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1A\n", 8) == 0) file = folder / "cover.png";
      if (file) {
        if (auto e = path_error(*file, store::write_file(*file, std::string_view(reinterpret_cast<const char*>(b.data()), b.size()))))
          return *e;
      }
    }
  }
  json::Value info = json::Value::object();
  info.set("author", lib.author);
  info.set("description", lib.description);
  info.set("name", lib.name);
  info.set("presets", std::uint64_t(lib.presets.size()));
  if (auto e = path_error(folder / "library.json", store::write_file(folder / "library.json", json::write_compact(info)))) return *e;
  if (lib.legal) {
    if (auto e = path_error(folder / "EULA.txt", store::write_file(folder / "EULA.txt", eula_text(lib)))) return *e;
  }
  std::uint64_t irs = 0, written = 0, replaced = 0, unchanged = 0, kept = 0;
  const fs::path ir_dir = paths::data_dir() / "ir";
  for (const auto& [path, bytes] : lib.irs) {
    std::string relative = store::safe_folder_path(path);
    if (relative.empty()) continue;
    fs::path target = ir_dir / relative;
    if (present(target)) continue;
    if (auto e = path_error(target.parent_path(), store::make_folders(target.parent_path()))) return *e;
    if (auto e = path_error(target, store::write_file(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()))))
      return *e;
    ++irs;
  }
  std::set<fs::path> wrote;
  for (const ImportTarget& target : t.targets) {
    bool write = false;
    if (!present(target.file) || wrote.count(target.file)) write = true;
    else if (preset_file_matches(target.file, target.preset)) ++unchanged;
    else if (!overwrite.count(conflict_key(target.preset))) ++kept;
    else {
      ++replaced;
      write = true;
    }
    if (!write) continue;
    if (auto e = path_error(target.file.parent_path(), store::make_folders(target.file.parent_path()))) return *e;
    if (auto e = path_error(target.file, store::write_file(target.file, target.preset.to_json()))) return *e;
    wrote.insert(target.file);
    ++written;
  }
  store::rescan(s);
  json::Value out = json::Value::object();
  out.set("bank", lib.name);
  out.set("folder", t.folder);
  out.set("irs", irs);
  out.set("kept", kept);
  out.set("replaced", replaced);
  out.set("unchanged", unchanged);
  out.set("written", written);
  return out;
}

Answer library_op(PresetStore& s, std::string_view op, const json::Value& request, const PathGates& gates) {
  if (op.empty()) return std::string("no operation");
  if (op == "inspect") return inspect(request, gates.may_read);
  if (op == "importPlan") return plan_import(s, request, gates.may_read);
  if (op == "import") return import_library(s, request, gates.may_read);
  if (op == "export") return export_library(s, request, gates.may_write);
  if (op == "exportInfo") return export_info(s, request);
  if (op == "folderRename") {
    auto r = store::rename_user_folder(s, json_str_field(request, "path"), json_str_field(request, "name"));
    if (auto* f = std::get_if<store::Failure>(&r)) return f->message;
    json::Value out = json::Value::object();
    out.set("path", std::get<std::string>(r));
    return out;
  }
  if (op == "folderDelete") {
    auto r = store::delete_user_folder(s, json_str_field(request, "path"));
    if (auto* f = std::get_if<store::Failure>(&r)) return f->message;
    json::Value out = json::Value::object();
    out.set("deleted", std::uint64_t(std::get<std::size_t>(r)));
    return out;
  }
  if (op == "libraryCover") {
    std::string folder = json_str_field(request, "folder");
    auto cover = store::library_cover_data_url(s, folder);
    json::Value out = json::Value::object();
    out.set("cover", cover ? json::Value(*cover) : json::Value(nullptr));
    out.set("folder", folder);
    return out;
  }
  return "unknown library operation `" + std::string(op) + "`";
}

}  // namespace

json::Value library_request(PresetStore& s, std::string_view request_text, const PathGates& gates) {
  auto parsed = json::parse(request_text);
  json::Value request = parsed ? std::move(*parsed) : json::Value(nullptr);
  std::string op;
  if (const json::Value* o = request.find("op"); o && o->is_string()) op = o->as_string();
  Answer result = library_op(s, op, request, gates);
  json::Value answer;
  if (auto* value = std::get_if<json::Value>(&result)) {
    answer = std::move(*value);
    answer.set("ok", true);
  } else {
    answer = json::Value::object();
    answer.set("ok", false);
    answer.set("error", std::get<std::string>(result));
  }
  answer.set("op", op);
  if (const json::Value* r = request.find("req"); r && r->kind() == json::Kind::Unsigned) answer.set("req", *r);
  return answer;
}

bool is_read_only_library_op(std::string_view op) {
  return op == "inspect" || op == "importPlan" || op == "exportInfo" || op == "libraryCover" || op == "pickFolder";
}

fs::path default_export_folder() {
  // USERPROFILE where the platform sets it; HOME is this system's own.
  for (const char* var : {"USERPROFILE", "HOME"}) {
    const char* home = std::getenv(var);
    if (home && home[0] == '/' && is_folder(fs::path(home) / "Documents")) return fs::path(home) / "Documents" / "Caverla";
  }
  return paths::data_dir() / "exports";
}

Result<fs::path> export_file_path(const std::optional<std::string>& destination, std::string_view name) {
  std::string file = store::safe_file_name(name) + ".qel";
  if (!destination) return default_export_folder() / file;
  if (!is_full_path(*destination)) return "choose a full folder path for the export: " + *destination;
  fs::path d(*destination);
  if (text::equals_ascii_nocase(d.extension().string(), ".qel") && !is_folder(d)) return d;
  return d / file;
}

Result<LibraryContents> collect_user_irs(const PresetStore& s, bool factory, std::string_view folder_text,
                                         std::string_view name) {
  std::string folder = store::safe_folder_path(folder_text);
  LibraryContents c;
  c.name = std::string(name);
  c.factory = factory;
  std::set<std::string> gathered;
  const fs::path ir_dir = paths::data_dir() / "ir";
  for (std::size_t i : store::presets_in_folder(s, !factory, folder)) {
    const Preset& p = s.entries[i].preset;
    std::string category;
    if (folder.empty()) category = p.category;
    else {
      std::string_view rest = std::string_view(p.category).substr(std::min(folder.size(), p.category.size()));
      while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      category = std::string(rest);
    }
    c.presets.emplace_back(std::move(category), p);
    for (const LayerParams& layer : p.layers) {
      if (!layer.irRef.starts_with("user:")) continue;
      std::string ref = layer.irRef.substr(5);
      if (ref.empty() || ref.find("..") != std::string::npos) continue;
      std::replace(ref.begin(), ref.end(), '\\', '/');
      if (!fs::path(ref).filename().has_extension()) ref += ".qelir";
      if (!gathered.insert(ref).second) continue;
      auto file = user_impulse_file(ir_dir, ref);
      if (!file) continue;
      auto bytes = store::read_file(*file, kMaxLibraryBytes);
      if (!bytes) continue;
      c.irs.emplace_back(ref, ByteString(bytes->begin(), bytes->end()));
    }
  }
  if (c.presets.empty()) return std::string("this folder has no presets to export");
  return c;
}

ImportTargets import_targets(const PresetStore& s, const LibraryContents& library) {
  ImportTargets out;
  std::string base = store::safe_file_name(library.name);
  out.folder = base;
  const fs::path users = s.root / "Users";
  // A folder of the same name that is not this library (the user's own, or
  // another library) is left alone: the import takes the first free "<name> <n>".
  auto belongs = [&](const std::string& folder) {
    if (!present(users / folder)) return true;
    auto bytes = store::read_file(users / folder / "library.json", 1u << 20);
    if (!bytes) return false;
    auto parsed = json::parse(*bytes);
    if (!parsed) return false;
    const json::Value* n = parsed->find("name");
    return n && n->is_string() && n->as_string() == library.name;
  };
  for (int n = 2; !belongs(out.folder); ++n) out.folder = base + " " + std::to_string(n);
  for (const auto& [category, preset] : library.presets) {
    std::string relative = store::safe_folder_path(category);
    ImportTarget t;
    t.preset = preset;
    t.preset.category = relative.empty() ? out.folder : out.folder + "/" + relative;
    t.file = store::preset_file_path(users / t.preset.category, preset.name);
    out.targets.push_back(std::move(t));
  }
  return out;
}

}  // namespace caverla::bank

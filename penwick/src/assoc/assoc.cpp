#include "penwick/src/assoc/assoc.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "base/files/files.h"
#include "base/json/json.h"
#include "penwick/src/datadir/datadir.h"
#include "platform/os/os.h"

namespace penwick {

namespace json = tramsel::base::json;
namespace os = tramsel::platform::os;

struct Original {
  std::optional<std::string> prog_id;
  bool had_value = false;
  std::optional<std::string> handler_name;
  std::uint64_t captured_at = 0;
};
const json::Record<Original>& json_record(std::type_identity<Original>) {
  static const auto r = json::Record<Original>("Original")
                            .field("prog_id", &Original::prog_id, std::optional<std::string>())
                            .field("had_value", &Original::had_value)
                            .field("handler_name", &Original::handler_name, std::optional<std::string>())
                            .field("captured_at", &Original::captured_at);
  return r;
}

struct Backup {
  std::map<std::string, Original, std::less<>> associations;
};
const json::Record<Backup>& json_record(std::type_identity<Backup>) {
  static const auto r = json::Record<Backup>("Backup").field("associations", &Backup::associations);
  return r;
}

namespace {

constexpr const char* kClasses = "HKEY_CURRENT_USER\\Software\\Classes\\";

struct Loaded {
  Backup backup;
  std::string error;  // a backup that exists but cannot be read
};

Loaded load_backup() {
  Loaded out;
  auto path = assoc_backup_path();
  if (!path) return out;
  std::ifstream in(*path, std::ios::binary);
  if (!in) {
    if (errno != ENOENT) out.error = "The association backup cannot be read: " + os::os_error_text(errno);
    return out;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto b = json::read_text<Backup>(ss.str(), json::kEditorPolicy);
  if (!b) out.error = "The association backup cannot be read: " + b.error().text();
  else out.backup = std::move(b).value();
  return out;
}

std::string save_backup(const Backup& b) {
  auto path = assoc_backup_path();
  if (!path) return "Cannot find a folder to store the backup.";
  auto slash = path->rfind('/');
  if (slash != std::string::npos && slash > 0 && !make_dirs(path->substr(0, slash)))
    return "Cannot store the backup: " + os::os_error_text(errno ? errno : EACCES);
  if (int e = tramsel::base::files::write_atomically(*path, json::write_pretty<Backup>(b)))
    return "Cannot store the backup: " + os::os_error_text(e);
  return {};
}

std::optional<std::string> read_default(os::Registry& reg, const std::string& key) {
  os::RegValue v;
  if (reg.get_value(kClasses + key, "", v) != 0) return std::nullopt;
  if (v.type == os::RegType::Sz || v.type == os::RegType::ExpandSz) return v.as_text();
  if (v.type == os::RegType::MultiSz) {
    // Strings separated by zero units, joined with line feeds.
    std::string joined;
    std::size_t n = v.bytes.size() / 2, start = 0;
    for (std::size_t i = 0; i <= n; ++i) {
      bool end = i == n || (v.bytes[2 * i] == 0 && v.bytes[2 * i + 1] == 0);
      if (!end) continue;
      if (i > start) {
        os::RegValue one{os::RegType::Sz, v.bytes.substr(2 * start, 2 * (i - start))};
        if (!joined.empty()) joined += "\n";
        joined += one.as_text();
      }
      start = i + 1;
    }
    return joined;
  }
  return std::nullopt;
}

// The system's text for a registry error code, as " (os error N)" ends it.
std::string registry_error(std::uint32_t code) {
  const char* text = code == 5 ? "Access is denied." : code == 2 ? "The system cannot find the file specified." : "The registry refused the change.";
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

std::string write_default(os::Registry& reg, const std::string& key, const std::string& text) {
  std::uint32_t code = reg.open_key(kClasses + key, true);
  if (!code) code = reg.set_value(kClasses + key, "", os::RegValue::text(text));
  if (!code) return {};
  return "Cannot write the registry (Software\\Classes\\" + key + "): " + registry_error(code);
}

std::string upper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

std::uint64_t now_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return ms < 0 ? 0 : std::uint64_t(ms);
}

struct Result {
  std::vector<std::string> changed, failed;
  std::string json() const {
    json::Writer w;
    w.begin_object();
    w.key("changed");
    json::ListCodec<std::string>::write(w, changed);
    w.key("failed");
    json::ListCodec<std::string>::write(w, failed);
    w.end_object();
    return w.take();
  }
};

std::string restore_one(os::Registry& reg, const Backup& b, const std::string& ext) {
  if (auto bad = check_extension(ext); !bad.empty()) return bad;
  auto it = b.associations.find(ext);
  if (it == b.associations.end()) return "no backup for this extension";
  const Original& o = it->second;
  std::string key = "." + ext;
  if (!o.prog_id) {
    if (reg.open_key(kClasses + key, false) == 0) {
      std::uint32_t code = reg.delete_value(kClasses + key, "");
      if (code && code != os::regerr::kNotFound)
        return "Cannot clear the registry (Software\\Classes\\" + key + "): " + registry_error(code);
    }
  } else if (auto e = write_default(reg, key, *o.prog_id); !e.empty()) {
    return e;
  }
  reg.delete_tree(kClasses + std::string("Penwick.") + ext);
  auto now = read_default(reg, key);
  if (o.prog_id ? (!now || *now != *o.prog_id) : now.has_value()) return "restoration could not be verified";
  return {};
}

}  // namespace

std::string normalize_extension(const std::string& ext) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t a = 0, b = ext.size();
  while (a < b && ws(ext[a])) ++a;
  while (b > a && ws(ext[b - 1])) --b;
  while (a < b && ext[a] == '.') ++a;
  std::string out = ext.substr(a, b - a);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string check_extension(const std::string& e) {
  // A separator or control character would make the key path name another key.
  if (e.empty()) return "Invalid extension";
  for (unsigned char c : e)
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '/' || c == '"' || c == '*' || c == '?' || c == '<' || c == '>' ||
        c == '|' || c == ':' || c == ' ')
      return "Invalid extension";
  return {};
}

std::optional<std::string> assoc_backup_path() {
  if (auto f = os::env("PENWICK_ASSOC_BACKUP_FILE")) return f;
  if (auto d = os::env("PENWICK_DATA_DIR")) return *d + "/file-associations.json";
  if (auto r = os::roaming_data_dir()) return *r + "/penwick/file-associations.json";
  return std::nullopt;
}

std::string assoc_status(os::Registry& reg, const std::vector<std::string>& exts) {
  Loaded loaded = load_backup();
  json::Writer w;
  w.begin_array();
  for (const auto& raw : exts) {
    std::string ext = normalize_extension(raw);
    bool ok = check_extension(ext).empty();
    auto prog = ok ? read_default(reg, "." + ext) : std::nullopt;
    auto handler = prog && check_extension(*prog).empty() ? read_default(reg, *prog) : std::nullopt;
    std::string lower = prog.value_or("");
    for (auto& c : lower)
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    auto entry = loaded.backup.associations.find(ext);
    bool backed = entry != loaded.backup.associations.end();
    w.begin_object();
    w.key("ext");
    w.string(ext);
    w.key("progId");
    json::Codec<std::optional<std::string>>::write(w, prog);
    w.key("handlerName");
    json::Codec<std::optional<std::string>>::write(w, handler);
    w.key("isPenwick");
    w.boolean(prog && lower.rfind("penwick.", 0) == 0);
    w.key("backedUp");
    w.boolean(backed);
    w.key("backupProgId");
    json::Codec<std::optional<std::string>>::write(w, backed ? entry->second.prog_id : std::nullopt);
    w.key("backupHandlerName");
    json::Codec<std::optional<std::string>>::write(w, backed ? entry->second.handler_name : std::nullopt);
    w.key("hadValue");
    w.boolean(backed && entry->second.had_value);
    w.end_object();
  }
  w.end_array();
  return w.take();
}

std::string assoc_set(os::Registry& reg, const std::vector<std::string>& exts, const std::optional<std::string>& program) {
  Loaded loaded = load_backup();
  Result r;
  for (const auto& raw : exts) {
    std::string ext = normalize_extension(raw);
    auto fail = [&](const std::string& why) { r.failed.push_back(ext + ": " + why); };
    if (auto bad = check_extension(ext); !bad.empty()) {
      fail(bad);
      continue;
    }
    if (!loaded.error.empty()) {
      // Never overwrite a backup we could not read: it may hold the only record of the old handlers.
      fail(loaded.error);
      continue;
    }
    if (!loaded.backup.associations.count(ext)) {
      Original o;
      o.prog_id = read_default(reg, "." + ext);
      o.had_value = o.prog_id.has_value();
      if (o.prog_id && check_extension(*o.prog_id).empty()) o.handler_name = read_default(reg, *o.prog_id);
      o.captured_at = now_ms();
      loaded.backup.associations[ext] = o;
      if (auto e = save_backup(loaded.backup); !e.empty()) {
        fail(e);
        continue;
      }
    }
    if (!program) {
      fail("Cannot find the program path: " + os::os_error_text(ENOENT));
      continue;
    }
    std::string prog_id = "Penwick." + ext;
    std::string quoted = "\"" + *program + "\"";
    std::string e = write_default(reg, prog_id, "Penwick " + upper(ext) + " document");
    if (e.empty()) e = write_default(reg, prog_id + "\\DefaultIcon", quoted + ",0");
    if (e.empty()) e = write_default(reg, prog_id + "\\shell\\open\\command", quoted + " \"%1\"");
    if (e.empty()) e = write_default(reg, "." + ext, prog_id);
    if (e.empty()) r.changed.push_back(ext);
    else fail(e);
  }
  return r.json();
}

std::string assoc_restore(os::Registry& reg, const std::vector<std::string>& exts) {
  Loaded loaded = load_backup();
  Result r;
  for (const auto& raw : exts) {
    std::string ext = normalize_extension(raw);
    std::string e = restore_one(reg, loaded.backup, ext);
    if (e.empty()) r.changed.push_back(ext);
    else r.failed.push_back(ext + ": " + e);
  }
  return r.json();
}

std::string assoc_restore_all(os::Registry& reg) {
  Loaded loaded = load_backup();
  Result r;
  for (const auto& [ext, _] : loaded.backup.associations) {
    std::string e = restore_one(reg, loaded.backup, ext);
    if (e.empty()) r.changed.push_back(ext);
    else r.failed.push_back(ext + ": " + e);
  }
  return r.json();
}

}  // namespace penwick

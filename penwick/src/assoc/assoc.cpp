#include "penwick/src/assoc/assoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>

#include "base/files/files.h"
#include "base/json/json.h"
#include "base/text/text.h"
#include "penwick/src/datadir/datadir.h"
#include "platform/os/desktop.h"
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

// The editor's desktop entry, and the package of MIME types it defines for
// extensions the shared database has no text type for.
constexpr const char* kDesktopId = "penwick.desktop";
constexpr const char* kPackage = "penwick";
constexpr std::string_view kOwnTypePrefix = "text/x-penwick-";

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

std::string own_type(const std::string& ext) { return std::string(kOwnTypePrefix) + ext; }
bool is_own_type(std::string_view type) { return type.substr(0, kOwnTypePrefix.size()) == kOwnTypePrefix; }

bool is_penwick(const std::optional<std::string>& prog_id) {
  return prog_id && tramsel::base::text::ascii_lower(*prog_id).rfind("penwick.", 0) == 0;
}

// The type files named *.<ext> have for this user now, our own included.
std::optional<std::string> current_type(const os::MimeDatabase& db, const std::string& ext) {
  auto types = db.types_of_extension(ext);
  return types.empty() ? std::nullopt : std::optional<std::string>(types[0].type);
}
// The type the shared database gives *.<ext> without the types we define.
std::optional<os::MimeDatabase::Glob> database_type(const os::MimeDatabase& db, const std::string& ext) {
  for (auto& g : db.types_of_extension(ext))
    if (!is_own_type(g.type)) return g;
  return std::nullopt;
}

// The display name of the program a default names: the Name of the first
// desktop entry of the list.
std::optional<std::string> handler_name(const std::optional<std::string>& prog_id) {
  if (!prog_id) return std::nullopt;
  std::string first = prog_id->substr(0, prog_id->find(';'));
  return os::desktop_entry_name(std::string(tramsel::base::text::trim_ascii(first)));
}

std::string in_file(const std::optional<std::string>& path) { return " (" + path.value_or("") + "): "; }

// The editor's own types as its package holds them, and whether the
// database must be rebuilt after a command changed the package.
struct Package {
  std::vector<os::UserMimeType> types = os::read_user_mime_package(kPackage);
  bool changed = false;
  bool holds(const std::string& type) const {
    return std::any_of(types.begin(), types.end(), [&](const os::UserMimeType& t) { return t.type == type; });
  }
  // Empty, or the error sentence; the list is as before when the file could not be written.
  std::string save(std::vector<os::UserMimeType> next) {
    if (auto e = os::write_user_mime_package(kPackage, next); !e.empty())
      return "Cannot write the MIME database" + in_file(os::user_mime_package_path(kPackage)) + e;
    types = std::move(next);
    changed = true;
    return {};
  }
};

// One extension's outcome, kept in processing order.
struct Outcome {
  std::string ext;
  std::string error;
  bool changed_package = false;
};

// The outcomes as the reply lists them; when the changed package cannot be
// made effective, the extensions that changed it fail with that error.
Result finish(std::vector<Outcome> outcomes, const Package& package) {
  if (package.changed) {
    if (auto e = os::refresh_user_mime_database(); !e.empty())
      for (auto& o : outcomes)
        if (o.changed_package && o.error.empty()) o.error = "Cannot update the MIME database: " + e;
  }
  Result r;
  for (const auto& o : outcomes) {
    if (o.error.empty()) r.changed.push_back(o.ext);
    else r.failed.push_back(o.ext + ": " + o.error);
  }
  return r;
}

Outcome restore_one(const Backup& b, const os::MimeDatabase& db, Package& package, const std::string& ext) {
  Outcome out{ext, {}, false};
  if (auto bad = check_extension(ext); !bad.empty()) {
    out.error = bad;
    return out;
  }
  auto it = b.associations.find(ext);
  if (it == b.associations.end()) {
    out.error = "no backup for this extension";
    return out;
  }
  const Original& o = it->second;
  std::vector<std::string> ours;  // the types that no longer open with the editor
  const std::string own = own_type(ext);
  if (package.holds(own)) {
    auto next = package.types;
    next.erase(std::remove_if(next.begin(), next.end(), [&](const os::UserMimeType& t) { return t.type == own; }), next.end());
    if (auto e = package.save(std::move(next)); !e.empty()) {
      out.error = e;
      return out;
    }
    out.changed_package = true;
    os::clear_default_application(own);  // our own line; the type itself is gone
    ours.push_back(own);
  }
  auto type = database_type(db, ext);
  if (type) {
    auto list = os::mimeapps_path();
    if (!o.prog_id) {
      if (auto e = os::clear_default_application(type->type); !e.empty()) {
        out.error = "Cannot clear the default application" + in_file(list) + e;
        return out;
      }
    } else if (auto e = os::set_default_application(type->type, *o.prog_id); !e.empty()) {
      out.error = "Cannot write the default applications" + in_file(list) + e;
      return out;
    }
    ours.push_back(type->type);
  }
  // The editor's entry stops offering those types; it goes when it offers none. Failures here are ignored.
  if (auto types = os::user_desktop_entry_types(kDesktopId)) {
    auto before = types->size();
    types->erase(std::remove_if(types->begin(), types->end(),
                                [&](const std::string& t) { return std::find(ours.begin(), ours.end(), t) != ours.end(); }),
                 types->end());
    if (types->empty()) os::remove_user_desktop_entry(kDesktopId);
    else if (types->size() != before) os::set_user_desktop_entry_types(kDesktopId, *types);
  }
  auto now = type ? os::default_application(type->type) : std::nullopt;
  if (o.prog_id ? (!now || *now != *o.prog_id) : now.has_value()) out.error = "restoration could not be verified";
  return out;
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
  // The extension names a glob and, for extensions without a text type, a
  // MIME type of our own: letters, digits and a few marks only.
  if (e.empty()) return "Invalid extension";
  for (unsigned char c : e)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == '_'))
      return "Invalid extension";
  return {};
}

std::optional<std::string> assoc_backup_path() {
  if (auto f = os::env("PENWICK_ASSOC_BACKUP_FILE")) return f;
  if (auto d = os::env("PENWICK_DATA_DIR")) return *d + "/file-associations.json";
  if (auto r = os::roaming_data_dir()) return *r + "/penwick/file-associations.json";
  return std::nullopt;
}

std::string assoc_status(const std::vector<std::string>& exts) {
  Loaded loaded = load_backup();
  auto db = os::MimeDatabase::load();
  json::Writer w;
  w.begin_array();
  for (const auto& raw : exts) {
    std::string ext = normalize_extension(raw);
    auto type = check_extension(ext).empty() ? current_type(db, ext) : std::nullopt;
    auto prog = type ? os::default_application(*type) : std::nullopt;
    auto handler = handler_name(prog);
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
    w.boolean(is_penwick(prog));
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

std::string assoc_set(const std::vector<std::string>& exts, const std::optional<std::string>& program) {
  Loaded loaded = load_backup();
  auto db = os::MimeDatabase::load();
  Package package;
  std::vector<Outcome> outcomes;
  for (const auto& raw : exts) {
    Outcome& out = outcomes.emplace_back(Outcome{normalize_extension(raw), {}, false});
    const std::string& ext = out.ext;
    if (out.error = check_extension(ext); !out.error.empty()) continue;
    if (!loaded.error.empty()) {
      // Never overwrite a backup we could not read: it may hold the only record of the old handlers.
      out.error = loaded.error;
      continue;
    }
    if (!loaded.backup.associations.count(ext)) {
      Original o;
      auto type = current_type(db, ext);
      o.prog_id = type ? os::default_application(*type) : std::nullopt;
      // An extension that shares its type with one taken over before (htm
      // beside html) had that one's handler before the takeover.
      if (type && is_penwick(o.prog_id))
        for (const auto& [other, kept] : loaded.backup.associations)
          if (current_type(db, other) == type) {
            o.prog_id = kept.prog_id;
            break;
          }
      o.had_value = o.prog_id.has_value();
      o.handler_name = handler_name(o.prog_id);
      o.captured_at = now_ms();
      loaded.backup.associations[ext] = o;
      if (out.error = save_backup(loaded.backup); !out.error.empty()) continue;
    }
    if (!program) {
      out.error = "Cannot find the program path: " + os::os_error_text(ENOENT);
      continue;
    }
    // The editor takes the extension's text type; one without (no type, or
    // one of pictures or sound) gets a type of our own that outweighs it.
    auto known = database_type(db, ext);
    std::string type = known && db.is_text(known->type) ? known->type : own_type(ext);
    if (is_own_type(type) && !package.holds(type)) {
      auto next = package.types;
      next.push_back({type, "Penwick " + upper(ext) + " document", "text/plain", "*." + ext,
                      known ? std::min(100, std::max(50, known->weight + 10)) : 50});
      if (out.error = package.save(std::move(next)); !out.error.empty()) continue;
      out.changed_package = true;
    }
    auto types = os::user_desktop_entry_types(kDesktopId).value_or(std::vector<std::string>{});
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    os::DesktopEntry entry{"Penwick", {os::desktop_exec_argument(*program), "%f"}, {"Utility", "TextEditor"}, types};
    if (auto e = os::write_user_desktop_entry(kDesktopId, entry); !e.empty()) {
      out.error = "Cannot write the desktop entry" + in_file(os::user_desktop_entry_path(kDesktopId)) + e;
      continue;
    }
    if (auto e = os::set_default_application(type, kDesktopId); !e.empty())
      out.error = "Cannot write the default applications" + in_file(os::mimeapps_path()) + e;
  }
  return finish(std::move(outcomes), package).json();
}

std::string assoc_restore(const std::vector<std::string>& exts) {
  Loaded loaded = load_backup();
  auto db = os::MimeDatabase::load();
  Package package;
  std::vector<Outcome> outcomes;
  for (const auto& raw : exts) outcomes.push_back(restore_one(loaded.backup, db, package, normalize_extension(raw)));
  return finish(std::move(outcomes), package).json();
}

std::string assoc_restore_all() {
  Loaded loaded = load_backup();
  auto db = os::MimeDatabase::load();
  Package package;
  std::vector<Outcome> outcomes;
  for (const auto& [ext, _] : loaded.backup.associations) outcomes.push_back(restore_one(loaded.backup, db, package, ext));
  return finish(std::move(outcomes), package).json();
}

}  // namespace penwick

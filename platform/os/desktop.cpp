#include "platform/os/desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/files/files.h"
#include "base/text/text.h"
#include "platform/os/os.h"
#include "platform/os/process.h"

namespace tramsel::platform::os {

namespace files = tramsel::base::files;
namespace text = tramsel::base::text;

namespace {

std::optional<std::string> read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Lines without their "\n" (and a "\r" before it).
std::vector<std::string_view> lines_of(std::string_view s) {
  std::vector<std::string_view> out;
  while (!s.empty()) {
    auto nl = s.find('\n');
    std::string_view line = s.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    s.remove_prefix(nl + 1);
  }
  return out;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    auto at = s.find(sep);
    out.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

std::string_view trim_left(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

std::string write_file(const std::string& path, const std::string& bytes) {
  auto slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0)
    if (int e = files::make_folders(path.substr(0, slash))) return os_error_text(e);
  if (int e = files::write_atomically(path, bytes)) return os_error_text(e);
  return {};
}

std::string remove_file(const std::string& path) {
  if (unlink(path.c_str()) == 0 || errno == ENOENT) return {};
  return os_error_text(errno);
}

std::vector<std::string> system_data_dirs() {
  auto v = env("XDG_DATA_DIRS");
  std::string list = v && !v->empty() ? *v : "/usr/local/share/:/usr/share/";
  std::vector<std::string> out;
  for (auto dir : split(list, ':')) {
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    if (!dir.empty() && dir[0] == '/') out.emplace_back(dir);
  }
  return out;
}

// ---- key files (desktop entries, mimeapps.list) ----

bool is_group_line(std::string_view line) { return !line.empty() && line.front() == '[' && line.back() == ']'; }
std::string_view group_name(std::string_view line) { return line.substr(1, line.size() - 2); }

// The key of a "key=value" line, or empty for a comment or another line.
std::string_view key_of(std::string_view line) {
  if (line.empty() || line.front() == '#') return {};
  auto eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  return trim_right(line.substr(0, eq));
}

std::optional<std::string_view> key_file_value(std::string_view file, std::string_view group, std::string_view key) {
  bool in_group = false;
  for (auto raw : lines_of(file)) {
    auto line = trim_left(raw);
    if (is_group_line(trim_right(line))) {
      in_group = group_name(trim_right(line)) == group;
    } else if (in_group && key_of(line) == key) {
      return trim_right(trim_left(line.substr(line.find('=') + 1)));
    }
  }
  return std::nullopt;
}

// A string value as written in a key file, and back.
std::string escape_value(std::string_view s, bool list) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else if (c == ';' && list) out += "\\;";
    else out += c;
  }
  return out;
}
std::string unescape_value(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    char c = s[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}
// The items of a list value ("a;b;"), empty ones dropped.
std::vector<std::string> list_items(std::string_view value) {
  std::vector<std::string> out;
  std::string item;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
      item += ';';
      ++i;
    } else if (value[i] == ';') {
      if (!item.empty()) out.push_back(unescape_value(item));
      item.clear();
    } else {
      item += value[i];
      if (value[i] == '\\' && i + 1 < value.size()) item += value[++i];
    }
  }
  if (!item.empty()) out.push_back(unescape_value(item));
  return out;
}

std::string xml_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}
std::string xml_unescape(std::string_view s) {
  static const std::pair<std::string_view, char> kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    bool done = false;
    for (const auto& [name, c] : kEntities)
      if (s.substr(i, name.size()) == name) {
        out += c;
        i += name.size();
        done = true;
        break;
      }
    if (!done) out += s[i++];
  }
  return out;
}
// The value of attribute `name` in an element's text, or none.
std::optional<std::string> xml_attribute(std::string_view element, std::string_view name) {
  std::string needle = " " + std::string(name) + "=\"";
  auto at = element.find(needle);
  if (at == std::string_view::npos) return std::nullopt;
  auto start = at + needle.size();
  auto end = element.find('"', start);
  if (end == std::string_view::npos) return std::nullopt;
  return xml_unescape(element.substr(start, end - start));
}

std::string user_mime_folder() {
  auto d = local_data_dir();
  return d ? *d + "/mime" : std::string();
}

// The file of a desktop id below an applications folder: "vendor-app.desktop"
// may also lie in the sub-folder "vendor" as "app.desktop".
std::optional<std::string> find_desktop_file(const std::string& apps, const std::string& id, int depth) {
  struct stat st;
  std::string direct = apps + "/" + id;
  if (::stat(direct.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return direct;
  if (depth == 0) return std::nullopt;
  for (auto dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    std::string sub = apps + "/" + id.substr(0, dash);
    if (::stat(sub.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      if (auto found = find_desktop_file(sub, id.substr(dash + 1), depth - 1)) return found;
  }
  return std::nullopt;
}

}  // namespace

// ---- shared MIME database -------------------------------------------------

std::vector<std::string> mime_folders() {
  std::vector<std::string> out;
  if (auto user = user_mime_folder(); !user.empty()) out.push_back(user);
  for (const auto& dir : system_data_dirs())
    if (std::find(out.begin(), out.end(), dir + "/mime") == out.end()) out.push_back(dir + "/mime");
  return out;
}

MimeDatabase MimeDatabase::load() {
  MimeDatabase db;
  // Types whose globs a folder of higher rank replaced ("__NOGLOBS__").
  std::set<std::string, std::less<>> replaced;
  std::size_t order = 0;
  for (const auto& folder : mime_folders()) {
    std::set<std::string, std::less<>> replaced_here;
    if (auto globs = read_whole(folder + "/globs2"))
      for (auto line : lines_of(*globs)) {
        if (line.empty() || line[0] == '#') continue;
        auto fields = split(line, ':');  // weight:type:glob[:flags]
        if (fields.size() < 3) continue;
        const std::string_view type = fields[1], glob = fields[2];
        if (glob == "__NOGLOBS__") {
          replaced_here.emplace(type);
          continue;
        }
        ++order;
        // Only plain "*.ext" globs name files by extension.
        if (glob.size() < 3 || glob.substr(0, 2) != "*." || glob.find_first_of("*?[", 2) != std::string_view::npos) continue;
        if (replaced.count(type)) continue;
        Hit hit;
        hit.glob = std::string(glob);
        hit.weight = std::atoi(std::string(fields[0]).c_str());
        hit.order = order;
        hit.type = std::string(type);
        if (fields.size() > 3)
          for (auto flag : split(fields[3], ','))
            if (flag == "cs") hit.case_sensitive = true;
        db.by_extension_[text::ascii_lower(glob.substr(2))].push_back(std::move(hit));
      }
    replaced.insert(replaced_here.begin(), replaced_here.end());
    if (auto a = read_whole(folder + "/aliases"))
      for (auto line : lines_of(*a)) {
        auto sp = line.find(' ');
        if (sp != std::string_view::npos) db.aliases_.emplace(std::string(line.substr(0, sp)), std::string(line.substr(sp + 1)));
      }
    if (auto s = read_whole(folder + "/subclasses"))
      for (auto line : lines_of(*s)) {
        auto sp = line.find(' ');
        if (sp != std::string_view::npos) db.parents_.emplace(std::string(line.substr(0, sp)), std::string(line.substr(sp + 1)));
      }
  }
  return db;
}

std::vector<MimeDatabase::Glob> MimeDatabase::types_of_extension(const std::string& ext) const {
  auto it = by_extension_.find(ext);
  if (it == by_extension_.end()) return {};
  struct Ranked {
    bool exact;
    const Hit* hit;
  };
  std::vector<Ranked> ranked;
  const std::string want = "*." + ext;
  for (const auto& hit : it->second) {
    bool exact = hit.glob == want;
    if (exact || !hit.case_sensitive) ranked.push_back({exact, &hit});
  }
  std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
    if (a.exact != b.exact) return a.exact;
    return a.hit->weight != b.hit->weight ? a.hit->weight > b.hit->weight : a.hit->order < b.hit->order;
  });
  std::vector<Glob> out;
  for (const auto& r : ranked)
    if (std::none_of(out.begin(), out.end(), [&](const Glob& g) { return g.type == r.hit->type; }))
      out.push_back({r.hit->type, r.hit->weight});
  return out;
}

bool MimeDatabase::is_text(const std::string& type) const {
  auto canonical = [&](const std::string& t) {
    auto it = aliases_.find(t);
    return it == aliases_.end() ? t : it->second;
  };
  std::set<std::string> seen;
  std::deque<std::string> next{canonical(type)};
  while (!next.empty()) {
    std::string t = next.front();
    next.pop_front();
    if (t.rfind("text/", 0) == 0) return true;
    if (!seen.insert(t).second) continue;
    auto [a, b] = parents_.equal_range(t);
    for (auto it = a; it != b; ++it) next.push_back(canonical(it->second));
  }
  return false;
}

std::string user_mime_package_path(const std::string& package) {
  auto folder = user_mime_folder();
  return folder.empty() ? std::string() : folder + "/packages/" + package + ".xml";
}

std::vector<UserMimeType> read_user_mime_package(const std::string& package) {
  std::vector<UserMimeType> out;
  auto path = user_mime_package_path(package);
  auto xml = path.empty() ? std::nullopt : read_whole(path);
  if (!xml) return out;
  std::string_view rest = *xml;
  for (auto at = rest.find("<mime-type "); at != std::string_view::npos; at = rest.find("<mime-type ")) {
    rest.remove_prefix(at);
    auto close = rest.find("</mime-type>");
    std::string_view element = rest.substr(0, close);
    rest.remove_prefix(close == std::string_view::npos ? rest.size() : close);
    UserMimeType t;
    t.type = xml_attribute(element.substr(0, element.find('>')), "type").value_or("");
    if (auto c = element.find("<comment>"); c != std::string_view::npos) {
      auto start = c + 9;
      t.comment = xml_unescape(element.substr(start, element.find("</comment>", start) - start));
    }
    if (auto p = element.find("<sub-class-of "); p != std::string_view::npos)
      t.parent = xml_attribute(element.substr(p, element.find('>', p) - p), "type").value_or("");
    if (auto g = element.find("<glob "); g != std::string_view::npos) {
      std::string_view glob = element.substr(g, element.find('>', g) - g);
      t.glob = xml_attribute(glob, "pattern").value_or("");
      t.weight = std::atoi(xml_attribute(glob, "weight").value_or("50").c_str());
    }
    if (!t.type.empty() && !t.glob.empty()) out.push_back(std::move(t));
  }
  return out;
}

std::string write_user_mime_package(const std::string& package, const std::vector<UserMimeType>& types) {
  auto path = user_mime_package_path(package);
  if (path.empty()) return os_error_text(ENOENT);
  if (types.empty()) return remove_file(path);
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const auto& t : types) {
    xml += "  <mime-type type=\"" + xml_escape(t.type) + "\">\n";
    xml += "    <comment>" + xml_escape(t.comment) + "</comment>\n";
    if (!t.parent.empty()) xml += "    <sub-class-of type=\"" + xml_escape(t.parent) + "\"/>\n";
    xml += "    <glob pattern=\"" + xml_escape(t.glob) + "\" weight=\"" + std::to_string(std::clamp(t.weight, 0, 100)) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";
  return write_file(path, xml);
}

std::string refresh_user_mime_database() {
  auto folder = user_mime_folder();
  if (folder.empty()) return os_error_text(ENOENT);
  if (int e = files::make_folders(folder + "/packages")) return os_error_text(e);
  SpawnOptions o;
  o.argv = {"update-mime-database", folder};
  o.pipe_stdout = true;
  auto run = run_captured(o, 65536, std::chrono::minutes(2));
  if (!run.started) return "update-mime-database cannot start: " + system_message(run.start_error);
  if (run.exit_code != 0)
    return "update-mime-database failed" + (run.exit_code ? " with status " + std::to_string(*run.exit_code) : std::string());
  return {};
}

// ---- default applications -------------------------------------------------

std::optional<std::string> mimeapps_path() {
  auto config = roaming_data_dir();
  if (!config) return std::nullopt;
  return *config + "/mimeapps.list";
}

std::optional<std::string> default_application(const std::string& type) {
  std::vector<std::string> prefixes;
  if (auto desktops = env("XDG_CURRENT_DESKTOP"))
    for (auto d : split(*desktops, ':'))
      if (!d.empty()) prefixes.push_back(text::ascii_lower(d) + "-");
  prefixes.emplace_back();
  std::vector<std::string> folders;
  if (auto config = roaming_data_dir()) folders.push_back(*config);
  if (auto data = local_data_dir()) folders.push_back(*data + "/applications");
  for (const auto& folder : folders)
    for (const auto& prefix : prefixes) {
      auto list = read_whole(folder + "/" + prefix + "mimeapps.list");
      if (!list) continue;
      auto value = key_file_value(*list, "Default Applications", type);
      if (value && !value->empty()) return std::string(*value);
    }
  return std::nullopt;
}

namespace {
// Rewrites the group [Default Applications] of a mimeapps.list text: the
// type's first line becomes `line` (none: removed) and later lines of the
// same key go, so every reader finds the same answer. A new line goes after
// the group's last entry, or into a new group at the end.
std::string edit_default_line(std::string_view file, const std::string& type, const std::optional<std::string>& line) {
  std::vector<std::string> out;
  std::size_t blanks = 0;
  bool in_default = false, found = false, placed = !line;
  auto flush = [&] {
    for (; blanks; --blanks) out.emplace_back();
  };
  for (auto raw : lines_of(file)) {
    auto trimmed = trim_right(trim_left(raw));
    if (is_group_line(trimmed)) {
      if (in_default && !placed) {
        out.push_back(*line);
        placed = true;
      }
      flush();
      in_default = group_name(trimmed) == "Default Applications";
      found = found || in_default;
      out.emplace_back(raw);
    } else if (trimmed.empty()) {
      ++blanks;
    } else {
      flush();
      if (in_default && key_of(trim_left(raw)) == type) {
        if (!placed) {
          out.push_back(*line);
          placed = true;
        }
        continue;
      }
      out.emplace_back(raw);
    }
  }
  if (!placed) {
    if (!found) {
      if (!out.empty()) out.emplace_back();
      out.emplace_back("[Default Applications]");
    }
    out.push_back(*line);
  }
  flush();
  std::string joined;
  for (const auto& l : out) joined += l + "\n";
  return joined;
}
}  // namespace

std::string set_default_application(const std::string& type, const std::string& value) {
  auto path = mimeapps_path();
  if (!path) return os_error_text(ENOENT);
  std::string old = read_whole(*path).value_or("");
  return write_file(*path, edit_default_line(old, type, type + "=" + value));
}

std::string clear_default_application(const std::string& type) {
  auto path = mimeapps_path();
  if (!path) return os_error_text(ENOENT);
  auto old = read_whole(*path);
  if (!old) return {};
  std::string next = edit_default_line(*old, type, std::nullopt);
  if (next == *old) return {};
  return write_file(*path, next);
}

// ---- desktop entries ------------------------------------------------------

bool is_desktop_id(const std::string& id) {
  constexpr std::string_view kSuffix = ".desktop";
  if (id.size() <= kSuffix.size() || id.compare(id.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) return false;
  if (id[0] == '.' || id[0] == '-') return false;
  for (unsigned char c : id)
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  return true;
}

std::optional<std::string> desktop_entry_name(const std::string& id) {
  if (!is_desktop_id(id)) return std::nullopt;
  std::vector<std::string> folders;
  if (auto data = local_data_dir()) folders.push_back(*data + "/applications");
  for (const auto& dir : system_data_dirs()) folders.push_back(dir + "/applications");
  for (const auto& folder : folders) {
    auto file = find_desktop_file(folder, id, 2);
    if (!file) continue;
    auto entry = read_whole(*file);
    if (!entry) continue;
    auto name = key_file_value(*entry, "Desktop Entry", "Name");
    return name ? std::optional<std::string>(unescape_value(*name)) : std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> user_desktop_entry_path(const std::string& id) {
  auto data = local_data_dir();
  if (!data || !is_desktop_id(id)) return std::nullopt;
  return *data + "/applications/" + id;
}

std::optional<std::vector<std::string>> user_desktop_entry_types(const std::string& id) {
  auto path = user_desktop_entry_path(id);
  auto entry = path ? read_whole(*path) : std::nullopt;
  if (!entry) return std::nullopt;
  auto value = key_file_value(*entry, "Desktop Entry", "MimeType");
  return value ? list_items(*value) : std::vector<std::string>{};
}

std::string set_user_desktop_entry_types(const std::string& id, const std::vector<std::string>& types) {
  auto path = user_desktop_entry_path(id);
  auto entry = path ? read_whole(*path) : std::nullopt;
  if (!entry) return os_error_text(ENOENT);
  std::string value;
  for (const auto& t : types) value += escape_value(t, true) + ";";
  std::string out;
  bool in_entry = false, placed = false;
  for (auto raw : lines_of(*entry)) {
    auto line = trim_right(trim_left(raw));
    if (is_group_line(line)) {
      if (in_entry && !placed && !types.empty()) out += "MimeType=" + value + "\n";
      placed = placed || in_entry;
      in_entry = group_name(line) == "Desktop Entry";
    } else if (in_entry && key_of(line) == "MimeType") {
      if (!placed && !types.empty()) out += "MimeType=" + value + "\n";
      placed = true;
      continue;
    }
    out += std::string(raw) + "\n";
  }
  if (in_entry && !placed && !types.empty()) out += "MimeType=" + value + "\n";
  return write_file(*path, out);
}

std::string write_user_desktop_entry(const std::string& id, const DesktopEntry& entry) {
  auto path = user_desktop_entry_path(id);
  if (!path) return os_error_text(ENOENT);
  auto list = [](const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) out += escape_value(item, true) + ";";
    return out;
  };
  std::string exec;
  for (const auto& arg : entry.exec) exec += (exec.empty() ? "" : " ") + arg;
  std::string file = "[Desktop Entry]\nType=Application\n";
  file += "Name=" + escape_value(entry.name, false) + "\n";
  file += "Exec=" + escape_value(exec, false) + "\n";
  file += "Terminal=false\n";
  if (!entry.categories.empty()) file += "Categories=" + list(entry.categories) + "\n";
  if (!entry.mime_types.empty()) file += "MimeType=" + list(entry.mime_types) + "\n";
  return write_file(*path, file);
}

std::string remove_user_desktop_entry(const std::string& id) {
  auto path = user_desktop_entry_path(id);
  return path ? remove_file(*path) : std::string();
}

std::string desktop_exec_argument(const std::string& arg) {
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string out;
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  for (char c : arg) {
    if (c == '%') out += "%%";
    else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += std::string("\\") + c;
    else out += c;
  }
  return quote ? "\"" + out + "\"" : out;
}

// ---- the per-user program folder ------------------------------------------

std::optional<std::string> user_bin_dir() {
  auto home = home_dir();
  if (!home || (*home)[0] != '/') return std::nullopt;
  return *home + "/.local/bin";
}

BinLink link_in_user_bin(const std::string& name, const std::string& target) {
  BinLink r;
  auto dir = user_bin_dir();
  if (!dir) {
    r.error = "There is no home folder to hold ~/.local/bin";
    return r;
  }
  r.path = *dir + "/" + name;
  auto real = [](const std::string& p) -> std::optional<std::string> {
    char buf[PATH_MAX];
    if (!::realpath(p.c_str(), buf)) return std::nullopt;
    return std::string(buf);
  };
  struct stat st;
  bool replace = false;
  if (::lstat(r.path.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) {
      r.outcome = BinLink::Outcome::Taken;
      return r;
    }
    auto now = real(r.path);
    if (now) {
      r.outcome = now == real(target) ? BinLink::Outcome::Present : BinLink::Outcome::Taken;
      return r;
    }
    replace = true;  // dangling: the program it named has moved or gone
  } else if (errno != ENOENT && errno != ENOTDIR) {
    r.error = "Cannot read " + r.path + ": " + os_error_text(errno);
    return r;
  }
  if (int e = files::make_folders(*dir)) {
    r.error = "Cannot create the folder " + *dir + ": " + os_error_text(e);
    return r;
  }
  // The new link is made beside the old one and renamed over it, so the
  // name never goes missing.
  std::string made = replace ? r.path + ".new-" + std::to_string(getpid()) : r.path;
  if (replace) unlink(made.c_str());
  if (::symlink(target.c_str(), made.c_str()) != 0 || (replace && ::rename(made.c_str(), r.path.c_str()) != 0)) {
    int e = errno;
    if (replace) unlink(made.c_str());
    r.error = "Cannot create the link " + r.path + ": " + os_error_text(e);
    return r;
  }
  r.outcome = BinLink::Outcome::Made;
  return r;
}

}  // namespace tramsel::platform::os

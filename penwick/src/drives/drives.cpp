#include "penwick/src/drives/drives.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "penwick/src/datadir/datadir.h"
#include "base/files/files.h"
#include "base/json/json.h"
#include "base/text/text.h"
#include "platform/os/os.h"

namespace penwick {

namespace os = tramsel::platform::os;

namespace {

class SystemDrives : public DriveSource {
 public:
  std::vector<DriveInfo> local_drives() override {
    std::vector<DriveInfo> out{{"C", "/", "", "fixed"}};
    char next = 'D';
    for (const auto& v : os::mounted_volumes()) {
      if (next > 'Z') break;
      out.push_back({std::string(1, next++), v.mount_point, v.label, v.kind});
    }
    return out;
  }
  bool probe(char) override { return false; }  // nothing is mounted by letter here
};

class TableDrives : public DriveSource {
 public:
  explicit TableDrives(std::vector<std::pair<char, std::string>> t) : table_(std::move(t)) {
    std::sort(table_.begin(), table_.end());
  }
  std::vector<DriveInfo> local_drives() override {
    std::vector<DriveInfo> out;
    for (const auto& [letter, root] : table_) {
      auto slash = root.find_last_of('/');
      out.push_back({std::string(1, letter), root, slash == std::string::npos ? root : root.substr(slash + 1), "fixed"});
    }
    return out;
  }
  bool probe(char) override { return false; }

 private:
  std::vector<std::pair<char, std::string>> table_;
};

bool is_share_root(const std::string& root) { return root.rfind("\\\\", 0) == 0; }

using tramsel::base::text::ascii_lower;

}  // namespace

std::shared_ptr<DriveSource> system_drives() { return std::make_shared<SystemDrives>(); }
std::shared_ptr<DriveSource> drive_table_source(std::vector<std::pair<char, std::string>> letters) {
  return std::make_shared<TableDrives>(std::move(letters));
}

namespace {

// A name as the page sends it back: the page was shown each name that is
// not valid UTF-8 on the disk repaired (every invalid run as U+FFFD). When no
// entry has the shown name, the one entry of the folder whose repaired name
// it is stands for it; with none the name stays as given. With two that look
// alike there is no telling which was meant: none (taken as a name still to be
// made, it would open as an empty file and save as a third one).
std::optional<std::string> on_disk_name(const std::string& folder, const std::string& shown) {
  if (shown.find("\xEF\xBF\xBD") == std::string::npos) return shown;
  struct stat st;
  if (lstat((folder + shown).c_str(), &st) == 0) return shown;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return shown;
  std::string found;
  int matches = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string_view name = e->d_name;
    if (tramsel::base::text::is_valid_utf8(name) || tramsel::base::text::to_valid_utf8(name) != shown) continue;
    found = name;
    if (++matches > 1) break;
  }
  closedir(dir);
  if (matches > 1) return std::nullopt;
  return matches == 1 ? found : shown;
}

}  // namespace

bool valid_segment(const std::string& s) {
  if (s.empty() || s == "..") return false;
  // The names this system's folders hold: " * : < > ? | are Windows' refusals, and a Linux
  // name (x:5, what?.txt) may hold them. The backslash stays refused: it separates the
  // segments of the paths the page shows and locates.
  return s.find_first_of(std::string("\0/\\", 3)) == std::string::npos;
}

std::optional<std::string> unc_share_root(const std::string& text) {
  std::string t = text;
  std::replace(t.begin(), t.end(), '/', '\\');
  std::string rest;
  if (t.rfind("\\\\?\\UNC\\", 0) == 0) {
    rest = t.substr(8);
  } else if (t.rfind("\\\\", 0) == 0) {
    if (t.compare(2, 2, "?\\") == 0 || t.compare(2, 2, ".\\") == 0) return std::nullopt;
    rest = t.substr(2);
  } else {
    return std::nullopt;
  }
  auto sep = rest.find('\\');
  if (sep == std::string::npos) return std::nullopt;
  std::string server = rest.substr(0, sep);
  auto sep2 = rest.find('\\', sep + 1);
  std::string share = rest.substr(sep + 1, sep2 == std::string::npos ? std::string::npos : sep2 - sep - 1);
  return "\\\\" + server + "\\" + share;
}

std::vector<DriveInfo> Drives::enumerate() {
  std::vector<DriveInfo> list = source_->local_drives();  // system queries before any lock
  std::lock_guard drives_lock(drives_mutex_);
  drives_.clear();
  for (const auto& d : list) drives_.emplace_back(d.id[0], d.root);
  std::lock_guard shares_lock(shares_mutex_);
  load_shares_locked();
  for (const auto& share : shares_) {
    const char letter = share.first;
    const std::string& root = share.second;
    bool taken = std::any_of(drives_.begin(), drives_.end(), [&](auto& e) { return e.first == letter; });
    if (taken) continue;
    drives_.emplace_back(letter, root);
    list.push_back({std::string(1, letter), root, root, "network"});
  }
  return list;
}

std::variant<std::string, std::string> Drives::resolve(const std::string& drive, const std::vector<std::string>& path) {
  if (drive.size() != 1) return std::variant<std::string, std::string>(std::in_place_index<1>, "Bad drive");
  char letter = drive[0];
  if (letter >= 'a' && letter <= 'z') letter = char(letter - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::variant<std::string, std::string>(std::in_place_index<1>, "Bad drive");
  auto lookup = [&]() -> std::optional<std::string> {
    std::lock_guard lock(drives_mutex_);
    for (const auto& [l, root] : drives_)
      if (l == letter) return root;
    return std::nullopt;
  };
  auto root = lookup();
  if (!root) {
    enumerate();
    root = lookup();
  }
  auto no_drive = [&] {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>, "The system cannot find the drive specified (" + std::string(1, letter) + ":).");
  };
  // A letter outside the table names no folder on this system.
  if (!root) return no_drive();
  // A share is reached where the desktop mounted it; a share that is not
  // mounted is no drive at all, never a name relative to our working folder.
  if (is_share_root(*root)) {
    auto share = unc_share_root(*root);
    auto server_end = share ? share->find('\\', 2) : std::string::npos;
    if (server_end == std::string::npos) return no_drive();
    auto mount = os::network_share_mount(std::string_view(*share).substr(2, server_end - 2), std::string_view(*share).substr(server_end + 1));
    if (!mount) return no_drive();
    root = *mount;
  }
  if (root->empty() || (*root)[0] != '/') return no_drive();
  std::string out = *root;
  for (const auto& segment : path) {
    if (!valid_segment(segment))
      return std::variant<std::string, std::string>(std::in_place_index<1>, "Invalid name: " + segment);
    if (segment == ".") continue;
    if (out.back() != '/') out += '/';
    auto name = on_disk_name(out, segment);
    if (!name) return std::variant<std::string, std::string>(std::in_place_index<1>, os::system_message(EILSEQ));
    out += *name;
  }
  return std::variant<std::string, std::string>(std::in_place_index<0>, out);
}

void Drives::load_shares_locked() {
  if (shares_loaded_) return;
  shares_loaded_ = true;
  auto dir = data_dir_ ? data_dir_ : data_dir();
  if (!dir) return;
  std::ifstream in(*dir + "/unc-shares.json", std::ios::binary);
  if (!in) return;
  std::stringstream ss;
  ss << in.rdbuf();
  // A broken file counts as no shares; the next new share rewrites it.
  auto v = tramsel::base::json::parse(ss.str());
  if (!v || !v->is_object()) return;
  std::vector<std::pair<char, std::string>> loaded;
  for (const auto& [k, value] : v->as_object()) {
    if (!value.is_string()) return;  // a non-text value spoils the whole file
    if (k.size() == 1 && k[0] >= 'A' && k[0] <= 'Z' && unc_share_root(std::string(value.as_string()))) loaded.emplace_back(k[0], value.as_string());
  }
  shares_ = std::move(loaded);
}

void Drives::save_shares_locked() {
  auto dir = data_dir_ ? data_dir_ : data_dir();
  if (!dir || !make_dirs(*dir)) return;
  auto table = tramsel::base::json::Value::object();
  for (const auto& [letter, root] : shares_) table.set(std::string(1, letter), root);
  std::string text = tramsel::base::json::write_pretty(table);
  tramsel::base::files::write_atomically(*dir + "/unc-shares.json", text);
}

std::variant<DrivePath, std::string> Drives::locate(const std::string& original) {
  using Result = std::variant<DrivePath, std::string>;
  {
    std::unique_lock lock(drives_mutex_);
    bool empty = drives_.empty();
    lock.unlock();
    if (empty) enumerate();
  }
  std::string text = original;
  if (text.rfind("\\\\?\\UNC\\", 0) == 0) text = "\\\\" + text.substr(8);
  auto not_found = [&] { return Result(std::in_place_index<1>, text + " is not on a known drive."); };

  if (auto share = unc_share_root(text)) {
    std::string want = ascii_lower(*share);
    bool present = false;
    {
      std::lock_guard lock(drives_mutex_);
      for (const auto& [l, root] : drives_)
        if (ascii_lower(root) == want) present = true;
    }
    if (!present) {
      std::optional<char> known;
      {
        std::lock_guard lock(shares_mutex_);
        load_shares_locked();
        for (const auto& [l, root] : shares_)
          if (ascii_lower(root) == want) known = l;
      }
      if (known) {
        std::lock_guard lock(drives_mutex_);
        if (std::none_of(drives_.begin(), drives_.end(), [&](auto& e) { return e.first == *known; }))
          drives_.emplace_back(*known, *share);
      } else {
        std::lock_guard dl(drives_mutex_);
        std::lock_guard sl(shares_mutex_);
        load_shares_locked();
        std::optional<char> free;
        for (char l = 'Z'; l >= 'D'; --l) {
          bool used = std::any_of(drives_.begin(), drives_.end(), [&](auto& e) { return e.first == l; }) ||
                      std::any_of(shares_.begin(), shares_.end(), [&](auto& e) { return e.first == l; }) ||
                      source_->probe(l);
          if (!used) {
            free = l;
            break;
          }
        }
        if (!free) return Result(std::in_place_index<1>, "No free drive letter for this network share.");
        shares_.emplace_back(*free, *share);
        std::sort(shares_.begin(), shares_.end());
        save_shares_locked();
        drives_.emplace_back(*free, *share);
      }
    }
  }

  // A drive-letter form ("C:", "C:\x", "C:/x") names that drive's root.
  std::optional<char> letter_form;
  std::size_t rest_at = 0;
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0])) &&
      (text.size() == 2 || text[2] == '\\' || text[2] == '/')) {
    letter_form = char(std::toupper(static_cast<unsigned char>(text[0])));
    rest_at = 2;
  }

  char best = 0;
  std::size_t best_len = 0;
  {
    std::lock_guard lock(drives_mutex_);
    if (letter_form) {
      for (const auto& [l, root] : drives_)
        if (l == *letter_form) best = l;
    } else {
      std::string t = text;
      std::replace(t.begin(), t.end(), '\\', '/');
      std::size_t best_score = 0;
      for (const auto& [l, root_raw] : drives_) {
        std::string root = root_raw;
        bool share = is_share_root(root);
        std::replace(root.begin(), root.end(), '\\', '/');
        while (!root.empty() && root.back() == '/') root.pop_back();  // "/" becomes ""
        // Shares compare without regard to case, local roots exactly (Linux names are case-sensitive).
        std::string a = share ? ascii_lower(t) : t, b = share ? ascii_lower(root) : root;
        bool match = a.rfind(b, 0) == 0 && (a.size() == b.size() ? !b.empty() : a[b.size()] == '/');
        if (match && b.size() + 1 > best_score) {
          best_score = b.size() + 1;
          best = l;
          best_len = b.size();
        }
      }
      rest_at = best_len;
    }
  }
  if (!best) return not_found();
  DrivePath out{std::string(1, best), {}};
  std::string rest = text.substr(rest_at);
  std::string segment;
  auto flush = [&] {
    if (segment.empty() || segment == ".") {
    } else if (segment == "..") {
      if (!out.path.empty()) out.path.pop_back();
    } else {
      out.path.push_back(segment);
    }
    segment.clear();
  };
  for (char c : rest) {
    if (c == '/' || c == '\\') flush();
    else segment += c;
  }
  flush();
  return out;
}

}  // namespace penwick

#include "penwick/src/backup/backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <set>
#include <string_view>

#include "base/files/files.h"
#include "base/text/text.h"
#include "penwick/src/datadir/datadir.h"
#include "platform/os/os.h"

namespace penwick {

namespace os = tramsel::platform::os;

namespace {

// A write stopped part way leaves its part file behind, and as every key
// names the run that wrote it, no later write of that key ever clears it.
// So such leftovers go when a run first serves the folder, before it writes
// anything of its own. The folder stays locked, shared, while this process
// lives: an editor that started beside another one (where no single instance
// could be had) leaves them alone, as the other may be writing one.
void clear_leftovers(const std::string& dir) {
  static std::mutex m;
  static std::set<std::string> served;
  std::lock_guard lock(m);
  if (!served.insert(dir).second) return;
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0)
    tramsel::base::files::remove_stale_temporaries(fd, [](std::string_view name) { return backup_key_of(std::string(name)).has_value(); });
  flock(fd, LOCK_SH);  // fd stays open for the process's life
}

BackupResult<std::string> backup_dir() {
  auto base = data_dir();
  if (!base) return BackupResult<std::string>(std::in_place_index<1>, "No app data folder");
  std::string dir = *base + "/backups";
  if (!make_dirs(dir)) return BackupResult<std::string>(std::in_place_index<1>, os::os_error_text(errno ? errno : EACCES));
  clear_leftovers(dir);
  return BackupResult<std::string>(std::in_place_index<0>, dir);
}

}  // namespace

std::string backup_file_name(const std::string& key) {
  static const char* hex = "0123456789abcdef";
  std::string out = "zb-";
  for (unsigned char c : key) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += char(c);
    } else {
      out += '~';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + ".txt";
}

std::optional<std::string> backup_key_of(const std::string& name) {
  if (name.size() < 7 || name.rfind("zb-", 0) != 0 || name.compare(name.size() - 4, 4, ".txt") != 0) return std::nullopt;
  std::string mid = name.substr(3, name.size() - 7), out;
  auto hv = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < mid.size(); ++i) {
    if (mid[i] != '~') {
      out += mid[i];
      continue;
    }
    if (i + 2 >= mid.size() || hv(mid[i + 1]) < 0 || hv(mid[i + 2]) < 0) return std::nullopt;
    out += char(hv(mid[i + 1]) * 16 + hv(mid[i + 2]));
    i += 2;
  }
  if (!tramsel::base::text::is_valid_utf8(out)) return std::nullopt;
  return out;
}

BackupResult<std::optional<std::string>> read_backup(const std::string& key) {
  using R = BackupResult<std::optional<std::string>>;
  auto dir = backup_dir();
  if (dir.index()) return R(std::in_place_index<1>, std::get<1>(dir));
  std::string path = std::get<0>(dir) + "/" + backup_file_name(key);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return R(std::in_place_index<0>, std::nullopt);
    return R(std::in_place_index<1>, os::os_error_text(errno));
  }
  std::string bytes;
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int e = errno;
      close(fd);
      return R(std::in_place_index<1>, os::os_error_text(e));
    }
    if (n == 0) break;
    bytes.append(buf, std::size_t(n));
  }
  close(fd);
  return R(std::in_place_index<0>, tramsel::base::text::to_valid_utf8(bytes));
}

BackupResult<Nothing> write_backup(const std::string& key, const std::string& text) {
  using R = BackupResult<Nothing>;
  auto dir = backup_dir();
  if (dir.index()) return R(std::in_place_index<1>, std::get<1>(dir));
  const std::string target = std::get<0>(dir) + "/" + backup_file_name(key);
  if (int e = tramsel::base::files::write_atomically(target, text)) return R(std::in_place_index<1>, os::os_error_text(e));
  return R(std::in_place_index<0>, Nothing{});
}

BackupResult<Nothing> delete_backup(const std::string& key) {
  using R = BackupResult<Nothing>;
  auto dir = backup_dir();
  if (dir.index()) return R(std::in_place_index<1>, std::get<1>(dir));
  std::string path = std::get<0>(dir) + "/" + backup_file_name(key);
  if (unlink(path.c_str()) != 0 && errno != ENOENT) return R(std::in_place_index<1>, os::os_error_text(errno));
  return R(std::in_place_index<0>, Nothing{});
}

BackupResult<std::vector<std::string>> list_backup_keys() {
  using R = BackupResult<std::vector<std::string>>;
  auto dir = backup_dir();
  if (dir.index()) return R(std::in_place_index<1>, std::get<1>(dir));
  DIR* d = opendir(std::get<0>(dir).c_str());
  if (!d) return R(std::in_place_index<1>, os::os_error_text(errno));
  std::vector<std::string> keys;
  while (dirent* e = readdir(d))
    if (auto k = backup_key_of(e->d_name)) keys.push_back(*k);
  closedir(d);
  std::sort(keys.begin(), keys.end());  // std::string compares bytes as unsigned char
  return R(std::in_place_index<0>, keys);
}

}  // namespace penwick

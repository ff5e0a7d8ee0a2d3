#include "penwick/src/datadir/datadir.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/os/os.h"

namespace penwick {

namespace os = tramsel::platform::os;

std::optional<std::string> data_dir() {
  if (auto v = os::env("PENWICK_DATA_DIR")) return v;
  auto roaming = os::roaming_data_dir();
  if (!roaming) return std::nullopt;
  return *roaming + "/Penwick";
}

bool is_portable(std::optional<std::string> exe_dir) {
  if (!exe_dir) exe_dir = os::exe_dir();
  if (!exe_dir) return false;
  struct stat st;
  if (stat((*exe_dir + "/portable.dat").c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

std::optional<std::string> portable_data_dir(std::optional<std::string> exe_dir) {
  if (!exe_dir) exe_dir = os::exe_dir();
  if (!exe_dir || !is_portable(exe_dir)) return std::nullopt;
  std::string dir = *exe_dir + "/data";
  make_dirs(dir);  // a read-only medium: the path is still used
  return dir;
}

int mkdir_all(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat st;
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : EEXIST;
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i != path.size() && path[i] != '/') continue;
    std::string part = path.substr(0, i);
    if (mkdir(part.c_str(), 0777) == 0) continue;
    int e = errno;
    if (e == EEXIST && stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return e;
  }
  return 0;
}

bool make_dirs(const std::string& path) {
  int e = mkdir_all(path);
  if (e) errno = e;
  return e == 0;
}

}  // namespace penwick

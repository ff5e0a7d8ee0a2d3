#include "caverla/engine/src/paths/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/os/os.h"

namespace caverla::paths {

namespace {

std::optional<std::string> account_home() {
  std::vector<char> buf(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return std::nullopt;
  std::string home = found->pw_dir;
  if (home.empty() || home.front() != '/') return std::nullopt;
  return home;
}

}  // namespace

std::filesystem::path data_dir() {
  // An empty or relative value would put the presets wherever the host was started.
  if (const char* dir = std::getenv("CAVERLA_DATA_DIR"); dir && dir[0] == '/') return std::filesystem::path(dir);
  if (auto roaming = tramsel::platform::os::roaming_data_dir()) return std::filesystem::path(*roaming) / "caverla";
  if (auto home = account_home()) return std::filesystem::path(*home) / ".config" / "caverla";
  return std::filesystem::path(tramsel::platform::os::temp_dir()) / "caverla";
}

}  // namespace caverla::paths

// The facilities without outside libraries (folders, error texts, starting
// programs), apart so a plug-in library can link them alone.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/os.h"
#include "platform/os/process.h"

namespace tramsel::platform::os {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

std::optional<std::string> home_dir() {
  auto h = env("HOME");
  if (!h || h->empty()) return std::nullopt;
  return h;
}

static std::optional<std::string> xdg(const char* var, const char* fallback) {
  if (auto v = env(var); v && !v->empty() && (*v)[0] == '/') return v;
  auto h = home_dir();
  if (!h) return std::nullopt;
  return *h + "/" + fallback;
}

std::optional<std::string> roaming_data_dir() { return xdg("XDG_CONFIG_HOME", ".config"); }
std::optional<std::string> local_data_dir() { return xdg("XDG_DATA_HOME", ".local/share"); }

std::string temp_dir() {
  if (auto t = env("TMPDIR"); t && !t->empty()) return *t;
  return "/tmp";
}

std::optional<std::string> exe_path() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  if (n <= 0 || n >= ssize_t(sizeof buf)) return std::nullopt;
  return std::string(buf, std::size_t(n));
}

std::optional<std::string> exe_dir() {
  auto p = exe_path();
  if (!p) return std::nullopt;
  auto slash = p->rfind('/');
  if (slash == std::string::npos) return std::nullopt;
  return slash == 0 ? std::string("/") : p->substr(0, slash);
}

std::uint32_t windows_code(int err) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EISDIR: return 5;
    case EMFILE:
    case ENFILE: return 4;
    case EEXIST: return 183;
    case ENOTEMPTY: return 145;
    case EROFS: return 19;
    case ENOSPC:
    case EDQUOT: return 112;
    case EBUSY: return 170;
    case ETXTBSY: return 32;
    case EXDEV: return 17;
    case ENAMETOOLONG: return 206;
    case EINVAL: return 87;
    case ENXIO:
    case ENODEV: return 15;
    default: return 0;
  }
}

std::string system_message(int err) {
  char buf[256];
  const char* m = strerror_r(err, buf, sizeof buf);
  return m ? m : ("error " + std::to_string(err));
}

std::string os_error_text(int err) { return system_message(err) + " (os error " + std::to_string(err) + ")"; }

std::string opener_error(std::optional<int> exit_code) {
  if (!exit_code || *exit_code == 0) return {};
  switch (*exit_code) {
    case 2: return system_message(ENOENT);
    case 3: return "no program that opens it is installed";
    default: return "the program that opens it failed (exit code " + std::to_string(*exit_code) + ")";
  }
}

std::string spawn_detached(const std::vector<std::string>& argv, const std::string& folder) {
  if (argv.empty()) return "no program";
  SpawnOptions o;
  o.argv = argv;
  o.folder = folder;
  o.new_session = true;
  auto started = Process::start(o);
  if (auto* err = std::get_if<int>(&started)) return system_message(*err);
  // The program runs on alone; the process record hands it to a reaper.
  return {};
}

}  // namespace tramsel::platform::os

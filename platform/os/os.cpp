#include "platform/os/os.h"

#include "platform/os/process.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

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

namespace {
class SystemLauncher : public Launcher {
 public:
  std::string open(const std::string& target) override { return spawn_detached({"xdg-open", target}); }
  std::string run_shell(const std::string& line, const std::string& folder) override {
    return spawn_detached({"/bin/sh", "-c", line}, folder);
  }
  std::string terminal(const std::string& folder) override {
    std::string first = spawn_detached({"x-terminal-emulator"}, folder);
    if (first.empty()) return {};
    return spawn_detached({"xterm"}, folder);
  }
};

class GioTrash : public Trash {
 public:
  int move_to_trash(const std::string& path) override {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    gboolean ok = g_file_trash(file, nullptr, &error);
    g_object_unref(file);
    if (ok) return 0;
    int code = EIO;
    if (error && error->domain == G_IO_ERROR) {
      switch (error->code) {
        case G_IO_ERROR_NOT_FOUND: code = ENOENT; break;
        case G_IO_ERROR_PERMISSION_DENIED: code = EACCES; break;
        case G_IO_ERROR_NO_SPACE: code = ENOSPC; break;
        case G_IO_ERROR_READ_ONLY: code = EROFS; break;
        case G_IO_ERROR_BUSY: code = EBUSY; break;
        case G_IO_ERROR_NOT_SUPPORTED: code = ENOTSUP; break;
        default: break;
      }
    }
    if (error) g_error_free(error);
    return code;
  }
};

std::string unescape_mount(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() + 0 && s[i + 1] >= '0' && s[i + 1] <= '3') {
      out += char((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}
}  // namespace

std::shared_ptr<Launcher> system_launcher() { return std::make_shared<SystemLauncher>(); }
std::shared_ptr<Trash> system_trash() { return std::make_shared<GioTrash>(); }

std::vector<Volume> mounted_volumes() {
  std::vector<Volume> out;
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string device, point, type;
    if (!(fields >> device >> point >> type)) continue;
    point = unescape_mount(point);
    std::string kind;
    if (type == "nfs" || type == "nfs4" || type == "cifs" || type == "smb3" || type == "fuse.sshfs") kind = "network";
    else if (type == "iso9660" || type == "udf") kind = "cdrom";
    else if (point.rfind("/media/", 0) == 0 || point.rfind("/run/media/", 0) == 0) kind = "removable";
    else if (point.rfind("/mnt/", 0) == 0 && device.rfind("/dev/", 0) == 0) kind = "fixed";
    else continue;
    auto slash = point.rfind('/');
    out.push_back({point, kind, slash == std::string::npos ? point : point.substr(slash + 1)});
  }
  return out;
}

namespace {
struct Sink {
  std::string* body;
  std::size_t max;
  bool* too_large;
};
size_t write_body(char* data, size_t size, size_t n, void* p) {
  auto* sink = static_cast<Sink*>(p);
  size_t bytes = size * n;
  if (sink->body->size() + bytes > sink->max) {
    *sink->too_large = true;
    return 0;  // aborts the transfer
  }
  sink->body->append(data, bytes);
  return bytes;
}
}  // namespace

HttpResponse http_get(const HttpRequest& request) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  HttpResponse out;
  CURL* curl = curl_easy_init();
  if (!curl) {
    out.error = "no HTTP client";
    return out;
  }
  Sink sink{&out.body, request.max_body, &out.too_large};
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, request.max_redirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.total_timeout_ms);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    out.error = curl_easy_strerror(rc);
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace tramsel::platform::os

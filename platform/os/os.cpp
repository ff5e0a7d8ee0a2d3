#include "platform/os/os.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "base/dynlib/dynlib.h"
#include "base/text/text.h"
#include "platform/os/process.h"

extern char** environ;

namespace tramsel::platform::os {

namespace {

constexpr std::chrono::milliseconds kOpenerWait{3000};

class SystemLauncher : public Launcher {
 public:
  // xdg-open hands the target to the desktop's handler and ends; when it cannot, it ends at once
  // with a code that says why. A handler it runs in its own place (a browser) may stay: after a
  // short wait it is left running and the open counts as done.
  std::string open(const std::string& target) override {
    SpawnOptions o;
    o.argv = {"xdg-open", target};
    o.new_session = true;
    auto started = Process::start(o);
    if (auto* err = std::get_if<int>(&started)) return system_message(*err);
    auto& child = std::get<Process>(started);
    child.wait_for(kOpenerWait);
    return opener_error(child.exit_code());
  }
  std::string run_shell(const std::string& line, const std::string& folder, const std::vector<std::string>& args) override {
    std::vector<std::string> command{"/bin/sh", "-c", line, "penwick"};
    command.insert(command.end(), args.begin(), args.end());
    return in_terminal(command, folder);
  }
  std::string terminal(const std::string& folder) override { return in_terminal({}, folder); }

 private:
  // A new terminal window, running `command` when given: Debian's
  // x-terminal-emulator alternative, then the user's $TERMINAL, then xterm.
  // Each takes the command after "-e". A program that is there but fails to
  // start is the error told; when none is there, that is said plainly.
  static std::string in_terminal(const std::vector<std::string>& command, const std::string& folder) {
    std::vector<std::string> programs{"x-terminal-emulator"};
    if (auto chosen = env("TERMINAL"); chosen && !chosen->empty()) programs.push_back(*chosen);
    programs.emplace_back("xterm");
    const std::string missing = system_message(ENOENT);
    std::string failed;
    for (const auto& program : programs) {
      std::vector<std::string> argv{program};
      if (!command.empty()) {
        argv.emplace_back("-e");
        argv.insert(argv.end(), command.begin(), command.end());
      }
      std::string error = spawn_detached(argv, folder);
      if (error.empty()) return {};
      if (error != missing && failed.empty()) failed = program + ": " + error;
    }
    return failed.empty() ? kNoTerminal : failed;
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
// Where GVfs keeps its mounts: the user's runtime folder, which GLib takes
// from the cache folder when the session sets none.
std::optional<std::string> gvfs_folder() {
  if (auto r = env("XDG_RUNTIME_DIR"); r && !r->empty() && (*r)[0] == '/') return *r + "/gvfs";
  if (auto c = env("XDG_CACHE_HOME"); c && !c->empty() && (*c)[0] == '/') return *c + "/gvfs";
  if (auto h = home_dir()) return *h + "/.cache/gvfs";
  return std::nullopt;
}
}  // namespace

std::optional<std::string> network_share_mount(std::string_view server, std::string_view share) {
  auto folder = gvfs_folder();
  if (!folder || server.empty() || share.empty()) return std::nullopt;
  DIR* dir = opendir(folder->c_str());
  if (!dir) return std::nullopt;
  std::vector<std::string> found;
  constexpr std::string_view kPrefix = "smb-share:";
  while (const dirent* e = readdir(dir)) {
    std::string_view name = e->d_name;
    if (name.substr(0, kPrefix.size()) != kPrefix) continue;
    bool server_ok = false, share_ok = false;
    std::string_view keys = name.substr(kPrefix.size());
    while (!keys.empty()) {
      auto comma = keys.find(',');
      std::string_view item = keys.substr(0, comma);
      keys = comma == std::string_view::npos ? std::string_view() : keys.substr(comma + 1);
      auto eq = item.find('=');
      if (eq == std::string_view::npos) continue;
      std::string_view key = item.substr(0, eq);
      std::string value = base::text::percent_decode(item.substr(eq + 1));  // GVfs escapes the values
      if (key == "server") server_ok = base::text::equals_ascii_nocase(value, server);
      else if (key == "share") share_ok = base::text::equals_ascii_nocase(value, share);
    }
    if (server_ok && share_ok) found.emplace_back(name);
  }
  closedir(dir);
  // The same share mounted twice (as two users) resolves the same way every time.
  std::sort(found.begin(), found.end());
  for (const auto& name : found) {
    std::string path = *folder + "/" + name;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  }
  return std::nullopt;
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

namespace {
// The HTTP client's library is loaded on first use. Linked in, it and the dozen
// libraries it brings (TLS, LDAP, SSH and more) would be loaded and bound at
// every start before anything runs, for the one update check made after it.
struct CurlLibrary {
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_perform)(CURL*) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  bool ok = false;
};

const CurlLibrary& curl_library() {
  static const CurlLibrary lib = [] {
    static base::dynlib::SystemLibrary so("libcurl.so.4");
    CurlLibrary c;
    c.global_init = so.symbol<decltype(c.global_init)>("curl_global_init");
    c.easy_init = so.symbol<decltype(c.easy_init)>("curl_easy_init");
    c.easy_setopt = so.symbol<decltype(c.easy_setopt)>("curl_easy_setopt");
    c.easy_perform = so.symbol<decltype(c.easy_perform)>("curl_easy_perform");
    c.easy_getinfo = so.symbol<decltype(c.easy_getinfo)>("curl_easy_getinfo");
    c.easy_cleanup = so.symbol<decltype(c.easy_cleanup)>("curl_easy_cleanup");
    c.easy_strerror = so.symbol<decltype(c.easy_strerror)>("curl_easy_strerror");
    c.ok = c.global_init && c.easy_init && c.easy_setopt && c.easy_perform && c.easy_getinfo && c.easy_cleanup && c.easy_strerror;
    if (c.ok) c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return lib;
}
}  // namespace

HttpResponse http_get(const HttpRequest& request) {
  const CurlLibrary& lib = curl_library();
  HttpResponse out;
  CURL* curl = lib.ok ? lib.easy_init() : nullptr;
  if (!curl) {
    out.error = "no HTTP client";
    return out;
  }
  Sink sink{&out.body, request.max_body, &out.too_large};
  lib.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  lib.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  lib.easy_setopt(curl, CURLOPT_MAXREDIRS, request.max_redirects);
  lib.easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
  lib.easy_setopt(curl, CURLOPT_TIMEOUT_MS, request.total_timeout_ms);
  lib.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  lib.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  CURLcode rc = lib.easy_perform(curl);
  lib.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  lib.easy_cleanup(curl);
  if (rc != CURLE_OK) {
    out.error = lib.easy_strerror(rc);
    return out;
  }
  out.ok = true;
  return out;
}

}  // namespace tramsel::platform::os

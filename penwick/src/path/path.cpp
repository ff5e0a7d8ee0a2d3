#include "penwick/src/path/path.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "platform/os/desktop.h"

namespace penwick {

namespace os = tramsel::platform::os;

std::string register_on_path(const std::optional<std::string>& exe) {
  if (!exe) return "Cannot find the program path: " + os::os_error_text(ENOENT);
  auto slash = exe->rfind('/');
  if (slash == std::string::npos) return "The program has no directory";
  std::string folder = slash == 0 ? "/" : exe->substr(0, slash);
  // Installed in a folder of PATH (such as /usr/bin): nothing to add.
  auto bare = [](std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    return dir;
  };
  const char* path_env = std::getenv("PATH");
  std::string_view path = path_env ? path_env : "";
  for (std::size_t start = 0; start <= path.size();) {
    auto colon = path.find(':', start);
    std::string_view entry = path.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    if (!entry.empty() && bare(entry) == bare(folder)) return {};
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  auto link = os::link_in_user_bin(exe->substr(slash + 1), *exe);
  return link.outcome == os::BinLink::Outcome::Failed ? link.error : std::string();
}

std::string open_with_default_app(os::Launcher& launcher, const std::string& path) {
  std::string e = launcher.open(path);
  return e.empty() ? e : "Cannot open " + path + ": " + e;
}

std::string run_command_line(os::Launcher& launcher, const std::string& line, const std::string& folder,
                             const std::vector<std::string>& args) {
  std::string e = launcher.run_shell(line, folder, args);
  return e.empty() ? e : "Cannot run \"" + line + "\": " + e;
}

std::string open_terminal(os::Launcher& launcher, const std::string& folder) {
  std::string e = launcher.terminal(folder);
  return e.empty() ? e : "Cannot open a terminal: " + e;
}

std::string open_url(os::Launcher& launcher, const std::string& url) {
  bool scheme = url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0;
  bool clean = scheme;
  for (std::size_t i = 0; clean && i < url.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(url[i]);
    if (c == '"' || c == ' ' || (c >= 9 && c <= 13)) clean = false;
    // Unicode white space: NEL, NBSP, the U+2000 block, line and paragraph separators, ideographic space.
    if (c == 0xC2 && i + 1 < url.size() && (url[i + 1] == '\x85' || url[i + 1] == '\xA0')) clean = false;
    if (c == 0xE2 && i + 2 < url.size() && url[i + 1] == '\x80' &&
        ((static_cast<unsigned char>(url[i + 2]) <= 0x8A) || url[i + 2] == '\xA8' || url[i + 2] == '\xA9' || url[i + 2] == '\xAF'))
      clean = false;
    if (c == 0xE1 && url.compare(i, 3, "\xE1\x9A\x80") == 0) clean = false;
    if (c == 0xE2 && url.compare(i, 3, "\xE2\x81\x9F") == 0) clean = false;
    if (c == 0xE3 && url.compare(i, 3, "\xE3\x80\x80") == 0) clean = false;
  }
  if (!clean) return "Only http(s) links can be opened";
  std::string e = launcher.open(url);
  return e.empty() ? e : "Cannot open " + url + ": " + e;
}

}  // namespace penwick

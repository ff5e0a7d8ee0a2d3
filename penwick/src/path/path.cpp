#include "penwick/src/path/path.h"

#include <cstdlib>
#include <cstring>

#include "base/text/text.h"

extern char** environ;

namespace penwick {

namespace os = tramsel::platform::os;
namespace text = tramsel::base::text;

namespace {
constexpr const char* kEnvKey = "HKEY_CURRENT_USER\\Environment";

std::string lookup_env(const std::string& name) {
  if (const char* v = std::getenv(name.c_str())) return v;
  for (char** e = environ; e && *e; ++e) {
    const char* eq = std::strchr(*e, '=');
    if (eq && text::equals_ascii_nocase(std::string_view(*e, std::size_t(eq - *e)), name)) return eq + 1;
  }
  return {};
}

std::string key_error(std::uint32_t code) {
  return "Cannot open the registry key (Environment): error " + std::to_string(code);
}
}  // namespace

std::string normalize_path_entry(const std::string& entry) {
  std::string s;
  for (std::size_t i = 0; i < entry.size();) {
    if (entry[i] == '%') {
      auto close = entry.find('%', i + 1);
      if (close == std::string::npos) {
        s += entry.substr(i);
        break;
      }
      s += lookup_env(entry.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      s += entry[i++];
    }
  }
  s = std::string(text::trim_ascii(s));
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] == '"') ++a;
  while (b > a && s[b - 1] == '"') --b;
  while (b > a && (s[b - 1] == '\\' || s[b - 1] == '/')) --b;
  return text::ascii_lower(std::string_view(s).substr(a, b - a));
}

std::string register_on_path(os::Registry& reg, const std::optional<std::string>& exe_dir) {
  if (!exe_dir) return "Cannot find the program path: the executable cannot be found";
  if (exe_dir->empty()) return "The program has no directory";
  const std::string& folder = *exe_dir;
  if (auto code = reg.open_key(kEnvKey, false); code && code != os::regerr::kNotFound) return key_error(code);
  os::RegValue old;
  std::string old_text;
  os::RegType type = os::RegType::Sz;
  std::uint32_t code = reg.get_value(kEnvKey, "Path", old, 65536);
  if (code == os::regerr::kNotFound) {
  } else if (code) {
    return "Cannot read the registry value (Path): error " + std::to_string(code);
  } else {
    old_text = old.as_text();
    type = old.type;
  }
  std::string want = normalize_path_entry(folder);
  std::size_t start = 0;
  for (;;) {
    auto semi = old_text.find(';', start);
    if (normalize_path_entry(old_text.substr(start, semi == std::string::npos ? std::string::npos : semi - start)) == want)
      return {};
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  std::string next = text::trim_ascii(old_text).empty() ? folder : old_text + ";" + folder;
  if (auto c = reg.open_key(kEnvKey, true)) return key_error(c);
  if (auto c = reg.set_value(kEnvKey, "Path", os::RegValue::text(next, type)))
    return "Cannot write the registry value (Path): error " + std::to_string(c);
  return {};
}

std::string open_with_default_app(os::Launcher& launcher, const std::string& path) {
  std::string e = launcher.open(path);
  return e.empty() ? e : "Cannot open " + path + ": " + e;
}

std::string run_command_line(os::Launcher& launcher, const std::string& line, const std::string& folder) {
  std::string e = launcher.run_shell(line, folder);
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

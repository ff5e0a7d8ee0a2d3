#include "platform/walk/gitignore.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tramsel::platform::walk {

namespace {

constexpr std::size_t kMaxIgnoreFile = 4u << 20;

bool has_glob_chars(std::string_view s) { return s.find_first_of("*?[\\") != std::string_view::npos; }

// "[...]" at p[at] against one byte. `length` is the class's length in the
// pattern; false with length 0 when the class is not closed.
bool class_matches(std::string_view p, std::size_t at, unsigned char c, std::size_t& length) {
  std::size_t i = at + 1;
  bool negate = false;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) negate = true, ++i;
  bool hit = false;
  bool first = true;
  while (i < p.size() && (p[i] != ']' || first)) {
    first = false;
    if (p[i] == '[' && i + 1 < p.size() && p[i + 1] == ':') {
      auto end = p.find(":]", i + 2);
      if (end != std::string_view::npos) {
        std::string_view name = p.substr(i + 2, end - i - 2);
        bool m = (name == "alpha" && std::isalpha(c)) || (name == "digit" && std::isdigit(c)) ||
                 (name == "alnum" && std::isalnum(c)) || (name == "upper" && std::isupper(c)) ||
                 (name == "lower" && std::islower(c)) || (name == "space" && std::isspace(c)) ||
                 (name == "punct" && std::ispunct(c)) || (name == "xdigit" && std::isxdigit(c)) ||
                 (name == "blank" && (c == ' ' || c == '\t')) || (name == "cntrl" && std::iscntrl(c)) ||
                 (name == "print" && std::isprint(c)) || (name == "graph" && std::isgraph(c));
        hit = hit || m;
        i = end + 2;
        continue;
      }
    }
    unsigned char lo = (unsigned char)p[i];
    if (lo == '\\' && i + 1 < p.size()) lo = (unsigned char)p[++i];
    ++i;
    unsigned char hi = lo;
    if (i + 1 < p.size() && p[i] == '-' && p[i + 1] != ']') {
      hi = (unsigned char)p[i + 1];
      i += 2;
      if (hi == '\\' && i < p.size()) hi = (unsigned char)p[i++];
    }
    if (c >= lo && c <= hi) hit = true;
  }
  if (i >= p.size()) {
    length = 0;
    return false;
  }
  length = i + 1 - at;
  return hit != negate;
}

// One path component against a pattern component (neither holds "/"). The
// greedy match that backtracks to the latest "*" is linear in practice.
bool component_matches(std::string_view p, std::string_view s) {
  std::size_t pi = 0, si = 0, star_p = std::string_view::npos, star_s = 0;
  while (si < s.size()) {
    if (pi < p.size()) {
      char c = p[pi];
      if (c == '*') {
        while (pi < p.size() && p[pi] == '*') ++pi;
        if (pi == p.size()) return true;
        star_p = pi;
        star_s = si;
        continue;
      }
      if (c == '?') {
        ++pi, ++si;
        continue;
      }
      if (c == '[') {
        std::size_t len = 0;
        bool m = class_matches(p, pi, (unsigned char)s[si], len);
        if (len == 0) return false;  // an unclosed class matches nothing
        if (m) {
          pi += len, ++si;
          continue;
        }
      } else if (c == '\\') {
        if (pi + 1 >= p.size()) return false;  // a lone trailing backslash matches nothing
        if (p[pi + 1] == s[si]) {
          pi += 2, ++si;
          continue;
        }
      } else if (c == s[si]) {
        ++pi, ++si;
        continue;
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p;
    si = ++star_s;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

std::vector<std::string_view> split_slash(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    auto slash = s.find('/');
    out.push_back(s.substr(0, slash));
    if (slash == std::string_view::npos) break;
    s.remove_prefix(slash + 1);
  }
  return out;
}

bool components_match(const std::vector<std::string_view>& p, std::size_t pi, const std::vector<std::string_view>& s,
                      std::size_t si) {
  while (pi < p.size()) {
    if (p[pi] == "**") {
      if (pi + 1 == p.size()) return si < s.size();
      for (std::size_t k = si; k <= s.size(); ++k)
        if (components_match(p, pi + 1, s, k)) return true;
      return false;
    }
    if (si == s.size() || !component_matches(p[pi], s[si])) return false;
    ++pi, ++si;
  }
  return si == s.size();
}

std::string read_small_file(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || std::uint64_t(st.st_size) > kMaxIgnoreFile) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower((unsigned char)c));
  return out;
}

// core.excludesFile of one git configuration file, if it sets one.
std::optional<std::string> excludes_in_config(const std::string& path) {
  std::string text = read_small_file(path);
  if (text.empty()) return std::nullopt;
  std::optional<std::string> found;
  std::string section;
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    std::string_view line = trim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      auto end = line.find(']');
      std::string_view name = line.substr(1, end == std::string_view::npos ? std::string_view::npos : end - 1);
      section = lower(trim(name.substr(0, name.find_first_of(" \t\""))));
      if (name.find('"') != std::string_view::npos) section += ".sub";
      line = end == std::string_view::npos ? std::string_view{} : trim(line.substr(end + 1));
      if (line.empty()) continue;
    }
    auto eq = line.find('=');
    if (eq == std::string_view::npos || section != "core") continue;
    if (lower(trim(line.substr(0, eq))) != "excludesfile") continue;
    std::string_view value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    found = std::string(value);
  }
  return found;
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view path) {
  return components_match(split_slash(pattern), 0, split_slash(path), 0);
}

std::optional<IgnoreRules::Rule> IgnoreRules::parse_line(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  if (line.empty() || line[0] == '#') return std::nullopt;
  // Trailing spaces go unless the last one is escaped.
  while (!line.empty() && line.back() == ' ') {
    std::size_t backslashes = 0;
    for (std::size_t i = line.size() - 1; i > 0 && line[i - 1] == '\\'; --i) ++backslashes;
    if (backslashes % 2 == 1) break;
    line.remove_suffix(1);
  }
  Rule r;
  if (!line.empty() && line[0] == '!') r.negated = true, line.remove_prefix(1);
  if (!line.empty() && line.back() == '/') r.dir_only = true, line.remove_suffix(1);
  if (line.empty()) return std::nullopt;
  if (line.find('/') != std::string_view::npos) {
    r.anchored = true;
    if (line[0] == '/') line.remove_prefix(1);
    if (line.empty()) return std::nullopt;
  }
  if (!has_glob_chars(line)) {
    r.kind = Rule::Kind::Literal;
    r.pattern = std::string(line);
  } else if (!r.anchored && line[0] == '*' && line.size() > 1 && !has_glob_chars(line.substr(1))) {
    r.kind = Rule::Kind::Suffix;
    r.pattern = std::string(line.substr(1));
  } else {
    r.pattern = std::string(line);
  }
  return r;
}

IgnoreRules IgnoreRules::parse(std::string_view text) {
  IgnoreRules rules;
  while (!text.empty()) {
    auto nl = text.find('\n');
    if (auto r = parse_line(text.substr(0, nl))) rules.rules_.push_back(std::move(*r));
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return rules;
}

IgnoreRules IgnoreRules::read(const std::string& path) { return parse(read_small_file(path)); }

Match IgnoreRules::match(std::string_view rel, bool is_dir) const {
  auto slash = rel.rfind('/');
  std::string_view base = slash == std::string_view::npos ? rel : rel.substr(slash + 1);
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    const Rule& r = *it;
    if (r.dir_only && !is_dir) continue;
    std::string_view subject = r.anchored ? rel : base;
    bool hit = false;
    switch (r.kind) {
      case Rule::Kind::Literal: hit = subject == r.pattern; break;
      case Rule::Kind::Suffix:
        hit = subject.size() >= r.pattern.size() && subject.substr(subject.size() - r.pattern.size()) == r.pattern;
        break;
      case Rule::Kind::Glob: hit = r.anchored ? glob_matches(r.pattern, subject) : component_matches(r.pattern, subject); break;
    }
    if (hit) return r.negated ? Match::Whitelist : Match::Ignore;
  }
  return Match::None;
}

std::string global_excludes_path() {
  const char* home = std::getenv("HOME");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string config_home = xdg && *xdg == '/' ? xdg : home && *home ? std::string(home) + "/.config" : "";
  std::optional<std::string> set;
  for (const std::string& file : {std::string("/etc/gitconfig"), config_home.empty() ? "" : config_home + "/git/config",
                                  home && *home ? std::string(home) + "/.gitconfig" : std::string()}) {
    if (file.empty()) continue;
    if (auto v = excludes_in_config(file)) set = v;
  }
  if (set) {
    if (set->rfind("~/", 0) == 0) return home && *home ? std::string(home) + set->substr(1) : std::string();
    return *set;
  }
  return config_home.empty() ? std::string() : config_home + "/git/ignore";
}

}  // namespace tramsel::platform::walk

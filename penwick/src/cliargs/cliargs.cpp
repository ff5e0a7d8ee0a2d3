#include "penwick/src/cliargs/cliargs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "base/text/text.h"

namespace penwick {

namespace text = tramsel::base::text;

namespace {

bool is_space_at(const std::string& s, std::size_t i, std::size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  len = 1;
  if (c == ' ' || (c >= 9 && c <= 13)) return true;
  // The Unicode white space beyond ASCII that arguments can carry.
  static const char* wide[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
                               "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
                               "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9",
                               "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
  for (const char* w : wide) {
    std::size_t n = std::char_traits<char>::length(w);
    if (s.compare(i, n, w) == 0) {
      len = n;
      return true;
    }
  }
  return false;
}

std::string trim(const std::string& s) {
  std::size_t a = 0, len;
  while (a < s.size() && is_space_at(s, a, len)) a += len;
  std::size_t b = s.size();
  while (b > a) {
    // Step back over one character and test it.
    std::size_t start = b - 1;
    while (start > a && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    if (is_space_at(s, start, len) && start + len == b) b = start;
    else break;
  }
  return s.substr(a, b - a);
}

bool all_digits(const std::string& s, std::size_t from) {
  if (from >= s.size()) return false;
  for (std::size_t i = from; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

bool name_char(const std::string& s, std::size_t i, std::size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  len = 1;
  if (std::isalnum(c) || c == '(' || c == ')' || c == '-' || c == '.' || c == '_') return true;
  if (c >= 0x80) {
    // Letters and digits beyond ASCII: accept any non-space multi-byte character.
    std::size_t n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    std::size_t wl;
    if (is_space_at(s, i, wl)) return false;
    len = n;
    return true;
  }
  return false;
}

std::string expand_env(const std::string& s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] != '%') {
      out += s[i++];
      continue;
    }
    std::size_t j = i + 1, len;
    while (j < s.size() && s[j] != '%' && name_char(s, j, len)) j += len;
    if (j < s.size() && s[j] == '%' && j > i + 1) {
      std::string name = s.substr(i + 1, j - i - 1);
      if (const char* v = std::getenv(name.c_str())) out += v;
      else out += s.substr(i, j - i + 1);
      i = j + 1;
    } else {
      out += '%';
      ++i;
    }
  }
  return out;
}

bool windows_form(const std::string& t) {
  return (t.size() >= 3 && std::isalpha(static_cast<unsigned char>(t[0])) && t[1] == ':' && (t[2] == '\\' || t[2] == '/')) ||
         t.rfind("\\\\", 0) == 0;
}

std::string join_components(const std::string& prefix, const std::string& rest, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  auto flush = [&] {
    if (cur.empty() || cur == ".") {
    } else if (cur == "..") {
      if (!parts.empty()) parts.pop_back();
    } else {
      parts.push_back(cur);
    }
    cur.clear();
  };
  for (char c : rest) {
    if (c == '/' || (sep == '\\' && c == '\\')) flush();
    else cur += c;
  }
  flush();
  std::string out = prefix;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

}  // namespace

// Letter case and surrounding white space do not count; the slash and the
// dash forms are the same, as the page reads them.
bool is_cli_switch(const std::string& arg) {
  std::string t = text::ascii_lower(trim(arg));
  if (t.size() < 2 || (t[0] != '/' && t[0] != '-')) return false;
  std::string_view rest = std::string_view(t).substr(1);
  if (rest == "a" || rest == "w" || rest == "p" || rest == "pt") return true;
  return t.size() >= 3 && (t[1] == 'n' || t[1] == 'c') && all_digits(t, 2);
}

std::optional<std::string> percent_decode_arg(const std::string& arg) {
  if (arg.find('%') == std::string::npos) return std::nullopt;
  std::string decoded = text::percent_decode(arg);
  if (decoded == arg || !text::is_valid_utf8(decoded)) return std::nullopt;
  return decoded;
}

std::string absolutize_arg(const std::string& text, const std::string& folder) {
  if (windows_form(text)) {
    std::string prefix = text.rfind("\\\\", 0) == 0 ? "\\\\" : text.substr(0, 2) + "\\";
    return join_components(prefix, text.substr(prefix.size() == 2 ? 2 : 3), '\\');
  }
  if (!text.empty() && text[0] == '/') return join_components("/", text, '/');
  if (folder.empty()) return join_components("", text, '/');
  if (windows_form(folder)) return absolutize_arg(folder + "\\" + text, "");
  return join_components("/", folder + "/" + text, '/');
}

bool path_exists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0;
}

std::vector<std::string> expand_cli_arg(const std::string& arg, const std::string& folder, const PathExists& exists) {
  std::string t = trim(arg);
  std::size_t a = 0, b = t.size();
  while (a < b && t[a] == '"') ++a;
  while (b > a && t[b - 1] == '"') --b;
  t = t.substr(a, b - a);

  std::vector<std::string> candidates;
  auto add = [&](const std::string& c) {
    if (!c.empty() && std::find(candidates.begin(), candidates.end(), c) == candidates.end()) candidates.push_back(c);
  };
  if (t.size() >= 7 && text::equals_ascii_nocase(t.substr(0, 7), "file://")) {
    std::string rest = text::to_valid_utf8(text::percent_decode(t.substr(7)));
    if (rest.rfind("localhost/", 0) == 0) rest = rest.substr(9);
    std::string c;
    if (!rest.empty() && rest[0] == '/') {
      std::string r = rest.substr(1);
      if (r.size() > 1 && std::isalpha(static_cast<unsigned char>(r[0])) && r[1] == ':') c = r;
      else c = rest;
    } else {
      c = "\\\\" + rest;
      std::replace(c.begin(), c.end(), '/', '\\');
    }
    candidates.push_back(c);
  } else {
    add(t);
    std::string expanded = expand_env(t);
    add(expanded);
    if (expanded.find('%') != std::string::npos)
      if (auto d = percent_decode_arg(expanded)) add(*d);
    if (auto d = percent_decode_arg(t)) add(*d);
  }
  for (const auto& c : candidates) {
    std::string resolved = absolutize_arg(c, folder);
    if (exists(resolved)) return {resolved};
  }
  for (const auto& c : candidates) {
    auto last = c.rfind(':');
    if (last == std::string::npos) continue;
    std::string tail = c.substr(last + 1);
    if (tail.empty() || tail.size() > 9 || !all_digits(tail, 0)) continue;
    unsigned long v = std::stoul(tail);
    std::string path_part;
    unsigned long line = 0, col = 0;
    auto prev = last == 0 ? std::string::npos : c.rfind(':', last - 1);
    std::string mid = prev == std::string::npos ? "" : c.substr(prev + 1, last - prev - 1);
    if (prev != std::string::npos && !mid.empty() && mid.size() <= 9 && all_digits(mid, 0) && std::stoul(mid) != 0 &&
        prev >= 2) {
      path_part = c.substr(0, prev);
      line = std::stoul(mid);
      col = v;
    } else if (last >= 2 && v != 0) {
      path_part = c.substr(0, last);
      line = v;
    } else {
      continue;
    }
    std::string resolved = absolutize_arg(path_part, folder);
    if (exists(resolved)) {
      std::vector<std::string> out{"-n" + std::to_string(line)};
      if (col) out.push_back("-c" + std::to_string(col));
      out.push_back(resolved);
      return out;
    }
  }
  if (candidates.empty()) return {""};
  return {absolutize_arg(candidates.size() >= 2 ? candidates[1] : candidates[0], folder)};
}

std::vector<std::string> build_handover_list(const std::vector<std::string>& argv, const std::string& folder,
                                             const PathExists& exists) {
  std::vector<std::string> out;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    std::string arg = text::to_valid_utf8(argv[i]);
    std::string t = trim(arg);
    if (t.empty()) continue;
    if (is_cli_switch(t)) {
      out.push_back(arg);
      continue;
    }
    for (auto& s : expand_cli_arg(arg, folder, exists)) out.push_back(std::move(s));
  }
  return out;
}

}  // namespace penwick

#include "caverla/engine/src/store/names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unicode/uvernum.h>

#include <cstring>
#include <vector>

#include "base/dynlib/dynlib.h"
#include "base/text/text.h"

namespace caverla::store {

namespace text = tramsel::base::text;

namespace {

#define CAVERLA_TEXT(x) #x
// The name after ICU's renaming macros, which carry its version (u_tolower_72).
#define CAVERLA_SYMBOL(x) CAVERLA_TEXT(x)

// ICU's character properties, bound when a name is first made safe or
// lowered: a plug-in that plays and never names a file does not load the
// library, whose relocations cost the process a few dozen page writes.
struct Icu {
  decltype(&u_hasBinaryProperty) has_binary_property;
  decltype(&u_isdigit) is_digit;
  decltype(&u_getIntPropertyValue) int_property_value;
  decltype(&u_tolower) to_lower;
};

template <class F>
void bind(tramsel::base::dynlib::SystemLibrary& lib, F& f, const char* name) {
  f = lib.symbol<F>(name);
  if (!f) tramsel::base::dynlib::missing(lib, name);
}

const Icu& icu() {
  static const Icu bound = [] {
    static auto* lib = new tramsel::base::dynlib::SystemLibrary("libicuuc.so." CAVERLA_SYMBOL(U_ICU_VERSION_MAJOR_NUM));
    Icu f{};
    bind(*lib, f.has_binary_property, CAVERLA_SYMBOL(u_hasBinaryProperty));
    bind(*lib, f.is_digit, CAVERLA_SYMBOL(u_isdigit));
    bind(*lib, f.int_property_value, CAVERLA_SYMBOL(u_getIntPropertyValue));
    bind(*lib, f.to_lower, CAVERLA_SYMBOL(u_tolower));
    return f;
  }();
  return bound;
}

bool is_drive_segment(std::string_view s) {
  return s.size() == 2 && s[1] == ':' && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z'));
}

// Code points of UTF-8 text; invalid bytes come out as U+FFFD.
std::vector<UChar32> code_points(std::string_view s) {
  std::vector<UChar32> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const uint8_t*>(s.data());
  int32_t i = 0, n = int32_t(s.size());
  while (i < n) {
    UChar32 c;
    U8_NEXT(p, i, n, c);
    out.push_back(c < 0 ? 0xFFFD : c);
  }
  return out;
}

void append_utf8(std::string& out, UChar32 c) {
  uint8_t buf[4];
  int32_t len = 0;
  UBool error = false;
  U8_APPEND(buf, len, 4, c, error);
  if (!error) out.append(reinterpret_cast<const char*>(buf), std::size_t(len));
}

std::string from_code_points(const std::vector<UChar32>& cps, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) append_utf8(out, cps[i]);
  return out;
}

std::string_view trim_char(std::string_view s, char c) {
  while (!s.empty() && s.front() == c) s.remove_prefix(1);
  while (!s.empty() && s.back() == c) s.remove_suffix(1);
  return s;
}

std::string first_characters(std::string_view s, std::size_t count) {
  std::vector<UChar32> cps = code_points(s);
  if (cps.size() <= count) return std::string(s);
  return from_code_points(cps, 0, count);
}

}  // namespace

std::string normalize_folder_path(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = text::trim_unicode_space(path.substr(start, end - start));
    // A drive prefix could make a joined path leave the tree on some systems.
    if (seg.size() > 2 && is_drive_segment(seg.substr(0, 2))) seg = text::trim_unicode_space(seg.substr(2));
    if (!seg.empty() && seg != "." && seg != ".." && !is_drive_segment(seg)) {
      if (!out.empty()) out += '/';
      out += seg;
    }
    start = end + 1;
  }
  return out;
}

bool is_reserved_device_name(std::string_view stem) {
  std::string_view head = stem.substr(0, stem.find('.'));
  static constexpr std::string_view plain[] = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view r : plain)
    if (text::equals_ascii_nocase(head, r)) return true;
  if (head.size() == 4 && head[3] >= '1' && head[3] <= '9' &&
      (text::equals_ascii_nocase(head.substr(0, 3), "COM") || text::equals_ascii_nocase(head.substr(0, 3), "LPT")))
    return true;
  return false;
}

std::string file_stem_for(std::string_view name) {
  std::string mapped;
  mapped.reserve(name.size());
  for (char c : name) {
    if (std::strchr("\"*/:<>?\\|", c) != nullptr && c != '\0') mapped += '-';
    else if (static_cast<unsigned char>(c) < 0x20) continue;
    else mapped += c;
  }
  std::string_view t = trim_char(trim_char(mapped, ' '), '.');
  std::string stem = first_characters(t, 96);
  if (stem.empty()) return "Untitled";
  // Names like "aux" cannot be files on some systems; keep every tree portable.
  if (is_reserved_device_name(stem)) stem += '_';
  return stem;
}

std::filesystem::path preset_file_path(const std::filesystem::path& folder, std::string_view name) {
  return folder / (file_stem_for(name) + "." + std::string(kPresetExtension));
}

std::string safe_file_name(std::string_view input) {
  std::string mapped;
  const Icu& u = icu();
  for (UChar32 c : code_points(input)) {
    bool keep = u.has_binary_property(c, UCHAR_ALPHABETIC) || u.is_digit(c) ||
                u.int_property_value(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE ||
                (c < 0x80 && std::strchr(" -_.()&'+,", char(c)) != nullptr && c != 0);
    if (keep) append_utf8(mapped, c);
    else mapped += '_';
  }
  std::string_view t = text::trim_unicode_space(mapped);
  t = trim_char(t, '.');
  t = text::trim_unicode_space(t);
  std::string out = t.empty() ? std::string("Untitled") : std::string(t);
  if (is_reserved_device_name(out)) return out + "_";
  return first_characters(out, 96);
}

std::string safe_folder_path(std::string_view path) {
  std::string normal = normalize_folder_path(path);
  std::string out;
  std::size_t start = 0;
  while (start < normal.size()) {
    std::size_t end = normal.find('/', start);
    if (end == std::string::npos) end = normal.size();
    if (!out.empty()) out += '/';
    out += safe_file_name(std::string_view(normal).substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string unicode_lower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  const Icu& u = icu();
  for (UChar32 c : code_points(s)) append_utf8(out, u.to_lower(c));
  return out;
}

std::string os_error_text(int error) { return std::strerror(error); }

}  // namespace caverla::store

#include "tonewright/app/store/tree.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "base/text/text.h"
#include "tonewright/engine/src/datadir/data_dir.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;

fs::path patches_dir() { return synth_data_dir() / "patches"; }
fs::path users_dir() { return patches_dir() / "Users"; }
fs::path factory_patches_dir() { return patches_dir() / "factory"; }
fs::path converted_dir() { return patches_dir() / "converted"; }
fs::path exports_dir() { return patches_dir() / "exports"; }
fs::path sequences_dir() { return patches_dir() / "sequences"; }

namespace {

// Calls `f(code_point, bytes)` for each character; an invalid byte is -1.
template <class F>
void each_char(std::string_view s, F f) {
  std::int32_t i = 0;
  const auto n = static_cast<std::int32_t>(s.size());
  while (i < n) {
    const std::int32_t start = i;
    UChar32 c;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(s.data()), i, n, c);
    f(c, s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
  }
}

bool is_letter_or_digit(UChar32 c) {
  return c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                    u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE);
}

std::string_view trim_dots(std::string_view s) {
  while (!s.empty() && s.front() == '.') s.remove_prefix(1);
  while (!s.empty() && s.back() == '.') s.remove_suffix(1);
  return s;
}

constexpr std::uint32_t fnv1a(std::string_view s) {
  std::uint32_t h = 2166136261u;
  for (unsigned char b : s) {
    h ^= b;
    h *= 16777619u;
  }
  return h;
}

}  // namespace

bool is_reserved_device_name(std::string_view name) {
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  for (std::string_view r : plain)
    if (text::equals_ascii_nocase(name, r)) return true;
  if (name.size() == 4 && name[3] >= '1' && name[3] <= '9')
    return text::equals_ascii_nocase(name.substr(0, 3), "COM") || text::equals_ascii_nocase(name.substr(0, 3), "LPT");
  return false;
}

std::string safe_name(std::string_view display) {
  std::string mapped;
  mapped.reserve(display.size());
  each_char(display, [&](UChar32 c, std::string_view bytes) {
    if (c == ' ' || c == '-' || c == '.' || c == '_' || is_letter_or_digit(c)) mapped.append(bytes);
    else mapped.push_back('_');
  });
  const std::string_view kept = trim_dots(text::trim_unicode_space(mapped));
  if (kept.empty()) return "Untitled";
  std::string out(kept);
  if (is_reserved_device_name(kept.substr(0, kept.find('.')))) out.push_back('_');
  return out;
}

std::string ascii_safe_name(std::string_view display) {
  std::string mapped;
  mapped.reserve(display.size());
  each_char(display, [&](UChar32 c, std::string_view) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ' ';
    mapped.push_back(keep ? static_cast<char>(c) : '_');
  });
  const std::string_view kept = text::trim_unicode_space(mapped);
  if (kept.empty()) return "Untitled";
  std::string out(kept);
  if (is_reserved_device_name(kept)) out.push_back('_');
  return out;
}

std::string patch_file_name(std::string_view name) {
  std::string stem = ascii_safe_name(name);
  for (char& c : stem)
    if (c == ' ') c = '_';
  bool plain = !name.empty();
  for (unsigned char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-')) plain = false;
  if (!plain) {
    char hash[8];
    std::snprintf(hash, sizeof hash, "%06x", static_cast<unsigned>(fnv1a(name) & 0xFFFFFFu));
    stem += '-';
    stem += hash;
  }
  return stem + "." + std::string(kPatchExtension);
}

std::string one_line(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  each_char(s, [&](UChar32 c, std::string_view bytes) {
    if ((c >= 0 && c < 0x20) || (c >= 0x7F && c <= 0x9F)) out.push_back(' ');
    else out.append(bytes);
  });
  return out;
}

UserFolder resolve_user_folder(std::string_view folder) {
  std::vector<std::string_view> pieces;
  bool any = false;
  std::size_t start = 0;
  while (start <= folder.size()) {
    std::size_t end = folder.find('/', start);
    if (end == std::string_view::npos) end = folder.size();
    const std::string_view piece = text::trim_unicode_space(folder.substr(start, end - start));
    if (!piece.empty()) {
      any = true;
      if (!text::equals_ascii_nocase(piece, "users")) pieces.push_back(piece);
    }
    start = end + 1;
  }
  UserFolder out;
  out.path = users_dir();
  if (!any) {
    out.relative = "Untitled";
    out.path /= "Untitled";
    return out;
  }
  for (std::string_view piece : pieces) {
    const std::string clean = safe_name(piece);
    if (!out.relative.empty()) out.relative += '/';
    out.relative += clean;
    out.path /= clean;
  }
  return out;
}

std::string_view extension_of(const fs::path& path) {
  const std::string& s = path.native();
  const std::size_t slash = s.rfind('/');
  const std::string_view name = std::string_view(s).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {};
  return name.substr(dot + 1);
}

std::string display_path(const fs::path& path) { return text::to_valid_utf8(path.native()); }

std::string system_error_text(std::string_view what, int error_number) {
  return std::string(what) + ": " + std::generic_category().message(error_number);
}

bool lies_inside(const fs::path& inner, const fs::path& outer) {
  auto i = inner.begin();
  for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator
    if (i == inner.end() || *i != *o) return false;
  }
  return i != inner.end();
}

CheckedPath validate_patch_path(std::string_view path, const fs::path& root) {
  CheckedPath out;
  const fs::path given{std::string(path)};
  if (extension_of(given) != kPatchExtension) {
    out.error = "not a patch file: " + std::string(path);
    return out;
  }
  std::error_code ec;
  fs::path canonical = fs::canonical(given, ec);
  if (ec) {
    out.error = std::string(path) + ": " + ec.message();
    return out;
  }
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) {
    out.error = display_path(root) + ": " + ec.message();
    return out;
  }
  if (!lies_inside(canonical, canonical_root)) {
    out.error = std::string(path) + " is outside the patch folder";
    return out;
  }
  out.path = std::move(canonical);
  return out;
}

std::string delete_file(const fs::path& path) {
  if (::unlink(path.c_str()) == 0) return {};
  return system_error_text(display_path(path), errno);
}

}  // namespace tonewright

#include "base/files/picked.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace tramsel::base::files {

namespace fs = std::filesystem;

std::optional<fs::path> resolved_path(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::error_code ec;
  fs::path p = fs::absolute(fs::path(std::string(path)), ec);
  // A link that leads nowhere yet is left as written by weakly_canonical, but
  // a file made through it lands where it points: follow such links too.
  for (int links = 0; !ec && links < 40; ++links) {
    p = fs::weakly_canonical(p, ec);
    if (ec) break;
    fs::path prefix;
    bool followed = false;
    for (const fs::path& part : p) {
      prefix /= part;
      std::error_code missing;  // a part that is not there is no link
      if (!fs::is_symlink(fs::symlink_status(prefix, missing))) continue;
      fs::path target = fs::read_symlink(prefix, ec);
      if (ec) return std::nullopt;
      const fs::path rest = p.lexically_relative(prefix);
      p = (target.is_absolute() ? target : prefix.parent_path() / target) / rest;
      followed = true;
      break;
    }
    if (!followed) return p.lexically_normal();
  }
  return std::nullopt;
}

bool lies_inside(const fs::path& path, const fs::path& folder) {
  std::error_code ec;
  fs::path base = fs::weakly_canonical(folder, ec);
  if (ec || base.empty()) return false;
  // A folder given with a trailing separator ends in an empty part.
  auto end = base.end();
  if (base.has_relative_path() && base.filename().empty()) --end;
  auto [a, b] = std::mismatch(base.begin(), end, path.begin(), path.end());
  return a == end && b != path.end() && !b->empty();
}

void PickedPaths::remember(std::string_view path) {
  std::optional<fs::path> p = resolved_path(path);
  if (!p) return;
  std::lock_guard g(lock_);
  picked_.insert(std::move(*p));
}

bool PickedPaths::picked(const fs::path& resolved) const {
  std::lock_guard g(lock_);
  return picked_.count(resolved) != 0;
}

std::optional<fs::path> PickedPaths::admit(std::string_view path, std::initializer_list<fs::path> folders) const {
  std::optional<fs::path> p = resolved_path(path);
  if (!p) return std::nullopt;
  if (picked(*p)) return p;
  for (const fs::path& f : folders)
    if (lies_inside(*p, f)) return p;
  return std::nullopt;
}

}  // namespace tramsel::base::files

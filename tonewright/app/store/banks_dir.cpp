#include "tonewright/app/store/banks_dir.h"

#include <system_error>

namespace tonewright {

namespace fs = std::filesystem;

namespace {

bool holds_hydra_entry(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return false;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    if (has_hydra_extension(it->path())) return true;
  }
  return false;
}

std::vector<fs::path> start_folders() {
  std::vector<fs::path> starts;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  if (!ec) starts.push_back(cwd);
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && exe.has_parent_path()) starts.push_back(exe.parent_path());
  return starts;
}

}  // namespace

bool has_hydra_extension(const fs::path& p) { return p.extension().string() == ".hydra"; }

std::optional<fs::path> find_patch_banks_dir_from(const std::vector<fs::path>& starts) {
  for (const fs::path& start : starts) {
    fs::path f = start;
    for (int level = 0; level <= 5; ++level) {
      const fs::path candidate = f / "Info" / "patches";
      if (holds_hydra_entry(candidate)) return candidate;
      if (!f.has_relative_path() || f.parent_path() == f) break;
      f = f.parent_path();
    }
  }
  return std::nullopt;
}

std::optional<fs::path> find_patch_banks_dir() { return find_patch_banks_dir_from(start_folders()); }

}  // namespace tonewright

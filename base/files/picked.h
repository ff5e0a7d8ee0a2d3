// The rule for paths that a page sends: a path is taken when the user picked
// it in a system dialog during this session, or when it lies inside one of
// the product's own folders, both judged after links and ".." are resolved.
//
//   PickedPaths picked;
//   picked.remember(chosen);                      // what the dialog answered
//   if (auto p = picked.admit(path, {data_dir})) read(*p);
#pragma once

#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

namespace tramsel::base::files {

// `path` with links and ".." resolved as far as it exists; nothing for an
// empty path or one the file system cannot resolve.
std::optional<std::filesystem::path> resolved_path(std::string_view path);

// Whether the resolved `path` lies below `folder` (resolved here), not the folder itself.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

// What the user picked; safe to share between threads.
class PickedPaths {
 public:
  void remember(std::string_view path);
  bool picked(const std::filesystem::path& resolved) const;
  // The resolved path when it was picked or lies inside one of `folders`.
  std::optional<std::filesystem::path> admit(std::string_view path,
                                             std::initializer_list<std::filesystem::path> folders) const;

 private:
  mutable std::mutex lock_;
  std::set<std::filesystem::path> picked_;
};

}  // namespace tramsel::base::files

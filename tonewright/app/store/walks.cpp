#include "tonewright/app/store/walks.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/text/text.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;

namespace {

// The names of a folder's entries in listing order; none when it cannot be opened.
std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

// The folders open on the way down, by device and inode, so a link back up is not entered.
struct Ancestors {
  std::vector<std::pair<dev_t, ino_t>> open;
  bool enter(const struct stat& st) {
    for (const auto& a : open)
      if (a.first == st.st_dev && a.second == st.st_ino) return false;
    open.emplace_back(st.st_dev, st.st_ino);
    return true;
  }
  void leave() { open.pop_back(); }
};

// Depth-first, pre-order; `visit(path, name, is_folder)` answers whether to enter a folder.
template <class Visit>
void walk(const fs::path& folder, Ancestors& up, Visit& visit) {
  for (const std::string& name : entry_names(folder)) {
    const fs::path p = folder / name;
    struct stat st;
    const bool is_folder = ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (visit(p, name, is_folder) && is_folder && up.enter(st)) {
      walk(p, up, visit);
      up.leave();
    }
  }
}

template <class Visit>
void walk_from(const fs::path& folder, Visit visit) {
  Ancestors up;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  up.enter(st);
  walk(folder, up, visit);
}

std::uint64_t count_with_extension(const fs::path& folder, std::string_view extension) {
  std::uint64_t n = 0;
  walk_from(folder, [&](const fs::path& p, const std::string&, bool is_folder) {
    if (!is_folder && extension_of(p) == extension) ++n;
    return true;
  });
  return n;
}

}  // namespace

bool is_patch_file(const fs::path& path) {
  if (extension_of(path) != kPatchExtension) return false;
  struct stat st;
  return !(::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

std::uint64_t count_patch_files(const fs::path& folder) { return count_with_extension(folder, kPatchExtension); }
std::uint64_t count_fx_preset_files(const fs::path& folder) { return count_with_extension(folder, "zqfx"); }

FolderAndPatchCount count_folders_and_patches(const fs::path& folder) {
  FolderAndPatchCount n;
  walk_from(folder, [&](const fs::path& p, const std::string&, bool is_folder) {
    if (is_folder) ++n.folders;
    else if (extension_of(p) == kPatchExtension) ++n.patches;
    return true;
  });
  return n;
}

void collect_patch_files(const fs::path& folder, std::vector<fs::path>& out) {
  walk_from(folder, [&](const fs::path& p, const std::string&, bool is_folder) {
    if (!is_folder && extension_of(p) == kPatchExtension) out.push_back(p);
    return true;
  });
}

void list_subfolders(const fs::path& root, const fs::path& folder, int depth, std::vector<std::string>& out) {
  if (depth > 8) return;
  Ancestors up;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  up.enter(st);
  // Depth is counted from `folder`; the visitor sees each folder's own depth.
  struct Frame {
    const fs::path& root;
    std::vector<std::string>& out;
  } f{root, out};
  auto rec = [&](auto& self, const fs::path& dir, int level) -> void {
    if (level > 8) return;
    for (const std::string& name : entry_names(dir)) {
      const fs::path p = dir / name;
      struct stat s;
      if (::stat(p.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) continue;
      if (!text::is_valid_utf8(name) || name.starts_with('.')) continue;
      const fs::path rel = p.lexically_relative(f.root);
      std::string t = rel.empty() || *rel.begin() == ".." ? name : text::to_valid_utf8(rel.generic_string());
      for (char& c : t)
        if (c == '\\') c = '/';
      f.out.push_back(std::move(t));
      if (up.enter(s)) {
        self(self, p, level + 1);
        up.leave();
      }
    }
  };
  rec(rec, folder, depth);
}

void list_relative_folders(const fs::path& folder, const fs::path& prefix, std::vector<std::string>& out) {
  Ancestors up;
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  up.enter(st);
  auto rec = [&](auto& self, const fs::path& dir, const fs::path& pre) -> void {
    for (const std::string& name : entry_names(dir)) {
      const fs::path p = dir / name;
      struct stat s;
      if (::stat(p.c_str(), &s) != 0 || !S_ISDIR(s.st_mode)) continue;
      const fs::path rel = pre / name;
      std::string t;
      for (const fs::path& c : rel) {
        if (c.empty() || c == "." || c == "/") continue;
        if (!t.empty()) t += '/';
        t += text::to_valid_utf8(c.native());
      }
      out.push_back(std::move(t));
      if (up.enter(s)) {
        self(self, p, rel);
        up.leave();
      }
    }
  };
  rec(rec, folder, prefix);
}

void clear_read_only_tree(const fs::path& path) {
  struct stat st;
  // Never through a link: a link's target may lie outside the tree.
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
  if (!(st.st_mode & S_IWUSR)) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  if (!S_ISDIR(st.st_mode)) return;
  for (const std::string& name : entry_names(path)) clear_read_only_tree(path / name);
}

void remove_patch_files(const fs::path& folder, std::uint64_t& removed) {
  for (const std::string& name : entry_names(folder)) {
    const fs::path p = folder / name;
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      remove_patch_files(p, removed);
      if (entry_names(p).empty()) ::rmdir(p.c_str());
    } else if (extension_of(p) == kPatchExtension) {
      // A link named like a patch file is removed as the link.
      ::unlink(p.c_str());
      ++removed;
    }
  }
}

}  // namespace tonewright

#include "tonewright/app/store/user_folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/text/text.h"
#include "tonewright/app/store/tree.h"
#include "tonewright/app/store/walks.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;

namespace {

bool exists_any(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

// Whether the folder can be read and holds no entry; false when unreadable.
bool readable_and_empty(const fs::path& p) {
  DIR* d = ::opendir(p.c_str());
  if (!d) return false;
  bool empty = true;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(d);
  return empty;
}

// Removes a folder with everything inside, or a single entry; a link is removed as the link.
std::error_code remove_entry(const fs::path& p) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(p, ec);
  if (ec) return ec;
  if (fs::is_directory(st)) fs::remove_all(p, ec);
  else fs::remove(p, ec);
  return ec;
}

std::string folder_list_for_message(const fs::path& users) {
  std::vector<std::string> found;
  list_relative_folders(users, {}, found);
  std::sort(found.begin(), found.end());
  if (found.empty()) return "none";
  const bool cut = found.size() > 40;
  if (cut) found.resize(40);
  std::string out;
  for (const std::string& f : found) {
    if (!out.empty()) out += ", ";
    out += f;
  }
  if (cut) out += ", \xE2\x80\xA6";
  return out;
}

}  // namespace

std::vector<std::string> list_user_folders() {
  std::vector<std::string> out;
  const fs::path users = users_dir();
  list_subfolders(users, users, 0, out);
  std::sort(out.begin(), out.end());
  return out;
}

Answer<std::string> create_user_folder(std::string_view name) {
  const UserFolder f = resolve_user_folder(name);
  if (text::trim_unicode_space(f.relative).empty() || f.relative == "Untitled")
    return Answer<std::string>::fail("a folder needs a name");
  std::error_code ec;
  fs::create_directories(f.path, ec);
  if (ec) return Answer<std::string>::fail(display_path(f.path) + ": " + ec.message());
  return answer(f.relative);
}

Answer<std::uint64_t> delete_user_folder(std::string_view folder) {
  const UserFolder f = resolve_user_folder(folder);
  if (f.relative.empty())
    return Answer<std::uint64_t>::fail(
        "that is the Users root, not a folder \xE2\x80\x94 use \"Delete everything in Users\"");
  const fs::path users = users_dir();
  const fs::path nested = users / "Users";
  const fs::path rel{f.relative};
  std::vector<fs::path> matches;
  for (const fs::path& candidate : {users / rel, nested / rel})
    if (exists_any(candidate) && std::find(matches.begin(), matches.end(), candidate) == matches.end())
      matches.push_back(candidate);
  if (matches.empty())
    return Answer<std::uint64_t>::fail("there is no folder called \"" + f.relative + "\" anywhere under " +
                                       display_path(users) + ". Folders found there: " + folder_list_for_message(users));
  std::uint64_t total = 0;
  for (const fs::path& m : matches) {
    total += count_patch_files(m);
    clear_read_only_tree(m);
    if (std::error_code ec = remove_entry(m)) return Answer<std::uint64_t>::fail(display_path(m) + ": " + ec.message());
  }
  if (exists_any(nested)) {
    for (const fs::path& m : matches) {
      for (fs::path q = m.parent_path(); lies_inside(q, nested) && readable_and_empty(q); q = q.parent_path())
        if (::rmdir(q.c_str()) != 0) break;
    }
    if (readable_and_empty(nested)) ::rmdir(nested.c_str());
  }
  return answer(total);
}

Answer<ClearedUsers> delete_all_user_patches() {
  const fs::path users = users_dir();
  struct stat st;
  if (::stat(users.c_str(), &st) != 0) return answer(ClearedUsers{});
  // What is removed: a link goes as the link, so what it points at is not counted.
  const FolderAndPatchCount n = count_folders_and_patches(users, false);
  const ClearedUsers counts{n.folders, n.patches};
  std::vector<fs::path> entries;
  DIR* d = ::opendir(users.c_str());
  if (!d) return Answer<ClearedUsers>::fail("cannot read " + display_path(users));
  while (dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") entries.push_back(users / std::string(name));
  }
  ::closedir(d);
  std::vector<std::string> failures;
  for (const fs::path& p : entries) {
    clear_read_only_tree(p);
    if (std::error_code ec = remove_entry(p)) failures.push_back(display_path(p) + ": " + ec.message());
  }
  if (!failures.empty())
    return Answer<ClearedUsers>::fail("cleared " + std::to_string(counts.folders) + " folder(s) and " +
                                      std::to_string(counts.patches) + " patch(es), but " +
                                      std::to_string(failures.size()) + " item(s) could not be removed \xE2\x80\x94 " +
                                      failures.front());
  return answer(counts);
}

std::string default_export_dir() { return display_path(exports_dir()); }

}  // namespace tonewright

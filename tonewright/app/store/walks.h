// Recursive walks over the library's folder trees: counting and collecting
// patch files, listing folders as relative texts, clearing read-only marks
// and sweeping patch files out of a folder. None reports an error (an
// unreadable folder adds nothing) and none sorts. Folders reached through a
// link are walked like any folder, except by the two walks that change
// things, which never follow a link; a cycle of links is never entered twice.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tonewright {

// Whether an entry is a patch file: not a folder, extension exactly "tonewright".
bool is_patch_file(const std::filesystem::path& path);

std::uint64_t count_patch_files(const std::filesystem::path& folder);
struct FolderAndPatchCount {
  std::uint64_t folders = 0, patches = 0;
};
FolderAndPatchCount count_folders_and_patches(const std::filesystem::path& folder);
std::uint64_t count_fx_preset_files(const std::filesystem::path& folder);

// Appends the full path of every patch file below `folder`, in walk order.
void collect_patch_files(const std::filesystem::path& folder, std::vector<std::filesystem::path>& out);

// Relative texts ("a/b") of the folders below `root`, down to 9 levels;
// names that begin with "." or are not valid UTF-8 are left out with
// everything inside them. Start with `folder` = `root` and `depth` 0.
void list_subfolders(const std::filesystem::path& root, const std::filesystem::path& folder, int depth,
                     std::vector<std::string>& out);

// Relative texts of every folder below `folder` at any depth, each name's
// invalid bytes as U+FFFD. Start with an empty `prefix`.
void list_relative_folders(const std::filesystem::path& folder, const std::filesystem::path& prefix,
                           std::vector<std::string>& out);

// Gives the owner write permission back on `path` and everything below it.
void clear_read_only_tree(const std::filesystem::path& path);

// Deletes every patch file below `folder` (counting each, also a failed
// delete) and removes sub-folders it leaves empty; `folder` itself stays.
void remove_patch_files(const std::filesystem::path& folder, std::uint64_t& removed);

}  // namespace tonewright

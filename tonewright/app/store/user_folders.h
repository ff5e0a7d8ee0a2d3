// The user's own folders below the Users root: listing, creating, deleting
// one by its relative path, clearing the whole Users tree, and the default
// folder of soundbank exports. The Users root itself is never deleted, and
// deleting never follows a link out of the tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/app/store/answer.h"

namespace tonewright {

// Relative folder texts below the Users root, byte order, 9 levels deep.
std::vector<std::string> list_user_folders();
// The created folder's relative text.
Answer<std::string> create_user_folder(std::string_view name);
// How many patch files the deleted folders held.
Answer<std::uint64_t> delete_user_folder(std::string_view folder);
struct ClearedUsers {
  std::uint64_t folders = 0, patches = 0;
};
// What was below the Users root before it was emptied.
Answer<ClearedUsers> delete_all_user_patches();
std::string default_export_dir();

}  // namespace tonewright

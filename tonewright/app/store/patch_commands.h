// The panel's commands on single patch files: save the edited patch into a
// user folder, load any patch of the library, copy one into a user folder,
// rename or move a user patch, delete a user patch. Patches are named by the
// full path of their file; only the Users tree can be changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tonewright/app/store/answer.h"

namespace tonewright {

// The written file's path.
Answer<std::string> save_patch(std::string_view name, std::string_view folder, std::string_view mood,
                               std::string params_json);
// The patch document as JSON text, with its full step sequence.
Answer<std::string> load_qelpatch(std::string_view path);
// The new file's path; a name already taken in the folder gets " 2", " 3" ...
Answer<std::string> copy_patch(std::string_view path, std::optional<std::string> category,
                               std::optional<std::string> name);
// The file's path after the move.
Answer<std::string> move_patch(std::string_view path, std::optional<std::string> name,
                               std::optional<std::string> category);
// Empty, or the sentence why the file stays.
std::string delete_patch(std::string_view path);

}  // namespace tonewright

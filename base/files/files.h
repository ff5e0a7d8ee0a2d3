// Whole-file writes that never leave a damaged file behind: the bytes go to a
// temporary file beside the target, which then replaces it by a rename.
//
//   if (int e = files::write_atomically(path, text)) report(os_error_text(e));
#pragma once

#include <string>
#include <string_view>

namespace tramsel::base::files {

// Returns 0, or the errno of the step that failed; on failure the target is
// as it was and no temporary file is left. A target that is a symbolic link
// keeps being one: the file it names is replaced.
int write_atomically(const std::string& path, std::string_view bytes);

}  // namespace tramsel::base::files

// Version-control information for one file: whether a git working tree
// holds it, the checked-out branch, and the file's text in the last commit.
// git itself is an outside program, found on PATH only.
//
//   auto info = read_git_info(state, {"C", {"src", "main.cpp"}});
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "penwick/src/lib/app_state.h"

namespace penwick {

struct GitInfo {
  std::string branch;
  std::optional<std::string> head;  // text in HEAD with "\n" line ends; none when not committed, failed or over 8 MiB
  std::string to_json() const;
};

// Standard output of `git -C folder args...` when it ends with exit code 0
// within 8 MiB of output; none otherwise (also when git cannot start).
std::optional<std::string> run_git(const std::string& folder, const std::vector<std::string>& args);

// None when no repository encloses the file or git cannot tell; the resolver's sentence for a bad drive or path.
std::variant<std::optional<GitInfo>, std::string> read_git_info(AppState& s, const DrivePath& file);

}  // namespace penwick

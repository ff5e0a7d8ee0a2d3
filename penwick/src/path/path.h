// The program's entry on the user's PATH (the "Path" value of
// HKEY_CURRENT_USER\Environment in the emulated registry), and the system
// launchers behind `sys_open`, `sys_run`, `sys_terminal` and `sys_open_url`.
#pragma once

#include <optional>
#include <string>

#include "platform/os/os.h"
#include "platform/os/registry.h"

namespace penwick {

std::string normalize_path_entry(const std::string& entry);
// Empty on success, else the error sentence. `exe_dir` is the folder to register.
std::string register_on_path(tramsel::platform::os::Registry& registry, const std::optional<std::string>& exe_dir);

// Each answers empty on success, else the command's error sentence.
std::string open_with_default_app(tramsel::platform::os::Launcher& launcher, const std::string& path);
std::string run_command_line(tramsel::platform::os::Launcher& launcher, const std::string& line, const std::string& folder);
std::string open_terminal(tramsel::platform::os::Launcher& launcher, const std::string& folder);
std::string open_url(tramsel::platform::os::Launcher& launcher, const std::string& url);

}  // namespace penwick

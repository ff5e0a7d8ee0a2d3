// The program's entry on the user's PATH (a link in ~/.local/bin, the
// per-user program folder of the desktop), and the system launchers behind
// `sys_open`, `sys_run`, `sys_terminal` and `sys_open_url`.
#pragma once

#include <optional>
#include <string>

#include "platform/os/os.h"

namespace penwick {

// Makes the program `exe` (the running executable) startable by name: its
// folder is on PATH already, or ~/.local/bin holds a link to it under its
// name. Empty on success, else the error sentence.
std::string register_on_path(const std::optional<std::string>& exe);

// Each answers empty on success, else the command's error sentence.
std::string open_with_default_app(tramsel::platform::os::Launcher& launcher, const std::string& path);
std::string run_command_line(tramsel::platform::os::Launcher& launcher, const std::string& line, const std::string& folder,
                             const std::vector<std::string>& args = {});
std::string open_terminal(tramsel::platform::os::Launcher& launcher, const std::string& folder);
std::string open_url(tramsel::platform::os::Launcher& launcher, const std::string& url);

}  // namespace penwick

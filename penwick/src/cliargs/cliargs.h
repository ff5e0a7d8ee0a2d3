// The command line as a hand-over list: switches ("/a", "/w", "/p", "/pt",
// "-n<line>", "-c<col>") kept as typed, every other argument expanded into
// one absolute path, optionally preceded by line and column switches taken
// from a "name:line[:col]" suffix. Used for the program's own arguments
// (`cli_args`) and for a second launch's (the "penwick-cli-args" event).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace penwick {

using PathExists = std::function<bool(const std::string&)>;

bool is_cli_switch(const std::string& arg);
std::optional<std::string> percent_decode_arg(const std::string& arg);
// Windows forms ("C:\x", "\\srv\x") keep "\" between components, others "/".
std::string absolutize_arg(const std::string& text, const std::string& folder);
std::vector<std::string> expand_cli_arg(const std::string& arg, const std::string& folder, const PathExists& exists);
// Every argument after the first (the program path).
std::vector<std::string> build_handover_list(const std::vector<std::string>& argv, const std::string& folder,
                                             const PathExists& exists);
bool path_exists(const std::string& path);

}  // namespace penwick

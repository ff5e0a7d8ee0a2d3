// The editor's data folder: PENWICK_DATA_DIR when set (portable mode sets it
// at start-up), else "Penwick" in the user's roaming data folder; and the
// portable test ("portable.dat" beside the executable).
#pragma once

#include <optional>
#include <string>

namespace penwick {

std::optional<std::string> data_dir();
// "<exe folder>/data" when a file (not a folder) "portable.dat" lies beside
// the executable, after trying to create it; `exe_dir` defaults to the real one.
std::optional<std::string> portable_data_dir(std::optional<std::string> exe_dir = std::nullopt);
bool is_portable(std::optional<std::string> exe_dir = std::nullopt);
// Creates a folder with all missing parents; 0, or the errno of the failure.
int mkdir_all(const std::string& path);
// The same as a flag; errno tells the failure.
bool make_dirs(const std::string& path);

}  // namespace penwick

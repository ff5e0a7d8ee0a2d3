// Where the reverb keeps its per-user files.
#pragma once

#include <filesystem>

namespace caverla::paths {

// CAVERLA_DATA_DIR when it names an absolute folder, else "caverla" in the
// roaming application-data folder, else in the user's own configuration
// folder from the password database, else in the temporary folder: never a
// folder relative to the host's working directory. Creates nothing and
// cannot fail.
std::filesystem::path data_dir();

// The user impulse folder: "ir" in the data folder.
inline std::filesystem::path user_ir_dir() { return data_dir() / "ir"; }

}  // namespace caverla::paths

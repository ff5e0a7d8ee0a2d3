// The patch-banks folder: "Info/patches" holding at least one Hydra bank
// archive (".hydra"), found by searching upwards from the working folder and
// from the running program's folder. The wavetable catalogue looks for its
// "Wavetables" folder there too.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

namespace tonewright {

// The first "Info/patches" that holds an entry with the extension exactly
// "hydra", looking at each start folder and up to five of its parents.
std::optional<std::filesystem::path> find_patch_banks_dir();
// The same search from given start folders (the working and program folders in use).
std::optional<std::filesystem::path> find_patch_banks_dir_from(const std::vector<std::filesystem::path>& starts);

// Whether a name has the extension exactly "hydra" (".hydra" alone has none).
bool has_hydra_extension(const std::filesystem::path& p);

}  // namespace tonewright

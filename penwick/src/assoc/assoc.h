// Per-user file associations in the emulated registry: which program opens
// an extension (HKEY_CURRENT_USER\Software\Classes\.<ext>), taking an
// extension over as "Penwick.<ext>" after backing up its handler in
// "file-associations.json", and putting the backed-up handler back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/os/registry.h"

namespace penwick {

std::string normalize_extension(const std::string& ext);
// Empty when the normalised extension may name a registry key, else the sentence.
std::string check_extension(const std::string& normalized);
std::optional<std::string> assoc_backup_path();

// JSON answers of the four commands.
std::string assoc_status(tramsel::platform::os::Registry& reg, const std::vector<std::string>& exts);
std::string assoc_set(tramsel::platform::os::Registry& reg, const std::vector<std::string>& exts,
                      const std::optional<std::string>& program);
std::string assoc_restore(tramsel::platform::os::Registry& reg, const std::vector<std::string>& exts);
std::string assoc_restore_all(tramsel::platform::os::Registry& reg);

}  // namespace penwick

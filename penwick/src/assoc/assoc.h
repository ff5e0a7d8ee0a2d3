// Per-user file associations on the desktop: which program opens files of an
// extension (the user's default application for the MIME type the shared
// MIME database gives the extension), taking an extension over for the
// editor's desktop entry "penwick.desktop" after backing up its handler in
// "file-associations.json", and putting the backed-up handler back.
#pragma once

#include <optional>
#include <string>
#include <vector>


namespace penwick {

std::string normalize_extension(const std::string& ext);
// Empty when the normalised extension may name a glob and a MIME type, else the sentence.
std::string check_extension(const std::string& normalized);
std::optional<std::string> assoc_backup_path();

// JSON answers of the four commands.
std::string assoc_status(const std::vector<std::string>& exts);
// `program` is the running executable, which the desktop entry starts.
std::string assoc_set(const std::vector<std::string>& exts, const std::optional<std::string>& program);
std::string assoc_restore(const std::vector<std::string>& exts);
std::string assoc_restore_all();

}  // namespace penwick

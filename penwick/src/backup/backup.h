// The store of unsaved texts: one UTF-8 file a key, "zb-<escaped key>.txt",
// in the "backups" folder of the data folder, each replaced whole through a
// part file. Errors are the system's text with " (os error N)", or
// "No app data folder".
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace penwick {

std::string backup_file_name(const std::string& key);
// The key of a backup file name, or none when the name is no backup file.
std::optional<std::string> backup_key_of(const std::string& file_name);

template <class T>
using BackupResult = std::variant<T, std::string>;  // value, or the error text

struct Nothing {};

BackupResult<std::optional<std::string>> read_backup(const std::string& key);
BackupResult<Nothing> write_backup(const std::string& key, const std::string& text);
BackupResult<Nothing> delete_backup(const std::string& key);
BackupResult<std::vector<std::string>> list_backup_keys();

}  // namespace penwick

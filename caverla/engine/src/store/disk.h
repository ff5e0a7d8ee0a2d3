// The store's file reads and writes: whole files, size-checked reads, writes
// through a temporary and a rename, and the path error texts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace caverla::store {

// The file's bytes; nothing when it is missing, unreadable, not a plain file
// or larger than `limit`. `error` (when given) receives the errno.
std::optional<std::string> read_file(const std::filesystem::path& path, std::uint64_t limit, int* error = nullptr);

// Replaces the file whole (a temporary beside it, then a rename); 0 or the errno.
int write_file(const std::filesystem::path& path, std::string_view bytes);

// The same without waiting for the disk: for many files written together,
// followed by one sync_files_below before the write that marks them done.
int write_file_unsynced(const std::filesystem::path& path, std::string_view bytes);
// Waits until everything written on the file system holding `folder` is on disk; 0 or the errno.
int sync_files_below(const std::filesystem::path& folder);

// Creates the folder and its missing parents; 0 or the errno.
int make_folders(const std::filesystem::path& folder);

// "cannot write <file>: <error>".
std::string cannot_write(const std::filesystem::path& file, int error);

// Whether `inner` lies inside `outer` (or is it), by their texts as given.
bool path_within(const std::filesystem::path& outer, const std::filesystem::path& inner);

}  // namespace caverla::store

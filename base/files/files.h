// Whole-file writes that never leave a damaged file behind: the bytes go to a
// temporary file beside the target, which then replaces it by a rename.
//
//   if (int e = files::write_atomically(path, text)) report(os_error_text(e));
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tramsel::base::files {

// Returns 0, or the errno of the step that failed; on failure the target is
// as it was and no temporary file is left. A target that is a symbolic link
// keeps being one: the file it names is replaced.
int write_atomically(const std::string& path, std::string_view bytes);

// Writes all the bytes at the file's position, a piece of at most
// kWritePiece at a time; 0, or the errno of the write that failed. The page
// cache takes pieces of this size at memory speed, where single writes of a
// megabyte or more into it were several times slower.
inline constexpr std::size_t kWritePiece = 256 * 1024;
int write_all(int fd, std::string_view bytes);

// Reads exactly `size` bytes from `offset` on into `out`; false on an error or
// an end of file before them.
bool read_all_at(int fd, void* out, std::size_t size, off_t offset);

// Makes the folder and every missing parent; 0, or the errno of the step
// that failed (EEXIST when something other than a folder has the name).
int make_folders(const std::string& path, mode_t mode = 0777);

// Part files: a replacing write collects its bytes in a file beside its
// target, named "<target name><marker><tag>", and renames it over the target
// at the end. A part file whose status last changed before the process that
// writes them started was left behind by a write that never finished.

// The wall clock in the coarse steps file times are stamped in, as
// nanoseconds since 1970, so that it never runs ahead of a file just made.
std::int64_t file_clock_ns();
// When this process started, on that clock.
std::int64_t process_start_ns();

// The target name in a part file's name: `name` is the target's name, then
// `marker`, then a tag of 1 to `tag_max` ASCII letters and digits.
std::optional<std::string_view> part_file_target(std::string_view name, std::string_view marker, std::size_t tag_max);

// Whether an entry, as lstat describes it, is a plain file whose status last
// changed before `since_ns`.
bool changed_before(const struct stat& st, std::int64_t since_ns);

// Removes, from the folder open as `dir`, the part files of `target_name`
// that are plain files last changed before `since_ns`, except those that
// `in_use` (given the part file's name) says a write of this process holds.
void remove_stale_part_files(int dir, std::string_view target_name, std::string_view marker, std::size_t tag_max,
                             std::int64_t since_ns, const std::function<bool(const std::string&)>& in_use = {});

// Removes, from the folder open as `dir`, the temporaries of write_atomically
// ("<target name>.part-" and six letters and digits) of every target whose
// name `of_target` accepts, that are plain files last changed before `since_ns`.
void remove_stale_temporaries(int dir, const std::function<bool(std::string_view)>& of_target,
                              std::int64_t since_ns = process_start_ns());

}  // namespace tramsel::base::files

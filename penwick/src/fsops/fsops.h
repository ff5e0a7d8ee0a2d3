// The file commands' bodies: stat, list and read; chunked write through part
// files; make, remove, rename and copy; disk usage, free space and hashes.
// Items are addressed as drive paths and resolved through the drive table;
// failures are one sentence worded by io_error_text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/json.h"
#include "penwick/src/drives/drives.h"
#include "penwick/src/lib/app_state.h"
#include "platform/shell/ipc.h"

namespace penwick {

using tramsel::platform::shell::Answer;

// The sentence for a failed system call (errno).
std::string io_error_text(int err);
std::string hex_lower(const unsigned char* bytes, std::size_t n);

// The part file of a target: "<name>.lm-part-<tag>" beside it. A name too
// long for the folder to take it with the longest tag is shortened to its
// start and a hash of the whole name, so every long name can be written.
std::string part_file_path(const std::string& target, const std::string& tag);

struct WriteHdr {
  std::string drive;
  std::vector<std::string> path;
  std::string tag;
  bool append = false, last = false;
  double mtime = 0;
};
const tramsel::base::json::Record<WriteHdr>& json_record(std::type_identity<WriteHdr>);
// Reads the percent-encoded JSON of the "x-lm" header; the error text otherwise.
std::variant<WriteHdr, std::string> parse_write_header(const std::string& header);

Answer fs_stat(AppState& s, const DrivePath& p);
Answer fs_list(AppState& s, const DrivePath& p);
Answer fs_read(AppState& s, const DrivePath& p, std::optional<std::uint64_t> limit);
Answer fs_read_range(AppState& s, const DrivePath& p, std::uint64_t offset, std::uint64_t len);
Answer write_chunk(AppState& s, const WriteHdr& hdr, const std::string& bytes);
Answer abort_write(AppState& s, const DrivePath& p, const std::string& tag);
Answer fs_mkdir(AppState& s, const DrivePath& p);
Answer fs_remove(AppState& s, const DrivePath& p, bool trash);
Answer fs_rename(AppState& s, const DrivePath& from, const DrivePath& to);
Answer fs_copy(AppState& s, const DrivePath& from, const DrivePath& to, std::uint32_t op,
               const tramsel::platform::shell::StreamChannel& progress);
Answer fs_du(AppState& s, const DrivePath& p, std::uint32_t op);
Answer fs_space(AppState& s, const DrivePath& p);
Answer fs_hash(AppState& s, const DrivePath& p, std::uint32_t op);
Answer fs_info(AppState& s);
Answer fs_abs(AppState& s, const DrivePath& p);
Answer fs_locate(AppState& s, const std::vector<std::string>& paths);
// A path as typed: {"loc": where it lies or null, "stat": its entry or null,
// "bytes": the Base64 of a regular file of at most `limit` bytes, or null}.
// What a start asks for a file it opens, in one round trip instead of three.
std::string located_read_json(AppState& s, const std::string& text, std::uint64_t limit);

std::string drive_path_json(const DrivePath& p);

// Sizes where copying switches to blocks through a part file, and the block.
inline constexpr std::uint64_t kLargeCopy = 64ull << 20;
inline constexpr std::size_t kCopyBlock = 8u << 20;
inline constexpr std::size_t kRangeCap = 64u << 20;

}  // namespace penwick

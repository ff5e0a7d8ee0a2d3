// The user sequence file (".qelseq"): one sequence as pretty JSON with its
// name and genre, one file a sequence in one folder a genre below the
// sequences folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tonewright/app/patch/records.h"
#include "tonewright/app/store/answer.h"

namespace tonewright {

struct UserSeqFile {
  std::string format;
  std::uint32_t version = 0;
  std::string name, genre;
  SeqDto seq;
};

// One row of the sequence list.
struct SeqListEntry {
  std::string id, name, genre, origin;
};

// The file a name and genre are stored in (both trimmed and cleaned).
std::filesystem::path user_sequence_path(const std::filesystem::path& sequences_folder, std::string_view name,
                                         std::string_view genre);
// The file's text as written.
std::string user_sequence_text(const UserSeqFile& file);

Answer<SeqListEntry> write_user_sequence(const std::filesystem::path& sequences_folder, std::string_view name,
                                         std::string_view genre, SeqDto seq);
Answer<UserSeqFile> read_user_sequence(const std::filesystem::path& path);

// User sequence files are refused above this size before they are read.
inline constexpr std::uintmax_t kMaxSequenceFileBytes = 16u << 20;

}  // namespace tonewright

#include "tonewright/app/store/sequence_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <system_error>

#include "base/files/files.h"
#include "base/json/json.h"
#include "base/text/text.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
namespace text = tramsel::base::text;

const json::Record<UserSeqFile>& json_record(std::type_identity<UserSeqFile>) {
  static const json::Record<UserSeqFile> r = json::Record<UserSeqFile>("UserSeqFile")
                                                 .field("format", &UserSeqFile::format)
                                                 .field("version", &UserSeqFile::version)
                                                 .field("name", &UserSeqFile::name)
                                                 .field("genre", &UserSeqFile::genre)
                                                 .field("seq", &UserSeqFile::seq);
  return r;
}

namespace {

std::string cleaned(std::string_view s) { return one_line(text::trim_unicode_space(s)); }

}  // namespace

fs::path user_sequence_path(const fs::path& sequences_folder, std::string_view name, std::string_view genre) {
  return sequences_folder / safe_name(cleaned(genre)) / (safe_name(cleaned(name)) + ".qelseq");
}

std::string user_sequence_text(const UserSeqFile& file) { return json::write_pretty(file); }

Answer<SeqListEntry> write_user_sequence(const fs::path& sequences_folder, std::string_view name,
                                         std::string_view genre, SeqDto seq) {
  const std::string n = cleaned(name), g = cleaned(genre);
  if (n.empty()) return Answer<SeqListEntry>::fail("a sequence needs a name");
  if (g.empty()) return Answer<SeqListEntry>::fail("a sequence needs a genre");
  seq.name = n;
  seq.origin = "user";
  const fs::path folder = sequences_folder / safe_name(g);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return Answer<SeqListEntry>::fail(display_path(folder) + ": " + ec.message());
  const fs::path file = folder / (safe_name(n) + ".qelseq");
  UserSeqFile f{"tonewright-seq", 1, n, g, std::move(seq)};
  if (int e = tramsel::base::files::write_atomically(file.string(), user_sequence_text(f)))
    return Answer<SeqListEntry>::fail(system_error_text(display_path(file), e));
  return answer(SeqListEntry{display_path(file), n, g, "user"});
}

Answer<UserSeqFile> read_user_sequence(const fs::path& path) {
  const std::string shown = display_path(path);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return Answer<UserSeqFile>::fail(system_error_text(shown, errno));
  if (S_ISDIR(st.st_mode)) return Answer<UserSeqFile>::fail(system_error_text(shown, EISDIR));
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxSequenceFileBytes)
    return Answer<UserSeqFile>::fail(shown + ": the file is too large to be a sequence");
  std::ifstream in(path, std::ios::binary);
  if (!in) return Answer<UserSeqFile>::fail(system_error_text(shown, errno ? errno : EACCES));
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  auto read = json::read_text<UserSeqFile>(bytes);
  if (!read) return Answer<UserSeqFile>::fail(shown + ": " + read.error().text());
  if (read->format != "tonewright-seq") return Answer<UserSeqFile>::fail(shown + ": not a Tonewright sequence");
  return answer(std::move(*read));
}

}  // namespace tonewright

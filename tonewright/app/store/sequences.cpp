#include "tonewright/app/store/sequences.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "base/text/text.h"
#include "tonewright/app/seqbank/factory_sequences.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {

namespace fs = std::filesystem;
namespace text = tramsel::base::text;

namespace {

constexpr std::string_view kFactoryPrefix = "factory:";

std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

std::optional<std::uint64_t> factory_index(std::string_view rest) {
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : rest) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace

std::vector<SeqListEntry> list_sequences() {
  const auto& bank = factory_sequence_bank();
  std::vector<SeqListEntry> out;
  out.reserve(bank.size());
  for (std::size_t i = 0; i < bank.size(); ++i)
    out.push_back({std::string(kFactoryPrefix) + std::to_string(i), bank[i].name, bank[i].genre, "factory"});
  const fs::path root = sequences_dir();
  std::vector<fs::path> files;
  for (const std::string& genre : entry_names(root))
    for (const std::string& name : entry_names(root / genre))
      if (extension_of(name) == "qelseq") files.push_back(root / genre / name);
  std::sort(files.begin(), files.end());
  for (const fs::path& f : files) {
    Answer<UserSeqFile> read = read_user_sequence(f);
    if (read) out.push_back({display_path(f), read.value.name, read.value.genre, "user"});
  }
  return out;
}

std::vector<std::string> sequence_genres() { return sequence_style_names(); }

Answer<fs::path> resolve_user_sequence(const fs::path& sequences_folder, std::string_view id) {
  if (id.starts_with(kFactoryPrefix)) return Answer<fs::path>::fail("factory sequences cannot be renamed or deleted");
  const fs::path given{std::string(id)};
  if (extension_of(given) != "qelseq") return Answer<fs::path>::fail("not a sequence file: " + std::string(id));
  std::error_code ec;
  fs::path canonical = fs::canonical(given, ec);
  if (ec) return Answer<fs::path>::fail(std::string(id) + ": " + ec.message());
  const fs::path folder = fs::canonical(sequences_folder, ec);
  if (ec) return Answer<fs::path>::fail(display_path(sequences_folder) + ": " + ec.message());
  if (!lies_inside(canonical, folder)) return Answer<fs::path>::fail(std::string(id) + " is outside the sequence folder");
  return answer(std::move(canonical));
}

Answer<SeqDto> get_sequence(std::string_view id) {
  if (id.starts_with(kFactoryPrefix)) {
    const auto index = factory_index(id.substr(kFactoryPrefix.size()));
    const std::string unknown = "unknown sequence: " + std::string(id);
    if (!index) return Answer<SeqDto>::fail(unknown);
    const auto& bank = factory_sequence_bank();
    if (*index >= bank.size()) return Answer<SeqDto>::fail(unknown);
    return answer(bank[*index].seq);
  }
  Answer<fs::path> path = resolve_user_sequence(sequences_dir(), id);
  if (!path) return Answer<SeqDto>::fail(std::move(path.error));
  Answer<UserSeqFile> read = read_user_sequence(path.value);
  if (!read) return Answer<SeqDto>::fail(std::move(read.error));
  SeqDto seq = std::move(read.value.seq);
  seq.name = std::move(read.value.name);
  seq.origin = "user";
  return answer(std::move(seq));
}

Answer<SeqListEntry> save_sequence(std::string_view name, std::string_view genre, SeqDto seq) {
  return write_user_sequence(sequences_dir(), name, genre, std::move(seq));
}

Answer<SeqListEntry> rename_sequence(std::string_view id, std::string_view name, std::string_view genre) {
  const fs::path root = sequences_dir();
  Answer<fs::path> old = resolve_user_sequence(root, id);
  if (!old) return Answer<SeqListEntry>::fail(std::move(old.error));
  const fs::path target = user_sequence_path(root, name, genre);
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) {
    std::error_code ec;
    const fs::path resolved = fs::canonical(target, ec);
    if (ec || resolved != old.value)
      return Answer<SeqListEntry>::fail("there is already a sequence called \"" +
                                        std::string(text::trim_unicode_space(name)) + "\" in " + std::string(genre));
  }
  Answer<UserSeqFile> read = read_user_sequence(old.value);
  if (!read) return Answer<SeqListEntry>::fail(std::move(read.error));
  Answer<SeqListEntry> written = write_user_sequence(root, name, genre, std::move(read.value.seq));
  if (!written) return written;
  std::error_code ec;
  const fs::path now = fs::canonical(fs::path(written.value.id), ec);
  if (ec || now != old.value) (void)delete_file(old.value);
  return written;
}

std::string delete_sequence(std::string_view id) {
  Answer<fs::path> path = resolve_user_sequence(sequences_dir(), id);
  if (!path) return path.error;
  return delete_file(path.value);
}

}  // namespace tonewright

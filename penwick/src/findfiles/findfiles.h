// Find in files on the back end: the candidate search (`fs_find_candidates`,
// a parallel walk with name filters, leave-out names and ignore files that
// keeps every readable text file holding the needle) and the folder search
// (`fs_search`, a single-threaded walk listing names that match). The page
// then reads the candidates and matches them exactly; this module only narrows
// the set of files, and never drops one the page's matcher would match.
//
//   auto r = find_candidates(state, {.drive = "C", .path = {"src"}, .filters = "*.cpp", .needle = "main"}, {});
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "penwick/src/findfiles/nocase.h"
#include "penwick/src/lib/app_state.h"
#include "platform/shell/ipc.h"

namespace penwick {

// ---- names ----------------------------------------------------------------
// One wildcard pattern as lower-cased code points ("*" any run, "?" one character).
using NamePattern = std::u32string;
// Split at white space, "," and ";"; lower-cased with the full Unicode mapping; never empty ("*").
std::vector<NamePattern> parse_name_patterns(std::string_view text);
// The name (UTF-8) lower-cased the same way and matched whole against each pattern.
bool name_matches_any(const std::vector<NamePattern>& patterns, std::string_view name);

// ---- content ----------------------------------------------------------------
inline constexpr std::uint64_t kMaxCandidateBytes = 8'388'608;  // larger files are "Large"

// Bytes to UTF-8 text: a UTF-8 byte-order mark with valid UTF-8 after it, the
// UTF-16 byte-order marks, valid UTF-8, else windows-1252; malformed input
// becomes U+FFFD.
std::string decode_text_bytes(std::string_view bytes);

// A needle ready for the content test. A text holds it when it contains the
// needle exactly, or after both are lower-cased with the full Unicode
// mapping, or after both are upper-cased character by character (the page's
// case-insensitive matcher compares that way), so the test keeps every file
// the page's matcher would find.
class Needle {
 public:
  explicit Needle(std::string_view utf8);
  bool found_in(std::string_view text_utf8) const;
  const std::string& text() const { return raw_; }
  bool ascii() const { return ascii_needle_ && !raw_.empty(); }
  // The one search that decides for an ASCII needle in any text, or null.
  const AsciiNoCase* ascii_finder() const { return ascii() && ascii_.size() == 1 ? &ascii_[0] : nullptr; }

 private:
  std::string raw_;
  std::u16string lower_, upper_;
  std::vector<AsciiNoCase> ascii_;  // the ASCII forms of lower_ and upper_, when they are ASCII
  bool ascii_needle_ = false;
};

enum class ProbeOutcome { Keep, NoMatch, Binary, Large, Unreadable };
// Tests one regular file: over 8 MiB, unreadable, binary (a 0 byte in its
// first 8192 bytes, unless it starts with a UTF-16 byte-order mark), or text
// that holds the needle (when there is one). Never reads more than 8 MiB + 1.
// With `kept_text`, a kept file's decoded text is left there; it stays valid
// on this thread until the next call.
// Without `kept_text`, an ASCII needle stops the reading at its first match.
ProbeOutcome probe_file_content(const std::string& path, const Needle* needle, std::string_view* kept_text = nullptr);
// The same for the file `name` in the open folder `dir` (or AT_FDCWD).
ProbeOutcome probe_file_content(int dir, const char* name, const Needle* needle, std::string_view* kept_text = nullptr);

// The lines of a text that may hold the needle (line breaks CR LF, CR or LF,
// as the page splits them), each with its 1-based number and without its
// break; every line the page's matcher finds the needle in is among them.
struct TextLine {
  std::uint64_t number;
  std::string_view text;
};
std::vector<TextLine> lines_holding(std::string_view text, const Needle& needle);

// The matches of a plain query, as the page's matcher finds them, for a
// query of ASCII characters without a line break: ASCII case ignored unless
// `case_sensitive` (the page's matcher never lets a character outside ASCII
// match one inside it), between word boundaries with `whole_word` (word
// characters are the ASCII letters, digits and "_"), left to right without
// overlapping. Lines break at CR LF, CR and LF, as the page counts them.
// Columns and lengths are in UTF-16 code units, as the page measures them.
struct PlainMatches {
  struct Line {
    std::uint64_t number;
    std::string_view text;  // without its break
    std::size_t from, to;   // its (column, length) pairs in `spans`
  };
  std::uint64_t count = 0;            // every match in the text
  std::vector<Line> lines;            // the lines of the first `listed` matches, in order
  std::vector<std::uint32_t> spans;   // column, length, column, length, ...
};
// Whether plain_matches can stand for the page's matcher with this query.
bool plain_matchable(std::string_view query);
PlainMatches plain_matches(std::string_view text, std::string_view query, bool case_sensitive, bool whole_word, std::size_t listed);

// The characters a match of an expression can hold, from ranges of UTF-16
// code units (lo, hi, lo, hi, ...); a character outside the basic plane is
// in when both its halves are.
class CharReach {
 public:
  explicit CharReach(const std::vector<std::uint32_t>& ranges);
  bool has(char32_t c) const;

 private:
  bool unit(std::uint32_t u) const { return (bits_[u >> 6] >> (u & 63)) & 1; }
  std::vector<std::uint64_t> bits_;
};

// The runs of lines that may hold a match of an expression whose every match
// holds the needle and only characters within reach: each line holding the
// needle, widened (when a break is within reach) over the lines before and
// after it whose characters all are, and then one line more, where a match
// cannot pass. Runs that meet are joined. Each run is the text from its first
// line's start to its last line's end, breaks as they are, with the number
// of its first line.
std::vector<TextLine> runs_holding(std::string_view text, const Needle& needle, const CharReach& reach);

// ---- the commands -------------------------------------------------------------
struct FindRequest {
  std::string drive;
  std::vector<std::string> path;
  std::string filters;
  std::string exclude;
  bool subfolders = true;
  bool gitignore = false;
  std::optional<std::string> needle;
  std::uint32_t op = 0;
  std::size_t threads = 0;  // 0: the processor count, at most 12 (4 when unknown)
  // With a channel for them, the kept files themselves are sent there in
  // batches as the walk finds them: {"files":[{"path":[...],"chunks":[[line,text],...]}]}.
  // With a needle (and `whole_text` off) the chunks are the lines that may
  // hold it; with `reach` too, the runs of lines that may hold a match
  // (`runs_holding`); otherwise one chunk, the whole text from line 1.
  tramsel::platform::shell::StreamChannel found;
  bool whole_text = false;
  // With `exact`, a plain query's matches themselves go to the page instead
  // (where `plain_matchable` allows): {"path":[...],"count":n,"at":[line,k,col,len,...(k pairs),line,k,...],"text":t}
  // for the lines of the first `listed` matches, t being their texts joined with "\n", in Base64;
  // files without a match are not sent.
  bool exact = false, case_sensitive = false, whole_word = false;
  std::uint32_t listed = 1000;
  std::optional<std::vector<std::uint32_t>> reach;
  std::string global_excludes;  // empty: from the git configuration
};

struct CandidateList {
  std::vector<std::vector<std::string>> files;
  std::uint64_t scanned = 0, skipped_binary = 0, skipped_large = 0, unreadable = 0;
  bool truncated = false;
  bool streamed = false;  // the kept files went out on the request's `found` channel
  std::string to_json() const;
};

inline constexpr std::size_t kMaxCandidates = 5000;
inline constexpr std::size_t kMaxSearchHits = 3000;

// The candidate search below an absolute folder (the request's drive and
// path only name it in the answer), until done or `cancel` is set.
CandidateList search_candidates(const std::string& root, const FindRequest& r, const std::atomic<bool>& cancel,
                                tramsel::platform::shell::StreamChannel progress);
// The candidate list, or the sentence of an unresolvable drive and path.
std::variant<CandidateList, std::string> find_candidates(AppState& s, const FindRequest& r,
                                                          tramsel::platform::shell::StreamChannel progress);

struct SearchHit {
  std::vector<std::string> path;
  bool is_dir = false;
};
// The hits in discovery order, or the sentence of an unresolvable drive and path.
std::variant<std::vector<SearchHit>, std::string> search_folder_tree(AppState& s, const DrivePath& folder,
                                                                     std::string_view pattern, const std::optional<std::string>& needle,
                                                                     std::uint32_t op, tramsel::platform::shell::StreamChannel progress);
std::string search_hits_json(const std::vector<SearchHit>& hits);

}  // namespace penwick

// Names, decoding and the content test of find in files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>
#include <emmintrin.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "base/text/text.h"
#include "penwick/src/findfiles/findfiles.h"
#include "penwick/src/findfiles/folding.h"

namespace penwick {

namespace text = tramsel::base::text;

// ---- case mapping ---------------------------------------------------------------

bool is_ascii(std::string_view s) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) return false;
  }
  for (; i < n; ++i)
    if (p[i] & 0x80) return false;
  return true;
}

std::u16string utf8_to_utf16(std::string_view s) {
  std::u16string out(s.size(), u'\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &len, s.data(), int32_t(s.size()), 0xFFFD,
                       nullptr, &err);
  out.resize(U_SUCCESS(err) ? std::size_t(len) : 0);
  return out;
}

std::string utf16_to_utf8(std::u16string_view s) {
  std::string out(s.size() * 3, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), int32_t(out.size()), &len, reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()), 0xFFFD,
                     nullptr, &err);
  out.resize(U_SUCCESS(err) ? std::size_t(len) : 0);
  return out;
}

std::u16string lower_full(std::u16string_view s) {
  std::u16string out(s.size() + 16, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode err = U_ZERO_ERROR;
    int32_t len = u_strToLower(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), reinterpret_cast<const UChar*>(s.data()),
                               int32_t(s.size()), "", &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
      out.assign(std::size_t(len), u'\0');
      continue;
    }
    out.resize(U_SUCCESS(err) ? std::size_t(len) : 0);
    return out;
  }
  return {};
}

std::u16string upper_simple(std::u16string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    UChar32 u = u_toupper(c);
    if (U_IS_BMP(u)) out.push_back(char16_t(u));
    else out.push_back(char16_t(U16_LEAD(u))), out.push_back(char16_t(U16_TRAIL(u)));
  }
  return out;
}

std::string lower_full_utf8(std::string_view s) {
  if (is_ascii(s)) return text::ascii_lower(s);
  return utf16_to_utf8(lower_full(utf8_to_utf16(s)));
}

namespace {

std::u32string to_code_points(std::u16string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    UChar32 c;
    U16_NEXT(s.data(), i, s.size(), c);
    out.push_back(char32_t(c));
  }
  return out;
}

std::u32string lower_code_points(std::string_view utf8) {
  if (is_ascii(utf8)) {
    std::u32string out(utf8.size(), U'\0');
    for (std::size_t i = 0; i < utf8.size(); ++i) out[i] = char32_t(text::ascii_lower(utf8[i]));
    return out;
  }
  return to_code_points(lower_full(utf8_to_utf16(utf8)));
}

bool unicode_space(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE); }

// Whole-name wildcard match, greedy with backtracking to the latest "*".
bool wildcard_matches(std::u32string_view p, std::u32string_view s) {
  std::size_t pi = 0, si = 0, star = std::u32string_view::npos, mark = 0;
  while (si < s.size()) {
    if (pi < p.size() && (p[pi] == U'?' || (p[pi] != U'*' && p[pi] == s[si]))) {
      ++pi, ++si;
    } else if (pi < p.size() && p[pi] == U'*') {
      star = pi++;
      mark = si;
    } else if (star != std::u32string_view::npos) {
      pi = star + 1;
      si = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

bool contains16(std::u16string_view hay, std::u16string_view needle) {
  if (needle.empty()) return true;
  return std::search(hay.begin(), hay.end(), std::boyer_moore_horspool_searcher(needle.begin(), needle.end())) != hay.end();
}

// Windows-1252 bytes 0x80..0x9F; the five unassigned bytes stay C1 controls.
constexpr char16_t kW1252High[32] = {0x20AC, 0x81,   0x201A, 0x192,  0x201E, 0x2026, 0x2020, 0x2021, 0x2C6, 0x2030, 0x160,
                                     0x2039, 0x152,  0x8D,   0x17D,  0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                     0x2013, 0x2014, 0x2DC,  0x2122, 0x161,  0x203A, 0x153,  0x9D,   0x17E,  0x178};

void append_utf8(std::string& out, UChar32 c) {
  char buf[4];
  int32_t n = 0;
  UBool bad = false;
  U8_APPEND(buf, n, 4, c, bad);
  (void)bad;
  out.append(buf, std::size_t(n));
}

std::string decode_utf16(std::string_view b, bool little) {
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0;
  auto unit = [&](std::size_t at) -> char16_t {
    auto lo = (unsigned char)b[at + (little ? 0 : 1)], hi = (unsigned char)b[at + (little ? 1 : 0)];
    return char16_t(lo | (hi << 8));
  };
  while (i + 1 < b.size()) {
    char16_t u = unit(i);
    i += 2;
    if (U16_IS_LEAD(u) && i + 1 < b.size() && U16_IS_TRAIL(unit(i))) {
      append_utf8(out, U16_GET_SUPPLEMENTARY(u, unit(i)));
      i += 2;
    } else if (U16_IS_SURROGATE(u)) {
      append_utf8(out, 0xFFFD);
    } else {
      append_utf8(out, u);
    }
  }
  if (i < b.size()) append_utf8(out, 0xFFFD);  // an odd byte at the end
  return out;
}

std::string decode_1252(std::string_view b) {
  std::string out;
  out.reserve(b.size() + b.size() / 4);
  for (unsigned char c : b) {
    if (c < 0x80) out.push_back(char(c));
    else append_utf8(out, c < 0xA0 ? kW1252High[c - 0x80] : c);
  }
  return out;
}

// The text of the bytes without a copy where they already are UTF-8.
std::string_view decoded_view(std::string_view bytes, std::string& scratch) {
  auto starts = [&](std::initializer_list<unsigned char> m) {
    if (bytes.size() < m.size()) return false;
    std::size_t i = 0;
    for (unsigned char c : m)
      if ((unsigned char)bytes[i++] != c) return false;
    return true;
  };
  if (starts({0xEF, 0xBB, 0xBF}) && text::is_valid_utf8(bytes.substr(3))) return bytes.substr(3);
  if (starts({0xFF, 0xFE})) return scratch = decode_utf16(bytes.substr(2), true);
  if (starts({0xFE, 0xFF})) return scratch = decode_utf16(bytes.substr(2), false);
  if (text::is_valid_utf8(bytes)) return bytes;
  return scratch = decode_1252(bytes);
}

}  // namespace

// ---- names ------------------------------------------------------------------------

std::vector<NamePattern> parse_name_patterns(std::string_view t) {
  std::vector<NamePattern> out;
  std::string valid = text::to_valid_utf8(t);
  std::string_view s = valid;
  std::size_t start = 0, i = 0;
  auto cut = [&](std::size_t end) {
    if (end > start) out.push_back(lower_code_points(s.substr(start, end - start)));
  };
  while (i < s.size()) {
    UChar32 c;
    std::size_t at = i;
    U8_NEXT(s.data(), i, s.size(), c);
    if (c == ',' || c == ';' || unicode_space(c)) {
      cut(at);
      start = i;
    }
  }
  cut(s.size());
  if (out.empty()) out.push_back(U"*");
  return out;
}

bool name_matches_any(const std::vector<NamePattern>& patterns, std::string_view name) {
  std::u32string lowered = lower_code_points(text::is_valid_utf8(name) ? std::string(name) : text::to_valid_utf8(name));
  for (const auto& p : patterns)
    if (wildcard_matches(p, lowered)) return true;
  return false;
}

// ---- content ------------------------------------------------------------------------

std::string decode_text_bytes(std::string_view bytes) {
  std::string scratch;
  std::string_view v = decoded_view(bytes, scratch);
  return v.data() == scratch.data() ? std::move(scratch) : std::string(v);
}

Needle::Needle(std::string_view utf8) : raw_(text::to_valid_utf8(utf8)) {
  ascii_needle_ = is_ascii(raw_);
  std::u16string n16 = utf8_to_utf16(raw_);
  lower_ = lower_full(n16);
  upper_ = upper_simple(n16);
  std::vector<std::string> forms;
  for (const auto& form : {lower_, upper_}) {
    bool ascii = std::all_of(form.begin(), form.end(), [](char16_t c) { return c < 0x80; });
    if (!ascii) continue;
    std::string a;
    for (char16_t c : form) a.push_back(text::ascii_lower(char(c)));
    if (std::find(forms.begin(), forms.end(), a) == forms.end()) forms.push_back(std::move(a));
  }
  for (const auto& a : forms) ascii_.emplace_back(a);
}

bool Needle::found_in(std::string_view t) const {
  if (raw_.empty()) return true;
  // ASCII folding below finds an ASCII needle however it is written; one pass is enough.
  if (!ascii_needle_ && memmem(t.data(), t.size(), raw_.data(), raw_.size())) return true;
  // The page's case-insensitive matcher never lets a character outside ASCII
  // match one inside it, so an ASCII needle is found by ASCII folding alone,
  // whatever else the text holds; and in ASCII text only ASCII forms can match.
  if (ascii_needle_ || is_ascii(t)) {
    for (const auto& a : ascii_)
      if (a.in(t.data(), t.size())) return true;
    return false;
  }
  std::u16string t16 = utf8_to_utf16(t);
  if (contains16(lower_full(t16), lower_)) return true;
  return contains16(upper_simple(t16), upper_);
}

namespace {

bool starts_utf16(std::string_view b) {
  return b.size() >= 2 && ((b[0] == '\xFF' && b[1] == '\xFE') || (b[0] == '\xFE' && b[1] == '\xFF'));
}

// Binary: a lone 0 byte, or a 0 byte in the first 8192 bytes of a file without a UTF-16 mark.
bool binary_start(std::string_view b) {
  if (b.size() == 1) return b[0] == 0;
  return b.size() >= 2 && !starts_utf16(b) && std::memchr(b.data(), 0, std::min<std::size_t>(b.size(), 8192));
}

// Fills `buf` from the file up to `want` bytes or the end; -errno on failure.
ssize_t read_full(int fd, char* buf, std::size_t want) {
  std::size_t got = 0;
  while (got < want) {
    ssize_t n = ::read(fd, buf + got, want - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) break;
    got += std::size_t(n);
  }
  return ssize_t(got);
}

// Room for bytes that is reused from file to file and never cleared: each
// byte is written by a read before it is looked at. Made at least `least`
// bytes large at once: the memory is only taken as far as bytes are written
// into it, and a room that grows leaves behind what its reads had touched.
class Room {
 public:
  explicit Room(std::size_t least = 0) : least_(least) {}
  char* get(std::size_t n) {
    if (n > cap_) {
      cap_ = std::max({n, cap_ * 2, least_});
      p_.reset(new char[cap_]);
    }
    return p_.get();
  }

 private:
  std::unique_ptr<char[]> p_;
  std::size_t cap_ = 0;
  std::size_t least_;
};

// A thread's rooms: one for whole files (as large as any file that is read
// whole), one for blocks.
struct Rooms {
  Room whole{kMaxCandidateBytes + 1}, blocks;
};

// Rooms are kept by the process from search to search. The walker's threads
// are new for each search, and memory is dear the first time it is touched: a
// page fault a page, which on a virtual machine can cost as much as reading
// tens of kilobytes of a file. A thread takes rooms when it first reads a
// file and gives them back when it ends; as many are kept as the most threads
// that read at once (the walk's threads), each as large as the largest file
// it held.
class RoomPool {
 public:
  std::unique_ptr<Rooms> take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return std::make_unique<Rooms>();
    std::unique_ptr<Rooms> r = std::move(free_.back());
    free_.pop_back();
    return r;
  }
  void give(std::unique_ptr<Rooms> r) {
    std::lock_guard lock(mutex_);
    free_.push_back(std::move(r));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<Rooms>> free_;
};

RoomPool& room_pool() {
  static RoomPool* pool = new RoomPool;  // never destroyed: threads may end after static destruction
  return *pool;
}

Rooms& thread_rooms() {
  struct Lease {
    std::unique_ptr<Rooms> rooms = room_pool().take();
    ~Lease() { room_pool().give(std::move(rooms)); }
  };
  thread_local Lease lease;
  return *lease.rooms;
}

constexpr std::size_t kBlock = 128 * 1024;

// The rest of a file whose first block was read: the whole file, or its
// outcome when it cannot be had (unreadable, or grown past the limit).
std::variant<std::string_view, ProbeOutcome> read_rest(int fd, std::string_view first) {
  const std::size_t limit = kMaxCandidateBytes + 1;
  char* p = thread_rooms().whole.get(limit);
  std::memcpy(p, first.data(), first.size());
  ssize_t n = read_full(fd, p + first.size(), limit - first.size());
  if (n < 0) return ProbeOutcome::Unreadable;
  const std::size_t have = first.size() + std::size_t(n);
  if (have > kMaxCandidateBytes) return ProbeOutcome::Large;
  return std::string_view(p, have);
}

// Reads into `p` from `have` on until `want` bytes are in, the file ends (a
// read gives nothing) or it holds `size` bytes, as its metadata said: a file
// of that size is not read once more only to find its end. The bytes in, or
// -errno.
ssize_t read_upto(int fd, char* p, std::size_t have, std::size_t want, std::size_t size) {
  while (have < want) {
    ssize_t n = ::read(fd, p + have, want - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -errno;
    if (n == 0) break;
    have += std::size_t(n);
    if (have == size) break;
  }
  return ssize_t(have);
}

// A whole file of about `size` bytes (at most the limit), or its outcome; a
// null view when its first block is binary. The first block is the whole file
// and a byte more when it is smaller: that byte shows that it did not grow.
std::variant<std::string_view, ProbeOutcome> read_whole(int fd, std::size_t size) {
  const std::size_t limit = kMaxCandidateBytes + 1;
  char* p = thread_rooms().whole.get(limit);
  const std::size_t head = std::min(size + 1, kBlock);
  ssize_t n = read_upto(fd, p, 0, head, size);
  if (n < 0) return ProbeOutcome::Unreadable;
  std::size_t have = std::size_t(n);
  if (binary_start(std::string_view(p, have))) return std::string_view();
  if (have == head && have != size) {
    n = read_upto(fd, p, have, limit, size);
    if (n < 0) return ProbeOutcome::Unreadable;
    have = std::size_t(n);
  }
  if (have > kMaxCandidateBytes) return ProbeOutcome::Large;
  return std::string_view(p, have);
}

}  // namespace

ProbeOutcome probe_file_content(const std::string& path, const Needle* needle, std::string_view* kept_text) {
  return probe_file_content(AT_FDCWD, path.c_str(), needle, kept_text);
}

// When a kept file's text is wanted, the file is read whole at once into one
// buffer a thread, tested and decoded. Otherwise it is read a fixed block at
// a time into another: an ASCII needle in a file that is not UTF-16 is
// searched in the bytes as they are (UTF-8 and windows-1252 keep ASCII as it
// is), each block keeping the last bytes of the one before so that a needle
// across their border is found, and the reading stops at the first match.
// Other needles are tested on the decoded whole text.
ProbeOutcome probe_file_content(int dir, const char* name, const Needle* needle, std::string_view* kept_text) {
  int fd = ::openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return ProbeOutcome::Unreadable;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return ProbeOutcome::Unreadable;
  if (std::uint64_t(st.st_size) > kMaxCandidateBytes) return ProbeOutcome::Large;
  if (needle && needle->text().empty()) needle = nullptr;
  thread_local std::string scratch;
  if (kept_text) {
    // The text is wanted when the file is kept: the whole file into one buffer, so a kept file is read only
    // once; a binary one only as far as its first block.
    std::variant<std::string_view, ProbeOutcome> w = read_whole(fd, std::size_t(st.st_size));
    if (auto* o = std::get_if<ProbeOutcome>(&w)) return *o;
    const std::string_view bytes = std::get<std::string_view>(w);
    if (bytes.data() == nullptr) return ProbeOutcome::Binary;
    if (needle && needle->ascii() && !starts_utf16(bytes)) {
      // UTF-8 and windows-1252 keep ASCII as it is: the bytes tell before any decoding.
      if (!needle->found_in(bytes)) return ProbeOutcome::NoMatch;
      *kept_text = decoded_view(bytes, scratch);
      return ProbeOutcome::Keep;
    }
    const std::string_view t = decoded_view(bytes, scratch);
    if (needle && !needle->found_in(t)) return ProbeOutcome::NoMatch;
    *kept_text = t;
    return ProbeOutcome::Keep;
  }
  const std::size_t keep = needle && needle->ascii() ? needle->text().size() - 1 : 0;
  char* buf = thread_rooms().blocks.get(kBlock + keep);
  ssize_t n = read_full(fd, buf, kBlock);
  if (n < 0) return ProbeOutcome::Unreadable;
  const std::string_view first(buf, std::size_t(n));
  const bool all = std::size_t(n) < kBlock;  // the whole file is in the block
  if (binary_start(first)) return ProbeOutcome::Binary;
  if (!needle) return ProbeOutcome::Keep;
  if (needle->ascii() && !starts_utf16(first)) {
    bool found = needle->found_in(first);
    std::uint64_t total = first.size();
    std::size_t carried = std::min(keep, first.size());
    if (!found && !all) {
      std::memmove(buf, buf + first.size() - carried, carried);
      while (true) {
        ssize_t m = read_full(fd, buf + carried, kBlock);
        if (m < 0) return ProbeOutcome::Unreadable;
        total += std::uint64_t(m);
        if (total > kMaxCandidateBytes) return ProbeOutcome::Large;
        std::string_view have(buf, carried + std::size_t(m));
        if ((found = needle->found_in(have))) break;
        if (std::size_t(m) < kBlock) break;
        carried = std::min(keep, have.size());
        std::memmove(buf, buf + have.size() - carried, carried);
      }
    }
    return found ? ProbeOutcome::Keep : ProbeOutcome::NoMatch;
  }
  // The needle is tested on the decoded whole text.
  std::variant<std::string_view, ProbeOutcome> w = all ? std::variant<std::string_view, ProbeOutcome>(first) : read_rest(fd, first);
  if (auto* o = std::get_if<ProbeOutcome>(&w)) return *o;
  const std::string_view bytes = std::get<std::string_view>(w);
  return needle->found_in(decoded_view(bytes, scratch)) ? ProbeOutcome::Keep : ProbeOutcome::NoMatch;
}

std::vector<TextLine> lines_holding(std::string_view t, const Needle& needle) {
  std::vector<TextLine> out;
  std::uint64_t number = 1;
  std::size_t i = 0;
  const std::size_t n = t.size();
  // Where the next line that may hold the needle starts: for an ASCII needle
  // the search skips to its next match (which never spans a break, as the
  // needle holds none), and only the breaks passed on the way are counted.
  const AsciiNoCase* finder = needle.ascii_finder();
  while (true) {
    if (finder) {
      std::size_t hit = finder->find(t.data() + i, n - i);
      if (hit == AsciiNoCase::npos) break;
      for (std::size_t stop = i + hit; i < stop;) {
        std::size_t j = i;
        while (j < stop && t[j] != '\n' && t[j] != '\r') ++j;
        if (j >= stop) break;
        j += t[j] == '\r' && j + 1 < n && t[j + 1] == '\n' ? 2 : 1;
        i = j;
        ++number;
      }
    }
    std::size_t j = i;
    while (j < n && t[j] != '\n' && t[j] != '\r') ++j;
    std::string_view line = t.substr(i, j - i);
    if (finder || needle.found_in(line)) out.push_back({number, line});
    if (j >= n) break;
    j += t[j] == '\r' && j + 1 < n && t[j + 1] == '\n' ? 2 : 1;
    i = j;
    ++number;
  }
  return out;
}

namespace {

// The number of LF bytes in [p, p + n), sixteen at a time.
std::size_t count_lf(const char* p, std::size_t n) {
  std::size_t count = 0, i = 0;
  const __m128i lf = _mm_set1_epi8('\n');
  while (i + 16 <= n) {
    // At most 255 blocks before the byte counters are added up.
    __m128i acc = _mm_setzero_si128();
    for (std::size_t k = 0; k < 255 && i + 16 <= n; ++k, i += 16)
      acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), lf));
    __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
    count += std::size_t(_mm_cvtsi128_si64(sums)) + std::size_t(_mm_extract_epi16(sums, 4));
  }
  for (; i < n; ++i) count += p[i] == '\n';
  return count;
}

// UTF-16 code units of valid UTF-8: every byte but continuation bytes, and
// two for each character outside the basic plane (a four-byte lead).
std::uint32_t utf16_units(const char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    if (w & 0x8080808080808080ull) break;
  }
  std::size_t units = i;
  for (; i < n; ++i) {
    const auto c = (unsigned char)p[i];
    units += (c & 0xC0) != 0x80;
    units += c >= 0xF0;
  }
  return std::uint32_t(units);
}

bool word_byte(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_'; }

// A letter, mark or digit of any script, or "_": what the page's whole-word boundary counts as a word character.
bool word_char(UChar32 c) { return c == '_' || (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0); }

// Whether the character that ends just before `at` (after: that starts at `at`) is a word character.
bool word_before(std::string_view t, std::size_t at) {
  if (at == 0) return false;
  const auto b = (unsigned char)t[at - 1];
  if (b < 0x80) return word_byte(b);
  const std::size_t w = std::min<std::size_t>(at, 4);
  int32_t i = int32_t(w);
  UChar32 c;
  U8_PREV(t.data() + (at - w), 0, i, c);
  return word_char(c);
}
bool word_after(std::string_view t, std::size_t at) {
  if (at >= t.size()) return false;
  const auto b = (unsigned char)t[at];
  if (b < 0x80) return word_byte(b);
  int32_t i = 0;
  UChar32 c;
  U8_NEXT(t.data() + at, i, int32_t(std::min<std::size_t>(t.size() - at, 4)), c);
  return word_char(c);
}

}  // namespace

bool plain_matchable(std::string_view q) { return !q.empty() && is_ascii(q) && q.find_first_of("\r\n") == std::string_view::npos; }

PlainMatches plain_matches(std::string_view t, std::string_view q, bool case_sensitive, bool whole_word, std::size_t listed) {
  PlainMatches out;
  if (!plain_matchable(q)) return out;
  const std::size_t n = t.size(), k = q.size();
  const AsciiNoCase nocase = case_sensitive ? AsciiNoCase() : AsciiNoCase(q);
  auto find = [&](std::size_t from) -> std::size_t {
    if (from >= n) return std::string_view::npos;
    if (case_sensitive) return t.find(q, from);
    std::size_t at = nocase.find(t.data() + from, n - from);
    return at == AsciiNoCase::npos ? std::string_view::npos : from + at;
  };
  // A word boundary as the page's matcher has it; a break is no word character, nor the text's ends.
  auto boundary = [&](std::size_t at) { return word_before(t, at) != word_after(t, at); };
  // Lines: without a CR in the text, LF bytes are counted a block at a time.
  const bool cr = std::memchr(t.data(), '\r', n) != nullptr;
  auto next_break = [&](std::size_t i) {
    if (!cr) {
      const void* lf = std::memchr(t.data() + i, '\n', n - i);
      return lf ? std::size_t(static_cast<const char*>(lf) - t.data()) : n;
    }
    while (i < n && t[i] != '\n' && t[i] != '\r') ++i;
    return i;
  };
  std::uint64_t number = 1;
  std::size_t start = 0, end = next_break(0);
  std::size_t col_byte = 0;  // where the current line's last column was taken
  std::uint32_t col = 0;
  bool listed_line = false;  // the current line is the last of out.lines
  for (std::size_t pos = 0;;) {
    const std::size_t at = find(pos);
    if (at == std::string_view::npos) break;
    if (whole_word && !(boundary(at) && boundary(at + k))) {
      pos = at + 1;
      continue;
    }
    pos = at + k;
    if (++out.count > listed) continue;
    // The query holds no break, so the match lies within one line: the one holding `at`.
    if (at > end) {
      if (!cr) {
        number += 1 + count_lf(t.data() + end + 1, at - end - 1);
        start = std::size_t(static_cast<const char*>(memrchr(t.data(), '\n', at)) - t.data()) + 1;
      } else {
        while (end < at) {
          start = end + (t[end] == '\r' && end + 1 < n && t[end + 1] == '\n' ? 2 : 1);
          ++number;
          end = next_break(start);
        }
      }
      end = next_break(at);
      col_byte = start;
      col = 0;
      listed_line = false;
    }
    col += utf16_units(t.data() + col_byte, at - col_byte);
    col_byte = at;
    if (!listed_line) {
      out.lines.push_back({number, t.substr(start, end - start), out.spans.size(), out.spans.size()});
      listed_line = true;
    }
    out.spans.push_back(col);
    out.spans.push_back(std::uint32_t(k));
    out.lines.back().to = out.spans.size();
  }
  return out;
}

CharReach::CharReach(const std::vector<std::uint32_t>& ranges) : bits_(65536 / 64, 0) {
  for (std::size_t k = 0; k + 1 < ranges.size(); k += 2)
    for (std::uint32_t u = ranges[k]; u <= ranges[k + 1] && u < 65536; ++u) bits_[u >> 6] |= std::uint64_t(1) << (u & 63);
}

bool CharReach::has(char32_t c) const {
  if (c < 0x10000) return unit(c);
  return c <= 0x10FFFF && unit(U16_LEAD(c)) && unit(U16_TRAIL(c));
}

std::vector<TextLine> runs_holding(std::string_view t, const Needle& needle, const CharReach& reach) {
  std::vector<TextLine> out;
  const auto held = lines_holding(t, needle);
  if (held.empty()) return out;
  // Where each line starts and ends (before its break).
  struct Span {
    std::size_t start, end;
  };
  std::vector<Span> lines;
  for (std::size_t i = 0, n = t.size();;) {
    std::size_t j = i;
    while (j < n && t[j] != '\n' && t[j] != '\r') ++j;
    lines.push_back({i, j});
    if (j >= n) break;
    i = j + (t[j] == '\r' && j + 1 < n && t[j + 1] == '\n' ? 2 : 1);
  }
  std::vector<signed char> inside(lines.size(), -1);
  auto all_in = [&](std::size_t k) {
    if (inside[k] < 0) {
      bool ok = true;
      for (std::size_t i = lines[k].start, end = lines[k].end; ok && i < end;) {
        UChar32 c;
        U8_NEXT(t.data(), i, end, c);
        ok = c >= 0 && reach.has(char32_t(c));
      }
      inside[k] = ok ? 1 : 0;
    }
    return inside[k] == 1;
  };
  const bool across = reach.has(U'\n');
  std::size_t from = 0, to = 0;
  bool open = false;
  auto emit = [&] {
    out.push_back({from + 1, t.substr(lines[from].start, lines[to].end - lines[from].start)});
  };
  for (const auto& h : held) {
    const std::size_t k = std::size_t(h.number - 1);
    if (open && k <= to) {
      // Inside the run: only its last line, where the run stopped, can carry it further.
      if (k < to || !across) continue;
    } else {
      std::size_t a = k;
      const std::size_t floor = open ? to + 1 : 0;
      if (across)
        while (a > floor) {
          --a;
          if (!all_in(a)) break;
        }
      if (open && a <= to + 1) {
        // It meets the run before it.
      } else {
        if (open) emit();
        from = a;
        open = true;
      }
    }
    std::size_t b = k;
    if (across)
      while (b + 1 < lines.size()) {
        ++b;
        if (!all_in(b)) break;
      }
    to = std::max(to, b);
  }
  if (open) emit();
  return out;
}

}  // namespace penwick

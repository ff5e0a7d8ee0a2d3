#include "base/json/writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json/scan.h"
#include "base/json/shortest.h"
#include "base/text/text.h"

namespace tramsel::base::json {

namespace text = tramsel::base::text;

namespace {

static_assert(std::endian::native == std::endian::little, "the digits are made in words, lowest byte first");

// Eight decimal digits of x < 10^8, as text in one word: four digits in
// each half, split into pairs and then single digits in all lanes at once.
inline std::uint64_t eight_digits(std::uint32_t x) {
  const std::uint64_t quads = x / 10000 | std::uint64_t{x % 10000} << 32;
  const std::uint64_t high_pairs = (quads * 10486 >> 20) & 0x0000007F0000007Full;  // / 100 a lane
  const std::uint64_t pairs = high_pairs | (quads - high_pairs * 100) << 16;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F000F000Full;  // / 10 a lane
  const std::uint64_t digits = tens | (pairs - tens * 10) << 8;
  return digits + 0x3030303030303030ull;  // in memory order on a little-endian machine
}

constexpr std::uint64_t kPow10[20] = {1,
                                      10,
                                      100,
                                      1000,
                                      10000,
                                      100000,
                                      1000000,
                                      10000000,
                                      100000000,
                                      1000000000,
                                      10000000000,
                                      100000000000,
                                      1000000000000,
                                      10000000000000,
                                      100000000000000,
                                      1000000000000000,
                                      10000000000000000,
                                      100000000000000000,
                                      1000000000000000000,
                                      10000000000000000000u};

inline int digit_count(std::uint64_t u) {
  u |= 1;  // 0 has one digit; no other count changes
  const int guess = static_cast<int>((std::bit_width(u) * 1233u) >> 12);  // the count, or one less
  return guess + (u >= kPow10[guess]);
}

// The decimal digits of `u` at `out`, which has room for 24 bytes; returns
// their count. Whole words are stored: what is past the digits is
// overwritten after.
inline int put_digits(std::uint64_t u, char* out) {
  const int n = digit_count(u);
  // The leading zeros of a word sit in its low bytes: shifted out.
  if (n <= 8) {
    const std::uint64_t w = eight_digits(static_cast<std::uint32_t>(u)) >> (8 * (8 - n));
    std::memcpy(out, &w, 8);
    return n;
  }
  std::uint64_t high = u / 100000000;
  const std::uint64_t low = eight_digits(static_cast<std::uint32_t>(u % 100000000));
  int head = n - 8;
  if (head > 8) {
    head -= 8;
    const std::uint64_t top = eight_digits(static_cast<std::uint32_t>(high / 100000000)) >> (8 * (8 - head));
    std::memcpy(out, &top, 8);
    out += head;
    high %= 100000000;
    head = 8;
  }
  if (head == 1) {  // nine digits, as ids often have
    *out = static_cast<char>('0' + high);
  } else {
    const std::uint64_t mid = eight_digits(static_cast<std::uint32_t>(high)) >> (8 * (8 - head));
    std::memcpy(out, &mid, 8);
  }
  std::memcpy(out + head, &low, 8);
  return n;
}

// Lays out `n` digits (the first not 0, the last not 0 unless n is 1) whose
// first has the decimal exponent `e`: plain within [lowest_plain,
// highest_plain] (from -7 to 15), else as d.ddde±X. The pieces are copied
// in fixed sizes, whatever follows them: `digits` can be read 40 bytes on,
// and `out` has room for 47 bytes.
[[gnu::always_inline]] inline char* lay_out(const char* digits, int n, int e, int lowest_plain, int highest_plain, char* out) {
  if (e >= lowest_plain && e <= highest_plain) {
    if (e < 0) {
      std::memcpy(out, "0.000000", 8);
      out += 1 - e;
      std::memcpy(out, digits, 24);
      return out + n;
    }
    if (n > e + 1) {
      std::memcpy(out, digits, 16);
      out += e + 1;
      *out++ = '.';
      std::memcpy(out, digits + e + 1, 24);
      return out + (n - e - 1);
    }
    std::memcpy(out, digits, 24);
    out += n;
    std::memcpy(out, "0000000000000000", 16);
    out += e + 1 - n;
    std::memcpy(out, ".0", 2);
    return out + 2;
  }
  *out++ = digits[0];
  if (n > 1) {
    *out++ = '.';
    std::memcpy(out, digits + 1, 24);
    out += n - 1;
  }
  *out++ = 'e';
  *out++ = e < 0 ? '-' : '+';
  return out + put_digits(static_cast<std::uint64_t>(e < 0 ? -e : e), out);
}

// Appends the float form of `v` at `out` (room for 48 bytes), returns the
// end: the shortest digits that read back as the same value and, among
// equally short ones, the nearest to it, laid out by the decimal exponent of
// the first digit.
template <class F>
char* format_float(F v, int lowest_plain, int highest_plain, char* out) {
  if (std::isnan(v)) v = 0;
  if (std::isinf(v)) v = std::copysign(std::numeric_limits<F>::max(), v);
  if (std::signbit(v)) *out++ = '-';
  v = std::fabs(v);
  if (v == 0) {
    std::memcpy(out, "0.0", 3);
    return out + 3;
  }
  // A whole number below 2^digits is held exactly and neighbours at most 1
  // away, so its own digits are the shortest that read back: written as an
  // integer, in the plain form (it has at most 16 digits, within both ranges).
  constexpr F exact = F(std::uint64_t{1} << std::numeric_limits<F>::digits);
  if (v < exact && v == std::trunc(v)) {
    out += put_digits(static_cast<std::uint64_t>(v), out);
    std::memcpy(out, ".0", 2);
    return out + 2;
  }
  // From to_chars's "d.ddde+XX" or "de-XX".
  char buf[48];
  char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr;
  char* e_at = end - 1;
  while (*e_at != 'e') --e_at;
  int e = 0;
  for (const char* p = e_at + 2; p < end; ++p) e = e * 10 + (*p - '0');
  if (e_at[1] == '-') e = -e;
  char digits[64];
  int n = 1;
  digits[0] = buf[0];
  if (buf[1] == '.') {
    std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(e_at - buf - 2));
    n += static_cast<int>(e_at - buf - 2);
  }
  while (n > 1 && digits[n - 1] == '0') --n;
  return lay_out(digits, n, e, lowest_plain, highest_plain, out);
}

// The 16 or 17 digits of `u` (from 10^15 to below 10^17) at the end of the
// first 24 bytes of `buf`: `first` where they start, `n` their count
// without the zeros at the end.
inline void sixteen_or_seventeen_digits(std::uint64_t u, char (&buf)[64], const char*& first, int& n) {
  const std::uint64_t low16 = u % 10000000000000000u;
  buf[7] = static_cast<char>('0' + u / 10000000000000000u);
  first = u >= 10000000000000000u ? buf + 7 : buf + 8;
#if defined(__SSE2__)
  // Both halves of eight digits at once: each into two of four digits,
  // each of those spread over four 16-bit lanes and divided by 1000, 100,
  // 10 and 1 (multiplied by reciprocals), less ten times its neighbour.
  const auto high8 = static_cast<std::uint32_t>(low16 / 100000000), low8 = static_cast<std::uint32_t>(low16 % 100000000);
  const __m128i x = _mm_set_epi64x(low8, high8);
  const __m128i fours_high = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xd1b71759))), 45);  // / 10000
  const __m128i fours_low = _mm_sub_epi32(x, _mm_mul_epu32(fours_high, _mm_set1_epi32(10000)));
  auto spread = [](__m128i pair) {  // [abcd, efgh, ...] -> [abcd x4, efgh x4], times 4
    const __m128i times4 = _mm_slli_epi64(pair, 2);
    const __m128i two = _mm_unpacklo_epi16(times4, times4);
    return _mm_unpacklo_epi32(two, two);
  };
  auto split = [](__m128i v) {  // four digits from each group of four lanes
    const __m128i q = _mm_mulhi_epu16(_mm_mulhi_epu16(v, _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108, -32768)),
                                      _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7, 1 << 11, 1 << 13, -32768));
    return _mm_sub_epi16(q, _mm_slli_epi64(_mm_mullo_epi16(q, _mm_set1_epi16(10)), 16));
  };
  const __m128i a = split(spread(_mm_unpacklo_epi16(fours_high, fours_low)));
  const __m128i b = split(spread(_mm_unpackhi_epi16(fours_high, fours_low)));
  const __m128i text = _mm_add_epi8(_mm_packus_epi16(a, b), _mm_set1_epi8('0'));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + 8), text);
  const auto zeros = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(text, _mm_set1_epi8('0'))));
  // The zeros at the end: the top bits of the mask (the first digit is not 0).
  n = static_cast<int>(buf + 24 - first) - std::countl_one(zeros << 16);
#else
  std::uint64_t w = eight_digits(static_cast<std::uint32_t>(low16 / 100000000));
  std::memcpy(buf + 8, &w, 8);
  w = eight_digits(static_cast<std::uint32_t>(low16 % 100000000));
  std::memcpy(buf + 16, &w, 8);
  n = static_cast<int>(buf + 24 - first);
  for (int word = 16;; word -= 8) {
    std::memcpy(&w, buf + word, 8);
    const int zeros = std::countl_zero(w ^ 0x3030303030303030ull) / 8;
    n -= zeros;
    if (zeros < 8) break;
  }
#endif
}

// The same for doubles, plain from 1e-5 to below 1e16, read from the bits.
char* format_f64_into(double v, char* out) {
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  std::uint64_t bits = std::bit_cast<std::uint64_t>(v);
  if ((bits >> 52 & 0x7FF) == 0x7FF || (bits >> 52 & 0x7FF) == 0)  // not finite, zero, below the normal range
    return format_float(v, -5, 15, out);
  if (bits >> 63) *out++ = '-';
  bits &= ~(std::uint64_t{1} << 63);
  // Whole numbers below 2^53 (see format_float) in their integer form.
  const int biased = static_cast<int>(bits >> 52);
  if (biased >= 1023 && biased <= 1075) {
    const int shift = 1075 - biased;
    const std::uint64_t significand = (bits & kFraction) | (kFraction + 1);
    if ((significand & ((std::uint64_t{1} << shift) - 1)) == 0) {
      out += put_digits(significand >> shift, out);
      std::memcpy(out, ".0", 2);
      return out + 2;
    }
  }
  const shortest::Decimal d = shortest::of(std::bit_cast<double>(bits));
  char digits[64];
  const char* first;
  int n;
  sixteen_or_seventeen_digits(d.digits, digits, first, n);
  return lay_out(first, n, d.exponent + static_cast<int>(digits + 24 - first) - 1, -5, 15, out);
}

// The same for floats, plain from 1e-6 to below 1e13.
char* format_f32_into(float v, char* out) {
  std::uint32_t bits = std::bit_cast<std::uint32_t>(v);
  const int biased = static_cast<int>(bits >> 23 & 0xFF);
  if (biased == 0xFF || biased == 0) return format_float(v, -6, 12, out);  // not finite, zero, below the normal range
  if (bits >> 31) *out++ = '-';
  bits &= 0x7FFFFFFF;
  if (biased >= 127 && biased <= 150) {  // whole numbers below 2^24 (see format_float)
    const int shift = 150 - biased;
    const std::uint32_t significand = (bits & 0x7FFFFF) | 0x800000;
    if ((significand & ((std::uint32_t{1} << shift) - 1)) == 0) {
      out += put_digits(significand >> shift, out);
      std::memcpy(out, ".0", 2);
      return out + 2;
    }
  }
  const shortest::Decimal d = shortest::of(std::bit_cast<float>(bits));
  // 7 to 9 digits at the end of the first 16 bytes.
  char digits[64];
  digits[7] = static_cast<char>('0' + d.digits / 100000000);
  const std::uint64_t w = eight_digits(static_cast<std::uint32_t>(d.digits % 100000000));
  std::memcpy(digits + 8, &w, 8);
  const char* first = digits + 16 - digit_count(d.digits);
  const int total = static_cast<int>(digits + 16 - first);
  // The zeros at the end; all eight only below a first digit of nine.
  const int zeros = std::countl_zero(w ^ 0x3030303030303030ull) / 8;
  const int n = zeros == 8 ? 1 : total - zeros;
  return lay_out(first, n, d.exponent + total - 1, -6, 12, out);
}

}  // namespace

std::string format_f32(float f) {
  char buf[48];
  return std::string(buf, format_f32_into(f, buf));
}

std::string format_f64(double d) {
  char buf[48];
  return std::string(buf, format_f64_into(d, buf));
}

namespace {

// Bytes a string literal cannot hold as they are: controls, the quote, the
// backslash; and bytes from 0x80, where the text's UTF-8 is checked once.
constexpr auto kSpecial = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) t[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return t;
}();
// The escaped body of a string literal. Text that is not valid UTF-8 (a file
// name from the disk, say) is written repaired, each invalid run as U+FFFD,
// so that no reader refuses the document.
void append_escaped(std::string& out, std::string_view s, bool checked) {
  static const char hex[] = "0123456789abcdef";
  std::size_t run = 0;  // start of the bytes copied unchanged
  const std::size_t size = s.size();
  for (std::size_t i = 0; i < size; ++i) {
    while (i < size && !kSpecial[static_cast<unsigned char>(s[i])]) ++i;
    if (i == size) break;
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      if (checked) continue;
      checked = true;
      if (text::is_valid_utf8(s.substr(i))) continue;
      out.append(s, run, i - run);
      append_escaped(out, text::to_valid_utf8(s.substr(i)), true);
      return;
    }
    out.append(s, run, i - run);
    run = i + 1;
    out.push_back('\\');
    switch (c) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '\b': out.push_back('b'); break;
      case '\t': out.push_back('t'); break;
      case '\n': out.push_back('n'); break;
      case '\f': out.push_back('f'); break;
      case '\r': out.push_back('r'); break;
      default:
        out += "u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(s, run, s.size() - run);
}

}  // namespace

void append_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  append_escaped(out, s, false);
  out.push_back('"');
}

Writer::Writer(Layout layout, std::size_t reserve) : layout_(layout) { out_.resize(reserve); }

namespace {

// From this capacity on, the text's memory is asked to be backed by large
// pages. Fresh memory is handed out one page at a time, on first touch, and
// where that costs microseconds a page (as on a virtual machine) a large
// text spends more time taking its pages than being written.
constexpr std::size_t kLargeText = std::size_t{4} << 20;

void advise_large_pages(char* p, std::size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Only whole large pages inside the block: the rest belongs to others.
  constexpr std::uintptr_t large = std::uintptr_t{2} << 20;
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t begin = (at + large - 1) & ~(large - 1);
  const std::uintptr_t end = (at + n) & ~(large - 1);
  // Only a hint: where the system refuses, the pages come as before.
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p, (void)n;
#endif
}

}  // namespace

void Writer::grow(std::size_t n) {
  // The string must be sized before it is written into, which clears the
  // new room: it is opened 64 KiB at a time, so that what is cleared is
  // written while still in the cache. The capacity under it doubles, so a
  // long text is moved a few times at most.
  const std::size_t size = std::max(out_.size() + (64u << 10), len_ + n);
  if (size > out_.capacity()) {
    // The new block is advised before the text is moved into it, and only
    // the text is moved.
    std::string next;
    std::size_t capacity = std::max(size, 2 * out_.capacity());
    // A text past 1 MiB is likely to go on: it goes to large pages at once.
    if (capacity > kLargeText / 4) capacity = std::max(capacity, 2 * kLargeText);
    next.reserve(capacity);
    if (next.capacity() >= kLargeText) advise_large_pages(next.data(), next.capacity());
    next.append(out_.data(), len_);
    out_.swap(next);
  }
  out_.resize(size);
}

void Writer::put(std::string_view s) {
  char* p = room(s.size());
  std::memcpy(p, s.data(), s.size());
  len_ += s.size();
}

namespace {

// Where the first byte that a string literal cannot hold as it is sits,
// among the next 16 (or 8) at `i`: its offset, or the width when none does.
// The bytes are copied to `p` whatever they hold (the room is there).
#if defined(__SSE2__)
inline int copy_plain16(const unsigned char* i, char* p) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(i));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x);
  // Signed: bytes from 0x80 count as below 0x20 too, and they need a look.
  const __m128i special = _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)),
                                       _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))));
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(special));
  return mask ? std::countr_zero(mask) : 16;
}
#endif
inline int copy_plain8(const unsigned char* i, char* p) {
  std::uint64_t w;
  std::memcpy(&w, i, 8);
  std::memcpy(p, &w, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t backslash = w ^ (ones * '\\');
  // A borrow can flag a byte above one that is flagged; the lowest is exact.
  const std::uint64_t found = (((w - ones * 0x20) | (quote - ones) | (backslash - ones)) & ~w) | w;
  const std::uint64_t mask = found & highs;
  return mask ? std::countr_zero(mask) / 8 : 8;
}

// The same for the last 1 to 7 bytes, gathered into one word with loads
// that overlap (so nothing past them is read); 8 bytes are stored.
inline int copy_plain_short(const unsigned char* i, int n, char* p) {
  std::uint64_t w;
  if (n >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, i, 4);
    std::memcpy(&high, i + n - 4, 4);
    w = low | std::uint64_t{high} << (8 * (n - 4));
  } else {
    w = std::uint64_t{i[0]} | std::uint64_t{i[n / 2]} << (8 * (n / 2)) | std::uint64_t{i[n - 1]} << (8 * (n - 1));
  }
  std::memcpy(p, &w, 8);
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t backslash = w ^ (ones * '\\');
  const std::uint64_t found = (((w - ones * 0x20) | (quote - ones) | (backslash - ones)) & ~w) | w;
  // Only the n bytes count (the zeros above them would be controls).
  const std::uint64_t mask = found & highs & (~std::uint64_t{0} >> (8 * (8 - n)));
  return mask ? std::countr_zero(mask) / 8 : n;
}

// Writes `s` as a string literal at `p`, which has room for 6 bytes for
// each of its bytes and 8 more; returns the end, or null when `s` is not
// valid UTF-8 (to be written repaired instead). Inlined where it is used:
// most strings and keys are short, and the call cost as much as the copy.
[[gnu::always_inline]] inline char* quote_into(char* p, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  const auto* i = reinterpret_cast<const unsigned char*>(s.data());
  const auto* const end = i + s.size();
  *p++ = '"';
  for (;;) {
    // The plain bytes up to the next that needs a look.
    for (;;) {
      int n;
#if defined(__SSE2__)
      if (end - i >= 16) {
        n = copy_plain16(i, p);
        i += n, p += n;
        if (n < 16) break;
        continue;
      }
#endif
      if (end - i >= 8) {
        n = copy_plain8(i, p);
        i += n, p += n;
        if (n < 8) break;
        continue;
      }
      if (i < end) {
        n = copy_plain_short(i, static_cast<int>(end - i), p);
        i += n, p += n;
      }
      break;
    }
    if (i == end) break;
    unsigned char c = *i;
    if (c >= 0x80) {
      // A run of characters outside ASCII, each checked.
      do {
        const std::size_t n = scan::utf8_sequence(i, end);
        if (n == 0) return nullptr;
        std::memcpy(p, i, 4 <= end - i ? 4 : n);  // whole words; the extra bytes are overwritten
        p += n;
        i += n;
      } while (i < end && *i >= 0x80);
      continue;
    }
    ++i;
    *p++ = '\\';
    switch (c) {
      case '"': *p++ = '"'; break;
      case '\\': *p++ = '\\'; break;
      case '\b': *p++ = 'b'; break;
      case '\t': *p++ = 't'; break;
      case '\n': *p++ = 'n'; break;
      case '\f': *p++ = 'f'; break;
      case '\r': *p++ = 'r'; break;
      default:
        std::memcpy(p, "u00", 3);
        p[3] = hex[c >> 4];
        p[4] = hex[c & 15];
        p += 5;
    }
  }
  *p++ = '"';
  return p;
}

}  // namespace

void Writer::quoted(std::string_view s) {
  // Written in place: an escape takes at most six bytes for one. A long
  // string, or text that needs repairing, goes the general way.
  if (s.size() <= (64u << 10))
    if (char* end = quote_into(room(6 * s.size() + 8), s)) return wrote(end);
  std::string t;
  append_quoted(t, s);
  put(t);
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (has_member_.empty()) return;
  if (has_member_.back()) put(',');
  has_member_.back() = true;
  if (layout_ == Layout::Pretty) {
    const std::size_t indent = 2 * has_member_.size();
    char* p = room(indent + 1);
    *p = '\n';
    std::memset(p + 1, ' ', indent);
    len_ += indent + 1;
  }
}

void Writer::open(char c) {
  before_value();
  put(c);
  has_member_.push_back(false);
}

void Writer::close(char c) {
  bool had = has_member_.back();
  has_member_.pop_back();
  if (had && layout_ == Layout::Pretty) {
    const std::size_t indent = 2 * has_member_.size();
    char* p = room(indent + 1);
    *p = '\n';
    std::memset(p + 1, ' ', indent);
    len_ += indent + 1;
  }
  put(c);
}

void Writer::begin_object() { open('{'); }
void Writer::end_object() { close('}'); }
void Writer::begin_array() { open('['); }
void Writer::end_array() { close(']'); }

void Writer::key(std::string_view k) {
  before_value();
  quoted(k);
  if (layout_ == Layout::Pretty) put(": ");
  else put(':');
  after_key_ = true;
}

void Writer::null() {
  before_value();
  put("null");
}

void Writer::boolean(bool b) {
  before_value();
  put(b ? std::string_view("true") : std::string_view("false"));
}

namespace {

// Room for 24 bytes at `p`.
char* put_unsigned(std::uint64_t u, char* p) { return p + put_digits(u, p); }
char* put_signed(std::int64_t i, char* p) {
  if (i >= 0) return put_unsigned(static_cast<std::uint64_t>(i), p);
  *p = '-';
  return put_unsigned(~static_cast<std::uint64_t>(i) + 1, p + 1);
}

}  // namespace

void Writer::unsigned_int(std::uint64_t u) {
  before_value();
  wrote(put_unsigned(u, room(24)));
}

void Writer::signed_int(std::int64_t i) {
  before_value();
  wrote(put_signed(i, room(24)));
}

void Writer::f32(float f) {
  before_value();
  wrote(format_f32_into(f, room(48)));
}

void Writer::f64(double d) {
  before_value();
  wrote(format_f64_into(d, room(48)));
}

void Writer::string(std::string_view s) {
  before_value();
  quoted(s);
}

void Writer::raw(std::string_view json) {
  before_value();
  put(json);
}

void Writer::value(const Value& v) {
  before_value();
  if (layout_ == Layout::Pretty) tree_pretty(v, 2 * has_member_.size());
  else tree_compact(v);
}

namespace {

// Null, a boolean or a number: no string, no container.
inline bool is_plain_scalar(Kind k) { return k == Kind::Null || k == Kind::Bool || k == Kind::Unsigned || k == Kind::Signed || k == Kind::Float; }

// Such a value at `p`, which has room for 48 bytes; returns the end.
inline char* plain_scalar_into(const Value& v, char* p) {
  switch (v.kind()) {
    case Kind::Null: std::memcpy(p, "null", 4); return p + 4;
    case Kind::Bool:
      if (v.as_bool()) {
        std::memcpy(p, "true", 4);
        return p + 4;
      }
      std::memcpy(p, "false", 5);
      return p + 5;
    case Kind::Unsigned: return put_unsigned(v.as_unsigned(), p);
    case Kind::Signed: return put_signed(v.as_signed(), p);
    case Kind::Float: return format_f64_into(v.as_float(), p);
    default: return p;
  }
}

}  // namespace

// A whole tree, without the state the piece by piece calls keep: each
// container knows its own commas.
void Writer::scalar(const Value& v) {
  if (v.kind() == Kind::String) quoted(v.as_string());
  else wrote(plain_scalar_into(v, room(48)));
}

// The key of a member with the comma before it (when not the first) and
// the separator after it.
void Writer::member_key(std::string_view k, bool first, std::string_view separator) {
  if (k.size() <= (64u << 10)) {
    char* p = room(6 * k.size() + 9 + separator.size());
    if (!first) *p++ = ',';
    if (char* end = quote_into(p, k)) {
      std::memcpy(end, separator.data(), separator.size());
      return wrote(end + separator.size());
    }
  }
  if (!first) put(',');
  quoted(k);
  put(separator);
}

namespace {

#if defined(__SSE2__)
// Bytes among 16 that a string literal cannot hold as they are (from 0x80
// too: they need a look), as a mask.
inline unsigned special_mask(__m128i x) {
  return static_cast<unsigned>(_mm_movemask_epi8(
      _mm_or_si128(_mm_cmplt_epi8(x, _mm_set1_epi8(0x20)), _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))))));
}

// A string of fewer than 16 bytes at `s`, from where 16 bytes can be read
// (a std::string's own short buffer, or a block longer than that), as a
// literal at `p` (room for 18 bytes), copied in one block; returns the end,
// or null when one of its bytes needs a look (the general way then).
[[gnu::always_inline]] inline char* quote_short(char* p, const char* s, std::size_t n) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  if (special_mask(x) & ((1u << n) - 1)) return nullptr;
  *p = '"';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 1), x);
  p[n + 1] = '"';
  return p + n + 2;
}

// The same for a string value whose bytes sit inside the value itself (up
// to 30 of them): the value's 32 bytes are read in two blocks. Room for 34
// bytes at `p`; null for a longer string or one that needs a look.
[[gnu::always_inline]] inline char* quote_inline(char* p, const Value& v) {
  const std::string_view s = v.as_string();
  const auto* const here = reinterpret_cast<const char*>(&v);
  if (s.data() != here) return nullptr;
  static_assert(sizeof(Value) == 32);
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(here + 16));
  const std::uint32_t special = special_mask(low) | special_mask(high) << 16;
  if (special & ((std::uint32_t{1} << s.size()) - 1)) return nullptr;
  *p = '"';
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 1), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 17), high);
  p[s.size() + 1] = '"';
  return p + s.size() + 2;
}
#endif

// Asks for what the next value holds elsewhere (its characters, elements
// or members) while this one is written: a large tree is walked from
// memory, not the cache.
inline void prefetch_contents(const Value& v) {
  switch (v.kind()) {
    case Kind::String: __builtin_prefetch(v.as_string().data()); break;
    case Kind::Array: __builtin_prefetch(v.as_array().data()); break;
    case Kind::Object:
      if (!v.as_object().empty()) __builtin_prefetch(&*v.as_object().begin());
      break;
    default: break;
  }
}

// How many values ahead of the one being written their contents are asked
// for: on entering a container, those of its first values all at once.
constexpr std::ptrdiff_t kAhead = 6;

}  // namespace

void Writer::tree_compact(const Value& v) {
  switch (v.kind()) {
    case Kind::Array: {
      put('[');
      const Value* e = v.as_array().data();
      const Value* const first = e;
      const Value* const end = e + v.as_array().size();
      for (const Value* q = e; q != end && q - e < kAhead; ++q) prefetch_contents(*q);
      for (; e != end; ++e) {
        if (end - e > kAhead) prefetch_contents(e[kAhead]);
        // A number and its comma in one piece of room.
        if (is_plain_scalar(e->kind())) {
          char* p = room(49);
          *p = ',';
          wrote(plain_scalar_into(*e, p + (e != first)));
          continue;
        }
        if (e != first) put(',');
        tree_compact(*e);
      }
      put(']');
      break;
    }
    case Kind::Object: {
      put('{');
      const Object& o = v.as_object();
      for (auto it = o.begin(); it != o.end() && it - o.begin() < kAhead; ++it) prefetch_contents(it->second);
      for (auto it = o.begin(); it != o.end(); ++it) {
        if (o.end() - it > kAhead) prefetch_contents(it[kAhead].second);
        const std::string& k = it->first;
        const Value& m = it->second;
#if defined(__SSE2__)
        // Most keys are short and plain: the comma, key, colon and a number
        // or short string in one piece of room, each copied in one block.
        if (k.size() < 16) {
          char* p = room(80);
          *p = ',';
          p += it != o.begin();
          if (char* end = quote_short(p, k.data(), k.size())) {
            *end++ = ':';
            if (is_plain_scalar(m.kind())) {
              wrote(plain_scalar_into(m, end));
              continue;
            }
            if (m.kind() == Kind::String) {
              if (char* after = quote_inline(end, m)) {
                wrote(after);
                continue;
              }
            } else if (m.size() == 0) {  // an empty array or object
              end[0] = m.kind() == Kind::Array ? '[' : '{';
              end[1] = m.kind() == Kind::Array ? ']' : '}';
              wrote(end + 2);
              continue;
            }
            wrote(end);
            tree_compact(m);
            continue;
          }
        }
#endif
        // The comma, key, colon and a number in one piece of room; a key
        // that is long or needs repairing goes the general way.
        if (k.size() <= (64u << 10)) {
          char* p = room(6 * k.size() + 4 + 48);
          if (it != o.begin()) *p++ = ',';
          if (char* end = quote_into(p, k)) {
            *end++ = ':';
            if (is_plain_scalar(m.kind())) {
              wrote(plain_scalar_into(m, end));
            } else {
              wrote(end);
              tree_compact(m);
            }
            continue;
          }
        }
        member_key(k, it == o.begin(), ":");
        tree_compact(m);
      }
      put('}');
      break;
    }
    default: scalar(v);
  }
}

void Writer::line(std::size_t indent) {
  char* p = room(indent + 1);
  *p = '\n';
  std::memset(p + 1, ' ', indent);
  len_ += indent + 1;
}

// `indent`: that of the line the value starts on.
void Writer::tree_pretty(const Value& v, std::size_t indent) {
  switch (v.kind()) {
    case Kind::Array: {
      put('[');
      const Array& a = v.as_array();
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (i) put(',');
        if (i + 1 < a.size()) prefetch_contents(a[i + 1]);
        line(indent + 2);
        tree_pretty(a[i], indent + 2);
      }
      if (!a.empty()) line(indent);
      put(']');
      break;
    }
    case Kind::Object: {
      put('{');
      const Object& o = v.as_object();
      for (auto it = o.begin(); it != o.end(); ++it) {
        if (it != o.begin()) put(',');
        if (it + 1 != o.end()) prefetch_contents(it[1].second);
        line(indent + 2);
        member_key(it->first, true, ": ");
        tree_pretty(it->second, indent + 2);
      }
      if (!o.empty()) line(indent);
      put('}');
      break;
    }
    default: scalar(v);
  }
}

std::string write_compact(const Value& v) {
  Writer w(Writer::Layout::Compact);
  w.value(v);
  return w.take();
}

std::string write_pretty(const Value& v) {
  Writer w(Writer::Layout::Pretty);
  w.value(v);
  return w.take();
}

}  // namespace tramsel::base::json

#include "base/json/reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <tuple>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/json/scan.h"

namespace tramsel::base::json {

std::string Error::text() const {
  if (!has_position) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// ---------------------------------------------------------------- messages

std::string float_for_message(double d) {
  std::string out;
  if (std::signbit(d)) out.push_back('-');
  d = std::fabs(d);
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return out + "inf";
  if (d == 0) return out + "0.0";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, r.ptr - buf);
  auto epos = s.find('e');
  std::string digits;
  for (char c : s.substr(0, epos))
    if (c != '.') digits.push_back(c);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int e = 0;
  std::from_chars(s.data() + epos + (s[epos + 1] == '+' ? 2 : 1), s.data() + s.size(), e);
  int n = static_cast<int>(digits.size());
  if (e < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-e - 1), '0');
    out += digits;
  } else if (n > e + 1) {
    out.append(digits, 0, static_cast<std::size_t>(e + 1));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(e + 1));
  } else {
    out += digits;
    out.append(static_cast<std::size_t>(e + 1 - n), '0');
    out += ".0";
  }
  return out;
}

namespace {

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
std::size_t utf8_length(std::string_view s, std::size_t i, char32_t& cp) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  std::size_t n;
  char32_t min;
  if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F, min = 0x80;
  else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F, min = 0x800;
  else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07, min = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

bool unprintable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return true;
  if (c == 0xAD || c == 0x61C || c == 0x180E || c == 0xFEFF) return true;
  if ((c >= 0x600 && c <= 0x605) || c == 0x6DD || c == 0x70F) return true;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return true;
  if ((c >= 0x2060 && c <= 0x206F) || (c >= 0xFFF9 && c <= 0xFFFB)) return true;
  if ((c & 0xFFFE) == 0xFFFE) return true;  // noncharacters
  if ((c >= 0xE000 && c <= 0xF8FF) || c >= 0xF0000) return true;  // private use
  return false;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string quote_for_message(std::string_view text) {
  static const char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = utf8_length(text, i, cp);
    if (n == 0) {  // not UTF-8: shown as the replacement character
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case 0: out += "\\0"; break;
      default:
        if (unprintable(cp)) {
          out += "\\u{";
          bool started = false;
          for (int shift = 20; shift >= 0; shift -= 4) {
            unsigned d = (cp >> shift) & 15;
            if (d || started || shift == 0) {
              out.push_back(hex[d]);
              started = true;
            }
          }
          out.push_back('}');
        } else {
          out.append(text, i, n);
        }
    }
    i += n;
  }
  out.push_back('"');
  return out;
}

namespace {

std::string describe_number(const Number& n) {
  switch (n.kind) {
    case Kind::Unsigned: return "integer `" + std::to_string(n.u) + "`";
    case Kind::Signed: return "integer `" + std::to_string(n.i) + "`";
    default: return "floating point `" + float_for_message(n.d) + "`";
  }
}

std::string type_message(const std::string& found, std::string_view expected) {
  std::string m = "invalid type: " + found + ", expected ";
  m += expected;
  return m;
}

}  // namespace

std::pair<std::string_view, std::size_t> message_prefix(std::string_view text) {
  std::size_t at = 0;
  for (std::size_t n = 0; n < kMessageQuoteLength && at < text.size(); ++n) {
    char32_t cp;
    const std::size_t len = utf8_length(text, at, cp);
    at += len ? len : 1;
  }
  return {text.substr(0, at), text.size() - at};
}

std::string quote_prefix_for_message(std::string_view text) {
  const auto [prefix, rest] = message_prefix(text);
  std::string out = quote_for_message(prefix);
  if (rest) out += " (and " + std::to_string(rest) + " more bytes)";
  return out;
}

std::string describe(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Unsigned: return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case Kind::Signed: return "integer `" + std::to_string(v.as_signed()) + "`";
    case Kind::Float: return "floating point `" + float_for_message(v.as_float()) + "`";
    case Kind::String: return "string " + quote_prefix_for_message(v.as_string());
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "null";
}

// ---------------------------------------------------------------- text

namespace {

// The first byte from `p` that may need a look of its own in a string
// literal (see scan::any_special), or `end`: sixteen bytes at a time where
// the processor has the instructions for it, then eight. Where the sixteen
// hold UTF-8, the whole characters among them are checked at once and
// passed over; what the check cannot vouch for (a character cut by the
// block's end or by a quote, or text that is not valid UTF-8) is left to
// the caller at its first byte from 0x80, to be checked one by one.
const unsigned char* skip_plain(const unsigned char* p, const unsigned char* end) {
#if defined(__SSE2__)
  const __m128i below = _mm_set1_epi8(0x20);
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed: bytes from 0x80 count as below 0x20 too.
    const unsigned special =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmplt_epi8(v, below), _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)))));
    if (special == 0) {
      p += 16;
      continue;
    }
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));  // bytes from 0x80
    if (high == 0) return p + __builtin_ctz(special);
    // The bytes before the first quote, backslash or control.
    const unsigned stops = special & ~high;
    const unsigned stop = stops ? static_cast<unsigned>(__builtin_ctz(stops)) : 16;
    // Bytes from 0x80 moved to 0x00-0x7F (and ASCII below zero), so that
    // signed comparisons order them.
    const __m128i x = _mm_xor_si128(v, _mm_set1_epi8(static_cast<char>(0x80)));
    auto at_least = [&x](int byte) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>((byte ^ 0x80) - 1))))); };
    auto equal = [&v](int byte) { return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(byte))))); };
    const unsigned from_c0 = at_least(0xC0), from_c2 = at_least(0xC2), from_e0 = at_least(0xE0), from_f0 = at_least(0xF0),
                   from_f5 = at_least(0xF5);
    const unsigned continuation = high & ~from_c0;
    const unsigned from_90 = at_least(0x90), from_a0 = at_least(0xA0);
    const unsigned leads = from_c2 & ~from_f5;
    const unsigned three_up = from_e0 & ~from_f5, four = from_f0 & ~from_f5;
    // Where a character is cut (by the block's end or a stop), only what
    // comes before its first byte is vouched for.
    unsigned passed = stop;
    std::uint32_t window = (std::uint32_t{1} << passed) - 1;
    auto needed = [&](std::uint32_t w) {
      return (std::uint32_t{leads & w} << 1) | (std::uint32_t{three_up & w} << 2) | (std::uint32_t{four & w} << 3);
    };
    std::uint32_t need = needed(window);
    if (need & ~window) {
      passed = static_cast<unsigned>(31 - __builtin_clz(leads & window));
      window = (std::uint32_t{1} << passed) - 1;
      need = needed(window);
    }
    // Every lead byte followed by just its continuation bytes; none of
    // C0, C1, F5-FF; no overlong form, surrogate or code point past
    // U+10FFFF (the second byte's range after E0, ED, F0 and F4).
    const std::uint32_t after_e0 = std::uint32_t{equal(0xE0) & window} << 1, after_ed = std::uint32_t{equal(0xED) & window} << 1;
    const std::uint32_t after_f0 = std::uint32_t{equal(0xF0) & window} << 1, after_f4 = std::uint32_t{equal(0xF4) & window} << 1;
    const bool valid = passed != 0 && need == (continuation & window) && ((from_c0 & ~leads) & window) == 0 &&
                       (after_e0 & ~from_a0) == 0 && (after_ed & from_a0) == 0 && (after_f0 & ~from_90) == 0 &&
                       (after_f4 & from_90) == 0;
    if (!valid) return p + __builtin_ctz(special);
    p += passed;
    if (passed == stop && stop < 16) return p;  // at a quote, backslash or control
  }
#endif
  std::uint64_t w;
  while (end - p >= 8 && (std::memcpy(&w, p, 8), !scan::any_special(w))) p += 8;
  return p;
}

}  // namespace


struct TextReader::State {
  std::string_view t;
  std::size_t pos = 0;
  int depth = kDepthBudget;
  std::vector<bool> first;  // one per open container: nothing read in it yet
  std::string scratch;      // keys with escapes, decoded
  std::vector<char> skipping;
  // Elements of the arrays being parsed, innermost last: each array is made
  // once at its final size instead of growing element by element.
  std::vector<Value> elements;
  std::vector<Object::value_type> members;
  std::vector<std::size_t> places;  // an out-of-order object's members, by key
};

TextReader::TextReader(std::string_view text) : s_(std::make_unique<State>()) { s_->t = text; }
TextReader::~TextReader() = default;

std::size_t TextReader::offset() const { return s_->pos; }

namespace {

// The primitives of the text reader, over its state and error slot.
class Cursor {
 public:
  Cursor(std::string_view& t, std::size_t& pos, bool& failed, Error& error)
      : t_(t), pos_(pos), failed_(failed), error_(error) {}

  bool eof() const { return pos_ >= t_.size(); }
  char cur() const { return t_[pos_]; }

  // Skips whitespace; false at the end of the text.
  bool ws() {
    while (pos_ < t_.size()) {
      char c = t_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return true;
      ++pos_;
    }
    return false;
  }

  bool fail_at(std::size_t offset, std::string message) {
    if (failed_) return false;
    failed_ = true;
    error_.message = std::move(message);
    error_.has_position = true;
    error_.offset = offset;
    std::size_t line = 1, line_start = 0;
    for (std::size_t i = 0; i < offset && i < t_.size(); ++i)
      if (t_[i] == '\n') ++line, line_start = i + 1;
    error_.line = line;
    error_.column = offset - line_start;
    return false;
  }
  // At the position after everything read so far.
  bool fail_here(std::string m) { return fail_at(pos_, std::move(m)); }
  // Including the character looked at.
  bool fail_peek(std::string m) { return fail_at(std::min(t_.size(), pos_ + 1), std::move(m)); }

  bool ident(std::string_view rest) {
    for (char want : rest) {
      if (eof()) return fail_here("EOF while parsing a value");
      if (t_[pos_++] != want) return fail_here("expected ident");
    }
    return true;
  }

  static bool digit(char c) { return c >= '0' && c <= '9'; }

  // A number starting at '-' or a digit. Without `out` only its form is
  // checked (skipped values are never converted).
  bool number(Number* out) {
    std::size_t start = pos_;
    bool neg = false;
    if (cur() == '-') {
      neg = true;
      ++pos_;
    }
    if (eof()) return fail_here("EOF while parsing a value");
    char c = t_[pos_++];
    if (c == '0') {
      if (!eof() && digit(cur())) return fail_peek("invalid number");
    } else if (c >= '1' && c <= '9') {
      while (!eof() && digit(cur())) ++pos_;
    } else {
      return fail_here("invalid number");
    }
    std::size_t int_end = pos_;
    bool is_float = false;
    if (!eof() && cur() == '.') {
      ++pos_;
      if (eof()) return fail_peek("EOF while parsing a value");
      if (!digit(cur())) return fail_peek("invalid number");
      while (!eof() && digit(cur())) ++pos_;
      is_float = true;
    }
    if (!eof() && (cur() == 'e' || cur() == 'E')) {
      ++pos_;
      if (!eof() && (cur() == '+' || cur() == '-')) ++pos_;
      if (eof()) return fail_here("EOF while parsing a value");
      if (!digit(t_[pos_++])) return fail_here("invalid number");
      while (!eof() && digit(cur())) ++pos_;
      is_float = true;
    }
    if (!out) return true;
    if (!is_float) {
      std::uint64_t u = 0;
      const char* b = t_.data() + (neg ? start + 1 : start);
      auto r = std::from_chars(b, t_.data() + int_end, u);
      if (r.ec == std::errc()) {
        if (!neg) {
          out->kind = Kind::Unsigned;
          out->u = u;
          return true;
        }
        if (u == 0) {  // "-0" is the integer 0
          out->kind = Kind::Unsigned;
          out->u = 0;
          return true;
        }
        if (u <= (std::uint64_t{1} << 63)) {
          out->kind = Kind::Signed;
          out->i = static_cast<std::int64_t>(0 - u);
          return true;
        }
      }
      // Beyond 64 bits: the integer becomes a double.
    }
    double d = 0;
    auto r = std::from_chars(t_.data() + start, t_.data() + pos_, d);
    if (r.ec == std::errc::result_out_of_range) {
      if (overflows(start)) return fail_here("number out of range");
      d = neg ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || std::isinf(d)) {
      return fail_here("number out of range");
    }
    out->kind = Kind::Float;
    out->d = d;
    return true;
  }

  // Whether the literal at `start` (already checked) is too large rather
  // than too small: the decimal exponent of its first non-zero digit.
  bool overflows(std::size_t start) const {
    std::size_t i = start;
    if (t_[i] == '-') ++i;
    long long lead = 0;  // position of the first non-zero digit, as a power of ten
    long long int_digits = 0;
    bool seen = false;
    while (i < pos_ && digit(t_[i])) {
      if (t_[i] != '0' || seen) seen = true, ++int_digits;
      ++i;
    }
    if (seen) {
      lead = int_digits - 1;
    } else if (i < pos_ && t_[i] == '.') {
      ++i;
      long long zeros = 0;
      while (i < pos_ && t_[i] == '0') ++zeros, ++i;
      if (i >= pos_ || !digit(t_[i])) return false;  // zero
      lead = -zeros - 1;
    }
    while (i < pos_ && t_[i] != 'e' && t_[i] != 'E') ++i;
    long long e = 0;
    if (i < pos_) {
      ++i;
      bool eneg = false;
      if (t_[i] == '+' || t_[i] == '-') eneg = t_[i++] == '-';
      for (; i < pos_; ++i) e = std::min<long long>(e * 10 + (t_[i] - '0'), 1'000'000'000);
      if (eneg) e = -e;
    }
    return lead + e > 0;
  }

  bool hex4(std::uint16_t& v) {
    if (t_.size() - pos_ < 4) {
      pos_ = t_.size();
      return fail_here("EOF while parsing a string");
    }
    v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t_[pos_ + k];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                     : -1;
      if (d < 0) {
        pos_ += 4;
        return fail_here("invalid escape");
      }
      v = static_cast<std::uint16_t>(v * 16 + d);
    }
    pos_ += 4;
    return true;
  }

  // The rest of a string after its opening quote. Without escapes `view`
  // points into the text; otherwise the decoded text is in `buf`, and `view`
  // at it. `buf` null: only checked.
  bool string(std::string* buf, std::string_view* view) {
    std::size_t start = pos_;
    bool escaped = false;
    if (buf) buf->clear();
    const auto* const bytes = reinterpret_cast<const unsigned char*>(t_.data());
    for (;;) {
      std::size_t run = pos_;
      // Plain bytes many at a time, then one by one, valid UTF-8 included.
      {
        const unsigned char* p = bytes + pos_;
        const unsigned char* const end = bytes + t_.size();
        for (;;) {
          p = skip_plain(p, end);
          if (p == end) break;
          const unsigned char c = *p;
          if (c == '"' || c == '\\' || c < 0x20) break;
          if (c < 0x80) {
            ++p;
          } else {
            const std::size_t n = scan::utf8_sequence(p, end);
            if (n == 0) break;
            p += n;
          }
        }
        pos_ = static_cast<std::size_t>(p - bytes);
      }
      if (eof()) return fail_here("EOF while parsing a string");
      unsigned char c = static_cast<unsigned char>(cur());
      if (c >= 0x80) {
        char32_t cp;
        std::size_t n = utf8_length(t_, pos_, cp);
        if (n == 0) {
          ++pos_;
          return fail_here("invalid unicode code point");
        }
        pos_ += n;
        if (escaped && buf) buf->append(t_, run, pos_ - run);
        continue;
      }
      if (escaped && buf) buf->append(t_, run, pos_ - run);
      if (c == '"') {
        ++pos_;
        if (view) *view = escaped && buf ? std::string_view(*buf) : t_.substr(start, pos_ - 1 - start);
        return true;
      }
      if (c < 0x20) {
        ++pos_;
        return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
      }
      // A backslash.
      if (!escaped && buf) buf->assign(t_, start, pos_ - start);
      escaped = true;
      ++pos_;
      if (eof()) return fail_here("EOF while parsing a string");
      char e = t_[pos_++];
      char plain = 0;
      switch (e) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          std::uint16_t n1 = 0;
          if (!hex4(n1)) return false;
          char32_t cp = n1;
          if (n1 >= 0xDC00 && n1 <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
          if (n1 >= 0xD800 && n1 <= 0xDBFF) {
            if (eof()) return fail_here("EOF while parsing a string");
            if (cur() != '\\') {
              ++pos_;
              return fail_here("unexpected end of hex escape");
            }
            ++pos_;
            if (eof()) return fail_here("EOF while parsing a string");
            if (cur() != 'u') {
              ++pos_;
              return fail_here("unexpected end of hex escape");
            }
            ++pos_;
            std::uint16_t n2 = 0;
            if (!hex4(n2)) return false;
            if (n2 < 0xDC00 || n2 > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
            cp = 0x10000 + ((char32_t(n1) - 0xD800) << 10) + (char32_t(n2) - 0xDC00);
          }
          if (buf) append_utf8(*buf, cp);
          continue;
        }
        default: return fail_here("invalid escape");
      }
      if (buf) buf->push_back(plain);
    }
  }

 private:
  std::string_view& t_;
  std::size_t& pos_;
  bool& failed_;
  Error& error_;
};

}  // namespace

namespace {

// The byte order of keys, as std::string_view's; most keys differ in their
// first byte, which is compared here without a call.
inline bool key_less(std::string_view a, std::string_view b) {
  if (!a.empty() && !b.empty() && a.front() != b.front())
    return static_cast<unsigned char>(a.front()) < static_cast<unsigned char>(b.front());
  return a < b;
}

// Indices of an object's members on the parser's stack, ordered by key
// (the stack may move as it grows; the indices stay).
struct KeyOf {
  using is_transparent = void;
  const std::vector<Object::value_type>* stack;
  std::string_view key(std::size_t i) const { return (*stack)[i].first; }
  bool operator()(std::size_t a, std::size_t b) const { return key_less(key(a), key(b)); }
  bool operator()(std::size_t a, std::string_view b) const { return key_less(key(a), b); }
  bool operator()(std::string_view a, std::size_t b) const { return key_less(a, key(b)); }
};
using MemberOrder = std::set<std::size_t, KeyOf>;
// Out-of-order objects up to this size find a repeated key by scanning.
constexpr std::size_t kScannedMembers = 32;

// One of 64 bits for a key, from its length and its first and last bytes.
inline std::uint64_t key_mark(std::string_view key) {
  const unsigned mix = key.empty() ? 0 : static_cast<unsigned char>(key.front()) + 3u * static_cast<unsigned char>(key.back());
  return std::uint64_t{1} << ((7u * static_cast<unsigned>(key.size()) + mix) & 63);
}

}  // namespace

#define CURSOR Cursor c(s_->t, s_->pos, failed_, error_)

bool TextReader::fail(std::string message) {
  CURSOR;
  return c.fail_here(std::move(message));
}

Next TextReader::peek() {
  CURSOR;
  if (failed_ || !c.ws()) return Next::Other;
  switch (c.cur()) {
    case 'n': return Next::Null;
    case 't':
    case 'f': return Next::Bool;
    case '"': return Next::String;
    case '[': return Next::Array;
    case '{': return Next::Object;
    case '-': return Next::Number;
    default: return Cursor::digit(c.cur()) ? Next::Number : Next::Other;
  }
}

bool TextReader::fail_type(std::string_view expected) {
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing a value");
  std::string found;
  char ch = c.cur();
  if (ch == 'n') {
    ++s_->pos;
    if (!c.ident("ull")) return false;
    found = "null";
  } else if (ch == 't') {
    ++s_->pos;
    if (!c.ident("rue")) return false;
    found = "boolean `true`";
  } else if (ch == 'f') {
    ++s_->pos;
    if (!c.ident("alse")) return false;
    found = "boolean `false`";
  } else if (ch == '-' || Cursor::digit(ch)) {
    Number n;
    if (!c.number(&n)) return false;
    found = describe_number(n);
  } else if (ch == '"') {
    ++s_->pos;
    std::string_view v;
    if (!c.string(&s_->scratch, &v)) return false;
    found = "string " + quote_prefix_for_message(v);
  } else if (ch == '[') {
    found = "sequence";
  } else if (ch == '{') {
    found = "map";
  } else {
    return c.fail_peek("expected value");
  }
  return c.fail_here(type_message(found, expected));
}

bool TextReader::read_null(std::string_view expected) {
  if (failed_) return false;
  CURSOR;
  if (c.ws() && c.cur() == 'n') {
    ++s_->pos;
    return c.ident("ull");
  }
  return fail_type(expected);
}

bool TextReader::read_bool(bool& out, std::string_view expected) {
  if (failed_) return false;
  CURSOR;
  if (c.ws()) {
    if (c.cur() == 't') {
      ++s_->pos;
      out = true;
      return c.ident("rue");
    }
    if (c.cur() == 'f') {
      ++s_->pos;
      out = false;
      return c.ident("alse");
    }
  }
  return fail_type(expected);
}

bool TextReader::read_number(Number& out, std::string_view expected) {
  if (failed_) return false;
  CURSOR;
  if (c.ws() && (c.cur() == '-' || Cursor::digit(c.cur()))) return c.number(&out);
  return fail_type(expected);
}

bool TextReader::read_string(std::string& out, std::string_view expected) {
  if (failed_) return false;
  CURSOR;
  if (c.ws() && c.cur() == '"') {
    ++s_->pos;
    std::string_view v;
    if (!c.string(&s_->scratch, &v)) return false;
    out.assign(v);
    return true;
  }
  return fail_type(expected);
}

bool TextReader::begin_array(std::string_view expected) {
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing a value");
  if (c.cur() != '[') return fail_type(expected);
  if (--s_->depth == 0) return c.fail_peek("recursion limit exceeded");
  ++s_->pos;
  s_->first.push_back(true);
  return true;
}

bool TextReader::next_element(bool& more) {
  more = false;
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing a list");
  bool first = s_->first.back();
  if (c.cur() == ']') {
    ++s_->pos;
    s_->first.pop_back();
    ++s_->depth;
    return true;
  }
  if (!first) {
    if (c.cur() != ',') return c.fail_peek("expected `,` or `]`");
    ++s_->pos;
    if (!c.ws()) return c.fail_peek("EOF while parsing a value");
    if (c.cur() == ']') return c.fail_peek("trailing comma");
  }
  s_->first.back() = false;
  more = true;
  return true;
}

bool TextReader::end_positional() {
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing a list");
  if (c.cur() == ']') {
    ++s_->pos;
    s_->first.pop_back();
    ++s_->depth;
    return true;
  }
  if (c.cur() == ',') {
    ++s_->pos;
    if (c.ws() && c.cur() == ']') return c.fail_peek("trailing comma");
  }
  return c.fail_peek("trailing characters");
}

bool TextReader::begin_object(std::string_view expected) {
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing a value");
  if (c.cur() != '{') return fail_type(expected);
  if (--s_->depth == 0) return c.fail_peek("recursion limit exceeded");
  ++s_->pos;
  s_->first.push_back(true);
  return true;
}

bool TextReader::next_key(std::string_view& key, bool& more) {
  more = false;
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing an object");
  if (c.cur() == '}') {
    ++s_->pos;
    s_->first.pop_back();
    ++s_->depth;
    return true;
  }
  if (!s_->first.back()) {
    if (c.cur() != ',') return c.fail_peek("expected `,` or `}`");
    ++s_->pos;
    if (!c.ws()) return c.fail_peek("EOF while parsing a value");
    if (c.cur() == '}') return c.fail_peek("trailing comma");
  }
  if (c.cur() != '"') return c.fail_peek("key must be a string");
  s_->first.back() = false;
  ++s_->pos;
  if (!c.string(&s_->scratch, &key)) return false;
  more = true;
  return true;
}

bool TextReader::enter_value() {
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing an object");
  if (c.cur() != ':') return c.fail_peek("expected `:`");
  ++s_->pos;
  return true;
}

bool TextReader::parse_value(Value& out, DuplicateKeys duplicates) {
  if (failed_) return false;
  CURSOR;
  if (!c.ws()) return c.fail_peek("EOF while parsing a value");
  char ch = c.cur();
  switch (ch) {
    case 'n':
      ++s_->pos;
      out = Value();
      return c.ident("ull");
    case 't':
      ++s_->pos;
      out = Value(true);
      return c.ident("rue");
    case 'f':
      ++s_->pos;
      out = Value(false);
      return c.ident("alse");
    case '"': {
      ++s_->pos;
      std::string_view v;
      if (!c.string(&s_->scratch, &v)) return false;
      out = Value(v);
      return true;
    }
    // Containers are read here directly, with the same checks and messages
    // as begin_array / next_element and begin_object / next_key /
    // enter_value, which serve the records.
    case '[': {
      if (--s_->depth == 0) return c.fail_peek("recursion limit exceeded");
      ++s_->pos;
      std::vector<Value>& stack = s_->elements;
      const std::size_t base = stack.size();
      for (bool first = true;; first = false) {
        if (!c.ws()) return c.fail_peek("EOF while parsing a list");
        if (c.cur() == ']') break;
        if (!first) {
          if (c.cur() != ',') return c.fail_peek("expected `,` or `]`");
          ++s_->pos;
          if (!c.ws()) return c.fail_peek("EOF while parsing a value");
          if (c.cur() == ']') return c.fail_peek("trailing comma");
        }
        Value v;
        if (!parse_value(v, duplicates)) return false;
        stack.push_back(std::move(v));
      }
      ++s_->pos;
      ++s_->depth;
      Array a(std::make_move_iterator(stack.begin() + std::ptrdiff_t(base)), std::make_move_iterator(stack.end()));
      stack.resize(base);
      out = Value(std::move(a));
      return true;
    }
    case '{': {
      if (--s_->depth == 0) return c.fail_peek("recursion limit exceeded");
      ++s_->pos;
      // Members collect on one stack, innermost object last, kept in key
      // order: each object is then made once at its final size.
      std::vector<Object::value_type>& stack = s_->members;
      const std::size_t base = stack.size();
      MemberOrder order(KeyOf{&stack});
      bool in_order = true;
      // One bit for each key put so far, by a cheap mark of its bytes: a
      // key whose bit is clear is new, and is not looked for.
      std::uint64_t marks = 0;
      for (bool first = true;; first = false) {
        if (!c.ws()) return c.fail_peek("EOF while parsing an object");
        if (c.cur() == '}') break;
        if (!first) {
          if (c.cur() != ',') return c.fail_peek("expected `,` or `}`");
          ++s_->pos;
          if (!c.ws()) return c.fail_peek("EOF while parsing a value");
          if (c.cur() == '}') return c.fail_peek("trailing comma");
        }
        if (c.cur() != '"') return c.fail_peek("key must be a string");
        ++s_->pos;
        std::string_view key;
        if (!c.string(&s_->scratch, &key)) return false;
        // Keys mostly come in order (every writer here sorts them): then the
        // member goes at the end without a search, and a repeated key is
        // found by binary search. Once a key comes out of order, members stay
        // in arrival order and are sorted when the object closes; a repeated
        // key is found by a scan while the object is small, and by an index
        // kept sorted once it grows (so long objects stay n log n).
        std::size_t at = stack.size();
        bool repeated = false;
        if (!order.empty()) {
          auto hit = order.find(key);
          repeated = hit != order.end();
          if (repeated) at = *hit;
        } else if (!in_order) {
          if (marks & key_mark(key))
            for (std::size_t i = base; i < stack.size(); ++i) {
              if (stack[i].first == key) {
                repeated = true;
                at = i;
                break;
              }
            }
          if (!repeated && stack.size() - base >= kScannedMembers)
            for (std::size_t i = base; i < stack.size(); ++i) order.insert(order.end(), i);
        } else if (at != base && !key_less(stack.back().first, key)) {
          auto lo = std::partition_point(stack.begin() + std::ptrdiff_t(base), stack.end(),
                                         [key](const Object::value_type& m) { return key_less(m.first, key); });
          repeated = lo->first == key;
          if (repeated) at = static_cast<std::size_t>(lo - stack.begin());
          else in_order = false;
        }
        if (repeated && duplicates == DuplicateKeys::Refuse)
          return c.fail_here("duplicate field `" + std::string(key) + "`");
        if (!c.ws()) return c.fail_peek("EOF while parsing an object");
        if (c.cur() != ':') return c.fail_peek("expected `:`");
        ++s_->pos;
        if (!repeated) {
          marks |= key_mark(key);
          stack.emplace_back(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple());
          if (!order.empty()) order.insert(at);
        }
        Value v;
        if (!parse_value(v, duplicates)) return false;
        stack[at].second = std::move(v);
      }
      ++s_->pos;
      ++s_->depth;
      std::vector<Object::value_type> members;
      if (in_order) {
        members.assign(std::make_move_iterator(stack.begin() + std::ptrdiff_t(base)), std::make_move_iterator(stack.end()));
      } else if (!order.empty()) {
        members.reserve(order.size());
        for (std::size_t i : order) members.push_back(std::move(stack[i]));
      } else {
        // Keys are distinct here: sort their places, then move each once.
        std::vector<std::size_t>& places = s_->places;
        places.clear();
        for (std::size_t i = base; i < stack.size(); ++i) places.push_back(i);
        std::sort(places.begin(), places.end(), KeyOf{&stack});
        members.reserve(places.size());
        for (std::size_t i : places) members.push_back(std::move(stack[i]));
      }
      stack.resize(base);
      out = Value(Object::from_sorted(std::move(members)));
      return true;
    }
    default:
      if (ch == '-' || Cursor::digit(ch)) {
        Number n;
        if (!c.number(&n)) return false;
        if (n.kind == Kind::Unsigned) out = Value(n.u);
        else if (n.kind == Kind::Signed) out = Value(static_cast<long long>(n.i));
        else out = Value(n.d);
        return true;
      }
      return c.fail_peek("expected value");
  }
}

bool TextReader::read_value(Value& out) { return parse_value(out, DuplicateKeys::LastWins); }

// Without recursion and outside the nesting budget, so that no nesting of
// an ignored value can exhaust the stack.
bool TextReader::skip_value() {
  if (failed_) return false;
  CURSOR;
  std::vector<char>& open = s_->skipping;
  open.clear();
  enum { WantValue, Key, After } want = WantValue;
  for (;;) {
    if (want == Key) {
      if (!c.ws()) return c.fail_peek("EOF while parsing an object");
      if (c.cur() != '"') return c.fail_peek("key must be a string");
      ++s_->pos;
      if (!c.string(nullptr, nullptr)) return false;
      if (!enter_value()) return false;
      want = WantValue;
    }
    if (want == WantValue) {
      if (!c.ws()) return c.fail_peek("EOF while parsing a value");
      char ch = c.cur();
      want = After;
      if (ch == 'n' || ch == 't' || ch == 'f') {
        ++s_->pos;
        if (!c.ident(ch == 'n' ? "ull" : ch == 't' ? "rue" : "alse")) return false;
      } else if (ch == '-' || Cursor::digit(ch)) {
        if (!c.number(nullptr)) return false;
      } else if (ch == '"') {
        ++s_->pos;
        if (!c.string(nullptr, nullptr)) return false;
      } else if (ch == '[' || ch == '{') {
        ++s_->pos;
        open.push_back(ch == '[' ? ']' : '}');
        if (!c.ws()) return c.fail_peek(ch == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        if (c.cur() == open.back()) {
          ++s_->pos;
          open.pop_back();
        } else {
          want = ch == '[' ? WantValue : Key;
          continue;
        }
      } else {
        return c.fail_peek("expected value");
      }
    }
    // After a value: close what ends here, or go on to the next entry.
    for (;;) {
      if (open.empty()) return true;
      char close = open.back();
      if (!c.ws()) return c.fail_peek(close == ']' ? "EOF while parsing a list" : "EOF while parsing an object");
      if (c.cur() == close) {
        ++s_->pos;
        open.pop_back();
        continue;
      }
      if (c.cur() != ',') return c.fail_peek(close == ']' ? "expected `,` or `]`" : "expected `,` or `}`");
      ++s_->pos;
      if (!c.ws()) return c.fail_peek("EOF while parsing a value");
      if (c.cur() == close) return c.fail_peek("trailing comma");
      want = close == ']' ? WantValue : Key;
      break;
    }
  }
}

bool TextReader::finish() {
  if (failed_) return false;
  CURSOR;
  if (c.ws()) return c.fail_peek("trailing characters");
  return true;
}

#undef CURSOR

Result<Value> parse(std::string_view text, const ParseOptions& options) {
  TextReader r(text);
  Value v;
  if (!r.parse_value(v, options.duplicates) || !r.finish()) return r.error();
  return v;
}

// ---------------------------------------------------------------- value

struct ValueReader::State {
  struct Frame {
    const json::Value* container;
    std::size_t index = 0;
    Object::const_iterator it;
  };
  const json::Value* cur = nullptr;      // the value to be read next
  const json::Value* pending = nullptr;  // the value of the last key
  std::vector<Frame> frames;
  json::Value owned;  // the root, when the reader was given it to keep
  bool movable = false;

  // The next value, for taking it over: each value is read at most once.
  json::Value& take() { return const_cast<json::Value&>(*cur); }
};

ValueReader::ValueReader(const Value& root) : s_(std::make_unique<State>()) { s_->cur = &root; }
ValueReader::ValueReader(Value&& root) : s_(std::make_unique<State>()) {
  s_->owned = std::move(root);
  s_->movable = true;
  s_->cur = &s_->owned;
}
ValueReader::~ValueReader() = default;

bool ValueReader::fail(std::string message) {
  if (failed_) return false;
  failed_ = true;
  error_.message = std::move(message);
  error_.has_position = false;
  return false;
}

Next ValueReader::peek() {
  if (failed_ || !s_->cur) return Next::Other;
  switch (s_->cur->kind()) {
    case Kind::Null: return Next::Null;
    case Kind::Bool: return Next::Bool;
    case Kind::String: return Next::String;
    case Kind::Array: return Next::Array;
    case Kind::Object: return Next::Object;
    default: return Next::Number;
  }
}

bool ValueReader::fail_type(std::string_view expected) {
  if (failed_) return false;
  return fail(type_message(s_->cur ? describe(*s_->cur) : "null", expected));
}

bool ValueReader::read_null(std::string_view expected) {
  if (failed_) return false;
  if (!s_->cur || !s_->cur->is_null()) return fail_type(expected);
  s_->cur = nullptr;
  return true;
}

bool ValueReader::read_bool(bool& out, std::string_view expected) {
  if (failed_) return false;
  if (!s_->cur || !s_->cur->is_bool()) return fail_type(expected);
  out = s_->cur->as_bool();
  s_->cur = nullptr;
  return true;
}

bool ValueReader::read_number(Number& out, std::string_view expected) {
  if (failed_) return false;
  if (!s_->cur || !s_->cur->is_number()) return fail_type(expected);
  out.kind = s_->cur->kind();
  if (out.kind == Kind::Unsigned) out.u = s_->cur->as_unsigned();
  else if (out.kind == Kind::Signed) out.i = s_->cur->as_signed();
  else out.d = s_->cur->as_float();
  s_->cur = nullptr;
  return true;
}

bool ValueReader::read_string(std::string& out, std::string_view expected) {
  if (failed_) return false;
  if (!s_->cur || !s_->cur->is_string()) return fail_type(expected);
  out = s_->cur->as_string();
  s_->cur = nullptr;
  return true;
}

bool ValueReader::read_value(Value& out) {
  if (failed_) return false;
  if (!s_->cur) {
    out = Value();
  } else if (s_->movable) {
    out = std::move(s_->take());
  } else {
    out = *s_->cur;
  }
  s_->cur = nullptr;
  return true;
}

bool ValueReader::skip_value() {
  if (failed_) return false;
  s_->cur = nullptr;
  return true;
}

bool ValueReader::begin_array(std::string_view expected) {
  if (failed_) return false;
  if (!s_->cur || !s_->cur->is_array()) return fail_type(expected);
  s_->frames.push_back({s_->cur, 0, {}});
  s_->cur = nullptr;
  return true;
}

bool ValueReader::next_element(bool& more) {
  more = false;
  if (failed_) return false;
  auto& f = s_->frames.back();
  const Array& a = f.container->as_array();
  if (f.index < a.size()) {
    s_->cur = &a[f.index++];
    more = true;
  } else {
    s_->frames.pop_back();
  }
  return true;
}

bool ValueReader::end_positional() {
  if (failed_) return false;
  auto& f = s_->frames.back();
  std::size_t n = f.container->as_array().size();
  if (f.index < n) return fail("invalid length " + std::to_string(n) + ", expected fewer elements in array");
  s_->frames.pop_back();
  return true;
}

bool ValueReader::begin_object(std::string_view expected) {
  if (failed_) return false;
  if (!s_->cur || !s_->cur->is_object()) return fail_type(expected);
  s_->frames.push_back({s_->cur, 0, s_->cur->as_object().begin()});
  s_->cur = nullptr;
  return true;
}

std::optional<std::size_t> ValueReader::object_size() const {
  if (s_->frames.empty() || !s_->frames.back().container->is_object()) return std::nullopt;
  return s_->frames.back().container->size();
}

bool ValueReader::next_key(std::string_view& key, bool& more) {
  more = false;
  if (failed_) return false;
  auto& f = s_->frames.back();
  if (f.it != f.container->as_object().end()) {
    key = f.it->first;
    s_->pending = &f.it->second;
    ++f.it;
    more = true;
  } else {
    s_->frames.pop_back();
  }
  return true;
}

bool ValueReader::enter_value() {
  if (failed_) return false;
  s_->cur = s_->pending;
  return true;
}

}  // namespace tramsel::base::json

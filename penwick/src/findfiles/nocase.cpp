#include "penwick/src/findfiles/nocase.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace penwick {

namespace {

unsigned char lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c | 0x20 : c; }
bool letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// How common a byte is in source text and prose, roughly (higher is more
// common); picks the positions that give the fewest false starts.
int commonness(unsigned char c) {
  static const char kOrder[] = " etaoinsrlcdhu_mp\n\tfgy.b(),;=wv*kx/\"-0>1<#{}:2'[]j+q&z3!84|5967\\%?@~^`$";
  if (const void* at = std::memchr(kOrder, c, sizeof kOrder - 1))
    return 200 - int(static_cast<const char*>(at) - kOrder);
  return c >= 0x80 ? 0 : 50;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

}  // namespace

AsciiNoCase::AsciiNoCase(std::string_view needle) {
  low_.reserve(needle.size());
  for (unsigned char c : needle) low_.push_back(char(lower(c)));
  if (low_.size() < 2) return;
  // The rarest byte, then the rarest at another position.
  auto rank = [&](std::size_t i) { return commonness((unsigned char)low_[i]); };
  std::size_t x = 0;
  for (std::size_t i = 1; i < low_.size(); ++i)
    if (rank(i) < rank(x)) x = i;
  std::size_t y = x == 0 ? 1 : 0;
  for (std::size_t i = 0; i < low_.size(); ++i)
    if (i != x && rank(i) < rank(y)) y = i;
  a_ = std::min(x, y);
  b_ = std::max(x, y);
  fold_a_ = letter((unsigned char)low_[a_]) ? 0x20 : 0;
  fold_b_ = letter((unsigned char)low_[b_]) ? 0x20 : 0;
}

bool AsciiNoCase::matches_at(const char* at) const {
  for (std::size_t i = 0; i < low_.size(); ++i)
    if (lower((unsigned char)at[i]) != (unsigned char)low_[i]) return false;
  return true;
}

// Both scans test the candidate starts [0, starts) a block at a time and
// leave in `done` the match they found, or where the scalar tail takes over. They are written out twice
// since the wider one is compiled for its own instruction set.
__attribute__((target("avx2"))) static bool scan_avx2(const AsciiNoCase& f, const char* p, std::size_t starts, std::size_t a,
                                                      std::size_t b, unsigned char ca, unsigned char cb, unsigned char fa,
                                                      unsigned char fb, std::size_t& done) {
  const __m256i va = _mm256_set1_epi8(char(ca)), vb = _mm256_set1_epi8(char(cb));
  const __m256i ma = _mm256_set1_epi8(char(fa)), mb = _mm256_set1_epi8(char(fb));
  std::size_t i = 0;
  for (; i + 32 <= starts; i += 32) {
    __m256i ex = _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + a)), ma), va);
    __m256i ey = _mm256_cmpeq_epi8(_mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + b)), mb), vb);
    std::uint32_t m = std::uint32_t(_mm256_movemask_epi8(_mm256_and_si256(ex, ey)));
    while (m) {
      const std::size_t at = i + std::size_t(__builtin_ctz(m));
      if (f.matches_at(p + at)) {
        done = at;
        return true;
      }
      m &= m - 1;
    }
  }
  done = i;
  return false;
}

static bool scan_sse2(const AsciiNoCase& f, const char* p, std::size_t starts, std::size_t a, std::size_t b, unsigned char ca,
                      unsigned char cb, unsigned char fa, unsigned char fb, std::size_t& done) {
  const __m128i va = _mm_set1_epi8(char(ca)), vb = _mm_set1_epi8(char(cb));
  const __m128i ma = _mm_set1_epi8(char(fa)), mb = _mm_set1_epi8(char(fb));
  std::size_t i = 0;
  for (; i + 16 <= starts; i += 16) {
    __m128i ex = _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + a)), ma), va);
    __m128i ey = _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + b)), mb), vb);
    std::uint32_t m = std::uint32_t(_mm_movemask_epi8(_mm_and_si128(ex, ey)));
    while (m) {
      const std::size_t at = i + std::size_t(__builtin_ctz(m));
      if (f.matches_at(p + at)) {
        done = at;
        return true;
      }
      m &= m - 1;
    }
  }
  done = i;
  return false;
}

std::size_t AsciiNoCase::find(const char* p, std::size_t n) const {
  const std::size_t k = low_.size();
  if (k == 0) return 0;
  if (n < k) return npos;
  const std::size_t starts = n - k + 1;
  if (k == 1) {
    const unsigned char c = (unsigned char)low_[0];
    const void* x = std::memchr(p, c, n);
    const void* y = letter(c) ? std::memchr(p, c & ~0x20, n) : nullptr;
    if (!x && !y) return npos;
    if (!x || (y && y < x)) x = y;
    return std::size_t(static_cast<const char*>(x) - p);
  }
  // Every load stays inside the bytes: the last block's farther position ends at n - 1.
  const unsigned char ca = (unsigned char)low_[a_], cb = (unsigned char)low_[b_];
  std::size_t done = 0;
  if (has_avx2() ? scan_avx2(*this, p, starts, a_, b_, ca, cb, fold_a_, fold_b_, done)
                 : scan_sse2(*this, p, starts, a_, b_, ca, cb, fold_a_, fold_b_, done))
    return done;
  for (std::size_t i = done; i < starts; ++i)
    if (((unsigned char)p[i + a_] | fold_a_) == ca && ((unsigned char)p[i + b_] | fold_b_) == cb && matches_at(p + i)) return i;
  return npos;
}

}  // namespace penwick

// The shortest decimal digits of a double, for the writer's number forms.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tramsel::base::json::shortest {

// `digits` × 10^`exponent`: 16 or 17 digits, which may end in zeros.
struct Decimal {
  std::uint64_t digits;
  int exponent;
};

namespace detail {

// The value c × 2^q is scaled by a power of ten chosen so that the rounding
// interval around it (the numbers that read back as it) holds at most one
// multiple of ten and a few integers; of those the candidates are picked
// with exact comparisons, each side of the interval rounded to odd. The
// powers of ten are 126-bit approximations from above, made at compile time
// in shortest.cpp. Inline: the writer calls it for every double.

constexpr int kMinK = -324;
constexpr int kMaxK = 292;
constexpr std::uint64_t kMask63 = (std::uint64_t{1} << 63) - 1;

// g = hi × 2^63 + lo, with 2^125 <= g < 2^126.
struct G {
  std::uint64_t hi, lo;
};

// Entry k - kMinK approximates 10^-k.
extern const std::array<G, kMaxK - kMinK + 1> kPowers;

// floor(q × log10(2)), floor(log10(3/4 × 2^q)) and floor(e × log2(10)),
// exact over the exponents of doubles.
constexpr int floor_log10_pow2(int q) { return static_cast<int>((std::int64_t{q} * 661'971'961'083) >> 41); }
constexpr int floor_log10_three_quarters_pow2(int q) {
  return static_cast<int>((std::int64_t{q} * 661'971'961'083 - 274'743'187'321) >> 41);
}
constexpr int floor_log2_pow10(int e) { return static_cast<int>((std::int64_t{e} * 913'124'641'741) >> 38); }

inline std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) {
#if defined(__SIZEOF_INT128__)
  return static_cast<std::uint64_t>((static_cast<unsigned __int128>(a) * b) >> 64);
#else
  const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32, b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
  const std::uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  const std::uint64_t cross = (lo_lo >> 32) + (hi_lo & 0xFFFFFFFF) + lo_hi;
  return (hi_lo >> 32) + (cross >> 32) + hi_hi;
#endif
}

// g × cp / 2^127, rounded to odd (the lowest bit set when anything was cut off).
inline std::uint64_t round_to_odd(const G& g, std::uint64_t cp) {
  const std::uint64_t x1 = mul_high(g.lo, cp);
  const std::uint64_t y0 = g.hi * cp;
  const std::uint64_t y1 = mul_high(g.hi, cp);
  const std::uint64_t z = (y0 >> 1) + x1;
  const std::uint64_t vbp = y1 + (z >> 63);
  return vbp | (((z & kMask63) + kMask63) >> 63);
}

}  // namespace detail

// For a finite double that is positive and normal (not subnormal): the
// shortest digits that read back as it and, among equally short ones, the
// nearest to it (of two equally near, the even one). With the zeros at the
// end dropped, exactly what std::to_chars gives, at several times its speed.
[[gnu::always_inline]] inline Decimal of(double v) {
  using namespace detail;
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 52;
  const int biased = static_cast<int>(bits >> 52) & 0x7FF;
  const std::uint64_t c = kHidden | (bits & (kHidden - 1));
  const int q = biased - 1075;
  // Even significands read back from the bounds of their interval too.
  const std::uint64_t out = c & 1;
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (c != kHidden || biased == 1) {
    cbl = cb - 2;
    k = floor_log10_pow2(q);
  } else {  // a power of two: the interval below is half as wide
    cbl = cb - 1;
    k = floor_log10_three_quarters_pow2(q);
  }
  const int h = q + floor_log2_pow10(-k) + 2;
  const G& g = kPowers[static_cast<std::size_t>(k - kMinK)];
  const std::uint64_t vb = round_to_odd(g, cb << h);
  const std::uint64_t vbl = round_to_odd(g, cbl << h);
  const std::uint64_t vbr = round_to_odd(g, cbr << h);
  const std::uint64_t s = vb >> 2;
  // One digit fewer, when a multiple of ten lies in the interval; else
  // of the integers around the value the one inside, or the nearer (of
  // two as near, the even one). Chosen without branches: which it is
  // varies from value to value, and would be guessed wrong often.
  const std::uint64_t sp10 = s / 10 * 10;
  const std::uint64_t tp10 = sp10 + 10;
  const bool upin = vbl + out <= sp10 << 2;
  const bool wpin = (tp10 << 2) + out <= vbr;
  const std::uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  const auto cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
  const bool lower = uin != win ? uin : cmp < 0 || (cmp == 0 && (s & 1) == 0);
  const std::uint64_t near = lower ? s : t;
  const std::uint64_t tens = upin ? sp10 : tp10;
  const std::uint64_t digits = upin != wpin ? tens : near;
  return {digits, k};
}


// The same for a float (positive and normal): 7 to 9 digits, which may end
// in zeros. The table's first 63 bits serve as its power of ten.
[[gnu::always_inline]] inline Decimal of(float v) {
  using namespace detail;
  std::uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  constexpr std::uint64_t kHidden = std::uint64_t{1} << 23;
  const int biased = static_cast<int>(bits >> 23) & 0xFF;
  const std::uint64_t c = kHidden | (bits & (kHidden - 1));
  const int q = biased - 150;
  const std::uint64_t out = c & 1;
  const std::uint64_t cb = c << 2;
  const std::uint64_t cbr = cb + 2;
  std::uint64_t cbl;
  int k;
  if (c != kHidden || biased == 1) {
    cbl = cb - 2;
    k = floor_log10_pow2(q);
  } else {
    cbl = cb - 1;
    k = floor_log10_three_quarters_pow2(q);
  }
  const int h = q + floor_log2_pow10(-k) + 33;
  const std::uint64_t g = kPowers[static_cast<std::size_t>(k - kMinK)].hi + 1;
  // g × cp / 2^95, rounded to odd.
  auto round_to_odd32 = [g](std::uint64_t cp) {
    const std::uint64_t x1 = mul_high(g, cp);
    return (x1 >> 31) | (((x1 & 0xFFFFFFFF) + 0xFFFFFFFF) >> 32);
  };
  const std::uint64_t vb = round_to_odd32(cb << h);
  const std::uint64_t vbl = round_to_odd32(cbl << h);
  const std::uint64_t vbr = round_to_odd32(cbr << h);
  const std::uint64_t s = vb >> 2;
  const std::uint64_t sp10 = s / 10 * 10;
  const std::uint64_t tp10 = sp10 + 10;
  const bool upin = vbl + out <= sp10 << 2;
  const bool wpin = (tp10 << 2) + out <= vbr;
  const std::uint64_t t = s + 1;
  const bool uin = vbl + out <= s << 2;
  const bool win = (t << 2) + out <= vbr;
  const auto cmp = static_cast<std::int64_t>(vb - ((s + t) << 1));
  const bool lower = uin != win ? uin : cmp < 0 || (cmp == 0 && (s & 1) == 0);
  const std::uint64_t near = lower ? s : t;
  const std::uint64_t tens = upin ? sp10 : tp10;
  return {upin != wpin ? tens : near, k};
}

}  // namespace tramsel::base::json::shortest

#include "base/json/shortest.h"

#include <array>
#include <bit>
#include <cstring>

namespace tramsel::base::json::shortest {

// The value c × 2^q is scaled by a power of ten chosen so that the rounding
// interval around it (the numbers that read back as it) holds at most one
// multiple of ten and a few integers; of those the candidates are picked
// with exact comparisons, each side of the interval rounded to odd. The
// powers of ten are 126-bit approximations from above, made once at
// compile time.

namespace {

constexpr int kMinK = -324;
constexpr int kMaxK = 292;
constexpr std::uint64_t kMask63 = (std::uint64_t{1} << 63) - 1;

// g = hi × 2^63 + lo, with 2^125 <= g < 2^126.
struct G {
  std::uint64_t hi, lo;
};

// Unsigned integers up to 1280 bits, only for making the table.
struct Big {
  std::array<std::uint32_t, 40> w{};
  constexpr void mul10() {
    std::uint64_t carry = 0;
    for (auto& x : w) {
      const std::uint64_t p = std::uint64_t{x} * 10 + carry;
      x = static_cast<std::uint32_t>(p);
      carry = p >> 32;
    }
  }
  constexpr void div10() {
    std::uint64_t rem = 0;
    for (int i = 39; i >= 0; --i) {
      const std::uint64_t cur = (rem << 32) | w[static_cast<std::size_t>(i)];
      w[static_cast<std::size_t>(i)] = static_cast<std::uint32_t>(cur / 10);
      rem = cur % 10;
    }
  }
  constexpr int bits() const {
    for (int i = 39; i >= 0; --i)
      if (w[static_cast<std::size_t>(i)]) return i * 32 + 32 - std::countl_zero(w[static_cast<std::size_t>(i)]);
    return 0;
  }
  constexpr bool bit(int i) const { return i >= 0 && ((w[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1); }
  // The 126 bits from bit `low` up (bits below 0 read as zeros), plus one:
  // floor(this / 2^low) + 1.
  constexpr G top_plus_one(int low) const {
    G g{0, 0};
    for (int i = 0; i < 63; ++i) {
      if (bit(low + i)) g.lo |= std::uint64_t{1} << i;
      if (bit(low + 63 + i)) g.hi |= std::uint64_t{1} << i;
    }
    if (++g.lo > kMask63) g.lo = 0, ++g.hi;
    return g;
  }
};

// Entry k - kMinK approximates 10^-k.
constexpr auto kPowers = [] {
  std::array<G, kMaxK - kMinK + 1> t{};
  Big p;  // 10^e
  p.w[0] = 1;
  for (int e = 0; e <= -kMinK; ++e) {
    t[static_cast<std::size_t>(-e - kMinK)] = p.top_plus_one(p.bits() - 126);
    p.mul10();
  }
  Big q;  // floor(2^1152 / 10^k)
  q.w[36] = 1;
  for (int k = 1; k <= kMaxK; ++k) {
    q.div10();
    t[static_cast<std::size_t>(k - kMinK)] = q.top_plus_one(q.bits() - 126);
  }
  return t;
}();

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

}  // namespace

Decimal of(double v) {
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

}  // namespace tramsel::base::json::shortest

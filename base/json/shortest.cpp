#include "base/json/shortest.h"

#include <bit>

namespace tramsel::base::json::shortest::detail {

namespace {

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

}  // namespace

// Entry k - kMinK approximates 10^-k.
constexpr std::array<G, kMaxK - kMinK + 1> kPowers = [] {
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

}  // namespace tramsel::base::json::shortest::detail

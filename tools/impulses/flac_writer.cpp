#include "tools/impulses/flac_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint32_t kBlock = 4608;

class BitWriter {
 public:
  void bits(std::uint64_t value, unsigned n) {
    for (unsigned i = n; i-- > 0;) bit((value >> i) & 1u);
  }
  void bit(unsigned b) {
    acc_ = std::uint8_t(acc_ << 1 | b);
    if (++fill_ == 8) {
      bytes.push_back(acc_);
      acc_ = 0;
      fill_ = 0;
    }
  }
  void zeros(std::uint64_t n) {
    while (n > 0 && fill_ != 0) bit(0), --n;
    while (n >= 8) bytes.push_back(0), n -= 8;
    while (n-- > 0) bit(0);
  }
  void align() {
    while (fill_ != 0) bit(0);
  }
  std::vector<std::uint8_t> bytes;

 private:
  std::uint8_t acc_ = 0;
  unsigned fill_ = 0;
};

std::uint8_t crc8(const std::uint8_t* p, std::size_t n) {
  std::uint8_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 0x80) ? std::uint8_t((crc << 1) ^ 0x07) : std::uint8_t(crc << 1);
  }
  return crc;
}

std::uint16_t crc16(const std::uint8_t* p, std::size_t n) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= std::uint16_t(p[i] << 8);
    for (int b = 0; b < 8; ++b) crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x8005) : std::uint16_t(crc << 1);
  }
  return crc;
}

std::uint32_t zigzag(std::int32_t r) { return r >= 0 ? std::uint32_t(r) << 1 : (std::uint32_t(-(r + 1)) << 1) | 1u; }

std::vector<std::int32_t> fixed_residual(const std::int32_t* s, std::uint32_t n, unsigned order) {
  std::vector<std::int32_t> r;
  r.reserve(n);
  for (std::uint32_t i = order; i < n; ++i) {
    std::int32_t p = 0;
    switch (order) {
      case 1: p = s[i - 1]; break;
      case 2: p = 2 * s[i - 1] - s[i - 2]; break;
      case 3: p = 3 * s[i - 1] - 3 * s[i - 2] + s[i - 3]; break;
      case 4: p = 4 * s[i - 1] - 6 * s[i - 2] + 4 * s[i - 3] - s[i - 4]; break;
      default: break;
    }
    r.push_back(s[i] - p);
  }
  return r;
}

struct RicePlan {
  unsigned order = 0;
  std::vector<unsigned> parameters;
  std::uint64_t bits = std::numeric_limits<std::uint64_t>::max();
};

std::uint64_t rice_cost(const std::vector<std::uint32_t>& u, std::size_t from, std::size_t to, unsigned k) {
  std::uint64_t bits = std::uint64_t(to - from) * (k + 1);
  for (std::size_t i = from; i < to; ++i) bits += u[i] >> k;
  return bits;
}

// Best partition order and Rice parameters for one residual.
RicePlan plan_rice(const std::vector<std::uint32_t>& u, std::uint32_t block, unsigned predictor) {
  RicePlan best;
  for (unsigned p = 0; p <= 6; ++p) {
    if (block % (1u << p) != 0) break;
    const std::uint32_t size = block >> p;
    if (size < predictor || size == 0) break;
    RicePlan plan;
    plan.order = p;
    plan.bits = 0;
    std::size_t at = 0;
    for (std::uint32_t part = 0; part < (1u << p); ++part) {
      const std::size_t count = part == 0 ? size - predictor : size;
      std::uint64_t sum = 0;
      for (std::size_t i = at; i < at + count; ++i) sum += u[i];
      unsigned guess = 0;
      const std::uint64_t mean = count ? sum / count : 0;
      while (guess < 30 && (std::uint64_t{1} << (guess + 1)) <= mean) ++guess;
      unsigned pick = guess;
      std::uint64_t pick_bits = std::numeric_limits<std::uint64_t>::max();
      for (unsigned k = guess > 0 ? guess - 1 : 0; k <= std::min(guess + 1, 30u); ++k) {
        const std::uint64_t cost = rice_cost(u, at, at + count, k);
        if (cost < pick_bits) pick_bits = cost, pick = k;
      }
      plan.parameters.push_back(pick);
      plan.bits += pick_bits + 5;
      at += count;
    }
    if (plan.bits < best.bits) best = plan;
  }
  return best;
}

void write_subframe(BitWriter& w, const std::int32_t* s, std::uint32_t n) {
  if (std::all_of(s, s + n, [&](std::int32_t v) { return v == s[0]; })) {
    w.bits(0, 1);
    w.bits(0, 6);
    w.bits(0, 1);
    w.bits(std::uint32_t(s[0]) & 0xFFFF, 16);
    return;
  }
  unsigned best_order = 0;
  RicePlan best_plan;
  std::vector<std::uint32_t> best_u;
  for (unsigned order = 0; order <= 4 && order <= n; ++order) {
    auto r = fixed_residual(s, n, order);
    std::vector<std::uint32_t> u(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) u[i] = zigzag(r[i]);
    RicePlan plan = plan_rice(u, n, order);
    if (plan.bits == std::numeric_limits<std::uint64_t>::max()) continue;
    plan.bits += 16ull * order;
    if (plan.bits < best_plan.bits) best_plan = plan, best_order = order, best_u = std::move(u);
  }
  w.bits(0, 1);
  w.bits(8 + best_order, 6);
  w.bits(0, 1);
  for (unsigned i = 0; i < best_order; ++i) w.bits(std::uint32_t(s[i]) & 0xFFFF, 16);
  const bool wide = std::any_of(best_plan.parameters.begin(), best_plan.parameters.end(), [](unsigned k) { return k >= 15; });
  w.bits(wide ? 1 : 0, 2);
  w.bits(best_plan.order, 4);
  std::size_t at = 0;
  const std::uint32_t size = n >> best_plan.order;
  for (std::size_t part = 0; part < best_plan.parameters.size(); ++part) {
    const unsigned k = best_plan.parameters[part];
    w.bits(k, wide ? 5 : 4);
    const std::size_t count = part == 0 ? size - best_order : size;
    for (std::size_t i = at; i < at + count; ++i) {
      w.zeros(best_u[i] >> k);
      w.bit(1);
      w.bits(best_u[i] & ((1u << k) - 1), k);
    }
    at += count;
  }
}

void write_frame_number(BitWriter& w, std::uint32_t v) {
  if (v < 0x80) return w.bits(v, 8);
  int extra = v < 0x800 ? 1 : v < 0x10000 ? 2 : v < 0x200000 ? 3 : 4;
  const unsigned lead_marks = (0xFF00u >> (extra + 1)) & 0xFF;
  w.bits(lead_marks | (v >> (6 * extra)), 8);
  for (int i = extra - 1; i >= 0; --i) w.bits(0x80 | ((v >> (6 * i)) & 0x3F), 8);
}

}  // namespace

std::vector<std::uint8_t> encode_flac(const std::vector<std::vector<std::int16_t>>& channels,
                                      std::uint32_t sample_rate) {
  const std::uint32_t count = static_cast<std::uint32_t>(channels.size());
  const std::uint32_t frames = static_cast<std::uint32_t>(channels[0].size());
  BitWriter w;
  for (char c : {'f', 'L', 'a', 'C'}) w.bits(std::uint8_t(c), 8);
  // STREAMINFO; frame sizes, total samples and the signature left unstated.
  w.bits(0, 1);
  w.bits(0, 7);
  w.bits(34, 24);
  w.bits(kBlock, 16);
  w.bits(kBlock, 16);
  w.bits(0, 24);
  w.bits(0, 24);
  w.bits(sample_rate, 20);
  w.bits(count - 1, 3);
  w.bits(15, 5);
  w.bits(0, 36);
  for (int i = 0; i < 16; ++i) w.bits(0, 8);
  const char vendor[] = "tramsel impulse pack";
  const std::uint32_t vendor_length = sizeof vendor - 1;
  w.bits(0, 1);
  w.bits(4, 7);
  w.bits(4 + vendor_length + 4, 24);
  for (int i = 0; i < 4; ++i) w.bits((vendor_length >> (8 * i)) & 0xFF, 8);
  for (std::uint32_t i = 0; i < vendor_length; ++i) w.bits(std::uint8_t(vendor[i]), 8);
  w.bits(0, 32);
  w.bits(1, 1);
  w.bits(1, 7);
  w.bits(64, 24);
  for (int i = 0; i < 64; ++i) w.bits(0, 8);

  std::vector<std::int32_t> block(kBlock);
  std::uint32_t number = 0;
  for (std::uint32_t start = 0; start < frames; start += kBlock, ++number) {
    const std::uint32_t n = std::min(kBlock, frames - start);
    const std::size_t frame_start = w.bytes.size();
    w.bits(0x3FFE, 14);
    w.bits(0, 2);
    w.bits(n == kBlock ? 5 : 7, 4);
    w.bits(sample_rate == 48000 ? 10 : 0, 4);
    w.bits(count - 1, 4);
    w.bits(4, 3);
    w.bits(0, 1);
    write_frame_number(w, number);
    if (n != kBlock) w.bits(n - 1, 16);
    w.bits(crc8(w.bytes.data() + frame_start, w.bytes.size() - frame_start), 8);
    for (std::uint32_t c = 0; c < count; ++c) {
      for (std::uint32_t i = 0; i < n; ++i) block[i] = channels[c][start + i];
      write_subframe(w, block.data(), n);
    }
    w.align();
    w.bits(crc16(w.bytes.data() + frame_start, w.bytes.size() - frame_start), 16);
  }
  return std::move(w.bytes);
}

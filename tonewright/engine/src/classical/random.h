// The composer's seeded randomness: `hash32` derives stream seeds, `Rng` is the
// Mulberry32 stream every random choice draws from, so a seed replays the same
// music on any machine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tonewright::classical {

inline std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

struct Rng {
  std::uint32_t state = 0;
  // One draw in [0, 1).
  double next() {
    state += 0x6D2B79F5u;
    std::uint32_t t = state;
    t = (t ^ (t >> 15)) * (t | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    return double(t ^ (t >> 14)) / 4294967296.0;
  }
  // Entry min(trunc(n x u), n - 1) of n.
  std::size_t pick(std::size_t n) {
    double u = next();
    std::size_t i = std::size_t(double(n) * u);
    return i >= n ? n - 1 : i;
  }
};

inline std::size_t pick_index(std::size_t n, double u) {
  if (n == 0) return 0;
  std::size_t i = std::size_t(double(n) * u);
  return i >= n ? n - 1 : i;
}

}  // namespace tonewright::classical

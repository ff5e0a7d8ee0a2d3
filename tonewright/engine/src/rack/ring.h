// The rack's ring buffer of single-precision samples and its reads: linear
// (read before or after the write) and four-point Catmull-Rom.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tonewright::rack {

struct DelayRing {
  std::vector<float> samples;
  std::size_t length = 0;  // samples in use; the storage may hold more
  std::size_t write = 0;   // slot of the next write

  // `count` samples (at least 2), zeroed; `capacity` reserves room for a
  // later reconfiguration that must not allocate.
  void prepare(std::size_t count, std::size_t capacity = 0) {
    length = std::max<std::size_t>(count, 2);
    samples.assign(std::max(length, capacity), 0.0f);
    write = 0;
  }
  // Takes a new length within the storage and clears it; never allocates.
  void resize_within(std::size_t count) {
    length = std::clamp<std::size_t>(count, 2, samples.size());
    clear();
  }
  void clear() {
    std::fill(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(length), 0.0f);
    write = 0;
  }
  void push(float x) {
    samples[write] = x;
    if (++write == length) write = 0;
  }
  // Linear interpolation at position write - distance, wrapped into the ring;
  // the weight of the fraction goes to the following slot.
  float read_linear(float distance) const {
    float p = static_cast<float>(write) - distance;
    if (p < 0.0f) p += static_cast<float>(length);
    auto i = static_cast<std::size_t>(p) % length;
    std::size_t j = i + 1 == length ? 0 : i + 1;
    float f = p - std::floor(p);
    return samples[i] * (1.0f - f) + samples[j] * f;
  }
};

// Catmull-Rom read `delay` samples behind the write index (clamped to
// 2..length-3); callers write first, so a delay of 2 reads the sample before
// the newest. The ring must hold at least 5 samples.
inline float delay_read_cubic(const DelayRing& ring, float delay) {
  const auto n = static_cast<float>(ring.length);
  const float d = std::clamp(delay, 2.0f, n - 3.0f);
  float p = static_cast<float>(ring.write) - d;
  if (p < 0.0f) p += n;
  const float fi = std::floor(p);
  const float f = p - fi;
  const auto len = static_cast<long>(ring.length);
  const long i = static_cast<long>(fi);
  auto at = [&](long k) { return ring.samples[static_cast<std::size_t>(((k % len) + len) % len)]; };
  const float ym1 = at(i - 1), y0 = at(i), y1 = at(i + 1), y2 = at(i + 2);
  return y0 + f * ((y1 - ym1) * 0.5f +
                   f * ((ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2) +
                        f * (1.5f * (y0 - y1) + (y2 - ym1) * 0.5f)));
}

}  // namespace tonewright::rack

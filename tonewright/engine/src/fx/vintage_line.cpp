#include "tonewright/engine/src/fx/vintage_line.h"

#include <algorithm>
#include <cmath>

namespace tonewright::fx {

VintageLine vintage_line_new(std::size_t length) {
  VintageLine line;
  length = std::max<std::size_t>(length, 4);
  line.samples = ZeroedSamples(length);
  line.seed = (static_cast<std::uint32_t>(length) | 1u) * 0x9E3779B9u;
  return line;
}

void vintage_line_clear(VintageLine& line) {
  std::fill(line.samples.begin(), line.samples.end(), 0.0f);
  line.write = 0;
}

void vintage_line_write(VintageLine& line, float x, bool active) {
  float value;
  if (line.float_flag) {
    value = active ? x : 0.0f;
  } else {
    x = std::clamp(x, -8.0f, 8.0f - 1.0f / line.q);
    if (active) {
      line.seed = line.seed * 1664525u + 1013904223u;
      float dither = (static_cast<float>(line.seed >> 16) - static_cast<float>(line.seed & 0xFFFFu)) /
                     65536.0f;
      value = std::round(line.q * x + dither) / line.q;
    } else {
      value = std::trunc(line.q * x) / line.q;
    }
  }
  vintage_line_write_plain(line, value);
}

float vintage_line_read(const VintageLine& line, float distance) {
  const std::size_t n = line.samples.size();
  const auto m = static_cast<std::size_t>(distance);
  const float frac = distance - static_cast<float>(m);
  const float newer = line.samples[(line.write + n - m % n) % n];
  const float older = line.samples[(line.write + 2 * n - (m + 1) % n) % n];
  return newer + (older - newer) * frac;
}

float vintage_allpass(VintageLine& line, float a, float g, float x, bool active, bool quantize) {
  const float n = static_cast<float>(line.samples.size());
  const float d = std::min(n - 2.0f, std::max(1.0f, a));
  const float r = vintage_line_read(line, d);
  const float v = x - g * r;
  if (quantize) {
    vintage_line_write(line, v, active);
  } else {
    vintage_line_write_plain(line, v);
  }
  return g * v + r;
}

}  // namespace tonewright::fx

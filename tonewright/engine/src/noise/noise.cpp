#include "tonewright/engine/src/noise/noise.h"

#include <algorithm>
#include <array>

#include "tonewright/engine/src/names/names.h"

namespace tonewright {
namespace {

float uniform_step(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return static_cast<float>(x >> 8) * (1.0f / 16777216.0f) * 2.0f - 1.0f;
}

}  // namespace

float noise_next(NoiseGen& g, std::uint8_t colour) {
  switch (colour) {
    case 1: {
      float u = uniform_step(g.rng);
      g.pink0 = 0.99765f * g.pink0 + 0.099046f * u;
      g.pink1 = 0.963f * g.pink1 + 0.296516f * u;
      g.pink2 = 0.57f * g.pink2 + 1.052691f * u;
      return (g.pink0 + g.pink1 + g.pink2 + 0.1848f * u) * 0.2f * 1.15f;
    }
    case 2: {
      float u = uniform_step(g.rng);
      g.walk = (g.walk + 0.02f * u) * 0.998f;
      return std::clamp(4.0f * g.walk, -1.0f, 1.0f) * 0.65f * 0.97f;
    }
    case 3: {
      float u = uniform_step(g.rng);
      g.walk = std::clamp(g.walk + 0.05f * u, -1.0f, 1.0f) * 0.995f;
      return std::clamp(0.45f * u + 2.4f * g.walk, -1.0f, 1.0f) * 0.62f;
    }
    case 4: {
      float u = uniform_step(g.rng);
      float old = g.prev1;
      g.prev1 = u;
      return (u - old) * 0.7f * 0.7f;
    }
    case 5: {
      float u = uniform_step(g.rng);
      float old1 = g.prev1, old2 = g.prev2;
      g.prev2 = old1;
      g.prev1 = u;
      return (u - 2.0f * old1 + old2) * 0.45f * 0.63f;
    }
    case 6: {
      g.burst *= 0.92f;
      if (g.burst < 0.0001f) g.burst = 0.0f;
      if (uniform_step(g.rng) > 0.995f) g.burst = 1.0f;
      float v = uniform_step(g.rng);
      return g.burst * v * 2.0f;
    }
    case 7: {
      g.burst *= 0.82f;
      if (g.burst < 0.001f) g.burst = 0.0f;
      if (uniform_step(g.rng) > 0.9992f) g.burst = 1.0f;
      float v = uniform_step(g.rng);
      return g.burst * (v >= 0.0f ? 1.0f : -1.0f) * 0.9f * 3.0f;
    }
    default:
      return 0.7f * uniform_step(g.rng);
  }
}

std::uint8_t noise_colour_parse(std::string_view text) {
  static constexpr std::array<std::string_view, 8> kNames = {"white", "pink",   "brown",  "grey",
                                                             "blue",  "violet", "velvet", "crackle"};
  return match_name(text, kNames);
}

}  // namespace tonewright

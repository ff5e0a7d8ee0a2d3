#include "tonewright/engine/src/fx/lx224.h"

#include <algorithm>

namespace tonewright::fx {

const Lx224TapTable kLx224LeftTaps = {{{1, 1, 266, +1},
                                       {1, 1, 2974, +1},
                                       {1, 2, 1913, -1},
                                       {1, 3, 1996, +1},
                                       {0, 1, 1990, -1},
                                       {0, 2, 187, -1},
                                       {0, 3, 1066, -1}}};

const Lx224TapTable kLx224RightTaps = {{{0, 1, 353, +1},
                                        {0, 1, 3627, +1},
                                        {0, 2, 1228, -1},
                                        {0, 3, 2673, +1},
                                        {1, 1, 2111, -1},
                                        {1, 2, 335, -1},
                                        {1, 3, 121, -1}}};

float lx224_taps(float scale, const Lx224TapTable& table, const TankLines& lines) {
  float sum = 0.0f;
  for (const Lx224Tap& tap : table) {
    const VintageLine& line = *lines[tap.half * 4 + tap.line];
    float scaled = scale * tap.distance;
    auto n = scaled >= 1.0f ? static_cast<std::size_t>(scaled) : std::size_t{1};
    n = std::min(n, line.samples.size() - 1);
    sum += tap.gain * vintage_line_tap(line, n);
  }
  return sum;
}

}  // namespace tonewright::fx

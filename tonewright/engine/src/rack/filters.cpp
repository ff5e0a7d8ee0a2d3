#include "tonewright/engine/src/rack/filters.h"

namespace tonewright::rack {

float eq_band_coefficients(Biquad& band, std::uint8_t kind, float frequency, float q, float gain_db,
                           float rate) {
  const float a = std::pow(10.0f, gain_db / 40.0f);
  const float f = std::clamp(frequency, 20.0f, 0.49f * rate);
  const float w = kTwoPi * f / rate;
  const float cw = std::cos(w);
  const float alpha = std::sin(w) / (2.0f * std::max(q, 0.1f));
  float b0, b1, b2, a0, a1, a2;
  if (kind == kLowShelf) {
    const float sa = 2.0f * std::sqrt(a) * alpha;
    b0 = a * ((a + 1) - (a - 1) * cw + sa);
    b1 = 2 * a * ((a - 1) - (a + 1) * cw);
    b2 = a * ((a + 1) - (a - 1) * cw - sa);
    a0 = (a + 1) + (a - 1) * cw + sa;
    a1 = -2 * ((a - 1) + (a + 1) * cw);
    a2 = (a + 1) + (a - 1) * cw - sa;
  } else if (kind == kPeaking) {
    b0 = 1 + alpha * a;
    b1 = -2 * cw;
    b2 = 1 - alpha * a;
    a0 = 1 + alpha / a;
    a1 = -2 * cw;
    a2 = 1 - alpha / a;
  } else {
    const float sa = 2.0f * std::sqrt(a) * alpha;
    b0 = a * ((a + 1) + (a - 1) * cw + sa);
    b1 = -2 * a * ((a - 1) + (a + 1) * cw);
    b2 = a * ((a + 1) + (a - 1) * cw - sa);
    a0 = (a + 1) - (a - 1) * cw + sa;
    a1 = 2 * ((a - 1) - (a + 1) * cw);
    a2 = (a + 1) - (a - 1) * cw - sa;
  }
  const float norm = 1.0f / std::max(a0, 1e-12f);
  band.b0 = b0 * norm;
  band.b1 = b1 * norm;
  band.b2 = b2 * norm;
  band.a1 = a1 * norm;
  band.a2 = a2 * norm;
  return band.a2;
}

}  // namespace tonewright::rack

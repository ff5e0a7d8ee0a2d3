// Double-precision biquad sections of the guitar rig and the cabinet
// designer: Audio EQ Cookbook designs, run in transposed direct form II with
// 32-bit values passing from one section to the next.
#pragma once

#include <algorithm>
#include <cmath>

namespace tonewright::rack {

struct CookbookBiquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double s1 = 0, s2 = 0;

  float process(float xf) {
    const double x = xf;
    const double y = b0 * x + s1;
    s1 = b1 * x - a1 * y + s2;
    s2 = b2 * x - a2 * y;
    return static_cast<float>(y);
  }
  void clear() { s1 = s2 = 0; }
  void set_identity() { b0 = 1, b1 = b2 = a1 = a2 = 0; }
};

namespace cookbook {

inline double angle(double f, double rate) {
  return 2.0 * M_PI * std::clamp(f / std::max(rate, 1.0), 1e-6, 0.499);
}

inline void assign(CookbookBiquad& b, double b0, double b1, double b2, double a0, double a1,
                   double a2) {
  if (std::fabs(a0) < 1e-12) {
    b.set_identity();
    return;
  }
  b.b0 = b0 / a0, b.b1 = b1 / a0, b.b2 = b2 / a0, b.a1 = a1 / a0, b.a2 = a2 / a0;
}

inline void lowpass(CookbookBiquad& b, double f, double q, double rate) {
  const double w = angle(f, rate), cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  assign(b, (1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

inline void highpass(CookbookBiquad& b, double f, double q, double rate) {
  const double w = angle(f, rate), cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  assign(b, (1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
}

inline void peak(CookbookBiquad& b, double f, double gain_db, double q, double rate) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = angle(f, rate), cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  assign(b, 1 + alpha * a, -2 * cw, 1 - alpha * a, 1 + alpha / a, -2 * cw, 1 - alpha / a);
}

inline void low_shelf(CookbookBiquad& b, double f, double gain_db, double q, double rate) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = angle(f, rate), cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  const double sa = 2 * std::sqrt(a) * alpha;
  assign(b, a * ((a + 1) - (a - 1) * cw + sa), 2 * a * ((a - 1) - (a + 1) * cw),
         a * ((a + 1) - (a - 1) * cw - sa), (a + 1) + (a - 1) * cw + sa,
         -2 * ((a - 1) + (a + 1) * cw), (a + 1) + (a - 1) * cw - sa);
}

inline void high_shelf(CookbookBiquad& b, double f, double gain_db, double q, double rate) {
  const double a = std::pow(10.0, gain_db / 40.0);
  const double w = angle(f, rate), cw = std::cos(w), alpha = std::sin(w) / (2 * q);
  const double sa = 2 * std::sqrt(a) * alpha;
  assign(b, a * ((a + 1) + (a - 1) * cw + sa), -2 * a * ((a - 1) + (a + 1) * cw),
         a * ((a + 1) + (a - 1) * cw - sa), (a + 1) - (a - 1) * cw + sa,
         2 * ((a - 1) - (a + 1) * cw), (a + 1) - (a - 1) * cw - sa);
}

}  // namespace cookbook
}  // namespace tonewright::rack

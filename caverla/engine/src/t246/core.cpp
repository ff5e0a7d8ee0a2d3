#include "caverla/engine/src/t246/core.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"

namespace caverla::t246 {

double round_step8(double v) {
  if (v == 0.0 || !std::isfinite(v)) return v;
  int e = 0;
  const double m = std::frexp(v, &e);
  return std::ldexp(std::round(m * 256.0) / 256.0, e);
}

double round_q15(double v) { return std::round(v * 32768.0) / 32768.0; }

void CoreConverter::set_point(int k, double gain) {
  point_gains[k] = gain;
  step[k] = round_step8(full_scale / (gain * 32768.0));
  inverse[k] = 1.0 / step[k];
}

void CoreConverter::set_point_divisor(int k, double gain, double divisor) {
  point_gains[k] = gain;
  step[k] = round_step8(full_scale / divisor);
  inverse[k] = 1.0 / step[k];
}

void CoreConverter::set_quantizer(double level) {
  full_scale = level > 0.0 ? level : 1.0;
  for (int k = 0; k < 8; ++k) set_point(k, point_gains[k]);
}

void CoreBase::set_amount(double x) {
  conv.amount = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0;
}

double core_quantize(const CoreConverter& c, double x, int k) {
  if (!c.quantize_on) return x;
  const double v = x * c.inverse[k];
  double n;
  switch (c.rounding) {
    case 0: n = std::floor(v + 1e-9); break;
    case 2: n = std::floor(v + 0.5); break;
    default: n = v >= 0.0 ? std::trunc(v + 1e-9) : std::trunc(v - 1e-9); break;
  }
  // A NaN fails both comparisons and would survive the clamp: it becomes 0.
  if (!(n >= -32768.0)) n = n < 0.0 ? -32768.0 : 0.0;
  if (n > 32767.0) n = 32767.0;
  return c.step[k] * n;
}

double core_convert(const CoreConverter& c, double x, int k) {
  if (c.amount > 0.0) {
    const double fs = c.full_scale > 1e-6 ? c.full_scale : 1.0;
    const float a = static_cast<float>(std::min(c.amount, 1.0));
    const float drive = 2.35f * a * a + 0.15f;
    x = static_cast<double>(dsp::warm_saturate(static_cast<float>(x / fs), drive)) * fs;
  }
  return core_quantize(c, x, k);
}

double dot_product(const double* a, const double* b, int n) {
  double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
  int j = 0;
  for (; j + 4 <= n; j += 4) {
    s0 += a[j] * b[j];
    s1 += a[j + 1] * b[j + 1];
    s2 += a[j + 2] * b[j + 2];
    s3 += a[j + 3] * b[j + 3];
  }
  for (; j < n; ++j) s0 += a[j] * b[j];
  return (s3 + s2) + (s1 + s0);
}

double peak_power(const FirstOrder* stages, int count) {
  double peak = 0.0;
  for (int k = 0; k <= 32; ++k) {
    const double cw = std::cos(k * M_PI / 32.0);
    double p = 1.0;
    for (int s = 0; s < count; ++s) {
      const FirstOrder& f = stages[s];
      const double t = (f.b0 * f.b0 + f.b1 * f.b1 + 2.0 * f.b0 * f.b1 * cw) / (1.0 + f.a1 * f.a1 + 2.0 * f.a1 * cw);
      if (!std::isnan(t)) p *= t;
    }
    if (p > peak) peak = p;
  }
  return peak;
}

double correct_damping(double u) {
  static constexpr double kPoints[12][2] = {
      {0.0, -0.0016495078469104115}, {0.15, 0.14998737390957562}, {0.25, 0.25195983818089585},
      {0.35, 0.352527826662676},     {0.45, 0.4497657370075301},  {0.55, 0.5469861301116571},
      {0.62, 0.618157806375804},     {0.68, 0.6845222835753436},  {0.74, 0.7558718504867115},
      {0.78, 0.804547790130373},     {0.81, 0.8353203262787443},  {0.837, 0.8518362812701996},
  };
  if (u >= 0.856) return 0.8465;
  if (!(u > 0.0)) return 0.0;
  if (u >= 0.837) return 0.8518362812701996;
  for (int k = 1; k < 12; ++k) {
    if (kPoints[k][0] >= u) {
      const double x0 = kPoints[k - 1][0], y0 = kPoints[k - 1][1];
      const double x1 = kPoints[k][0], y1 = kPoints[k][1];
      return std::max(y0 + (u - x0) * (y1 - y0) / (x1 - x0), 0.0);
    }
  }
  return 0.8518362812701996;
}

double damping_pole(double j) {
  const double q = std::min(j * j, 0.999999);
  const double p = 1.0 - 0.046060390040852286 * q;
  const double u = (p - std::sqrt(p * p - (1.0 - q) * (1.0 - q))) / (1.0 - q);
  return u > 0.0 ? correct_damping(u) : u;
}

}  // namespace caverla::t246

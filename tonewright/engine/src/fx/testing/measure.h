// Test support: measurements of rendered signals (level, tone strength,
// decay time) so effect tests state properties of the sound.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tonewright::fx::testing {

inline double rms(const std::vector<float>& x, std::size_t begin, std::size_t end) {
  end = std::min(end, x.size());
  if (begin >= end) return 0.0;
  double sum = 0.0;
  for (std::size_t i = begin; i < end; ++i) sum += double(x[i]) * x[i];
  return std::sqrt(sum / double(end - begin));
}

inline float peak(const std::vector<float>& x, std::size_t begin = 0, std::size_t end = ~std::size_t{0}) {
  end = std::min(end, x.size());
  float p = 0.0f;
  for (std::size_t i = begin; i < end; ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

// Amplitude of the component at `hz` over [begin, end), Hann-windowed.
inline double tone_amplitude(const std::vector<float>& x, double hz, double rate, std::size_t begin,
                             std::size_t end) {
  end = std::min(end, x.size());
  double re = 0.0, im = 0.0, wsum = 0.0;
  const double n = double(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    double k = double(i - begin);
    double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * k / n);
    double ph = 2.0 * M_PI * hz * double(i) / rate;
    re += w * x[i] * std::cos(ph);
    im += w * x[i] * std::sin(ph);
    wsum += w;
  }
  return 2.0 * std::sqrt(re * re + im * im) / wsum;
}

// Frequency of the strongest component between lo and hi Hz (`step` Hz
// apart, refined to 0.1 Hz), over [begin, end).
inline double dominant_frequency(const std::vector<float>& x, double rate, double lo, double hi,
                                 std::size_t begin, std::size_t end, double step = 2.0) {
  double best = lo, best_amp = -1.0;
  for (double f = lo; f <= hi; f += step) {
    double a = tone_amplitude(x, f, rate, begin, end);
    if (a > best_amp) best_amp = a, best = f;
  }
  double centre = best;
  for (double f = centre - step; f <= centre + step; f += 0.1) {
    double a = tone_amplitude(x, f, rate, begin, end);
    if (a > best_amp) best_amp = a, best = f;
  }
  return best;
}

// Time in seconds for the energy envelope to fall 60 dB, from a line fitted
// to the level (dB, 10 ms windows) between the points where it is `from_db`
// and `to_db` below its maximum after `start`.
inline double decay_time_60(const std::vector<float>& x, double rate, std::size_t start,
                            double from_db = -5.0, double to_db = -35.0) {
  const auto window = static_cast<std::size_t>(rate * 0.01);
  std::vector<double> db;
  for (std::size_t i = start; i + window <= x.size(); i += window) {
    db.push_back(20.0 * std::log10(std::max(rms(x, i, i + window), 1e-12)));
  }
  if (db.empty()) return 0.0;
  auto top = std::max_element(db.begin(), db.end());
  double peak_db = *top;
  std::size_t first = std::size_t(top - db.begin()), a = first, b = db.size() - 1;
  while (a < db.size() && db[a] > peak_db + from_db) ++a;
  for (std::size_t i = a; i < db.size(); ++i) {
    if (db[i] < peak_db + to_db) { b = i; break; }
  }
  if (b <= a + 1) return 0.0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0, n = double(b - a);
  for (std::size_t i = a; i < b; ++i) {
    double t = double(i) * 0.01;
    sx += t, sy += db[i], sxx += t * t, sxy += t * db[i];
  }
  double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  return slope < 0.0 ? -60.0 / slope : 1e9;
}

// Level in dB (mean square, 10 log10) of what lies above `cutoff_hz`, in
// consecutive windows of `window` samples: the signal through an eighth-order
// Butterworth high-pass (about 200 dB down a decade and a half below the
// cutoff), so a clean low tone leaves nothing and a click shows plainly.
inline std::vector<double> high_band_levels(const std::vector<float>& x, double rate, double cutoff_hz,
                                            std::size_t window) {
  struct Section {
    double b0, b1, b2, a1, a2, z1 = 0, z2 = 0;
  };
  std::vector<Section> sections;
  const double w = 2.0 * M_PI * cutoff_hz / rate, cw = std::cos(w), sw = std::sin(w);
  for (double q : {0.50979558, 0.60134489, 0.89997622, 2.56291545}) {
    const double alpha = sw / (2.0 * q), a0 = 1.0 + alpha;
    sections.push_back({(1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0,
                        (1.0 - alpha) / a0});
  }
  std::vector<double> levels;
  double sum = 0.0;
  std::size_t count = 0;
  for (float v : x) {
    double y = v;
    for (Section& s : sections) {
      const double out = s.b0 * y + s.z1;
      s.z1 = s.b1 * y - s.a1 * out + s.z2;
      s.z2 = s.b2 * y - s.a2 * out;
      y = out;
    }
    sum += y * y;
    if (++count == window) {
      levels.push_back(10.0 * std::log10(std::max(sum / double(window), 1e-30)));
      sum = 0.0;
      count = 0;
    }
  }
  return levels;
}

// How far a click lifts the energy above 4 kHz: the loudest window (of
// `window` samples, counted from the start) beginning at or after sample `at`
// over the loudest of the 50 whole windows before it, and under the signal's
// peak, in dB. Nothing below 90 dB under the peak counts, so silence on both
// sides reads as no rise.
struct ClickRise {
  double over_steady;
  double under_peak;
};

inline ClickRise click_rise(const std::vector<float>& x, double rate, std::size_t at, std::size_t window) {
  const std::vector<double> levels = high_band_levels(x, rate, 4000.0, window);
  const double top = 20.0 * std::log10(std::max<double>(peak(x), 1e-30));
  double before = top - 90.0, after = before;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const std::size_t start = k * window;
    if (start + window <= at && start + 50 * window >= at) before = std::max(before, levels[k]);
    if (start >= at) after = std::max(after, levels[k]);
  }
  return {after - before, after - top};
}

}  // namespace tonewright::fx::testing

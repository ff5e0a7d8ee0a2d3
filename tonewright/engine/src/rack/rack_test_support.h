// Test support for the rack's tests: blocks with one effect switched on,
// renders of signals through a rack, and the signals themselves.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "tonewright/engine/src/fx/testing/measure.h"
#include "tonewright/engine/src/rack/fx_rack.h"

namespace tonewright::rack::testing {

using namespace tonewright::fx::testing;

inline constexpr float kRate = 48000.0f;

struct Stereo {
  std::vector<float> left, right;
};

inline Stereo silence(std::size_t n) { return {std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)}; }

inline Stereo impulse(std::size_t n, float height = 1.0f) {
  Stereo s = silence(n);
  s.left[0] = s.right[0] = height;
  return s;
}

inline Stereo sine(std::size_t n, double hz, float amplitude = 0.5f, double rate = kRate) {
  Stereo s = silence(n);
  for (std::size_t i = 0; i < n; ++i) {
    s.left[i] = s.right[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * double(i) / rate));
  }
  return s;
}

inline Stereo noise(std::size_t n, float amplitude = 0.5f, std::uint32_t seed = 99) {
  Stereo s = silence(n);
  for (std::size_t i = 0; i < n; ++i) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    s.left[i] = amplitude * (float(seed) / 2147483648.0f - 1.0f);
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    s.right[i] = amplitude * (float(seed) / 2147483648.0f - 1.0f);
  }
  return s;
}

// Renders `in` through `rack` in blocks of 256 samples.
inline Stereo render(FxRack& rack, Stereo in, const FxSettings& settings) {
  const std::size_t n = in.left.size();
  for (std::size_t at = 0; at < n; at += 256) {
    const std::size_t len = std::min<std::size_t>(256, n - at);
    fx_rack_render(rack, std::span<float>(in.left.data() + at, len),
                   std::span<float>(in.right.data() + at, len), settings);
  }
  return in;
}

inline Stereo render_new(const FxSettings& settings, Stereo in) {
  FxRack rack = fx_rack_new(kRate);
  return render(rack, std::move(in), settings);
}

// Magnitude of the response `h` (an impulse response) at `hz`.
inline double response_at(const std::vector<float>& h, double hz, double rate = kRate) {
  double re = 0.0, im = 0.0;
  for (std::size_t n = 0; n < h.size(); ++n) {
    const double ph = 2.0 * M_PI * hz * double(n) / rate;
    re += h[n] * std::cos(ph);
    im -= h[n] * std::sin(ph);
  }
  return std::sqrt(re * re + im * im);
}

// Deep minima of the response between lo and hi Hz on a log grid: points
// below `depth` (linear) that are lower than both neighbours.
inline int count_notches(const std::vector<float>& h, double lo, double hi, double depth) {
  std::vector<double> mag;
  for (double f = lo; f < hi; f *= 1.003) mag.push_back(response_at(h, f));
  int notches = 0;
  for (std::size_t i = 1; i + 1 < mag.size(); ++i) {
    if (mag[i] < depth && mag[i] <= mag[i - 1] && mag[i] < mag[i + 1]) ++notches;
  }
  return notches;
}

inline std::uint8_t& on_flag(FxSettings& s, std::uint8_t kind) {
  switch (kind) {
    case kChorus: return s.chorusOn;
    case kFlanger: return s.flangerOn;
    case kPhaser: return s.phaserOn;
    case kDist: return s.distOn;
    case kAmp: return s.ampOn;
    case kLofi: return s.lofiOn;
    case kRotary: return s.rotaryOn;
    case kTremolo: return s.tremoloOn;
    case kVibrato: return s.vibratoOn;
    case kWah: return s.wahOn;
    case kEq: return s.eqOn;
    case kEcho: return s.delayOn;
    case kBbd: return s.bbdOn;
    default: return s.reverbOn;
  }
}

inline FxSettings only(std::uint8_t kind) {
  FxSettings s;
  on_flag(s, kind) = 1;
  return s;
}

inline FxSettings all_on() {
  FxSettings s;
  for (std::uint8_t k = 0; k < kFxKindCount; ++k) on_flag(s, k) = 1;
  return s;
}

}  // namespace tonewright::rack::testing

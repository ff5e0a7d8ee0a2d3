// The synthesizer's last stage: a stereo look-ahead peak limiter that holds
// every output sample at or below -1 dBFS. It delays the signal by its
// look-ahead (3 ms), reacts at once and recovers over 80 ms, and reports the
// block's output peaks for the meters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tonewright::rack {

inline constexpr float kLimiterCeiling = 0.89125097f;  // -1 dBFS

// One candidate of the window's running peak: the sample's clock and the
// larger magnitude of its pair.
struct LimiterPeakEntry {
  std::uint64_t at = 0;
  float value = 0.0f;
};

struct Limiter {
  std::size_t lookahead = 4;  // samples; also the latency
  std::vector<float> left, right;
  std::size_t position = 0;
  float gain = 1.0f;
  float release = 0.0f;
  // The peak over the pair leaving the delay and the `lookahead` pairs in it,
  // kept as a falling run of candidates (a ring of lookahead + 1 entries), so
  // a sample costs the same whatever the look-ahead.
  std::vector<LimiterPeakEntry> peaks;
  std::size_t peak_first = 0, peak_count = 0;
  std::uint64_t clock = 0;
  // Pairs of exact (positive) zeros written in a row, up to the look-ahead:
  // at the look-ahead the delay holds nothing but zeros.
  std::size_t zeros = 0;
};

struct LimiterPeaks {
  float left = 0.0f;
  float right = 0.0f;
};

// Builds a limiter for `sample_rate`; allocates, off the audio thread.
Limiter limiter_new(float sample_rate);

// Back to the state of a new limiter, keeping its storage.
void limiter_clear(Limiter& limiter);

// Limits min(left.size(), right.size()) samples in place after multiplying
// them by `gain`; returns the largest absolute output of each channel.
LimiterPeaks limiter_process(Limiter& limiter, std::span<float> left, std::span<float> right,
                             float gain);

}  // namespace tonewright::rack

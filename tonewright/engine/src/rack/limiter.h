// The synthesizer's last stage: a stereo look-ahead peak limiter that holds
// every output sample at or below -1 dBFS. It delays the signal by its
// look-ahead (3 ms), reacts at once and recovers over 80 ms, and reports the
// block's output peaks for the meters.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace tonewright::rack {

inline constexpr float kLimiterCeiling = 0.89125097f;  // -1 dBFS

struct Limiter {
  std::size_t lookahead = 4;  // samples; also the latency
  std::vector<float> left, right;
  std::size_t position = 0;
  float gain = 1.0f;
  float release = 0.0f;
};

struct LimiterPeaks {
  float left = 0.0f;
  float right = 0.0f;
};

// Builds a limiter for `sample_rate`; allocates, off the audio thread.
Limiter limiter_new(float sample_rate);

// Limits min(left.size(), right.size()) samples in place after multiplying
// them by `gain`; returns the largest absolute output of each channel.
LimiterPeaks limiter_process(Limiter& limiter, std::span<float> left, std::span<float> right,
                             float gain);

}  // namespace tonewright::rack

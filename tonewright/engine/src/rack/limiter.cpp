#include "tonewright/engine/src/rack/limiter.h"

#include <algorithm>
#include <cmath>

namespace tonewright::rack {

Limiter limiter_new(float sample_rate) {
  Limiter l;
  const float n = std::round(0.003f * sample_rate);
  l.lookahead = std::max<std::size_t>(n > 4.0f ? static_cast<std::size_t>(n) : 4, 4);
  l.left.assign(l.lookahead, 0.0f);
  l.right.assign(l.lookahead, 0.0f);
  l.release = 1.0f - std::exp(-1.0f / (0.08f * sample_rate));
  return l;
}

LimiterPeaks limiter_process(Limiter& l, std::span<float> left, std::span<float> right, float gain) {
  LimiterPeaks peaks;
  const std::size_t count = std::min(left.size(), right.size());
  const std::size_t n = l.lookahead;
  for (std::size_t i = 0; i < count; ++i) {
    const float delayed_left = l.left[l.position];
    const float delayed_right = l.right[l.position];
    // A non-finite sample would poison the gain and the host; it enters as silence.
    float in_left = left[i] * gain, in_right = right[i] * gain;
    if (!std::isfinite(in_left)) in_left = 0.0f;
    if (!std::isfinite(in_right)) in_right = 0.0f;
    l.left[l.position] = in_left;
    l.right[l.position] = in_right;
    // The window holds the n newest inputs; the pair leaving it now is
    // counted too, so the gain applied to it already respects its own peak.
    float peak = std::max(std::fabs(delayed_left), std::fabs(delayed_right));
    for (std::size_t k = 0; k < n; ++k) {
      peak = std::max(peak, std::max(std::fabs(l.left[k]), std::fabs(l.right[k])));
    }
    const float target = peak > kLimiterCeiling ? kLimiterCeiling / peak : 1.0f;
    if (target < l.gain) {
      l.gain = target;
    } else {
      l.gain += (target - l.gain) * l.release;
    }
    // Rounding in the gain can leave a hair above the ceiling; never let it out.
    const float out_left = std::clamp(delayed_left * l.gain, -kLimiterCeiling, kLimiterCeiling);
    const float out_right = std::clamp(delayed_right * l.gain, -kLimiterCeiling, kLimiterCeiling);
    left[i] = out_left;
    right[i] = out_right;
    if (++l.position == n) l.position = 0;
    peaks.left = std::max(peaks.left, std::fabs(out_left));
    peaks.right = std::max(peaks.right, std::fabs(out_right));
  }
  return peaks;
}

}  // namespace tonewright::rack

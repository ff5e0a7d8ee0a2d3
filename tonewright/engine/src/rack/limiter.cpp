#include "tonewright/engine/src/rack/limiter.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tonewright::rack {

Limiter limiter_new(float sample_rate) {
  Limiter l;
  const float n = std::round(0.003f * sample_rate);
  l.lookahead = std::max<std::size_t>(n > 4.0f ? static_cast<std::size_t>(n) : 4, 4);
  l.left.assign(l.lookahead, 0.0f);
  l.right.assign(l.lookahead, 0.0f);
  l.peaks.assign(l.lookahead + 1, LimiterPeakEntry{});
  l.zeros = l.lookahead;
  l.release = 1.0f - std::exp(-1.0f / (0.08f * sample_rate));
  return l;
}

void limiter_clear(Limiter& l) {
  std::fill(l.left.begin(), l.left.end(), 0.0f);
  std::fill(l.right.begin(), l.right.end(), 0.0f);
  l.position = 0;
  l.gain = 1.0f;
  l.peak_first = l.peak_count = 0;
  l.clock = 0;
  l.zeros = l.lookahead;
}

namespace {

// An index into a ring of `size` from one that is below twice the size.
std::size_t wrap(std::size_t i, std::size_t size) { return i >= size ? i - size : i; }

bool positive_zero(float x) { return std::bit_cast<std::uint32_t>(x) == 0; }

// The silent block: the delay holds zeros and only zeros come in, so every
// output is zero and the delay keeps holding zeros; the gain goes on
// recovering as it would sample by sample.
bool silent_block(const Limiter& l, std::span<const float> left, std::span<const float> right, std::size_t count,
                  float gain) {
  if (l.zeros < l.lookahead || !std::isfinite(gain)) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!positive_zero(left[i] * gain) || !positive_zero(right[i] * gain)) return false;
  }
  return true;
}

}  // namespace

LimiterPeaks limiter_process(Limiter& l, std::span<float> left, std::span<float> right, float gain) {
  LimiterPeaks peaks;
  const std::size_t count = std::min(left.size(), right.size());
  const std::size_t n = l.lookahead;
  const std::size_t ring = l.peaks.size();
  if (count > 0 && silent_block(l, left, right, count, gain)) {
    // The pairs leaving now are zeros: the target is 1 for the whole block.
    for (std::size_t i = 0; i < count && l.gain != 1.0f; ++i) {
      const float next = l.gain + (1.0f - l.gain) * l.release;
      if (next == l.gain) break;  // rounding holds it there from now on
      l.gain = next;
    }
    std::fill(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(count), 0.0f);
    std::fill(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(count), 0.0f);
    l.position = (l.position + count) % n;
    l.clock += count;
    // The newest zero stands for the whole window.
    l.peak_first = 0;
    l.peak_count = 1;
    l.peaks[0] = {l.clock - 1, 0.0f};
    return peaks;
  }
  for (std::size_t i = 0; i < count; ++i) {
    const float delayed_left = l.left[l.position];
    const float delayed_right = l.right[l.position];
    // A non-finite sample would poison the gain and the host; it enters as silence.
    float in_left = left[i] * gain, in_right = right[i] * gain;
    if (!std::isfinite(in_left)) in_left = 0.0f;
    if (!std::isfinite(in_right)) in_right = 0.0f;
    l.left[l.position] = in_left;
    l.right[l.position] = in_right;
    l.zeros = positive_zero(in_left) && positive_zero(in_right) ? std::min(l.zeros + 1, n) : 0;
    // The window holds the n newest inputs and the pair leaving the delay
    // now, so the gain applied to that pair already respects its own peak.
    const std::uint64_t now = l.clock++;
    const float v = std::max(std::fabs(in_left), std::fabs(in_right));
    while (l.peak_count > 0 && l.peaks[l.peak_first].at + n < now) {
      if (++l.peak_first == ring) l.peak_first = 0;
      --l.peak_count;
    }
    while (l.peak_count > 0 && l.peaks[wrap(l.peak_first + l.peak_count - 1, ring)].value <= v) --l.peak_count;
    l.peaks[wrap(l.peak_first + l.peak_count, ring)] = {now, v};
    ++l.peak_count;
    const float peak = l.peaks[l.peak_first].value;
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

#include "tonewright/engine/src/fx/grain.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tonewright/engine/src/fx/dsp.h"

namespace tonewright::fx {
namespace {

std::uint64_t samples_from_ms(float ms, float sample_rate) {
  float n = std::round(ms * sample_rate * 0.001f);
  if (!(n > 0.0f)) return 0;  // negative and NaN
  if (n >= 1.8e19f) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(n);
}

std::int32_t jitter_from_ms(float ms, float sample_rate) {
  float j = std::round(sample_rate * ms * 0.001f);
  if (std::isnan(j)) return 0;
  if (j >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
  if (j <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(j);
}

}  // namespace

GrainShifter grain_shifter_new(float sample_rate, float grain_ms, float jitter_ms) {
  GrainShifter v;
  // A grain longer than ten seconds is no pitch voice; the bound keeps a
  // nonsense argument from sizing the ring.
  std::uint64_t f = std::clamp<std::uint64_t>(samples_from_ms(grain_ms, sample_rate), 32,
                                              std::uint64_t{1} << 21);
  v.grain_length = f;
  v.window.resize(f);
  for (std::uint64_t i = 0; i < f; ++i) {
    v.window[i] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f / static_cast<float>(f));
  }
  v.ring = ZeroedSamples(5 * f + 8);
  v.restart_period = f / 3;
  v.mean_offset = static_cast<std::int64_t>(f);
  v.jitter = jitter_from_ms(jitter_ms, sample_rate);
  v.offset.fill(v.mean_offset);
  return v;
}

float grain_shifter_process(GrainShifter& v, float x) {
  v.rate = 0.005f * v.target_rate + 0.995f * v.rate;
  const auto ring_length = static_cast<std::int64_t>(v.ring.size());
  const auto f = static_cast<std::int64_t>(v.grain_length);
  v.ring[v.write_index] = x;
  v.ring_silent = false;

  float acc = 0.0f, weight = 0.0f;
  for (int k = 0; k < GrainShifter::kGrains; ++k) {
    if (v.countdown[k] < 1) {
      v.countdown[k] = static_cast<std::int32_t>(std::min<std::int64_t>(f, 0x7fffffff));
      v.phase[k] = 0.0f;
      std::int64_t t = 0;
      if (v.jitter >= 1) {
        std::uint32_t s = xorshift32(v.random_state);
        t = static_cast<std::int64_t>(s % (2u * static_cast<std::uint32_t>(v.jitter) + 1u)) - v.jitter;
      }
      v.offset[k] = std::max<std::int64_t>(1, v.mean_offset + t);
    }
    // The read head sits `phase` ahead of where the grain started in the
    // input, so it moves `rate` slots per sample and sounds at pitch ratio
    // `rate`; age counts the input that went by since the grain began.
    const auto age = f - v.countdown[k];
    const auto i = static_cast<std::int64_t>(v.phase[k]);
    const float fr = v.phase[k] - static_cast<float>(i);
    const float wv = v.window[static_cast<std::size_t>(i % f)];
    std::int64_t behind = v.offset[k] + age - i;  // distance behind the write index
    behind = std::clamp<std::int64_t>(behind, 1, ring_length - 2);
    std::int64_t c = static_cast<std::int64_t>(v.write_index) - behind;
    c %= ring_length;
    if (c < 0) c += ring_length;
    const float sample = (1.0f - fr) * v.ring[static_cast<std::size_t>(c)] +
                         fr * v.ring[static_cast<std::size_t>((c + 1) % ring_length)];
    v.phase[k] += v.rate;
    v.countdown[k] -= 1;
    if (v.phase[k] >= static_cast<float>(f)) v.phase[k] -= static_cast<float>(f);
    acc += sample * wv;
    weight += wv;
  }
  v.write_index = (v.write_index + 1) % v.ring.size();
  if (++v.tick >= v.restart_period) {
    v.tick = 0;
    int smallest = 0;
    for (int k = 1; k < GrainShifter::kGrains; ++k) {
      if (v.countdown[k] < v.countdown[smallest]) smallest = k;
    }
    v.countdown[smallest] = 0;
  }
  return weight > 0.001f ? acc / weight : 0.0f;
}

void grain_shifter_clear(GrainShifter& v) {
  // A ring nothing ran through is zero already, and may be pages never touched.
  if (!v.ring_silent) std::fill(v.ring.begin(), v.ring.end(), 0.0f);
  v.ring_silent = true;
  v.write_index = 0;
  v.tick = 0;
  v.phase.fill(0.0f);
  v.countdown.fill(0);
  v.offset.fill(v.mean_offset);
  v.rate = v.target_rate;
}

}  // namespace tonewright::fx

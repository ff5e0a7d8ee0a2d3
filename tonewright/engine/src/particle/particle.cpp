#include "tonewright/engine/src/particle/particle.h"

#include <algorithm>
#include <cmath>

namespace tonewright {
namespace {

float clamp01(float x) { return std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f); }

float uniform(std::uint32_t& x) {
  x = 1664525u * x + 1013904223u;
  return static_cast<float>(x >> 8) / 16777215.0f;
}

}  // namespace

ParticleLayer particle_layer_new(float sample_rate, const ParticleSettings& settings) {
  ParticleLayer p;
  p.sample_rate = sample_rate;
  p.buffer.assign(static_cast<std::size_t>(std::floor(3.0f * sample_rate)) + 8, 0.0f);
  p.smooth = 1.0f - std::exp(-1.0f / (0.03f * sample_rate));
  particle_layer_apply(p, settings);
  return p;
}

void particle_layer_apply(ParticleLayer& p, const ParticleSettings& s) {
  p.grain_len = 0.02f * std::pow(50.0f, clamp01(s.size)) * p.sample_rate;
  p.density = clamp01(s.density);
  p.spread = clamp01(s.spread);
  p.rate = std::exp2(-2.0f * (clamp01(s.pitch) - 0.5f));
  p.mix = s.on ? clamp01(s.mix) : 0.0f;
}

void particle_render(ParticleLayer& p, float* left, float* right, std::size_t frames) {
  const std::size_t len = p.buffer.size();
  if (len == 0) return;
  if (!(p.mix > 0.0f)) {
    // Only the history is kept, for when the layer is turned up; in runs up to the buffer's end.
    for (std::size_t i = 0; i < frames;) {
      const std::size_t run = std::min(frames - i, len - p.write_pos);
      float* to = p.buffer.data() + p.write_pos;
      for (std::size_t k = 0; k < run; ++k) to[k] = (left[i + k] + right[i + k]) / 2.0f;
      i += run;
      p.write_pos = (p.write_pos + run) % len;
    }
    return;
  }
  const float n = std::clamp(26.0f * p.density + 2.0f, 2.0f, 28.0f);
  const float d = 1.3f / std::sqrt(n);
  const float interval = std::max(p.grain_len / n, 8.0f);
  const float flen = static_cast<float>(len);
  for (std::size_t i = 0; i < frames; ++i) {
    const float L = left[i], R = right[i];
    p.buffer[p.write_pos] = (L + R) / 2.0f;
    p.write_pos = (p.write_pos + 1) % len;
    p.spawn_timer -= 1.0f;
    if (p.spawn_timer <= 0.0f) {
      Grain* slot = nullptr;
      for (Grain& g : p.grains) {
        if (g.age >= g.length) {
          slot = &g;
          break;
        }
      }
      if (!slot) {
        p.spawn_timer = 1.0f;
      } else {
        float u1 = uniform(p.rng), u2 = uniform(p.rng), u3 = uniform(p.rng), u4 = uniform(p.rng), u5 = uniform(p.rng);
        Grain& g = *slot;
        g.speed = p.rate * (1.0f + 0.015f * p.spread * (2.0f * u2 - 1.0f));
        g.length = p.grain_len * (0.9f + 0.2f * u3);
        g.pan = p.spread * (2.0f * u4 - 1.0f);
        g.gain = (0.95f + 0.1f * u5) * d;
        g.age = 0;
        // Start far enough behind the write head that a fast grain never overtakes it.
        float w = std::max((g.speed - 1.0f) * g.length, 0.0f) + 4.0f + u1 * interval;
        float limit = std::max(flen - 8.0f - g.length * g.speed, 8.0f);
        w = std::min(w, limit);
        float pos = static_cast<float>(p.write_pos) - w;
        pos = std::fmod(pos, flen);
        if (pos < 0) pos += flen;
        g.pos = pos;
        p.spawn_timer = interval;
      }
    }
    float sum_l = 0, sum_r = 0;
    for (Grain& g : p.grains) {
      if (g.age >= g.length) continue;
      std::size_t a = static_cast<std::size_t>(g.pos) % len;
      std::size_t b = (a + 1) % len;
      float f = g.pos - std::floor(g.pos);
      float sample = p.buffer[a] * (1.0f - f) + p.buffer[b] * f;
      float window = 0.5f - 0.5f * std::cos(6.2831853f * std::min(std::max(g.age / g.length, 0.0f), 1.0f));
      float value = window * sample * g.gain;
      sum_l += std::sqrt(1.0f - g.pan) * value;
      sum_r += std::sqrt(1.0f + g.pan) * value;
      g.age += 1.0f;
      g.pos += g.speed;
      if (g.pos >= flen) g.pos -= flen;
    }
    p.in_power += p.smooth * ((L * L + R * R) / 2.0f - p.in_power);
    p.grain_power += p.smooth * ((sum_l * sum_l + sum_r * sum_r) / 2.0f - p.grain_power);
    float target = (p.in_power > 1e-9f && p.grain_power > 1e-9f)
                       ? std::clamp(std::sqrt(p.in_power / p.grain_power), 0.25f, 4.0f)
                       : 1.0f;
    p.match_gain += p.smooth * (target - p.match_gain);
    left[i] = sum_l * p.match_gain * p.mix + L * (1.0f - p.mix);
    right[i] = sum_r * p.match_gain * p.mix + R * (1.0f - p.mix);
  }
}

}  // namespace tonewright

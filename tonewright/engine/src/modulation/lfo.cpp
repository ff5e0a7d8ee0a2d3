#include "tonewright/engine/src/modulation/lfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "tonewright/engine/src/osc/sine_table.h"

namespace tonewright {
namespace {

float hash_unit(std::uint32_t a) {
  std::uint32_t b = (a * 0x9E3779B9u) ^ (a >> 16);
  std::uint32_t c = ((b * 15452779u) & 0xFFFFFFu) ^ (b >> 13);
  return static_cast<float>(c) / 16777215.0f;
}

void advance_phase(LfoState& l, float dt) {
  l.phase += dt * l.rate;
  if (l.phase >= 1.0f) {
    l.phase -= 1.0f;
    ++l.cycles;
    if (l.oneShot) l.done = 1;
  }
}

// floor(x) for x >= 0 that is not -0: a truncation below 2^23, where every
// float is exact as an int.
inline float floor_nonnegative(float x) {
  return x < 8388608.0f ? static_cast<float>(static_cast<std::int32_t>(x)) : std::floor(x);
}

inline __attribute__((always_inline)) float wave_at(std::uint8_t shape, float phase) {
  float p = phase_fraction(phase);
  switch (shape) {
    case kLfoTriangle:
      return 1.0f - 4.0f * std::fabs(p - 0.5f);
    case kLfoSawUp:
      return 2.0f * p - 1.0f;
    case kLfoSawDown:
      return 1.0f - 2.0f * p;
    case kLfoSquare:
      return p < 0.5f ? 1.0f : -1.0f;
    case kLfoPulse27:
      return p < 0.27f ? 1.0f : -1.0f;
    case kLfoPulse13:
      return p < 0.13f ? 1.0f : -1.0f;
    case kLfoNoise: {
      float k = 7919.0f * (4096.0f * p);
      return 2.0f * hash_unit(static_cast<std::uint32_t>(k)) - 1.0f;
    }
    default:
      return sine_read(p);
  }
}

}  // namespace

float lfo_wave(std::uint8_t shape, float phase) { return wave_at(shape, phase); }

float lfo_cycle_random(float m) {
  float product = m * 7919.0f;
  std::uint32_t k = product < 4294967296.0f ? static_cast<std::uint32_t>(product)
                                            : static_cast<std::uint32_t>(static_cast<std::uint64_t>(m) * 7919u);
  std::uint32_t h = (k >> 16) ^ (k * 2654435769u);
  std::uint32_t r = ((h * 15452779u) & 16777215u) ^ (h >> 13);
  return static_cast<float>(r) / 16777215.0f;
}

namespace {

// lfo_next with its time step 1 / rate.
inline __attribute__((always_inline)) float lfo_step(LfoState& l, const float dt) {
  l.time += dt;
  if (l.done) return 0.0f;
  float fade = 0.0f;
  if (l.time >= l.delay) {
    fade = l.fadeIn > 0.000001f ? std::clamp((l.time - l.delay) / l.fadeIn, 0.0f, 1.0f) : 1.0f;
  }
  // Both terms are at least +0, so the position is never -0.
  float position = static_cast<float>(l.cycles) + phase_fraction(l.phase);
  float whole = floor_nonnegative(position);
  float f = position - whole;
  float value;
  switch (l.wave) {
    case kLfoStep: {
      int steps = l.steps < 3 ? 2 : (l.steps > 64 ? 64 : l.steps);
      const float at = static_cast<float>(steps) * l.phase;
      int k = std::min(at >= 0.0f ? static_cast<int>(floor_nonnegative(at)) : static_cast<int>(std::floor(at)),
                       steps - 1);
      value = l.stepValues[static_cast<std::size_t>(std::max(k, 0))];
      break;
    }
    case kLfoSampleHold:
      value = 2.0f * lfo_cycle_random(whole) - 1.0f;
      break;
    case kLfoRandom: {
      float a = lfo_cycle_random(whole), b = lfo_cycle_random(whole + 1.0f);
      value = 2.0f * (a + f * (b - a)) - 1.0f;
      break;
    }
    default:
      value = wave_at(l.wave, f);
      break;
  }
  if (l.quantize != 0) value = std::round(value * l.quantize) / l.quantize;
  if (l.semiLock) value = std::round(value * 24.0f) / 24.0f;
  advance_phase(l, dt);
  float s = std::clamp(l.smooth, 0.0f, 0.999f);
  if (s > 0.000001f) {
    value = value * (1.0f - s) + s * l.smoothed;
    l.smoothed = value;
  }
  return value * fade;
}

// The usual running LFO: past its delay and fade-in, with no steps,
// quantizing or smoothing and a wave of its phase alone. With a positive time
// step, time only grows, so this holds until the LFO is done; lfo_step's value
// is then the wave at the cycle fraction, times a fade of exactly 1.
bool plain_running(const LfoState& l, float dt) {
  if (!(dt > 0.0f) || l.done || !(l.time >= l.delay) || l.quantize != 0 || l.semiLock) return false;
  if (l.wave == kLfoStep || l.wave == kLfoSampleHold || l.wave == kLfoRandom) return false;
  if (std::clamp(l.smooth, 0.0f, 0.999f) > 0.000001f) return false;
  return !(l.fadeIn > 0.000001f) || (l.time - l.delay) / l.fadeIn >= 1.0f;
}

// lfo_step of a plain running LFO; stops after the step that ends a one-shot.
template <bool kSine>
std::size_t plain_steps(LfoState& l, const float dt, float* out, std::size_t count) {
  // The cycle count as a float changes only when the phase wraps.
  float cycles = static_cast<float>(l.cycles);
  for (std::size_t k = 0; k < count; ++k) {
    l.time += dt;
    float position = cycles + phase_fraction(l.phase);
    float f = position - floor_nonnegative(position);
    out[k] = wave_at(kSine ? static_cast<std::uint8_t>(kLfoSine) : l.wave, f);
    // advance_phase, keeping the float count with the count.
    l.phase += dt * l.rate;
    if (l.phase >= 1.0f) {
      l.phase -= 1.0f;
      cycles = static_cast<float>(++l.cycles);
      if (l.oneShot) {
        l.done = 1;
        return k + 1;
      }
    }
  }
  return count;
}

}  // namespace

float lfo_next(LfoState& l) { return lfo_step(l, 1.0f / l.sampleRate); }

void lfo_advance_idle(LfoState& l) {
  const float dt = 1.0f / l.sampleRate;
  l.time += dt;
  if (!l.done) advance_phase(l, dt);
}

void lfo_next_block(LfoState& l, float* out, std::size_t count) {
  // A copy the stores into `out` cannot touch, so it stays in registers.
  LfoState s = l;
  const float dt = 1.0f / s.sampleRate;
  std::size_t k = 0;
  if (plain_running(s, dt)) {
    k = (s.wave == kLfoSine || s.wave > kLfoStep) ? plain_steps<true>(s, dt, out, count)
                                                   : plain_steps<false>(s, dt, out, count);
  }
  for (; k < count; ++k) out[k] = lfo_step(s, dt);
  l = s;
}

void lfo_advance_idle_block(LfoState& l, std::size_t count) {
  LfoState* one = &l;
  lfo_advance_idle_blocks(&one, 1, count);
}

namespace {

// Up to four idle LFOs side by side in vector lanes: each lane adds exactly
// what advance_phase would, and a lane that is done keeps its phase. A phase
// reaching a whole cycle, rare, is handled lane by lane.
typedef float IdleLanes __attribute__((vector_size(16)));
typedef std::int32_t IdleMask __attribute__((vector_size(16)));

inline IdleLanes idle_select(IdleMask mask, IdleLanes a, IdleLanes b) {
  return (IdleLanes)((mask & (IdleMask)a) | (~mask & (IdleMask)b));
}

inline bool idle_any(IdleMask mask) {
#if defined(__SSE2__)
  return _mm_movemask_ps((__m128)mask) != 0;
#else
  return (mask[0] | mask[1] | mask[2] | mask[3]) != 0;
#endif
}

void advance_idle_group(LfoState* const* lfos, std::size_t used, std::size_t count) {
  // Lanes past `used` run with a zero step (never wrapping) and are not written back.
  IdleLanes dt{}, step{}, time{}, phase{};
  IdleMask running = IdleMask{} - 1;
  for (std::size_t j = 0; j < used; ++j) {
    const LfoState& l = *lfos[j];
    dt[j] = 1.0f / l.sampleRate;
    step[j] = dt[j] * l.rate;
    time[j] = l.time;
    phase[j] = l.phase;
    running[j] = l.done ? 0 : -1;
  }
  // While no lane is done the select keeps every sum: the phases just add.
  bool all_running = !idle_any(~running);
  const IdleLanes one = IdleLanes{} + 1.0f;
  for (std::size_t k = 0; k < count; ++k) {
    time += dt;
    phase = all_running ? phase + step : idle_select(running, phase + step, phase);
    const IdleMask wrapped = (phase >= one) & running;
    if (__builtin_expect(idle_any(wrapped), 0)) {
      // Rare: lane by lane through memory, so that the usual path keeps the
      // phases in a register.
      float ph[4];
      std::int32_t run[4];
      __builtin_memcpy(ph, &phase, sizeof ph);
      __builtin_memcpy(run, &running, sizeof run);
      for (std::size_t j = 0; j < used; ++j) {
        if (!wrapped[j]) continue;
        ph[j] -= 1.0f;
        LfoState& l = *lfos[j];
        ++l.cycles;
        if (l.oneShot) {
          l.done = 1;
          run[j] = 0;
          all_running = false;
        }
      }
      __builtin_memcpy(&phase, ph, sizeof ph);
      __builtin_memcpy(&running, run, sizeof run);
    }
  }
  for (std::size_t j = 0; j < used; ++j) {
    lfos[j]->time = time[j];
    lfos[j]->phase = phase[j];
  }
}

}  // namespace

void lfo_advance_idle_blocks(LfoState* const* lfos, std::size_t lfo_count, std::size_t count) {
  for (std::size_t at = 0; at < lfo_count; at += 4) {
    advance_idle_group(lfos + at, std::min<std::size_t>(lfo_count - at, 4), count);
  }
}

}  // namespace tonewright

#include "caverla/engine/src/ir/player.h"

#include <algorithm>
#include <cmath>

#include "caverla/engine/src/dsp/dsp.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace caverla::ir {
namespace {

// 0 to 1 with level ends: the cross-fade's weight at position x.
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }

float cut_coefficient(float hz, float rate) {
  const float f = dsp::clamp_finite(hz, 1.0f, 0.49f * rate, 1.0f);
  return 1.0f - std::exp(-2.0f * 3.14159265358979f * f / rate);
}

// The width on the cut pair into the ring, and the output scaled by a
// settled gain and mix; none of the buffers overlap.
void width_into_ring(const float* __restrict fl, const float* __restrict fr, float* __restrict ring_l,
                     float* __restrict ring_r, float* __restrict wl, float* __restrict wr, std::size_t n, float width,
                     float gain, float mix) {
  for (std::size_t i = 0; i < n; ++i) {
    const float mid = (fl[i] + fr[i]) * 0.5f;
    const float side = (fl[i] - fr[i]) * 0.5f * width;
    ring_l[i] = mid + side;
    ring_r[i] = mid - side;
    wl[i] = (mid + side) * gain * mix;
    wr[i] = (mid - side) * gain * mix;
  }
}

}  // namespace

IrPlayer::IrPlayer(float rate)
    : ring_length_(static_cast<std::size_t>(std::floor(rate / 4.0f)) + 4),
      rings_(2 * dsp::ZeroedBlock::room(ring_length_)),
      ring_left_(rings_.take(ring_length_)),
      ring_right_(rings_.take(ring_length_)),
      rate_(rate),
      delay_coef_(dsp::smoothing(0.02f, rate)),
      fade_step_(1.0f / std::max(0.02f * rate, 1.0f)) {
  cuts_.low = pole(cut_coefficient(20.0f, rate));
  cuts_.high = pole(cut_coefficient(20000.0f, rate));
}

IrPlayer::Pole IrPlayer::pole(float c) {
  Pole p;
  p.c = c;
  const double a = 1.0 - double(c);
  p.a = static_cast<float>(a);
  p.a2 = static_cast<float>(a * a);
  double power = 1.0;
  for (float& q : p.q) {
    power *= a;
    q = static_cast<float>(1.0 - power);
  }
  return p;
}

#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
namespace {

// The four-sample steps of IrPlayer::cut_run with both sides in one
// register (left in the low half): the same operations on every lane, so
// the same bits.
struct PoleLanes {
  __m256 c, a, a2, q;
};

__attribute__((target("avx"), always_inline)) inline PoleLanes pole_lanes(const float* p) {
  // p: c, a, a2, q[0..3].
  const __m128 q = _mm_loadu_ps(p + 3);
  return PoleLanes{_mm256_set1_ps(p[0]), _mm256_set1_ps(p[1]), _mm256_set1_ps(p[2]),
                   _mm256_insertf128_ps(_mm256_castps128_ps256(q), q, 1)};
}

__attribute__((target("avx"), always_inline)) inline __m256 cut_step(__m256 x, const PoleLanes& p, __m256& state) {
  const __m256 zero = _mm256_setzero_ps();
  __m256 u = _mm256_mul_ps(x, p.c);
  // Shifted up one and two lanes inside each half, zeros coming in.
  const __m256 s1 = _mm256_blend_ps(_mm256_permute_ps(u, _MM_SHUFFLE(2, 1, 0, 0)), zero, 0x11);
  u = _mm256_add_ps(u, _mm256_mul_ps(p.a, s1));
  const __m256 s2 = _mm256_blend_ps(_mm256_permute_ps(u, _MM_SHUFFLE(1, 0, 0, 0)), zero, 0x33);
  u = _mm256_add_ps(u, _mm256_mul_ps(p.a2, s2));
  const __m256 y = _mm256_sub_ps(_mm256_add_ps(u, state), _mm256_mul_ps(p.q, state));
  state = _mm256_permute_ps(y, 0xFF);
  return y;
}

// Returns the samples done; states: low left, low right, high left, high right.
__attribute__((target("avx"))) std::size_t cut_run_avx(const float* cuts_low, const float* cuts_high,
                                                       const float* xl, const float* xr, float* yl, float* yr,
                                                       std::size_t n, float* states) {
  const PoleLanes lo = pole_lanes(cuts_low), hi = pole_lanes(cuts_high);
  __m256 low = _mm256_insertf128_ps(_mm256_set1_ps(states[0]), _mm_set1_ps(states[1]), 1);
  __m256 high = _mm256_insertf128_ps(_mm256_set1_ps(states[2]), _mm_set1_ps(states[3]), 1);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256 x = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(xl + i)), _mm_loadu_ps(xr + i), 1);
    const __m256 lows = cut_step(x, lo, low);
    const __m256 y = cut_step(_mm256_sub_ps(x, lows), hi, high);
    _mm_storeu_ps(yl + i, _mm256_castps256_ps128(y));
    _mm_storeu_ps(yr + i, _mm256_extractf128_ps(y, 1));
  }
  states[0] = _mm_cvtss_f32(_mm256_castps256_ps128(low));
  states[1] = _mm_cvtss_f32(_mm256_extractf128_ps(low, 1));
  states[2] = _mm_cvtss_f32(_mm256_castps256_ps128(high));
  states[3] = _mm_cvtss_f32(_mm256_extractf128_ps(high, 1));
  return i;
}

bool have_avx() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx");
}
const bool kAvx = have_avx();

}  // namespace
#endif

void IrPlayer::cut_run(const Cuts& cuts, const float* xl, const float* xr, float* yl, float* yr, std::size_t n,
                       float& low_left, float& low_right, float& high_left, float& high_right) {
  float low_l = low_left, low_r = low_right, high_l = high_left, high_r = high_right;
  std::size_t i = 0;
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
  if (n >= 4 && kAvx) {
    const float low[7] = {cuts.low.c, cuts.low.a, cuts.low.a2, cuts.low.q[0], cuts.low.q[1], cuts.low.q[2],
                          cuts.low.q[3]};
    const float high[7] = {cuts.high.c, cuts.high.a, cuts.high.a2, cuts.high.q[0], cuts.high.q[1], cuts.high.q[2],
                           cuts.high.q[3]};
    float states[4] = {low_l, low_r, high_l, high_r};
    i = cut_run_avx(low, high, xl, xr, yl, yr, n, states);
    low_l = states[0], low_r = states[1], high_l = states[2], high_r = states[3];
  }
#endif
#if defined(__SSE2__)
  // Four samples a step, a side at a time in one pass: inside a step the
  // one-pole's sum y[k] = c x[k] + a y[k-1] is formed by two shifted adds,
  // and the state carried in enters as y - q y (q = 1 - a^(k+1)), so that a
  // constant input passes at exactly its level. This rounds differently from
  // the sample-by-sample form (a few units in the last place of the output).
  if (n - i >= 4) {
    const Pole& lo = cuts.low;
    const Pole& hi = cuts.high;
    const __m128 lc = _mm_set1_ps(lo.c), la = _mm_set1_ps(lo.a), la2 = _mm_set1_ps(lo.a2);
    const __m128 lq = _mm_loadu_ps(lo.q.data());
    const __m128 hc = _mm_set1_ps(hi.c), ha = _mm_set1_ps(hi.a), ha2 = _mm_set1_ps(hi.a2);
    const __m128 hq = _mm_loadu_ps(hi.q.data());
    const auto shift1 = [](__m128 v) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 4)); };
    const auto shift2 = [](__m128 v) { return _mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(v), 8)); };
    const auto step = [&](__m128 x, __m128 c, __m128 a, __m128 a2, __m128 q, __m128& state) {
      __m128 u = _mm_mul_ps(x, c);
      u = _mm_add_ps(u, _mm_mul_ps(a, shift1(u)));
      u = _mm_add_ps(u, _mm_mul_ps(a2, shift2(u)));
      const __m128 y = _mm_sub_ps(_mm_add_ps(u, state), _mm_mul_ps(q, state));
      state = _mm_shuffle_ps(y, y, 0xFF);
      return y;
    };
    __m128 sll = _mm_set1_ps(low_l), slr = _mm_set1_ps(low_r), shl = _mm_set1_ps(high_l), shr = _mm_set1_ps(high_r);
    for (; i + 4 <= n; i += 4) {
      const __m128 x_l = _mm_loadu_ps(xl + i), x_r = _mm_loadu_ps(xr + i);
      const __m128 low_ls = step(x_l, lc, la, la2, lq, sll);
      const __m128 low_rs = step(x_r, lc, la, la2, lq, slr);
      _mm_storeu_ps(yl + i, step(_mm_sub_ps(x_l, low_ls), hc, ha, ha2, hq, shl));
      _mm_storeu_ps(yr + i, step(_mm_sub_ps(x_r, low_rs), hc, ha, ha2, hq, shr));
    }
    low_l = _mm_cvtss_f32(sll), low_r = _mm_cvtss_f32(slr), high_l = _mm_cvtss_f32(shl), high_r = _mm_cvtss_f32(shr);
  }
#endif
  const float low_coef = cuts.low.c, high_coef = cuts.high.c;
  for (; i < n; ++i) {
    low_l += (xl[i] - low_l) * low_coef;
    low_r += (xr[i] - low_r) * low_coef;
    high_l += ((xl[i] - low_l) - high_l) * high_coef;
    high_r += ((xr[i] - low_r) - high_r) * high_coef;
    yl[i] = high_l;
    yr[i] = high_r;
  }
  low_left = low_l, low_right = low_r, high_left = high_l, high_right = high_r;
}

void IrPlayer::update(const IrParams& s) {
  const float low = cut_coefficient(s.lowCut, rate_), high = cut_coefficient(s.highCut, rate_);
  if (low != cuts_.low.c) cuts_.low = pole(low);
  if (high != cuts_.high.c) cuts_.high = pole(high);
  gain_target_ = std::pow(10.0f, dsp::clamp_finite(s.level, -96.0f, 36.0f, 0.0f) / 20.0f);
  mix_target_ = dsp::clamp_finite(s.mix / 100.0f, 0.0f, 1.0f, 1.0f);
  width_ = dsp::clamp_finite(s.width / 64.0f, 0.0f, 2.0f, 1.0f);
  const float longest = static_cast<float>(ring_length_ - 2);
  delay_target_ = dsp::clamp_finite(rate_ * s.delay / 1000.0f, 0.0f, longest, 0.0f);
  on_ = true;
  if (!initialised_) {
    gain_ = gain_target_;
    mix_ = mix_target_;
    delay_ = delay_target_;
    initialised_ = true;
  }
}

void IrPlayer::process_parts(const float* xl, const float* xr, float* wet_left, float* wet_right, float* dry,
                             std::size_t n) {
  for (std::size_t at = 0; at < n; at += kBlock) {
    const std::size_t m = std::min(kBlock, n - at);
    process_chunk(xl + at, xr + at, wet_left + at, wet_right + at, dry + at, m);
  }
}

CAVERLA_BLOCK_LOOPS void IrPlayer::process_chunk(const float* xl, const float* xr, float* wl, float* wr, float* dry,
                                                 std::size_t n) {
  Scratch& s = *scratch_;
  // The cross-fade is the same whatever the signal: its samples are a prefix
  // of the block, and without a current impulse nothing plays after it.
  std::size_t fading = 0;
  if (on_ && (current_ || previous_)) {
    while (fading < n && fade_ < 1.0f) {
      // Snap the last step, which float rounding would otherwise leave a hair short.
      fade_ = fade_ + fade_step_ > 1.0f - 0.5f * fade_step_ ? 1.0f : fade_ + fade_step_;
      // The new impulse's share already rises with its input.
      s.keep[fading++] = 1.0f - fade_;
    }
  }
  const std::size_t live = !on_ ? 0 : current_ ? n : previous_ ? fading : 0;
  for (std::size_t i = live; i < n; ++i) wl[i] = 0.0f, wr[i] = 0.0f, dry[i] = 1.0f;
  if (live == 0) return;
  if (current_) {
    const float* in_l = xl;
    const float* in_r = xr;
    if (input_ramp_ < 1.0f) {
      for (std::size_t i = 0; i < live; ++i) {
        float in = 1.0f;
        if (input_ramp_ < 1.0f) {
          input_ramp_ = std::min(input_ramp_ + fade_step_, 1.0f);
          in = smooth(input_ramp_);
        }
        s.in_left[i] = in * xl[i];
        s.in_right[i] = in * xr[i];
      }
      in_l = s.in_left.data();
      in_r = s.in_right.data();
    }
    current_->convolvers.left.process(in_l, wl, live);
    current_->convolvers.right.process(in_r, wr, live);
  } else {
    std::fill(wl, wl + live, 0.0f);
    std::fill(wr, wr + live, 0.0f);
  }
  if (fading > 0) {
    if (previous_) {
      previous_->convolvers.left.process(xl, s.previous_left.data(), fading);
      previous_->convolvers.right.process(xr, s.previous_right.data(), fading);
    } else {
      std::fill(s.previous_left.begin(), s.previous_left.begin() + fading, 0.0f);
      std::fill(s.previous_right.begin(), s.previous_right.begin() + fading, 0.0f);
    }
    for (std::size_t i = 0; i < fading; ++i) {
      wl[i] += s.previous_left[i] * s.keep[i];
      wr[i] += s.previous_right[i] * s.keep[i];
    }
  }
  // Locals over the loops: the members could alias the buffers as far as the
  // compiler knows. A glide whose step no longer moves it is left out of the loops.
  float gain = gain_, mix = mix_;
  const float gain_target = gain_target_, mix_target = mix_target_;
  const bool settled = gain + (gain_target - gain) * 0.002f == gain && mix + (mix_target - mix) * 0.002f == mix;
  if (!settled) {
    for (std::size_t i = 0; i < live; ++i) {
      gain += (gain_target - gain) * 0.002f;
      mix += (mix_target - mix) * 0.002f;
      s.gain[i] = gain;
      s.mix[i] = mix;
    }
    gain_ = gain, mix_ = mix;
  }
  // The cuts, then the width, over the whole block; the ring takes the result.
  float* const fl = s.filtered_left.data();
  float* const fr = s.filtered_right.data();
  cut_run(cuts_, wl, wr, fl, fr, live, low_left_, low_right_, high_left_, high_right_);
  const float width = width_;
  const std::size_t ring = ring_length_;
  float* const ring_l = ring_left_;
  float* const ring_r = ring_right_;
  ring_written_ = true;
  float delay = delay_;
  const float delay_target = delay_target_, delay_coef = delay_coef_;
  std::size_t write = write_;
  // Without a pre-delay (its glide settled at none) the output is the ring's
  // newest sample; the ring is still written for a delay that comes later.
  const bool direct = delay + (delay_target - delay) * delay_coef == delay && !(delay > 0.001f);
  // Output = x + (y g - x) mix, kept apart as what is added and what stays.
  if (direct && settled) {
    for (std::size_t at = 0; at < live;) {
      const std::size_t run = std::min(live - at, ring - write);
      width_into_ring(fl + at, fr + at, ring_l + write, ring_r + write, wl + at, wr + at, run, width, gain, mix);
      at += run;
      write = write + run == ring ? 0 : write + run;
    }
    std::fill(dry, dry + live, 1.0f - mix);
    write_ = write;
    return;
  }
  for (std::size_t i = 0; i < live; ++i) {
    const float mid = (fl[i] + fr[i]) * 0.5f;
    const float side = (fl[i] - fr[i]) * 0.5f * width;
    wl[i] = mid + side;
    wr[i] = mid - side;
  }
  if (direct) {
    for (std::size_t at = 0; at < live;) {
      const std::size_t run = std::min(live - at, ring - write);
      std::copy(wl + at, wl + at + run, ring_l + write);
      std::copy(wr + at, wr + at + run, ring_r + write);
      at += run;
      write = write + run == ring ? 0 : write + run;
    }
  } else {
    for (std::size_t i = 0; i < live; ++i) {
      delay += (delay_target - delay) * delay_coef;
      ring_l[write] = wl[i];
      ring_r[write] = wr[i];
      if (delay > 0.001f) {
        float p = static_cast<float>(write) - delay;
        if (p < 0.0f) p += static_cast<float>(ring);
        const float whole = std::floor(p);
        const std::size_t k = static_cast<std::size_t>(whole) % ring;
        const std::size_t next = k + 1 == ring ? 0 : k + 1;
        const float t = p - whole;
        wl[i] = ring_l[k] * (1.0f - t) + ring_l[next] * t;
        wr[i] = ring_r[k] * (1.0f - t) + ring_r[next] * t;
      }
      write = write + 1 == ring ? 0 : write + 1;
    }
  }
  if (settled) {
    for (std::size_t i = 0; i < live; ++i) wl[i] = wl[i] * gain * mix;
    for (std::size_t i = 0; i < live; ++i) wr[i] = wr[i] * gain * mix;
    std::fill(dry, dry + live, 1.0f - mix);
  } else {
    for (std::size_t i = 0; i < live; ++i) wl[i] = wl[i] * s.gain[i] * s.mix[i];
    for (std::size_t i = 0; i < live; ++i) wr[i] = wr[i] * s.gain[i] * s.mix[i];
    for (std::size_t i = 0; i < live; ++i) dry[i] = 1.0f - s.mix[i];
  }
  delay_ = delay;
  write_ = write;
}

void IrPlayer::clear_signal() {
  // Rings nothing ran through are zero already, and may be pages never touched.
  if (ring_written_) {
    std::fill(ring_left_, ring_left_ + ring_length_, 0.0f);
    std::fill(ring_right_, ring_right_ + ring_length_, 0.0f);
  }
  ring_written_ = false;
  high_left_ = high_right_ = low_left_ = low_right_ = 0.0f;
  write_ = 0;
}

void IrPlayer::reset() {
  if (current_) {
    current_->convolvers.left.reset();
    current_->convolvers.right.reset();
  }
  fade_ = 1.0f;
  input_ramp_ = 1.0f;
  clear_signal();
  initialised_ = false;
}

std::unique_ptr<PreparedIr> IrPlayer::install(std::unique_ptr<PreparedIr> next) {
  const bool fading = previous_ && fade_ < 1.0f;
  std::unique_ptr<PreparedIr> retired = std::move(previous_);
  const bool had_current = current_ != nullptr;
  previous_ = std::move(current_);
  current_ = std::move(next);
  fade_ = had_current ? 0.0f : 1.0f;
  input_ramp_ = had_current ? 0.0f : 1.0f;
  if (!had_current && !fading) {
    clear_signal();
    initialised_ = false;
  }
  return retired;
}

std::unique_ptr<PreparedIr> IrPlayer::take_retired() {
  if (previous_ && fade_ >= 1.0f) return std::move(previous_);
  return nullptr;
}

}  // namespace caverla::ir

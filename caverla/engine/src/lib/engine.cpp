#include "caverla/engine/src/lib/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "caverla/engine/src/dsp/dsp.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace caverla {
namespace {

// A peak meter over n samples: sample by sample m = max(m, |x|) d, which is
// max(m d^n, |x[i]| d^(n-i)) over the run, so a product and a maximum a
// sample with no chain through them. `powers` holds d^n, d^(n-1) .. d^1,
// worked out in double: this differs from stepping sample by sample only in
// the last places. A NaN sample leaves the meter where it was, to decay.
// Eight lanes at a time in the block functions' own build (their maximum is
// the same in any order).
typedef float Lanes __attribute__((vector_size(32)));
typedef std::int32_t LaneBits __attribute__((vector_size(32)));

[[gnu::always_inline]] inline float meter_run(float m, const float* x, std::size_t n, const float* powers) {
  float peak = m * powers[0];
  std::size_t i = 0;
  if (n >= 8) {
    Lanes best = Lanes{} + peak;
    for (; i + 8 <= n; i += 8) {
      Lanes v, p;
      std::memcpy(&v, x + i, sizeof v);
      std::memcpy(&p, powers + i, sizeof p);
      const Lanes c = (Lanes)((LaneBits)v & 0x7FFFFFFF) * p;
      best = c > best ? c : best;  // `best` where c is NaN
    }
    // The lanes' maximum in three halving steps, without a branch a lane.
    Lanes other = __builtin_shufflevector(best, best, 4, 5, 6, 7, 0, 1, 2, 3);
    best = other > best ? other : best;
    other = __builtin_shufflevector(best, best, 2, 3, 0, 1, 6, 7, 4, 5);
    best = other > best ? other : best;
    other = __builtin_shufflevector(best, best, 1, 0, 3, 2, 5, 4, 7, 6);
    best = other > best ? other : best;
    peak = best[0];
  }
  for (; i < n; ++i) {
    const float c = std::fabs(x[i]) * powers[i];
    if (c > peak) peak = c;
  }
  return peak;
}

// A layer's strip on its wet pair (Y) and the consumed share of the dry, and
// the chain's step with it: the first layer's from the input, a serial
// layer's from the running result S. The buffers never overlap.
void first_step(float* __restrict wl, float* __restrict wr, float* __restrict keep, float* __restrict sl,
                float* __restrict sr, float* __restrict r, const float* __restrict xl, const float* __restrict xr,
                std::size_t n, float strip_l, float strip_r, float audible, bool clamp) {
  if (clamp) {
    // A parallel first layer takes no more dry than there is.
    for (std::size_t i = 0; i < n; ++i) keep[i] = std::min((1.0f - keep[i]) * audible, 1.0f);
  } else {
    for (std::size_t i = 0; i < n; ++i) keep[i] = (1.0f - keep[i]) * audible;
  }
  for (std::size_t i = 0; i < n; ++i) {
    const float w_l = wl[i] * strip_l, w_r = wr[i] * strip_r;
    wl[i] = w_l, wr[i] = w_r;
    sl[i] = xl[i] * (1.0f - keep[i]) + w_l;
    sr[i] = xr[i] * (1.0f - keep[i]) + w_r;
    r[i] = 1.0f - keep[i];
  }
}

void serial_step(float* __restrict wl, float* __restrict wr, float* __restrict keep, float* __restrict sl,
                 float* __restrict sr, float* __restrict r, std::size_t n, float strip_l, float strip_r,
                 float audible) {
  for (std::size_t i = 0; i < n; ++i) {
    const float w_l = wl[i] * strip_l, w_r = wr[i] * strip_r;
    const float consumed = (1.0f - keep[i]) * audible;
    wl[i] = w_l, wr[i] = w_r, keep[i] = consumed;
    sl[i] = sl[i] * (1.0f - consumed) + w_l;
    sr[i] = sr[i] * (1.0f - consumed) + w_r;
    r[i] *= 1.0f - consumed;
  }
}

// The first layer's strip and step as `first_step`, with every later layer
// idle (S + 0) and the dry/wet law of a settled mix m and gain g, in one
// pass: the same operations on each sample in the same order.
template <bool Clamp, bool UpToHalf>
[[gnu::always_inline]] inline void first_alone(float* __restrict wl, float* __restrict wr, const float* __restrict keep, const float* __restrict xl,
                 const float* __restrict xr, float* __restrict left, float* __restrict right, std::size_t n,
                 float strip_l, float strip_r, float audible, float m, float g) {
  const float gw = std::min(2.0f * m, 1.0f);
  const float a = 2.0f * m, b = 2.0f * (1.0f - m);
  for (std::size_t i = 0; i < n; ++i) {
    const float w_l = wl[i] * strip_l, w_r = wr[i] * strip_r;
    float consumed = (1.0f - keep[i]) * audible;
    if constexpr (Clamp) consumed = std::min(consumed, 1.0f);
    wl[i] = w_l, wr[i] = w_r;
    const float s_l = (xl[i] * (1.0f - consumed) + w_l) + 0.0f;
    const float s_r = (xr[i] * (1.0f - consumed) + w_r) + 0.0f;
    const float r = 1.0f - consumed;
    if constexpr (UpToHalf) {
      left[i] = ((s_l - xl[i] * r) * gw + xl[i] * (1.0f - a * (1.0f - r))) * g;
      right[i] = ((s_r - xr[i] * r) * gw + xr[i] * (1.0f - a * (1.0f - r))) * g;
    } else {
      left[i] = ((s_l - xl[i] * r) * gw + xl[i] * (b * r)) * g;
      right[i] = ((s_r - xr[i] * r) * gw + xr[i] * (b * r)) * g;
    }
  }
}

// d^k for k = kChunk down to 0: a run of n samples takes the last n + 1.
void fill_powers(float* powers, std::size_t chunk, float d) {
  for (std::size_t j = 0; j <= chunk; ++j) powers[j] = static_cast<float>(std::pow(double(d), double(chunk - j)));
}

// x + 0 turns -0 into +0 and leaves everything else: what a layer that adds
// nothing and keeps all the dry does to the running result.
void add_zero(float* left, float* right, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) left[i] += 0.0f;
  for (std::size_t i = 0; i < n; ++i) right[i] += 0.0f;
}

// Whether one step of the glide v += c (target - v) leaves v as it is; it
// then stays so until the target moves.
bool still(float v, float target, float c) { return v + c * (target - v) == v; }

// One bad host sample must not poison every tail that follows it; nothing
// real comes within 80 dB of the limit.
float sanitised(float x) { return std::isfinite(x) ? std::clamp(x, -1e4f, 1e4f) : 0.0f; }

float db_to_gain(float db, float lo, float hi) { return std::pow(10.0f, dsp::clamp_finite(db, lo, hi, 0.0f) / 20.0f); }

}  // namespace

Engine::Engine(float rate) : Engine(rate, {layer::kAllKinds, layer::kAllKinds, layer::kAllKinds, layer::kAllKinds}) {}

Engine::Engine(float rate, const std::array<unsigned, 4>& kinds)
    : rate_(rate),
      c5_(1.0f - std::exp(-1.0f / (0.005f * std::max(rate, 1.0f)))),
      layer_meter_decay_(std::pow(10.0f, -1.0f / std::max(rate, 1.0f))),
      c10_(dsp::smoothing(0.01f, rate)),
      c20_(dsp::smoothing(0.02f, rate)) {
  // Below 45 Hz the reverb's cutoff range is empty; far above any host rate
  // the lines would be sized absurdly.
  if (!(rate >= 45.0f && rate <= 768000.0f)) throw std::invalid_argument("the sample rate is not supported");
  for (int i = 0; i < kLayers; ++i) layers_[i] = std::make_unique<layer::Layer>(rate, kinds[i]);
  fill_powers(layer_meter_powers_.data(), kChunk, layer_meter_decay_);
  fill_powers(meter_powers_.data(), kChunk, 1.0f - c20_);
}

void Engine::strips_update(const std::array<ChannelStrip, 4>& strips) {
  const bool any_solo = std::any_of(strips.begin(), strips.end(), [](const ChannelStrip& s) { return s.solo; });
  for (int i = 0; i < kLayers; ++i) {
    const ChannelStrip& s = strips[i];
    Strip& t = strips_[i];
    if (s.mute || (any_solo && !s.solo)) {
      t.target_left = t.target_right = t.target_audible = 0.0f;
      continue;
    }
    // No document limit above 0 dB, but a gain must stay finite.
    const float db = dsp::clamp_finite(s.volumeDb, -1000.0f, 48.0f, 0.0f);
    const float g = db <= -60.0f ? 0.0f : std::pow(10.0f, db / 20.0f);
    const float p = dsp::clamp_finite(s.pan, -1.0f, 1.0f, 0.0f);
    t.target_left = p > 0.0f ? g * (1.0f - p) : g;
    t.target_right = p > 0.0f ? g : g * (1.0f + p);
    t.target_audible = 1.0f;
  }
  if (!strips_initialised_) {
    for (Strip& t : strips_) {
      t.left = t.target_left;
      t.right = t.target_right;
      t.audible = t.target_audible;
    }
    strips_initialised_ = true;
  }
}

void Engine::update_layers(const std::array<LayerParams, 4>& layers, const std::array<ChannelStrip, 4>& strips,
                           float tempo, bool unchanged) {
  for (int i = 0; i < kLayers; ++i) {
    float warmth = 0.0f;
    if (strips[i].vintage) {
      const float w = dsp::clamp_finite(strips[i].warm / 100.0f, 0.0f, 1.0f, 0.0f);
      warmth = std::max(0.0f, 0.15f + 2.35f * w * w);
    }
    layers_[i]->set_warmth(warmth);
    layers_[i]->update(layers[i], tempo, unchanged);
    on_[i] = layers[i].on;
    kind_[i] = layers[i].kind;
    parallel_[i] = layers[i].route == Route::Parallel;
  }
  if (!strips_initialised_ || (!unchanged && !(strips == strips_seen_))) {
    strips_seen_ = strips;
    strips_update(strips);
  }
}

void Engine::process_block(std::span<float> left, std::span<float> right, const Preset& preset, float tempo,
                           bool unchanged) {
  tonewright::fx::ScopedFlushDenormals no_denormals;
  const GlobalParams& g = preset.global;
  // Targets are worked out again only when the section changed.
  if (!gains_initialised_ || (!unchanged && !(g == global_))) {
    global_ = g;
    input_target_ = db_to_gain(g.inputDb, -24.0f, 24.0f);
    output_target_ = db_to_gain(g.outputDb, -24.0f, 24.0f);
    mix_target_ = dsp::clamp_finite(g.mix / 100.0f, 0.0f, 1.0f, 0.5f);
  }
  if (!gains_initialised_) {
    input_gain_ = input_target_;
    mix_ = mix_target_;
    output_gain_ = output_target_;
    gains_initialised_ = true;
  }
  update_layers(preset.layers, preset.strips, tempo, unchanged);

  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t at = 0; at < n; at += kChunk)
    process_chunk(left.data() + at, right.data() + at, std::min(kChunk, n - at));
}

CAVERLA_BLOCK_LOOPS void Engine::process_chunk(float* left, float* right, std::size_t n) {
  Scratch& s = *scratch_;
  float* const xl = s.in_left.data();
  float* const xr = s.in_right.data();
  float* const sl = s.s_left.data();
  float* const sr = s.s_right.data();
  float* const r = s.r.data();
  // The state lives in locals over each loop: the members could alias the
  // buffers as far as the compiler knows, and would go to memory every sample.
  // A glide whose step no longer moves its value is left out of the loops.
  float input_gain = input_gain_, mix = mix_, output_gain = output_gain_;
  const float c10 = c10_, input_target = input_target_, mix_target = mix_target_, output_target = output_target_;
  const bool gains_still =
      still(input_gain, input_target, c10) && still(mix, mix_target, c10) && still(output_gain, output_target, c10);
  if (gains_still) {
    for (std::size_t i = 0; i < n; ++i) xl[i] = sanitised(left[i]) * input_gain;
    for (std::size_t i = 0; i < n; ++i) xr[i] = sanitised(right[i]) * input_gain;
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      input_gain += c10 * (input_target - input_gain);
      mix += c10 * (mix_target - mix);
      output_gain += c10 * (output_target - output_gain);
      s.mix[i] = mix;
      s.gain[i] = output_gain;
      xl[i] = sanitised(left[i]) * input_gain, xr[i] = sanitised(right[i]) * input_gain;
    }
    input_gain_ = input_gain, mix_ = mix, output_gain_ = output_gain;
  }

  // The layer chain: S is the running result, R the share of the dry input
  // still inside it unprocessed.
  float* const wl = s.wet_left.data();
  float* const wr = s.wet_right.data();
  float* const keep = s.keep.data();
  const float c5 = c5_;
  const float* const layer_powers = layer_meter_powers_.data() + (kChunk - n);
  bool plus_zero = false;
  // The first layer alone (the rest idle) under a settled global section
  // takes the output law into its own pass, after the other layers' turns.
  bool alone = gains_still;
  for (int k = 1; k < kLayers && alone; ++k) alone = layers_[k]->idle(on_[k]);
  bool fused = false;
  float fused_l = 1.0f, fused_r = 1.0f, fused_audible = 1.0f;
  for (int k = 0; k < kLayers; ++k) {
    Strip& t = strips_[k];
    float meter_l = layer_meters_[2 * k];
    float meter_r = layer_meters_[2 * k + 1];
    float strip_l = t.left, strip_r = t.right, audible = t.audible;
    const float target_l = t.target_left, target_r = t.target_right, target_audible = t.target_audible;
    if (layers_[k]->idle(on_[k])) {
      // No wet signal, all the dry kept: the chain's step reduces to S + 0
      // (the first layer: the input + 0, R = 1), its meters only decay, and
      // its strip glides only while one step still moves it.
      const bool gliding = !still(strip_l, target_l, c5) || !still(strip_r, target_r, c5) ||
                           !still(audible, target_audible, c5);
      for (std::size_t i = 0; gliding && i < n; ++i) {
        strip_l += c5 * (target_l - strip_l);
        strip_r += c5 * (target_r - strip_r);
        audible += c5 * (target_audible - audible);
      }
      meter_l *= layer_powers[0];
      meter_r *= layer_powers[0];
      if (k == 0) {
        for (std::size_t i = 0; i < n; ++i) sl[i] = xl[i] + 0.0f;
        for (std::size_t i = 0; i < n; ++i) sr[i] = xr[i] + 0.0f;
        std::fill(r, r + n, 1.0f);
      } else {
        // S + 0 twice is S + 0: one pass serves a run of idle layers.
        plus_zero = true;
      }
    } else {
      if (plus_zero) add_zero(sl, sr, n);
      plus_zero = false;
      const bool fed_dry = k == 0 || parallel_[k];
      layers_[k]->process(fed_dry ? xl : sl, fed_dry ? xr : sr, wl, wr, keep, n, on_[k], kind_[k]);
      // In place: the wet pair becomes the strip's output Y, the kept dry
      // the consumed share. Loops without a chain through them vectorise.
      const bool gliding = !still(strip_l, target_l, c5) || !still(strip_r, target_r, c5) ||
                           !still(audible, target_audible, c5);
      if (!gliding && k == 0 && alone) {
        fused = true;
        fused_l = strip_l, fused_r = strip_r, fused_audible = audible;
      } else if (!gliding && (k == 0 || !parallel_[k])) {
        // The strip and the chain's step in one pass.
        if (k == 0)
          first_step(wl, wr, keep, sl, sr, r, xl, xr, n, strip_l, strip_r, audible, parallel_[k]);
        else
          serial_step(wl, wr, keep, sl, sr, r, n, strip_l, strip_r, audible);
        meter_l = meter_run(meter_l, wl, n, layer_powers);
        meter_r = meter_run(meter_r, wr, n, layer_powers);
      } else {
        if (gliding) {
          for (std::size_t i = 0; i < n; ++i) {
            strip_l += c5 * (target_l - strip_l);
            strip_r += c5 * (target_r - strip_r);
            audible += c5 * (target_audible - audible);
            wl[i] *= strip_l;
            wr[i] *= strip_r;
            keep[i] = (1.0f - keep[i]) * audible;
          }
        } else {
          for (std::size_t i = 0; i < n; ++i) wl[i] *= strip_l;
          for (std::size_t i = 0; i < n; ++i) wr[i] *= strip_r;
          for (std::size_t i = 0; i < n; ++i) keep[i] = (1.0f - keep[i]) * audible;
        }
        meter_l = meter_run(meter_l, wl, n, layer_powers);
        meter_r = meter_run(meter_r, wr, n, layer_powers);
        const float* const consumed = keep;
        if (k == 0) {
          if (parallel_[k])
            for (std::size_t i = 0; i < n; ++i) keep[i] = std::min(keep[i], 1.0f);
          for (std::size_t i = 0; i < n; ++i) sl[i] = xl[i] * (1.0f - consumed[i]) + wl[i];
          for (std::size_t i = 0; i < n; ++i) sr[i] = xr[i] * (1.0f - consumed[i]) + wr[i];
          for (std::size_t i = 0; i < n; ++i) r[i] = 1.0f - consumed[i];
        } else if (!parallel_[k]) {
          for (std::size_t i = 0; i < n; ++i) sl[i] = sl[i] * (1.0f - consumed[i]) + wl[i];
          for (std::size_t i = 0; i < n; ++i) sr[i] = sr[i] * (1.0f - consumed[i]) + wr[i];
          for (std::size_t i = 0; i < n; ++i) r[i] *= 1.0f - consumed[i];
        } else {
          for (std::size_t i = 0; i < n; ++i) {
            const float q = std::isnan(r[i]) ? consumed[i] : std::min(consumed[i], r[i]);
            sl[i] = sl[i] - xl[i] * q + wl[i];
            sr[i] = sr[i] - xr[i] * q + wr[i];
            r[i] -= q;
          }
        }
      }
    }
    t.left = strip_l, t.right = strip_r, t.audible = audible;
    layer_meters_[2 * k] = meter_l;
    layer_meters_[2 * k + 1] = meter_r;
  }

  if (fused) {
    const float m = mix, g = output_gain;
    const bool clamp = parallel_[0];
    if (m <= 0.5f) {
      if (clamp) first_alone<true, true>(wl, wr, keep, xl, xr, left, right, n, fused_l, fused_r, fused_audible, m, g);
      else first_alone<false, true>(wl, wr, keep, xl, xr, left, right, n, fused_l, fused_r, fused_audible, m, g);
    } else {
      if (clamp) first_alone<true, false>(wl, wr, keep, xl, xr, left, right, n, fused_l, fused_r, fused_audible, m, g);
      else first_alone<false, false>(wl, wr, keep, xl, xr, left, right, n, fused_l, fused_r, fused_audible, m, g);
    }
    layer_meters_[0] = meter_run(layer_meters_[0], wl, n, layer_powers);
    layer_meters_[1] = meter_run(layer_meters_[1], wr, n, layer_powers);
  } else if (gains_still) {
    if (plus_zero) add_zero(sl, sr, n);
    // The same law with the mix's terms worked out once; a loop a side, so
    // that each vectorises with few overlap checks.
    const float m = mix, g = output_gain;
    const float gw = std::min(2.0f * m, 1.0f);
    if (m <= 0.5f) {
      const float a = 2.0f * m;
      for (std::size_t i = 0; i < n; ++i) left[i] = ((sl[i] - xl[i] * r[i]) * gw + xl[i] * (1.0f - a * (1.0f - r[i]))) * g;
      for (std::size_t i = 0; i < n; ++i)
        right[i] = ((sr[i] - xr[i] * r[i]) * gw + xr[i] * (1.0f - a * (1.0f - r[i]))) * g;
    } else {
      const float b = 2.0f * (1.0f - m);
      for (std::size_t i = 0; i < n; ++i) left[i] = ((sl[i] - xl[i] * r[i]) * gw + xl[i] * (b * r[i])) * g;
      for (std::size_t i = 0; i < n; ++i) right[i] = ((sr[i] - xr[i] * r[i]) * gw + xr[i] * (b * r[i])) * g;
    }
  } else {
    if (plus_zero) add_zero(sl, sr, n);
    for (std::size_t i = 0; i < n; ++i) {
      const float m = s.mix[i];
      const float gw = std::min(2.0f * m, 1.0f);
      const float gd = m <= 0.5f ? 1.0f - 2.0f * m * (1.0f - r[i]) : 2.0f * (1.0f - m) * r[i];
      left[i] = ((sl[i] - xl[i] * r[i]) * gw + xl[i] * gd) * s.gain[i];
      right[i] = ((sr[i] - xr[i] * r[i]) * gw + xr[i] * gd) * s.gain[i];
    }
  }
  const float* const powers = meter_powers_.data() + (kChunk - n);
  meter_in_left_ = meter_run(meter_in_left_, xl, n, powers);
  meter_in_right_ = meter_run(meter_in_right_, xr, n, powers);
  meter_out_left_ = meter_run(meter_out_left_, left, n, powers);
  meter_out_right_ = meter_run(meter_out_right_, right, n, powers);
}

void Engine::reset() {
  for (auto& l : layers_) l->reset();
  layer_meters_.fill(0.0f);
}

std::array<float, 12> Engine::meters() const {
  std::array<float, 12> m{};
  m[0] = meter_in_left_;
  m[1] = meter_in_right_;
  for (int k = 0; k < 2 * kLayers; ++k) m[2 + k] = layer_meters_[k];
  m[10] = meter_out_left_;
  m[11] = meter_out_right_;
  return m;
}

std::array<std::unique_ptr<ir::PreparedIr>, Engine::kLayers> Engine::take_retired_irs() {
  std::array<std::unique_ptr<ir::PreparedIr>, kLayers> out;
  for (int k = 0; k < kLayers; ++k) out[k] = layers_[k]->take_retired_ir();
  return out;
}

layer::IrInstallResult Engine::install_ir(int index, std::string reference, std::unique_ptr<ir::PreparedIr> impulse) {
  return layers_[static_cast<std::size_t>(index)]->install_ir(std::move(reference), std::move(impulse));
}

layer::KindUnit Engine::install_kind(int index, layer::KindUnit unit) {
  return layers_[static_cast<std::size_t>(index)]->install_kind(std::move(unit));
}

}  // namespace caverla

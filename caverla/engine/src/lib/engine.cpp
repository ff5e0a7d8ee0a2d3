#include "caverla/engine/src/lib/engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "caverla/engine/src/dsp/dsp.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace caverla {
namespace {

// A NaN sample leaves the meter where it was, to decay.
void meter(float& m, float x) {
  const float a = std::fabs(x);
  if (a > m) m = a;
}

float db_to_gain(float db, float lo, float hi) { return std::pow(10.0f, dsp::clamp_finite(db, lo, hi, 0.0f) / 20.0f); }

}  // namespace

Engine::Engine(float rate)
    : rate_(rate),
      c5_(1.0f - std::exp(-1.0f / (0.005f * std::max(rate, 1.0f)))),
      layer_meter_decay_(std::pow(10.0f, -1.0f / std::max(rate, 1.0f))),
      c10_(dsp::smoothing(0.01f, rate)),
      c20_(dsp::smoothing(0.02f, rate)) {
  // Below 45 Hz the reverb's cutoff range is empty; far above any host rate
  // the lines would be sized absurdly.
  if (!(rate >= 45.0f && rate <= 768000.0f)) throw std::invalid_argument("the sample rate is not supported");
  for (auto& l : layers_) l = std::make_unique<layer::Layer>(rate);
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
                           float tempo) {
  for (int i = 0; i < kLayers; ++i) {
    float warmth = 0.0f;
    if (strips[i].vintage) {
      const float w = dsp::clamp_finite(strips[i].warm / 100.0f, 0.0f, 1.0f, 0.0f);
      warmth = std::max(0.0f, 0.15f + 2.35f * w * w);
    }
    layers_[i]->set_warmth(warmth);
    layers_[i]->update(layers[i], tempo);
    on_[i] = layers[i].on;
    kind_[i] = layers[i].kind;
    parallel_[i] = layers[i].route == Route::Parallel;
  }
  strips_update(strips);
}

void Engine::process_block(std::span<float> left, std::span<float> right, const Preset& preset, float tempo) {
  tonewright::fx::ScopedFlushDenormals no_denormals;
  const GlobalParams& g = preset.global;
  input_target_ = db_to_gain(g.inputDb, -24.0f, 24.0f);
  output_target_ = db_to_gain(g.outputDb, -24.0f, 24.0f);
  mix_target_ = dsp::clamp_finite(g.mix / 100.0f, 0.0f, 1.0f, 0.5f);
  if (!gains_initialised_) {
    input_gain_ = input_target_;
    mix_ = mix_target_;
    output_gain_ = output_target_;
    gains_initialised_ = true;
  }
  update_layers(preset.layers, preset.strips, tempo);

  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t at = 0; at < n; at += kChunk)
    process_chunk(left.data() + at, right.data() + at, std::min(kChunk, n - at));
}

void Engine::process_chunk(float* left, float* right, std::size_t n) {
  Scratch& s = *scratch_;
  float* const xl = s.in_left.data();
  float* const xr = s.in_right.data();
  float* const sl = s.s_left.data();
  float* const sr = s.s_right.data();
  float* const r = s.r.data();
  const float keep20 = 1.0f - c20_;
  for (std::size_t i = 0; i < n; ++i) {
    input_gain_ += c10_ * (input_target_ - input_gain_);
    mix_ += c10_ * (mix_target_ - mix_);
    output_gain_ += c10_ * (output_target_ - output_gain_);
    s.mix[i] = mix_;
    s.gain[i] = output_gain_;
    // One bad host sample must not poison every tail that follows it; nothing
    // real comes within 80 dB of the limit.
    const float in_l = std::isfinite(left[i]) ? std::clamp(left[i], -1e4f, 1e4f) : 0.0f;
    const float in_r = std::isfinite(right[i]) ? std::clamp(right[i], -1e4f, 1e4f) : 0.0f;
    xl[i] = in_l * input_gain_, xr[i] = in_r * input_gain_;
    meter(meter_in_left_, xl[i]);
    meter(meter_in_right_, xr[i]);
    meter_in_left_ *= keep20;
    meter_in_right_ *= keep20;
  }

  // The layer chain: S is the running result, R the share of the dry input
  // still inside it unprocessed.
  float* const wl = s.wet_left.data();
  float* const wr = s.wet_right.data();
  float* const keep = s.keep.data();
  for (int k = 0; k < kLayers; ++k) {
    const bool fed_dry = k == 0 || parallel_[k];
    layers_[k]->process(fed_dry ? xl : sl, fed_dry ? xr : sr, wl, wr, keep, n, on_[k], kind_[k]);
    Strip& t = strips_[k];
    float& meter_l = layer_meters_[2 * k];
    float& meter_r = layer_meters_[2 * k + 1];
    for (std::size_t i = 0; i < n; ++i) {
      t.left += c5_ * (t.target_left - t.left);
      t.right += c5_ * (t.target_right - t.right);
      t.audible += c5_ * (t.target_audible - t.audible);
      const float yl = wl[i] * t.left, yr = wr[i] * t.right;
      meter(meter_l, yl);
      meter(meter_r, yr);
      meter_l *= layer_meter_decay_;
      meter_r *= layer_meter_decay_;
      float consumed = (1.0f - keep[i]) * t.audible;
      if (k == 0) {
        if (parallel_[k]) consumed = std::min(consumed, 1.0f);
        sl[i] = xl[i] * (1.0f - consumed) + yl;
        sr[i] = xr[i] * (1.0f - consumed) + yr;
        r[i] = 1.0f - consumed;
      } else if (!parallel_[k]) {
        sl[i] = sl[i] * (1.0f - consumed) + yl;
        sr[i] = sr[i] * (1.0f - consumed) + yr;
        r[i] *= 1.0f - consumed;
      } else {
        const float q = std::isnan(r[i]) ? consumed : std::min(consumed, r[i]);
        sl[i] = sl[i] - xl[i] * q + yl;
        sr[i] = sr[i] - xr[i] * q + yr;
        r[i] -= q;
      }
    }
  }

  for (std::size_t i = 0; i < n; ++i) {
    const float m = s.mix[i];
    const float gw = std::min(2.0f * m, 1.0f);
    const float gd = m <= 0.5f ? 1.0f - 2.0f * m * (1.0f - r[i]) : 2.0f * (1.0f - m) * r[i];
    left[i] = ((sl[i] - xl[i] * r[i]) * gw + xl[i] * gd) * s.gain[i];
    right[i] = ((sr[i] - xr[i] * r[i]) * gw + xr[i] * gd) * s.gain[i];
    meter(meter_out_left_, left[i]);
    meter(meter_out_right_, right[i]);
    meter_out_left_ *= keep20;
    meter_out_right_ *= keep20;
  }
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

}  // namespace caverla

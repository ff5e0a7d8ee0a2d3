#include "tonewright/engine/src/stack/stack.h"

#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/rack/amp.h"

namespace tonewright {
namespace {

// Copies the layer's controller block into every voice it renders.
void push_controllers(SynthEngine& e) {
  for (std::size_t i = 0; i < e.pool_size; ++i) {
    if (!voice_is_free(e.voices[i])) e.voices[i].controllers = e.params.controllers;
  }
  for (std::size_t i = 0; i < e.tail_count; ++i) e.tail_storage[e.tail_order[i]].controllers = e.params.controllers;
}

float dc_block(float x, float c, float& last_in, float& last_out) {
  float y = x - last_in + c * last_out;
  if (std::fabs(y) < 1e-20f) y = 0;
  last_in = x;
  last_out = y;
  return y;
}

void render_player(StackPlayer* player, const Stack& s, float* left, float* right, std::size_t n) {
  if (!player) return;
  if (!s.layers.empty()) {
    float tempo = engine_tempo(s.layers.front());
    if (!std::isnan(tempo)) player->set_tempo(tempo);
  }
  player->render(left, right, n);
}

}  // namespace

float stack_sample_rate(const Stack& s) { return s.layers.empty() ? 44100.0f : s.layers.front().params.sampleRate; }

Stack stack_new(std::vector<SynthEngine> layers) {
  Stack s;
  s.layers = std::move(layers);
  const float rate = stack_sample_rate(s);
  s.limiter = rack::limiter_new(rate);
  s.fx_rack = rack::fx_rack_new(rate);
  s.dc_coefficient_left = s.dc_coefficient_right = 1.0f + (-31.415928f) / std::max(rate, 8000.0f);
  s.scratch_left.assign(kStackScratch, 0.0f);
  s.scratch_right.assign(kStackScratch, 0.0f);
  return s;
}

StackPeaks stack_render(Stack& s, float* left, float* right, std::size_t n) {
  fx::ScopedFlushDenormals denormals;
  std::fill(left, left + n, 0.0f);
  std::fill(right, right + n, 0.0f);
  for (SynthEngine& layer : s.layers) engine_render(layer, left, right, n);
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = dc_block(left[i], s.dc_coefficient_left, s.dc_last_input_left, s.dc_last_output_left) * s.stack_gain;
    right[i] = dc_block(right[i], s.dc_coefficient_right, s.dc_last_input_right, s.dc_last_output_right) * s.stack_gain;
  }
  if (s.generative_player || s.classical_player) {
    const std::size_t m = std::min(kStackScratch, n);
    std::fill(s.scratch_left.begin(), s.scratch_left.begin() + static_cast<std::ptrdiff_t>(m), 0.0f);
    std::fill(s.scratch_right.begin(), s.scratch_right.begin() + static_cast<std::ptrdiff_t>(m), 0.0f);
    render_player(s.generative_player.get(), s, s.scratch_left.data(), s.scratch_right.data(), m);
    render_player(s.classical_player.get(), s, s.scratch_left.data(), s.scratch_right.data(), m);
    if (!s.layers.empty()) {
      rack::FxSettings fx = s.layers.front().params.fx;
      rack::fx_settings_prepare_block(fx, engine_tempo(s.layers.front()));
      rack::fx_rack_render(s.fx_rack, std::span<float>(s.scratch_left.data(), m),
                           std::span<float>(s.scratch_right.data(), m), fx);
    }
    for (std::size_t i = 0; i < m; ++i) {
      left[i] += s.scratch_left[i];
      right[i] += s.scratch_right[i];
    }
    // Blocks longer than the scratch space: the rest bypasses the stack's rack.
    if (n > kStackScratch) {
      if (s.generative_player)
        s.generative_player->render(left + kStackScratch, right + kStackScratch, n - kStackScratch);
      if (s.classical_player)
        s.classical_player->render(left + kStackScratch, right + kStackScratch, n - kStackScratch);
    }
  }
  rack::LimiterPeaks peaks =
      rack::limiter_process(s.limiter, std::span<float>(left, n), std::span<float>(right, n), s.final_gain);
  s.peak_left = peaks.left;
  s.peak_right = peaks.right;
  return {peaks.left, peaks.right};
}

void stack_note_on(Stack& s, std::uint8_t note, float velocity) {
  if (!s.layers.empty()) engine_note_on(s.layers.front(), note, velocity);
}

void stack_note_off(Stack& s, std::uint8_t note) {
  for (SynthEngine& e : s.layers) engine_note_off(e, note);
}

void stack_note_on_channel(Stack& s, std::uint8_t note, float velocity, std::uint8_t channel, bool per_channel) {
  if (!s.layers.empty()) engine_note_on_channel(s.layers.front(), note, velocity, channel, per_channel);
}

void stack_note_off_channel(Stack& s, std::uint8_t note, std::uint8_t channel, bool per_channel) {
  for (SynthEngine& e : s.layers) engine_note_off_channel(e, note, channel, per_channel);
}

void stack_note_aftertouch(Stack& s, std::uint8_t note, float pressure) {
  if (note > 127) return;
  float p = std::isnan(pressure) ? 0.0f : std::clamp(pressure, 0.0f, 1.0f);
  for (SynthEngine& e : s.layers) {
    for (std::size_t ch = 0; ch < 16; ++ch) {
      std::int8_t slot = e.note_map[note | (ch << 8)];
      if (slot >= 0 && !voice_is_free(e.voices[static_cast<std::size_t>(slot)])) {
        e.voices[static_cast<std::size_t>(slot)].polyAftertouch = p;
      }
    }
  }
}

void stack_set_channel_pressure(Stack& s, float value) {
  float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
  for (SynthEngine& e : s.layers) {
    e.params.controllers.monoAftertouch = v;
    push_controllers(e);
  }
}

void stack_set_pitch_bend(Stack& s, float value) {
  float v = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
  for (SynthEngine& e : s.layers) {
    e.params.controllers.pitchBend = v * std::max(e.params.bendRange, 0.0f);
    push_controllers(e);
  }
}

void stack_midi_cc(Stack& s, std::uint32_t controller, std::uint32_t value) {
  if (controller >= 128) return;
  float x = static_cast<float>(std::min<std::uint32_t>(value, 127)) / 127.0f;
  for (SynthEngine& e : s.layers) {
    ControllerState& c = e.params.controllers;
    c.cc[controller] = x;
    if (controller == 1) c.modWheel = x;
    if (controller == 64) c.sustain = x;
    if (controller == 11) c.expression = x;
    push_controllers(e);
  }
}

void stack_channel_expression(Stack& s, std::uint8_t channel, bool is_bend, float bend, bool set_timbre, float timbre) {
  for (SynthEngine& e : s.layers) engine_channel_expression(e, channel, is_bend, bend, set_timbre, timbre);
}

void stack_all_notes_off(Stack& s) {
  for (SynthEngine& e : s.layers) engine_all_notes_off(e);
}

void stack_seq_transport(Stack& s, bool play) {
  for (SynthEngine& e : s.layers) {
    if (play) {
      if (!e.seq.running && !e.seq.gated) sequencer_reset_positions(e.seq);
      e.seq.running = true;
    } else {
      e.seq.running = false;
      e.seq.gated = false;
    }
  }
}

void stack_set_host_tempo(Stack& s, float beats_per_minute) {
  for (SynthEngine& e : s.layers) engine_set_host_tempo(e, beats_per_minute);
}

std::vector<EnginePatch> stack_patch_blocks(EnginePatch patch, std::size_t layers) {
  std::vector<EnginePatch> blocks;
  if (layers == 0) return blocks;
  blocks.reserve(layers);
  blocks.push_back(std::move(patch));
  for (std::size_t i = 1; i < layers; ++i) blocks.push_back(clone_engine_patch(blocks.front()));
  return blocks;
}

void stack_apply_patch(Stack& s, std::vector<EnginePatch>& blocks) {
  const std::size_t n = std::min(s.layers.size(), blocks.size());
  for (std::size_t i = 0; i < n; ++i) engine_apply_patch(s.layers[i], blocks[i]);
}

void stack_adopt_strings(Stack& s, std::vector<VoiceStrings>& strings) {
  const std::size_t n = std::min(s.layers.size(), strings.size());
  for (std::size_t i = 0; i < n; ++i) engine_adopt_strings(s.layers[i], strings[i]);
}

void stack_set_user_cab_ir(Stack& s, std::span<const float> samples, float sample_rate) {
  for (SynthEngine& e : s.layers) rack::amp_load_user_cab_ir(e.fx_rack.amp, samples, sample_rate);
}

std::size_t stack_voice_levels(const Stack& s, std::span<float> out) {
  if (s.layers.empty()) return 0;
  const SynthEngine& e = s.layers.front();
  for (std::size_t i = 0; i < out.size(); ++i) {
    float level = 0;
    if (i < e.pool_size) {
      const Voice& v = e.voices[i];
      bool silent = voice_is_free(v) || (v.released && v.envs[0].stage == kEnvIdle);
      if (!silent) level = std::clamp(v.envs[0].value * v.fadeGain, 0.0f, 1.0f);
    }
    out[i] = level;
  }
  return e.pool_size;
}

std::array<float, 10> stack_osc_levels(const Stack& s) {
  std::array<float, 10> levels{};
  for (const SynthEngine& e : s.layers) {
    for (std::size_t i = 0; i < e.pool_size; ++i) {
      const Voice& v = e.voices[i];
      if (voice_is_free(v)) continue;
      for (std::size_t k = 0; k < 8; ++k) levels[k] = std::max(levels[k], v.oscMeters[k]);
      for (std::size_t k = 0; k < 2; ++k) levels[8 + k] = std::max(levels[8 + k], v.noiseMeters[k]);
    }
  }
  return levels;
}

}  // namespace tonewright

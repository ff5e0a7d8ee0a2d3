// The reverb's whole sound path for one plug-in instance at one rate: input
// gain, four layers in series or in parallel, each scaled by its mixer strip,
// the global dry/wet law and output gain, with peak meters. The shell calls
// it once per block with the current preset, on the audio thread.
//
// A block goes through in stages: the gained input, then each layer over the
// whole block in turn (a layer's input is the input or the layers before it,
// never a later layer, so no layer needs another's output sample by sample),
// then the dry/wet law.
//
//   Engine engine(48000.0f, kinds);                  // allocates, off the audio thread
//   auto retired = engine.take_retired_irs();        // hand these to the worker to free
//   engine.process_block(left, right, preset, 120);  // in place, no allocation
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "caverla/engine/src/layer/layer.h"
#include "caverla/engine/src/preset/records.h"

namespace caverla {

class Engine {
 public:
  static constexpr int kLayers = 4;

  // `rate` from 45 Hz to 768 kHz; anything else throws std::invalid_argument.
  // Every layer holds every kind.
  explicit Engine(float rate);
  // Layer i holds only the kinds of `kinds[i]` (a set of kind bits); others
  // are handed over later with `install_kind`.
  Engine(float rate, const std::array<unsigned, 4>& kinds);

  // Processes min(left.size(), right.size()) samples in place. `tempo` in
  // beats per minute (the shell passes 120 when the host gives none). A block
  // of no samples still applies the preset.
  void process_block(std::span<float> left, std::span<float> right, const Preset& preset, float tempo) {
    process_block(left, right, preset, tempo, false);
  }
  // The same; `unchanged` tells that the preset holds what it held on the
  // last call, so that its records need not be compared again.
  void process_block(std::span<float> left, std::span<float> right, const Preset& preset, float tempo,
                     bool unchanged);
  void reset();

  // Input L, R; layers 1..4 L, R; output L, R (linear peaks).
  std::array<float, 12> meters() const;

  // Impulses whose cross-fade has finished, one slot per layer.
  std::array<std::unique_ptr<ir::PreparedIr>, kLayers> take_retired_irs();
  layer::IrInstallResult install_ir(int layer_index, std::string reference, std::unique_ptr<ir::PreparedIr> impulse);
  // What the layer does not take comes back, to be freed off the audio thread.
  layer::KindUnit install_kind(int layer_index, layer::KindUnit unit);

  layer::Layer& layer(int index) { return *layers_[static_cast<std::size_t>(index)]; }
  float rate() const { return rate_; }

 private:
  struct Strip {
    float target_left = 1, target_right = 1, left = 1, right = 1;
    float target_audible = 1, audible = 1;
  };

  static constexpr std::size_t kChunk = 256;

  void process_chunk(float* left, float* right, std::size_t n);
  void update_layers(const std::array<LayerParams, 4>& layers, const std::array<ChannelStrip, 4>& strips, float tempo,
                     bool unchanged);
  void strips_update(const std::array<ChannelStrip, 4>& strips);

  float rate_;
  // Layers are large; each lives in its own allocation made here, never again.
  std::array<std::unique_ptr<layer::Layer>, kLayers> layers_;
  std::array<bool, kLayers> on_{};
  std::array<LayerKind, kLayers> kind_{};
  std::array<bool, kLayers> parallel_{};
  std::array<Strip, kLayers> strips_{};
  bool strips_initialised_ = false;
  // The strips and global section the targets were last worked out from.
  std::array<ChannelStrip, kLayers> strips_seen_{};
  GlobalParams global_{};
  float c5_, layer_meter_decay_, c10_, c20_;
  float input_target_ = 1, mix_target_ = 1, output_target_ = 1;
  float input_gain_ = 1, mix_ = 1, output_gain_ = 1;
  bool gains_initialised_ = false;
  float meter_in_left_ = 0, meter_in_right_ = 0, meter_out_left_ = 0, meter_out_right_ = 0;
  std::array<float, 2 * kLayers> layer_meters_{};
  // The meters' decays to the power kChunk down to 0.
  std::array<float, kChunk + 1> layer_meter_powers_{}, meter_powers_{};
  // Per chunk: the gained input, the running result S and the dry share R
  // still in it, a layer's wet pair and kept dry, the smoothed mix and output
  // gain.
  struct Scratch {
    alignas(32) std::array<float, kChunk> in_left, in_right, s_left, s_right, r, wet_left, wet_right, keep, mix, gain;
  };
  std::unique_ptr<Scratch> scratch_ = std::make_unique<Scratch>();
};

}  // namespace caverla

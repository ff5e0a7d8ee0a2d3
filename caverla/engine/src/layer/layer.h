// One of the engine's four layers. It runs one kind at a time, fades 10 ms
// between kinds and on switch-off, colours its input when the strip's
// vintage switch is on, ducks its wet output under its own input, and
// reports its wet pair and how much dry signal it keeps.
//
// A layer holds an engine only for the kinds it was built with or was handed
// since (`install_kind`): each kind's engine is built off the audio thread,
// allocating there, and handed over whole, so switching kinds never
// allocates. Asked for a kind it does not hold yet, the layer keeps playing
// what it plays (or stays silent when it was off) until that kind arrives,
// then fades over as usual. The IR player is always there, so impulses can
// be installed whatever the kind.
//
// The emulated units all plug in the same way: a member built by
// `KindUnit`, a record of converted settings in `LayerSettings` that `apply`
// hands to every unit the layer holds whatever the current kind (`update`
// converts the document's record only when it changed, and then hands the
// settings again only to the kinds that ran, were reset or arrived since,
// since handing unchanged settings to a kind that did none of these changes
// nothing), one case in `run_stretch` that processes sample pairs without
// allocating, and one in `reset_kind`. The layer applies the mix law and
// resets any kind whose output turns non-finite.
//
// A block runs in stretches of one kind: the fades and mixes first (they do
// not depend on the signal), then the kind over the whole stretch (the IR
// player takes it as one block), then ducking and the fade.
//
//   Layer layer(48000.0f, kind_bit(LayerKind::Reverb));  // allocates, off the audio thread
//   KindUnit unit(LayerKind::Echo, 48000.0f);          // likewise, for a kind it lacks
//   KindUnit back = layer.install_kind(std::move(unit));  // audio thread; free `back` elsewhere
//   layer.set_warmth(w); layer.apply(settings);       // once per block
//   layer.process(l, r, wet_l, wet_r, keep, n, on, kind);  // a block
//   LayerOutput o = layer.process(l, r, on, kind);   // or one sample
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "caverla/engine/src/ir/player.h"
#include "caverla/engine/src/l224/l224.h"
#include "caverla/engine/src/l480/l480.h"
#include "caverla/engine/src/layer/kind_unit.h"
#include "caverla/engine/src/mv4/mv4.h"
#include "caverla/engine/src/p80/p80.h"
#include "caverla/engine/src/rev7/rev7.h"
#include "caverla/engine/src/preset/records.h"
#include "caverla/engine/src/reverb/reverb.h"
#include "caverla/engine/src/t246/unit.h"
#include "tonewright/engine/src/fx/echo.h"

namespace caverla::layer {

using caverla::LayerKind;

// What one block hands to the layer's kinds, converted from the document's
// scales: fractions where it has 0..128, mixes still in percent (clamped by
// the layer).
struct LayerSettings {
  bool on = true;
  reverb::ReverbParams reverb;  // its warmth is the layer's own
  tonewright::fx::EchoSettings echo;
  ir::IrParams ir;
  // The units' records; their warmth fields are filled by the layer (the
  // T246's record is the document's own).
  T246Settings t246;
  l480::L480Params l480;
  l224::L224Params l224;
  rev7::Rev7Params rev7;
  p80::P80Params p80;
  mv4::Mv4Params mv4;
  std::array<float, kKindCount> mixPercent{30, 30, 100, 30, 30, 30, 30, 30, 30};  // the ir entry is unused
  float duck = 0.0f;
  float duckReleaseMs = 300.0f;
  float tempo = 120.0f;
};

struct LayerOutput {
  float dry_left, dry_right;
  float wet_left, wet_right;
  float dry_keep;  // the fraction of the input still present, unprocessed
};

// The document's layer record as the kinds take it, for one block.
LayerSettings layer_settings(const LayerParams& params, float tempo);

// The IR settings the player and the shaping read.
ir::IrParams ir_params(const IrSettings& settings);

// What installing an impulse gives back to be freed off the audio thread:
// either the whole item, refused because its rate does not match, or the
// replaced reference text and the impulse that was still fading out.
struct IrInstallResult {
  bool given_back = false;
  std::string reference;
  std::unique_ptr<ir::PreparedIr> impulse;
};

// The vintage input stage's curve for a layer's warmth: the identity at
// warmth 0.15 and below, else a biased tanh that maps 0 to 0 and 0.25 to 0.25.
float vintage_colour(float x, float warmth);

class Layer {
 public:
  // Builds the engines of `kinds` (a set of kind bits) for the rate.
  explicit Layer(float rate, unsigned kinds = kAllKinds);

  void set_warmth(float warmth) { warmth_ = warmth; }
  float warmth() const { return warmth_; }
  // Once per block, after the warmth is set; does nothing while the layer is
  // off and silent, so its kinds keep the settings they had. `unchanged`:
  // the record holds what it held on the last call, and is not compared.
  void update(const LayerParams& params, float tempo, bool unchanged = false);
  void apply(const LayerSettings& settings);
  LayerOutput process(float left, float right, bool on, LayerKind kind) {
    LayerOutput out{left, right, 0.0f, 0.0f, 1.0f};
    process(&left, &right, &out.wet_left, &out.wet_right, &out.dry_keep, 1, on, kind);
    return out;
  }
  // n samples: the wet pair and the fraction of the input still present.
  void process(const float* left, const float* right, float* wet_left, float* wet_right, float* dry_keep,
               std::size_t n, bool on, LayerKind kind);
  void reset();

  IrInstallResult install_ir(std::string reference, std::unique_ptr<ir::PreparedIr> impulse);
  // Takes the unit's engine when the layer lacks that kind and the rates
  // match; gives back what it does not take (all of it, or an empty unit).
  // Audio thread: allocates and frees nothing.
  KindUnit install_kind(KindUnit unit);
  bool holds(LayerKind kind) const;
  // The kinds the layer holds, a bit per kind.
  unsigned kinds() const;
  std::unique_ptr<ir::PreparedIr> take_retired_ir() { return player_.take_retired(); }
  const std::string& ir_reference() const { return reference_; }

  bool active() const { return active_; }
  // Off and silent: a block with this switch gives no wet signal and keeps all the dry.
  bool idle(bool on) const { return !on && !active_; }
  LayerKind current_kind() const { return kind_; }
  float fade() const { return fade_; }

 private:
  static constexpr std::size_t kBlock = ir::IrPlayer::kBlock;
  static constexpr std::size_t kTextRoom = 256;

  void process_chunk(const float* left, const float* right, float* wet_left, float* wet_right, float* dry_keep,
                     std::size_t n, bool on, LayerKind kind);
  // The current kind over samples [from, to) of the chunk, its control
  // values already in the scratch; `steady`: its rise and fade are all 1.
  void run_stretch(const float* left, const float* right, float* wet_left, float* wet_right, float* dry_keep,
                   std::size_t from, std::size_t to, bool steady);
  template <class Kind>
  void run_per_sample(std::size_t from, std::size_t to, float* wet_left, float* wet_right, float* dry_keep, Kind kind);
  void reset_kind(LayerKind kind);
  // The kinds' part of `apply`, for the kinds in `kinds` (a bit per kind).
  void apply_kinds(const LayerSettings& settings, unsigned kinds);
  static unsigned bit(LayerKind kind) { return 1u << static_cast<unsigned>(kind); }

  float rate_;
  ir::IrPlayer player_;
  KindEngines kinds_;
  std::string reference_;
  // The document's record as last converted, with the tempo and warmth it
  // was converted at; its texts hold room reserved at construction, so that
  // keeping a copy allocates nothing. `touched_`: kinds that ran or were
  // reset since they were last handed their settings.
  LayerParams converted_params_;
  LayerSettings converted_;
  float converted_tempo_ = 0.0f, converted_warmth_ = 0.0f;
  bool converted_valid_ = false;
  // The last update went past the early return: the record then converted
  // or compared is the one converted_params_ holds, when valid.
  bool updated_ = false;
  unsigned touched_ = 0;
  bool active_ = false;
  LayerKind kind_ = LayerKind::Reverb;
  float fade_ = 0.0f, fade_step_;
  // After a kind change the new kind starts empty; its input rises from
  // nothing with the fade-in (0 to 1), so a running signal does not enter it
  // with a step and ring out that onset.
  float kind_input_ = 1.0f;
  float warmth_ = 0.0f;
  // Per chunk: the kind's input after its rise, the coloured input, the
  // smoothed mix and kept dry and the shaped fade per sample.
  struct Scratch {
    alignas(32) std::array<float, kBlock> in_left, in_right, colour_left, colour_right, mix, keep, fade, rise;
  };
  std::unique_ptr<Scratch> scratch_ = std::make_unique<Scratch>();
  // Each mix, and the dry it keeps, glides through two one-poles of 5 ms in
  // a row: a glide that started with a corner, or a kept dry that followed
  // the law's corner at half mix, would splatter.
  std::array<float, kKindCount> mix_target_{}, mix_stage_{}, mix_{};
  std::array<float, kKindCount> keep_target_{}, keep_stage_{}, keep_{};
  float mix_coef_;
  bool mixes_initialised_ = false;
  float duck_ = 0.0f, envelope_ = 0.0f, duck_gain_ = 1.0f, attack_, release_;
};

}  // namespace caverla::layer

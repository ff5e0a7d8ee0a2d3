// How every factory preset is made: `make_preset` turns a name, a folder
// path, tags, a note and four layers into a document with neutral strips and
// the default global section; the small setters below turn a fresh default
// layer into one of a kind, so the banks' tables read as the sounds they set.
//
//   Layers layers = default_layers();
//   ReverbSettings& r = set_reverb(layers[0], ReverbType::Room);
//   r.timeS = 0.9f;
//   Preset p = make_preset("Studio Room", "Small Rooms/Studios", {"Room"}, note, std::move(layers));
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "caverla/engine/src/preset/records.h"

namespace caverla {

using Layers = std::array<LayerParams, 4>;

// What the builder reports instead of stopping: one sentence a factory row
// that could not be built, the row itself left out. Empty with the tables
// as they ship, which the tests hold.
using FactoryProblems = std::vector<std::string>;

// The named document with these tags, note and layers; every strip neutral
// (0 dB, centre, Warm 50, nothing switched), `global` and `order` as the
// default document has them.
Preset make_preset(std::string_view name, std::string_view category, std::vector<std::string> tags,
                   std::string_view note, Layers layers);

// Four default layers, all on.
inline Layers default_layers() { return {}; }

// A default layer switched off.
inline LayerParams off_layer() {
  LayerParams layer;
  layer.on = false;
  return layer;
}

// "factory:" and the built-in pack entry's exact name.
inline std::string factory_ir_ref(std::string_view entry) { return "factory:" + std::string(entry); }

// Each makes the layer one of its kind and gives back that kind's settings.
inline ReverbSettings& set_reverb(LayerParams& layer, ReverbType type) {
  layer.kind = LayerKind::Reverb;
  layer.reverb.kind = type;
  return layer.reverb;
}
inline EchoSettings& set_echo(LayerParams& layer) {
  layer.kind = LayerKind::Echo;
  return layer.echo;
}
// A convolution layer playing the pack entry, its player on.
inline IrSettings& set_ir(LayerParams& layer, std::string_view entry) {
  layer.kind = LayerKind::Ir;
  layer.irRef = factory_ir_ref(entry);
  layer.ir.on = true;
  return layer.ir;
}

// A tag list's words in order, the empty ones of a fixed-size table row left out.
template <std::size_t N>
std::vector<std::string> tag_list(const std::array<std::string_view, N>& words) {
  std::vector<std::string> out;
  for (std::string_view w : words)
    if (!w.empty()) out.emplace_back(w);
  return out;
}

// Appends the tag unless an equal one is there.
void add_tag(Preset& preset, std::string_view tag);

}  // namespace caverla

// The layer's dispatch to the emulated units. Every unit is built for the
// layer's rate when the layer is built (off the audio thread); here it takes
// its settings record and the layer's warmth once per block, processes the
// coloured input pair without allocating, and is reset when its kind is left.
#include "caverla/engine/src/layer/layer.h"

namespace caverla::layer {

void Layer::update_units(const LayerSettings& s) {
  t246_.update(s.t246, warmth_);
}

tonewright::fx::StereoSample Layer::process_unit(LayerKind kind, float left, float right) {
  switch (kind) {
    case LayerKind::T246: return t246_.process(left, right);
    default: return {};
  }
}

void Layer::reset_unit(LayerKind kind) {
  switch (kind) {
    case LayerKind::T246: t246_.reset(); break;
    default: break;
  }
}

}  // namespace caverla::layer

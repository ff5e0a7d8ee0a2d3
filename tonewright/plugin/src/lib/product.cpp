// The synthesizer as the plug-in layer presents it.
#include "platform/plugin/plugin.h"
#include "tonewright/plugin/src/lib/identity.h"
#include "tonewright/plugin/src/lib/synth_plugin.h"

namespace tramsel::platform::plugin {

const Product& tramsel_plugin_product() {
  static const Product product{tonewright::synth_identity(), tonewright::synth_layout(),
                               [] { return std::make_unique<tonewright::SynthPlugin>(); }};
  return product;
}

}  // namespace tramsel::platform::plugin

// The reverb as the plug-in layer presents it.
#include "caverla/plugin/src/lib/identity.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"
#include "platform/plugin/plugin.h"

namespace tramsel::platform::plugin {

const Product& tramsel_plugin_product() {
  static const Product product{caverla::reverb_identity(), caverla::reverb_layout(),
                               [] { return std::make_unique<caverla::ReverbPlugin>(); }};
  return product;
}

}  // namespace tramsel::platform::plugin

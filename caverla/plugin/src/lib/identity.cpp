#include "caverla/plugin/src/lib/identity.h"

namespace caverla {

using tramsel::platform::plugin::Identity;
using tramsel::platform::plugin::Layout;

const Identity& reverb_identity() {
  static const Identity id{
      "Caverla",
      "Tramsel",
      "0.1.62",
      "https://www.tramsel.com/audio/",
      "support@tramsel.com",
      "com.tramsel.caverla",
      "Four-layer reverb: reverb, vintage machines, multitap echo and convolution, in series",
      {"audio-effect", "stereo", "reverb"},
      // The 16 ASCII bytes as they stand: the reordered form is Windows's.
      {'C', 'a', 'v', 'e', 'r', 'l', 'a', 'V', 'S', 'T', '3', 'I', 'D', '0', '0', '1'},
      "Fx|Reverb",
  };
  return id;
}

const Layout& reverb_layout() {
  // Host parameter changes apply at the start of each host block.
  static const Layout layout{2, 2, false, false};
  return layout;
}

}  // namespace caverla

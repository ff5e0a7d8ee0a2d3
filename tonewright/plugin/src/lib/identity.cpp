#include "tonewright/plugin/src/lib/identity.h"

namespace tonewright {

using tramsel::platform::plugin::Identity;
using tramsel::platform::plugin::Layout;

const Identity& synth_identity() {
  static const Identity id{
      "Tonewright",
      "Tramsel",
      "0.3.51",
      "https://www.tramsel.com/audio/",
      "support@tramsel.com",
      "com.tramsel.tonewright",
      "Dual-engine wavetable and FM synthesizer in the spirit of the great hardware wavetable synths",
      {"instrument", "synthesizer", "stereo"},
      // "TonewrightVST3ID" in COM GUID byte order: bytes 0-3, 4-5 and 6-7 reversed.
      {'e', 'n', 'o', 'T', 'r', 'w', 'g', 'i', 'h', 't', 'V', 'S', 'T', '3', 'I', 'D'},
      "Instrument|Synth",
  };
  return id;
}

const Layout& synth_layout() {
  static const Layout layout{0, 2, true, true};
  return layout;
}

}  // namespace tonewright

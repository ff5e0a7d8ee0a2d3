#include "tonewright/engine/src/rack/fx_settings.h"

#include <algorithm>

#include "tonewright/engine/src/fx/note_table.h"

namespace tonewright::rack {

void fx_settings_prepare_block(FxSettings& s, float tempo) {
  s.tempo = std::clamp(tempo, 20.0f, 999.0f);
  if (s.delaySync == 1) s.delayTime = fx::note_seconds(s.delayDiv, std::max(1.0f, s.tempo));
}

}  // namespace tonewright::rack

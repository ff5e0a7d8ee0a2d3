// What hosts learn of the reverb before any audio runs: its names, version,
// VST3 class and CLAP descriptor texts, and its one stereo-in, stereo-out
// layout without notes.
#pragma once

#include "platform/plugin/plugin.h"

namespace caverla {

const tramsel::platform::plugin::Identity& reverb_identity();
const tramsel::platform::plugin::Layout& reverb_layout();

}  // namespace caverla

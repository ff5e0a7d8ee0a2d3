// What hosts learn of the synthesizer before any audio runs: its names,
// version, VST3 class and CLAP descriptor texts, and its one layout: no
// audio input, one stereo output, one note and MIDI-controller input.
#pragma once

#include "platform/plugin/plugin.h"

namespace tonewright {

const tramsel::platform::plugin::Identity& synth_identity();
const tramsel::platform::plugin::Layout& synth_layout();

}  // namespace tonewright

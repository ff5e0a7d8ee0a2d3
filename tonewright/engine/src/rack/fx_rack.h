// The effects rack: the state of all fourteen effects for one sample rate and
// the render that runs a block through them in the order the settings give,
// skipping every effect whose flag is off. One rack per layer, one more for
// the players' mix.
//
//   FxRack rack = fx_rack_new(48000.0f);            // allocates, off the audio thread
//   FxSettings block = layer_settings;              // the caller's copy
//   fx_settings_prepare_block(block, tempo);
//   fx_rack_render(rack, left, right, block);       // in place, no allocation
#pragma once

#include <span>

#include "tonewright/engine/src/fx/echo.h"
#include "tonewright/engine/src/rack/amp.h"
#include "tonewright/engine/src/rack/bbd.h"
#include "tonewright/engine/src/rack/chorus.h"
#include "tonewright/engine/src/rack/fx_settings.h"
#include "tonewright/engine/src/rack/modulation.h"
#include "tonewright/engine/src/rack/rest.h"
#include "tonewright/engine/src/rack/reverb.h"
#include "tonewright/engine/src/rack/rotary.h"
#include "tonewright/engine/src/rack/tone.h"

namespace tonewright::rack {

struct FxRack {
  ChorusState chorus;
  Amp amp;
  StereoModDelay flanger;
  fx::MultitapEcho echo;
  BbdDelay bbd;
  RotaryState rotary;
  VibratoState vibrato;
  ReverbState reverb;
  LofiState lofi;
  WahState wah;
  EqState eq;
  PhaserState phaser;
  float tremolo_phase = 0.0f;
  float sample_rate = 48000.0f;
  RackRest rest;
};

// Builds every effect's state for `sample_rate` (at least 889 Hz).
FxRack fx_rack_new(float sample_rate);

// Runs min(left.size(), right.size()) samples through the chain in place;
// every output sample lies within [-4, 4]. A rack that has settled into
// silence sleeps through silent blocks (see rest.h) with the same output. The echo and the bucket-brigade
// delay take their settings on every call while they are on, even for an
// empty block.
void fx_rack_render(FxRack& rack, std::span<float> left, std::span<float> right,
                    const FxSettings& settings);

// The echo settings the rack derives from its block.
fx::EchoSettings fx_echo_settings(const FxSettings& s);

}  // namespace tonewright::rack

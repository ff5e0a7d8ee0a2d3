// Settle, then sleep: when only exact silence reaches the rack and every
// effect in its chain has come to rest (nothing but zeros in its memory), its
// output is silence for as long as the silence lasts, so the chain is skipped
// and only what moves without input (the effects' oscillators) goes on, step
// by step as the effects would have moved it. The first sound wakes the rack
// with the state it would have had. Effects whose idle state this does not
// follow (reverb, echo, bucket-brigade delay, rotary speaker, amplifier, lofi,
// wah, the chorus types other than the classic one) keep the rack awake; the
// reverb's network, for one, never empties: with denormals flushed its
// filters stop at the smallest normal values and keep writing them into its
// lines, though nothing of that reaches its output.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tonewright/engine/src/rack/chorus.h"
#include "tonewright/engine/src/rack/modulation.h"
#include "tonewright/engine/src/rack/tone.h"

namespace tonewright::rack {

struct FxRack;

struct RackRest {
  bool enabled = true;  // a rack that never sleeps, to compare against
  bool asleep = false;
  // The chain that went to sleep; another one wakes the rack.
  std::array<std::uint8_t, 14> chain{};
  std::size_t links = 0;
};

// The per-call values of the effects that can rest.
struct RestParams {
  const ChorusParams* chorus;
  const FlangerParams* flanger;
  const PhaserParams* phaser;
  const DistParams* dist;
  const TremoloParams* tremolo;
  const VibratoParams* vibrato;
};

// True when every effect of the chain can rest and has come to rest; without
// `memory` only the settings are looked at (for a chain already at rest).
bool rack_chain_at_rest(const FxRack& rack, const std::uint8_t* chain, std::size_t links, const RestParams& p,
                        bool memory);

// Moves the chain's oscillators on by `count` samples, as processing that
// many samples of silence would.
void rack_rest(FxRack& rack, const std::uint8_t* chain, std::size_t links, const RestParams& p, std::size_t count);

}  // namespace tonewright::rack

// Silencing a stack at once, as a host's reset asks: every voice and
// SoundFont voice stopped, the arpeggiator, sequencer and particle history
// cleared, every effect tail, the DC blocker and the limiter's look-ahead
// emptied. The effects return to the state a rack has when it is built: the
// running racks take the contents of a fresh rack of the same rate, which
// fills the storage they already have, so nothing is allocated or freed.
//
//   auto fresh = pristine_fx_rack(48000);   // off the audio thread
//   stack_reset(stack, *fresh);             // audio thread
#pragma once

#include <memory>

#include "tonewright/engine/src/stack/stack.h"

namespace tonewright {

// A rack as built for `sample_rate`, shared and never changed; built on the
// first request for a rate, off the audio thread.
std::shared_ptr<const rack::FxRack> pristine_fx_rack(float sample_rate);

// `fresh` must have been built for the stack's rate. A user cabinet response
// is part of the cleared state: give it to the stack again afterwards.
void stack_reset(Stack& s, const rack::FxRack& fresh);

}  // namespace tonewright

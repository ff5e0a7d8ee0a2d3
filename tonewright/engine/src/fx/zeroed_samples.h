// A fixed run of float samples that starts as zeros: large runs come as fresh
// pages from the system, which cost nothing until first written, so a stage
// that is built but never run takes no page writes.
//
//   ZeroedSamples ring(4096);   // off the audio thread
//   ring[i] = x;                // as a vector of that size
#pragma once

#include "platform/memory/zeroed.h"

namespace tonewright::fx {

using ZeroedSamples = tramsel::platform::memory::ZeroedFloats;

}  // namespace tonewright::fx

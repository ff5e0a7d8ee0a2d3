// The patch document turned into the engine's parameter block of one layer:
// every choice text a small index, every number clamped to the range the
// engine works in (NaN never gets through), lists into fixed arrays, and the
// wavetables and SoundFont presets the oscillators name attached. Building
// never fails and a patch always plays; unknown names take fixed fallbacks.
// Runs off the audio thread (it allocates and may load SoundFonts).
//
//   WavetableCache tables;  // the caller's prepared "wt:<n>" tables
//   EnginePatch block = engine_patch_from_params(document, 48000.0f, tables);
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "tonewright/app/patch/records.h"
#include "tonewright/engine/src/enginepatch/engine_patch.h"

namespace tonewright {

// Prepared wavetables by catalogue index, shared with the blocks that play them.
using WavetableCache = std::map<std::uint64_t, std::shared_ptr<const MipWavetable>>;

// A "wt:<n>" source the cache lacks plays as a saw; a SoundFont source that
// cannot be loaded leaves its oscillator silent and writes one line to
// standard error. A rate that is no positive finite number is taken as 48 kHz,
// any other is held to 8..768 kHz.
EnginePatch engine_patch_from_params(const SynthParams& params, float sample_rate, const WavetableCache& wavetables);

}  // namespace tonewright

// One sounding note of a layer: eight oscillators, two noise sources, a digital
// and an analog filter, five envelopes, five LFOs, its own modulation routes
// and a VCA. A voice is set up from a VoicePatch (the part of the layer's
// parameter block voices read) and rendered block by block, adding into the
// layer's buffers. Everything here runs on the audio thread without locks;
// once special_osc_reserve has run for its rate a voice allocates nothing.
//
//   VoicePatch view = voice_patch_build(patch, shapes);
//   voice_start(voice, view, 60, 60.0f, 0.8f, 0.5f);
//   voice_render(voice, left, n, right, n, patch.level);
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tonewright/engine/src/enginepatch/engine_patch.h"
#include "tonewright/engine/src/filters/filters.h"
#include "tonewright/engine/src/modulation/envelope.h"
#include "tonewright/engine/src/modulation/lfo.h"
#include "tonewright/engine/src/modulation/routes.h"
#include "tonewright/engine/src/noise/noise.h"
#include "tonewright/engine/src/osc/fm_routing.h"
#include "tonewright/engine/src/osc/special.h"
#include "tonewright/engine/src/osc/wavetable.h"

namespace tonewright {

// The part of a layer's parameter block that voices read, with shares taken.
struct VoicePatch {
  std::vector<ModRoute> routes;
  std::array<OscSettings, 8> oscs{};
  std::array<NoiseSettings, 2> noise{};
  DFilterSettings dfilter;
  std::array<Envelope, 2> noiseEnvs{};
  std::array<Envelope, 5> envs{};
  std::array<LfoSettings, 5> lfos{};
  std::shared_ptr<const BasicShapeTables> shapes;
  VcaSettings vca;
  AFilterSettings afilter;
  float modIndex = 1, ringAmount = 0, scan = 127.5f, sampleRate = 44100, analog = 0;
  ControllerState controllers;
  std::uint8_t lfoPhaseScatter = 0;
  std::uint8_t algorithm = 0;
};

// Builds the view (room for 32 routes).
VoicePatch voice_patch_build(const EnginePatch& patch, std::shared_ptr<const BasicShapeTables> shapes);
// Rebuilds it in place, reusing its route storage.
void voice_patch_rebuild(VoicePatch& view, const EnginePatch& patch,
                         const std::shared_ptr<const BasicShapeTables>& shapes);

struct OscSlot {
  SpecialOsc special;
  std::uint8_t useWavetable = 0, shape = 0;
  float position = 0;
  std::shared_ptr<const MipWavetable> wavetable;
  Envelope env;
  std::uint64_t mipLevel = 0;
  float level = 0, pan = 0, width = 0.5f, pitch = 0, phase = 0, phaseInc = 0, startPhase = 0;
  float feedback = 0, lastOut = 0, keytrack = 1, lastSign = 1, lastPhaseMod = 0;
  float initialLevel = 128, envLevel = 0, velocity = 0, polyat = 0, mipInc = 0;
  // mip_hold_range of mipRangeFor, cached.
  float mipRangeFor = 0, mipLow = 1, mipHigh = 0;
  std::uint8_t on = 0, invert = 0, pitchMode = 0, envSource = 0, mode = 1;
};

struct NoiseSlot {
  float level = 0, pan = 0.5f, initialLevel = 128, envLevel = 0, velocity = 0, polyat = 0;
  std::uint8_t colour = 0, envSource = 0, on = 0, invert = 0;
};

struct LfoDestination {
  std::uint8_t dest = 0;
  float amount = 0;
};

// Written into the first route's destination of a free pool slot.
inline constexpr std::uint32_t kFreeVoiceMarker = 0xFFFFFFFFu;

struct Voice {
  std::array<ModRoute, kMaxRoutes> routes{};
  std::uint64_t routeCount = 0;
  std::array<OscSlot, 8> oscs{};
  std::array<NoiseSlot, 2> noise{};
  float dMorphDrive = 0, dCutoff = 96, dReso = 0, dEnvAmt = 0, dLfoAmt = 0, dKeytrack = 0, dLevel = 64;
  std::uint8_t dKind = 14, dDrivePos = 0, dOff = 0;
  float dCutoffTarget = 96, dResoTarget = 0, aCutoffTarget = 128, aResoTarget = 0, vcaLevelTarget = 128,
        modIndexTarget = 1;
  float layerGainTarget = 0, layerGain = 0, smoothCoef = 0;
  std::uint8_t smoothing = 0;
  std::array<Envelope, 2> noiseEnvs{};
  std::array<Envelope, 5> envs{};
  std::array<DigitalFilter, 2> dFilter{};
  std::array<LfoState, 5> lfos{};
  std::array<AnalogFilter, 2> aFilter{};
  std::array<LfoDestination, 5> lfoDests{};
  std::shared_ptr<const BasicShapeTables> shapes;
  std::array<NoiseGen, 2> noiseGens{};
  std::array<float, 8> oscPitch{}, oscMeters{};
  std::array<float, 2> noiseMeters{};
  float oscsLevel = 128, vcaLevel = 128, vcaInitialLevel = 0, vcaLfo3Amount = 0, vcaVelocityEnv = 64, vcaPolyat = 0;
  float aPreDrive = 16, aCutoff = 128, aReso = 0, aEnvAmt = 0, aLfoAmt = 0, aKeytrack = 100;
  std::uint8_t aModel = 0, aOff = 0;
  float notePitch = 60, velocity = 0, pan = 0.5f, modIndex = 1, ringAmount = 0, wavePos = 127.5f;
  float sampleRate = 44100, drive = 0;
  std::array<float, 2> driveLevels{};
  float keyNote = 60, polyAftertouch = 0, ringPhase = 0, fadeGain = 1, fadeStep = 0;
  ControllerState controllers;
  float voiceMod = 0;
  std::array<float, 5> lfoRates{}, lfoLevelMods{}, lfoDepthMods{}, lfoLevels{};
  float mpeX = 0, mpeY = 0, mpeYPlus = 0.5f, timbre = 0.5f;
  float seqMod = 0;
  float glideOffset = 0, glideDecay = 0;
  OscFmRouting fmRouting{};
  std::array<float, 8> phaseModSums{};  // gathered by one sample, applied by the next
  std::uint8_t monoFilter = 1, released = 0, note = 0, channel = 0;
};

// The process-wide note counter feeding LFO start phases and model seeds.
std::atomic<std::uint32_t>& voice_note_counter();

// Allocates the special models' storage for the rate (off the audio thread):
// the SoundFont voices, and the string buffers of the oscillators in
// `string_slots` (bit k for OSC k + 1), which are large.
void voice_reserve(Voice& voice, float sample_rate, std::uint8_t string_slots = 0xFF);

// Builds a new note in `voice` (its model storage is reused).
void voice_start(Voice& voice, const VoicePatch& view, std::uint8_t note, float pitch, float velocity, float pan);
// Brings a sounding voice to new settings without restarting it.
void voice_configure(Voice& voice, const VoicePatch& view);
// Key release: every envelope and special model into release; nothing is cut.
void voice_release(Voice& voice);

// Adds `count` samples of the voice into left and right (right holds at least
// right_len >= count samples). Stops early only when a steal fade ends.
void voice_render(Voice& voice, float* left, std::size_t count, float* right, std::size_t right_len, float layer_gain);

// Scratch for voice_render_batch, made off the audio thread.
struct VoiceBatch;
struct VoiceBatchDeleter {
  void operator()(VoiceBatch* batch) const;
};
using VoiceBatchPtr = std::unique_ptr<VoiceBatch, VoiceBatchDeleter>;
VoiceBatchPtr voice_batch_new();
inline constexpr std::size_t kVoiceBatchMax = 32;

// Renders the voices as voice_render would one after another (each adding into
// left and right, in the order given), with the same bits: the analog ladders
// of the voices run side by side in vector lanes. Allocates nothing.
void voice_render_batch(VoiceBatch& batch, Voice* const* voices, std::size_t voice_count, float* left, float* right,
                        std::size_t count, float layer_gain);

// Phase increment of an oscillator at key note `key` for the voice's rate.
float voice_osc_increment(const OscSlot& osc, float key, float sample_rate);

// A released voice whose amplitude envelope has ended, whose steal fade is over,
// or whose only sound was SoundFont samples that have all stopped.
bool voice_finished(const Voice& voice);
// Occupied, not released, fade not over.
bool voice_live(const Voice& voice);

inline bool voice_is_free(const Voice& v) { return v.routes[0].dest == kFreeVoiceMarker; }
inline void voice_mark_free(Voice& v) { v.routes[0].dest = kFreeVoiceMarker; }

}  // namespace tonewright

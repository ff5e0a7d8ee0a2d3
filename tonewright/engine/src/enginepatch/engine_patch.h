// The engine form of one patch: a flat, self-contained block of settings that
// one layer plays from, built off the audio thread and moved to it whole.
// Holds shares of the wavetables and SoundFont presets it names.
//
//   EnginePatch p = default_engine_patch();
//   p.voices = 4;
//   EnginePatch copy = clone_engine_patch(p);  // for a second layer
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/engine/src/modulation/envelope.h"
#include "tonewright/engine/src/modulation/lfo.h"
#include "tonewright/engine/src/modulation/routes.h"
#include "tonewright/engine/src/osc/special.h"
#include "tonewright/engine/src/osc/wavetable.h"
#include "tonewright/engine/src/rack/fx_settings.h"

namespace tonewright {

struct OscSettings {
  std::uint8_t useWavetable = 0;
  std::uint8_t shape = 0;  // 0 sine, 1 triangle, 2 saw, 3 square
  float position = 0;
  std::shared_ptr<const MipWavetable> wavetable;
  Envelope env;
  SpecialOscSettings special;
  float pitch = 0;     // semitones, ratio or Hz by pitchMode
  float phase = 0;     // start phase, cycles
  float feedback = 0;  // 0..1
  float keytrack = 1.0f;
  float level = 0;
  float pan = 0;  // -1..1
  float width = 0.5f;
  float initialLevel = 128, envLevel = 0, velocity = 0, polyat = 0;
  std::uint8_t invert = 0, on = 1;
  std::uint8_t pitchMode = 0;  // 0 semitone, 1 ratio, 2 frequency
  std::uint8_t envSource = 0;  // 0 own envelope, 1..3 ENV 1..3
  std::uint8_t mode = 1;       // modulation mode 0 phase .. 7 pdpulse
  bool operator==(const OscSettings&) const = default;
};

struct NoiseSettings {
  float level = 0, pan = 0.5f, initialLevel = 128, envLevel = 0, velocity = 0, polyat = 0;
  std::uint8_t kind = 0, envSource = 0, on = 0, invert = 0;
  bool operator==(const NoiseSettings&) const = default;
};

struct DFilterSettings {
  float morphDrive = 0, cutoff = 96, reso = 0, envAmt = 0, lfoAmt = 0, keytrack = 0, level = 64;
  std::uint8_t kind = 14, drivePos = 0, off = 0;
  bool operator==(const DFilterSettings&) const = default;
};

struct AFilterSettings {
  float preDrive = 16, cutoff = 128, reso = 0, envAmt = 0, lfoAmt = 0, keytrack = 100;
  std::uint8_t model = 0, off = 0;
  bool operator==(const AFilterSettings&) const = default;
};

struct VcaSettings {
  float oscsLevel = 128, vcaLevel = 128, initialLevel = 0, lfo3Amount = 0, velocityEnv = 64, polyat = 0;
  bool operator==(const VcaSettings&) const = default;
};

struct ParticleSettings {
  float mix = 0, size = 0.5f, density = 0.5f, spread = 0.5f, pitch = 0.5f;
  std::uint8_t on = 1;
  bool operator==(const ParticleSettings&) const = default;
};

struct ArpSettings {
  std::uint64_t division = 10;
  float gate = 75, tempo = 120, swing = 50, ratchet = 0, chance = 0;
  std::uint8_t octaveRange = 1, length = 0, mode = 0, octaveMode = 0;
  std::uint8_t enabled = 0, latch = 0, midiTempo = 0;
  bool operator==(const ArpSettings&) const = default;
};

struct SeqStepSettings {
  float velocity = 0.8f, gate = 60, chance = 100, nudge = 0, modValue = 0;
  std::int8_t note = 0;
  std::uint8_t ratchet = 1, on = 0;
  bool operator==(const SeqStepSettings&) const = default;
};

struct SeqTrackSettings {
  std::array<SeqStepSettings, 64> steps{};
  std::uint16_t length = 16;
  std::uint8_t on = 0;
  bool operator==(const SeqTrackSettings&) const = default;
};

struct SeqSettings {
  std::uint64_t division = 10;
  float swing = 50;
  std::array<SeqTrackSettings, 8> tracks{};
  std::uint8_t direction = 0;  // 0 forward, 1 backward, 2 ping-pong, 3 random
  std::uint8_t enabled = 0, latch = 0, midiTempo = 0;
  bool operator==(const SeqSettings&) const = default;
};

// The layer's MIDI controller values, copied into every voice: 128 controllers
// (value / 127), then mod wheel, pitch bend in semitones, expression, sustain
// and channel pressure: 133 slots in that order.
struct ControllerState {
  std::array<float, 128> cc{};
  float modWheel = 0, pitchBend = 0, expression = 1.0f, sustain = 0, monoAftertouch = 0;
  bool operator==(const ControllerState&) const = default;
};

inline constexpr int kControllerSlots = 133;
// Slot 0..132 of the block; any other index reads the last slot.
float& controller_slot(ControllerState& c, int slot);

struct EnginePatch {
  std::string name = "Engine";
  std::vector<ModRoute> mods;
  std::array<OscSettings, 8> oscs{};
  ParticleSettings particle;
  std::array<NoiseSettings, 2> noise{};
  DFilterSettings dfilter;
  ArpSettings arp;
  std::array<Envelope, 2> noiseEnvs{};
  std::array<Envelope, 5> envs{};
  std::array<LfoSettings, 5> lfos{};
  SeqSettings seq;
  std::uint64_t voices = 8;
  VcaSettings vca;
  AFilterSettings afilter;
  rack::FxSettings fx;
  float modIndex = 1.0f;
  float ringAmount = 0;
  float level = 1.0f;
  float pan = 0.5f;
  float transpose = 0;
  float globalPitch = 0;
  float scan = 127.5f;
  float sampleRate = 44100;
  float analog = 0;
  ControllerState controllers;
  float bendRange = 2.0f;
  std::array<float, 12> tuningTable{};
  std::uint8_t tuningRoot = 0;
  float glide = 0;
  std::uint8_t lfoPhaseScatter = 0;
  std::uint8_t mono = 0;
  std::uint8_t algorithm = 0;
  bool operator==(const EnginePatch&) const = default;
};

OscSettings default_osc_settings();
EnginePatch default_engine_patch();
// An independent copy; wavetables and SoundFont presets are shared.
EnginePatch clone_engine_patch(const EnginePatch& patch);

// Note-division code (taken modulo 24) in quarter notes, and in seconds at a tempo.
float note_division_quarters(std::uint32_t code);
float note_division_seconds(std::uint32_t code, float tempo);

// "semitone" 0, "ratio" 1, "frequency" 2, ASCII case ignored, no trimming,
// longer than 15 bytes or unknown 255.
std::uint8_t pitch_mode_parse(std::string_view text);

}  // namespace tonewright

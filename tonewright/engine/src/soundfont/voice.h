// Sounds a SoundFont preset. A SoundFontVoice is one note: up to eight zones,
// each a looped or one-shot sample with its own pitch, two envelopes, two LFOs,
// a resonant low-pass, attenuation and pan. A SoundFontPlayer plays a whole
// preset polyphonically for a layer that holds nothing but a SoundFont.
// Everything here runs on the audio thread: no allocation after construction,
// no locks; the preset is shared read-only.
//
//   SoundFontPlayer player = soundfont_player_new(preset, 16, 48000);
//   soundfont_player_note_on(player, 60, 0.8f);
//   soundfont_player_render(player, left, right, frames);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "tonewright/engine/src/soundfont/preset.h"

namespace tonewright {

// Playback settings of one zone for one note.
struct ZoneParams {
  std::uint64_t start = 0, end = 0, loopStart = 0, loopEnd = 0;
  std::uint8_t loopMode = 0;  // 0 none, 1 loop, 3 loop while held
  float volDelay = 0, volAttack = 0, volHold = 0, volDecay = 0, volRelease = 0.004f;
  float volSustain = 0;  // dB of attenuation, 0..144
  float volKeyToHold = 0, volKeyToDecay = 0;
  std::int32_t volHoldTc = -12000, volDecayTc = -12000;
  float modDelay = 0, modAttack = 0, modHold = 0, modDecay = 0, modRelease = 0.004f;
  float modSustain = 0;  // fraction 0..1
  float modKeyToHold = 0, modKeyToDecay = 0;
  std::int32_t modHoldTc = -12000, modDecayTc = -12000;
  float rootKey = 60, tuning = 0, scaleTuning = 100, sampleRate = 44100;
  float attenuationGain = 1, pan = 0;
  float modEnvToPitch = 0, modEnvToFilter = 0;
  float filterCutoff = 13500, filterQ = 0;
  float modLfoDelay = 0, modLfoFreq = 8.176f, modLfoToPitch = 0, modLfoToFilter = 0, modLfoToVolume = 0;
  float vibLfoDelay = 0, vibLfoFreq = 8.176f, vibLfoToPitch = 0;
};

struct ZoneSlot {
  ZoneParams params;
  float volTime = 0, volLevel = -100, volAttackValue = 0;
  std::uint8_t volStage = 0;
  float modTime = 0, modLevel = 0, modAttackValue = 0;
  std::uint8_t modStage = 0;
  double position = 0, step = 0;
  float volHold = 0, volDecay = 0, modHold = 0, modDecay = 0;
  float lfoTime = 0, modLfoPhase = 0, vibLfoPhase = 0;
  float modLfoValue = 0, vibLfoValue = 0;
  float gainFactor = 0, gainLeft = 1, gainRight = 1;
  float previousGain = 0, currentGain = 0;
  float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  float lastCutoff = 0;
  bool active = false, looping = false, filterOn = false;
  // The last pitch in cents and level exponent, and the level's power: reused while they hold.
  float stepCents = std::numeric_limits<float>::quiet_NaN();
  float gainExponent = std::numeric_limits<float>::quiet_NaN(), gainPower = 0;
  const std::int16_t* data = nullptr;  // the zone's sample, held by the voice's preset
  std::int64_t first = 0, last = 0;    // the positions of its first and last frame (zeros included)
};

inline constexpr int kSoundFontVoiceZones = 8;

struct SoundFontVoice {
  std::uint64_t zoneCount = 0;
  std::shared_ptr<const SoundFontPreset> preset;
  std::array<ZoneSlot, kSoundFontVoiceZones> slots{};
  float sampleRate = 48000;
  float note = 60;        // MIDI note with fraction, set before a start
  float velocity = 0.8f;  // 0..1, set before a start
  std::uint32_t controlCounter = 0;
  float rampTarget = 1;
  std::uint32_t rampLength = 0, rampCounter = 0;
  bool released = false;
};

// A silent voice on a preset (rate raised to at least 1000 Hz).
SoundFontVoice soundfont_voice_new(std::shared_ptr<const SoundFontPreset> preset, float sample_rate);
void soundfont_voice_start(SoundFontVoice& voice);
std::pair<float, float> soundfont_voice_render(SoundFontVoice& voice, float frequency);
// The same as `frames` calls of soundfont_voice_render, written to both
// buffers, a zone at a time: the same output to the bit, in less time.
void soundfont_voice_render_block(SoundFontVoice& voice, float frequency, float* left, float* right,
                                  std::size_t frames);
void soundfont_voice_release(SoundFontVoice& voice);
void soundfont_voice_ramp_gain(SoundFontVoice& voice, float target, std::uint32_t length);
// True while any zone of the voice still sounds.
bool soundfont_voice_sounding(const SoundFontVoice& voice);

ZoneParams soundfont_zone_params(const PresetZone& zone, std::uint8_t key, std::uint8_t velocity,
                                 const std::vector<ModulatorRecord>& modulators);
float modulator_source_value(std::uint16_t source, std::uint8_t key, std::uint8_t velocity);

// The MIDI note (with fraction) of a frequency: 12 log2(max(f, 1) / 440) + 69.
float soundfont_note_of_frequency(float frequency);

struct SoundFontPlayer {
  std::vector<SoundFontVoice> voices;
  std::vector<std::pair<std::uint8_t, std::uint8_t>> held;  // per voice: held flag, key
  std::vector<std::uint64_t> stamps;
  std::uint64_t noteCounter = 0;
  float gainLeft = 1, gainRight = 1, level = 1;
  float transpose = 0;  // semitones
  float sampleRate = 48000;
};

// Voice count limited to 4..64. Allocates; build off the audio thread.
SoundFontPlayer soundfont_player_new(std::shared_ptr<const SoundFontPreset> preset, std::uint64_t voices,
                                     float sample_rate);
void soundfont_player_note_on(SoundFontPlayer& player, std::uint8_t key, float velocity);
void soundfont_player_note_off(SoundFontPlayer& player, std::uint8_t key);
// Releases every voice that is not yet released and clears every held key.
void soundfont_player_all_notes_off(SoundFontPlayer& player);
// Adds the player's output into both buffers (the shorter length counts).
void soundfont_player_render(SoundFontPlayer& player, float* left, float* right, std::size_t frames);

}  // namespace tonewright

// The special models an oscillator slot can run instead of its plain waveform:
// the seven-voice super oscillator, the plucked string, six-operator FM and a
// SoundFont sample voice. The voice drives them through configure, update,
// start, render (one stereo sample) and release, all on the audio thread.
//
// Storage for every kind lives in the slot, so once special_osc_reserve has
// run for the voice's rate, configure and render allocate nothing.
//
//   special_osc_configure(slot, settings, source, shapes, startHz, rate);
//   special_osc_start(slot, seed);
//   auto [l, r] = special_osc_render(slot, inc * rate, inc);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "tonewright/engine/src/osc/dx7.h"
#include "tonewright/engine/src/osc/karplus.h"
#include "tonewright/engine/src/osc/wavetable.h"
#include "tonewright/engine/src/soundfont/voice.h"

namespace tonewright {

enum class SpecialKind : std::uint8_t { None = 0, Super = 1, Karplus = 2, Dx7 = 3, SoundFont = 4 };

// Any kind byte above 4 is None.
inline SpecialKind special_kind_from_byte(std::uint8_t b) {
  return b <= 4 ? static_cast<SpecialKind>(b) : SpecialKind::None;
}

// The special-model part of one oscillator's settings; only the fields of
// `kind` are read.
struct SpecialOscSettings {
  SpecialKind kind = SpecialKind::None;
  float superDetune = 0.5f;  // 0..1
  float superMix = 0.5f;     // 0..1
  KarplusSettings karplus;
  Dx7Settings dx7;
  std::shared_ptr<const SoundFontPreset> soundfont;
  bool operator==(const SpecialOscSettings&) const = default;
};

// The slot's own source, travelling beside the settings.
struct OscSource {
  std::uint8_t useWavetable = 0;
  std::uint8_t shape = 0;  // 0 sine, 1 triangle, 2 saw, 3 square; others sine
  float position = 127.5f;
  std::shared_ptr<const MipWavetable> wavetable;  // present when useWavetable is 1
};

inline constexpr std::array<float, 7> kSuperDetuneOffsets = {0.0f,         -0.01952356f, +0.01991221f, -0.06288439f,
                                                             +0.06216538f, -0.11002313f, +0.10745242f};
inline constexpr std::array<float, 7> kSuperPans = {0.5f, 0.34f, 0.66f, 0.24f, 0.76f, 0.14f, 0.86f};

struct SuperOsc {
  std::uint8_t useWavetable = 0;
  std::uint8_t shape = 2;
  float position = 127.5f;
  std::shared_ptr<const MipWavetable> wavetable;
  std::shared_ptr<const BasicShapeTables> shapes;
  std::uint64_t levelIndex = 0;
  std::array<float, 7> phases{};
  float detune = 0.0f;
  float mix = 0.0f;
  float detuneMod = 0.0f;  // written by the voice before every render
  std::array<float, 3> hpLeft{};   // previous input, previous output, coefficient
  std::array<float, 3> hpRight{};
  float sampleRate = 48000.0f;
  float lastInc = 0.0f;
};

struct SpecialOsc {
  SpecialKind kind = SpecialKind::None;
  SuperOsc super;
  KarplusString karplus;
  Dx7Fm dx7;
  std::unique_ptr<SoundFontVoice> soundfont;  // kept across configures to avoid reallocating
};

// Allocates the SoundFont voice and, with `string`, the string buffers for a
// rate, off the audio thread, so that later configures at that rate do not
// allocate.
void special_osc_reserve(SpecialOsc& slot, float sample_rate, bool string = true);

// Replaces the slot's state by a fresh one of the settings' kind.
void special_osc_configure(SpecialOsc& slot, const SpecialOscSettings& settings, const OscSource& source,
                           const std::shared_ptr<const BasicShapeTables>& shapes, float start_frequency,
                           float sample_rate);

// True when a patch change may go through special_osc_update and keep the
// sound running: the same kind, and for SoundFont the same preset.
bool special_osc_same_kind(const SpecialOsc& slot, const SpecialOscSettings& settings);

// Takes new settings without disturbing the running sound (same kind only).
void special_osc_update(SpecialOsc& slot, const SpecialOscSettings& settings, const OscSource& source);

void special_osc_start(SpecialOsc& slot, std::uint32_t seed);

// For a SoundFont slot: the note (from the oscillator's start frequency) and the
// velocity 0..1 the next start plays; other kinds ignore it.
void special_osc_set_note(SpecialOsc& slot, float start_frequency, float velocity);

std::pair<float, float> special_osc_render(SpecialOsc& slot, float frequency, float phase_increment);

void special_osc_release(SpecialOsc& slot);

// A SoundFont slot whose zones have all finished (or that never started one).
bool special_osc_soundfont_finished(const SpecialOsc& slot);

// The super oscillator's detune curve: the spread factor for a detune of 0..1.
float super_detune_curve(float x);

}  // namespace tonewright

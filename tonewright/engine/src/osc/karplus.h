// Plucked and struck strings: Karplus-Strong lines for "guitar" and "piano",
// modal partials for "metal" (struck bar) and "glass". Buffers are sized when
// the string is built; rendering never allocates.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace tonewright {

enum class KarplusExcite : std::uint8_t { Guitar = 0, Piano = 1, Metal = 2, Glass = 3 };

// "guitar", "piano", "metal", "glass" in any ASCII case; others leave Guitar.
KarplusExcite karplus_excite_parse(std::string_view name);

struct KarplusSettings {
  KarplusExcite ksExcite = KarplusExcite::Guitar;
  bool ksSub = false;
  float ksDamping = 0.3f;
  float ksBrightness = 0.5f;
  float ksDispersion = 0.3f;
  float ksDecay = 0.5f;
  bool operator==(const KarplusSettings&) const = default;
};

struct KarplusPartial {
  float ratio = 1.0f, baseRatio = 1.0f, decayFactor = 1.0f, amplitude = 0.0f, weight = 1.0f, phase = 0.0f,
        increment = 0.0f;
};

struct KarplusString {
  std::vector<float> line, line2, scratch;
  // Length of the delay line in whole samples; a tuning allpass in the loop
  // adds the fraction that brings the whole loop to the note's period.
  std::uint64_t delay = 8;
  std::uint64_t pos = 0, pos2 = 0;
  std::array<std::array<float, 2>, 4> allpassState{}, allpassState2{};
  std::array<float, 2> tuneState{}, tuneState2{};  // previous input and output of the tuning allpass
  float tuneCoef = 0.0f;
  // The frequency, damping, dispersion and rate the tuning was found for.
  float tunedFrequency = -1.0f, tunedDamping = 0.0f, tunedDispersion = 0.0f, tunedRate = 0.0f;
  std::uint8_t tunedStages = 0;
  float loopPeriod = 8.0f;  // the loop's period in samples, fraction included
  float damping = 0.0f, dampState = 0.0f, dampState2 = 0.0f;
  float dispersion = 0.0f;
  std::uint8_t stages = 1;
  float brightness = 0.0f, decay = 0.0f;
  KarplusExcite kind = KarplusExcite::Guitar;
  bool sub = false;
  float sampleRate = 48000.0f;
  std::array<KarplusPartial, 6> partials{};  // the first partialCount are in use
  std::uint8_t partialCount = 0;
  float clickLevel = 0.0f, clickDecay = 0.0f, clickPhase = 0.0f;
  std::uint64_t samplesSinceExcite = 0;
  bool configured = false;
  // Loss of one pass through the loop, recomputed when decay, rate or period change.
  float loss = 1.0f, lossDecay = -1.0f, lossRate = 0.0f, lossPeriod = 0.0f;
  // The sub-octave string; its storage may be reserved ahead (hasSubString
  // tells whether it has been made).
  std::unique_ptr<KarplusString> subString;
  bool hasSubString = false;
};

// A configured, excited string for a note at `frequency` Hz (rate >= 120 Hz).
void karplus_build(KarplusString& s, const KarplusSettings& settings, float sample_rate, float frequency);
// Allocates the buffers of the string (and of a sub-string) for a rate, so that
// later builds and configures at that rate allocate nothing.
void karplus_reserve(KarplusString& s, float sample_rate);
void karplus_configure(KarplusString& s, float damping, float brightness, float dispersion, float decay,
                       KarplusExcite kind, bool sub, float sample_rate);
void karplus_excite(KarplusString& s);
float karplus_render(KarplusString& s, float frequency);

}  // namespace tonewright

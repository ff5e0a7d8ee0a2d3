// Six-operator FM instrument: six sine operators with ratio, detune, level and
// an ADSR each, wired by one of 32 fixed algorithms, one operator feeding back
// into its own phase. Runs as the FM model of an oscillator slot.
#pragma once

#include <array>
#include <cstdint>

namespace tonewright {

struct Dx7OperatorSettings {
  float ratio = 1.0f;
  float detuneCents = 0.0f;
  float level = 0.8f;
  float attack = 0.002f;  // seconds
  float decay = 0.8f;
  float sustain = 0.5f;
  float release = 0.8f;
  bool operator==(const Dx7OperatorSettings&) const = default;
};

struct Dx7Settings {
  std::uint8_t dx7Algorithm = 0;  // 0..31 (page number minus one); above 31 plays 31
  float dx7Feedback = 0.0f;
  std::array<Dx7OperatorSettings, 6> ops{};
  bool operator==(const Dx7Settings&) const = default;
};

// Straight-segment ADSR of one operator (the engine envelope with no curves,
// loops, steps or velocity scaling). Stages: 0 idle, 1 delay, 2 attack, 3 hold,
// 4 decay, 5 sustain, 6 release.
struct FmEnvelope {
  float attack = 0.0001f, decay = 0.0001f, sustain = 1.0f, release = 0.0001f;
  float level = 0.0f;  // last output
  float sampleRate = 48000.0f;
  float time = 0.0f;
  float releaseFrom = 0.0f;
  std::uint8_t stage = 2;
};

float fm_envelope_next(FmEnvelope& env);

struct FmOperator {
  float ratio = 1.0f;
  float detuneCents = 0.0f;
  float level = 0.0f;
  float phase = 0.0f;
  float output = 0.0f;
  float lastSine = 0.0f;
  float detuneRatio = 1.0f;
  FmEnvelope env;
  std::uint8_t carrier = 1;
};

struct Dx7Fm {
  std::array<std::array<std::uint8_t, 6>, 6> modulators{};  // operator indices feeding each operator
  std::array<std::uint8_t, 6> modulatorLen{};
  std::array<FmOperator, 6> ops{};
  std::uint64_t feedbackOp = 5;
  float feedback = 0.0f;
  float sampleRate = 48000.0f;
};

// Algorithm a (0..31) as links {modulator, carrier} with operators numbered 1..6.
struct Dx7Algorithm {
  std::array<std::array<std::uint8_t, 2>, 5> links;
  std::uint8_t linkCount;
  std::uint8_t feedbackOp;  // 1..6
};
extern const std::array<Dx7Algorithm, 32> DX7_ALGORITHMS;

Dx7Fm dx7_build(const Dx7Settings& settings, float sample_rate);
void dx7_update(Dx7Fm& fm, const Dx7Settings& settings);
void dx7_note_start(Dx7Fm& fm);
float dx7_render(Dx7Fm& fm, float frequency);
void dx7_release(Dx7Fm& fm);

}  // namespace tonewright

// LFOs of a voice: the waveform function, the per-LFO settings a patch gives
// and the running state a voice keeps, stepped once per sample.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonewright {

enum LfoWave : std::uint8_t {
  kLfoSine = 0,
  kLfoTriangle = 1,
  kLfoSawUp = 2,
  kLfoSawDown = 3,
  kLfoSquare = 4,
  kLfoPulse27 = 5,
  kLfoPulse13 = 6,
  kLfoSampleHold = 7,
  kLfoNoise = 8,
  kLfoRandom = 9,
  kLfoStep = 10,
};

// One LFO as the patch gives it.
struct LfoSettings {
  std::array<float, 64> stepValues{};  // -1..1
  float rate = 4.0f;                   // Hz
  float amount = 0;                    // depth on the fixed destination
  float delay = 0, fadeIn = 0;         // seconds
  float phase = 0;                     // start phase, cycles
  float level = 1.0f;
  float smooth = 0;
  std::uint8_t quantize = 0;
  std::uint8_t div = 10;  // note-division code for a synced rate
  std::uint8_t steps = 8;
  std::uint8_t wave = kLfoSine;
  std::uint8_t dest = 0;      // 0 off, 1 pitch, 2 cutoff, 3 resonance, 4 level, 5 pan, 6 scan
  std::uint8_t trigSync = 0;  // 0 poly, 1 single, 2 off
  std::uint8_t oneShot = 0, sync = 0, midiTempo = 0, semiLock = 0;
  bool operator==(const LfoSettings&) const = default;
};

// One LFO running in a voice.
struct LfoState {
  std::array<float, 64> stepValues{};
  std::uint64_t cycles = 0;
  float rate = 4.0f;
  float sampleRate = 44100;
  float phase = 0;
  float delay = 0, fadeIn = 0;
  float startPhase = 0;
  float smooth = 0;
  float time = 0;
  float smoothed = 0;
  std::uint8_t steps = 8;
  std::uint8_t quantize = 0;
  std::uint8_t wave = kLfoSine;
  std::uint8_t oneShot = 0, semiLock = 0, done = 0;
};

// Value -1..1 of the shapes 0..6 and 8 at `phase` (only its fraction counts);
// 7, 9 and 10 depend on the LFO's cycle count and step table (lfo_next), and
// every unknown number is the sine.
float lfo_wave(std::uint8_t shape, float phase);

// A random value 0..1 for a whole cycle count m (S&H and Random).
float lfo_cycle_random(float m);

// One sample of a running LFO, delay and fade-in applied; advances its time and phase.
float lfo_next(LfoState& lfo);

// An LFO that nothing reads this block still keeps its time and phase moving.
void lfo_advance_idle(LfoState& lfo);

// `count` calls of lfo_next, their values into `out`, and of lfo_advance_idle:
// the same values and states.
void lfo_next_block(LfoState& lfo, float* out, std::size_t count);
void lfo_advance_idle_block(LfoState& lfo, std::size_t count);
// lfo_advance_idle_block of several LFOs at once.
void lfo_advance_idle_blocks(LfoState* const* lfos, std::size_t lfo_count, std::size_t count);

}  // namespace tonewright

// The voice envelope: delay, attack, hold, decay, sustain and release with
// shaped segments, looping over the first stages, stepped output and velocity
// scaling. One record holds the settings and the running state; envelope_next
// is called once per sample and allocates nothing.
#pragma once

#include <cstdint>

namespace tonewright {

enum EnvelopeStage : std::uint8_t {
  kEnvIdle = 0,
  kEnvDelay = 1,
  kEnvAttack = 2,
  kEnvHold = 3,
  kEnvDecay = 4,
  kEnvSustain = 5,
  kEnvRelease = 6,
};

struct Envelope {
  // Settings: times in seconds, sustain 0..1, curves and velocity fields -64..64.
  float delay = 0, attack = 0.01f, hold = 0, decay = 0.1f, sustain = 0.8f, release = 0.2f;
  float attackCurve = 0, decayCurve = 0, releaseCurve = 0;
  float level = 1;  // output scale
  float velCurve = 0, velEnv = 0;
  // Running state.
  float value = 0;  // last output before level, steps and velocity
  float sampleRate = 44100;
  float time = 0;
  float releaseFrom = 0;
  float velocity = 1;
  std::uint8_t quantize = 0;  // output steps; 0 and 1 are continuous
  std::uint8_t envLoop = 0;   // 0 none, 255 endless, else passes
  std::uint8_t loopsLeft = 0;
  std::uint8_t stage = kEnvIdle;
  std::uint8_t stageLoop = 0;  // loop back at the end of 0 attack, 1 hold, 2 decay
  std::uint8_t freerun = 0;    // a release during delay..decay waits for the decay's end
  std::uint8_t pending = 0;
  std::uint8_t legato = 0, reset = 0, invert = 0;
  bool operator==(const Envelope&) const = default;
};

// Settings with the times and sustain clamped (attack, decay, release at least
// 0.0001 s, delay and hold at least 0); curves, steps and loops 0; idle.
Envelope envelope_settings_new(float delay, float attack, float hold, float decay, float sustain, float release,
                               float sample_rate);

// Segment shape of progress x (0..1) for a curve -64..64.
float envelope_shape(float x, float curve);

// Puts the envelope at its first stage for a new note with this velocity.
void envelope_start(Envelope& env, float velocity);

// Key release: at once, or deferred to the end of decay with `freerun`.
void envelope_release(Envelope& env);

// The whole stage machine behind envelope_next.
float envelope_next_stage(Envelope& env);
// A held sustain with no steps and no velocity scaling, the usual state of a
// sounding note: envelope_next gives the same value sample after sample, and
// this stays true until the envelope is released or started again.
inline bool envelope_held(const Envelope& env) {
  return env.stage == kEnvSustain && !env.pending && env.quantize <= 1 &&
         !(env.velEnv >= 0.001f || env.velEnv <= -0.001f);
}

// The next output sample; advances by one sample period.
inline float envelope_next(Envelope& env) {
  // A held sustain skips the stage machine: the same value, without the call.
  if (envelope_held(env)) {
    env.value = env.sustain;
    return env.sustain * env.level;
  }
  return envelope_next_stage(env);
}

// Copies the settings of `from` into `to`, keeping `to`'s running state.
void envelope_copy_settings(Envelope& to, const Envelope& from);

}  // namespace tonewright

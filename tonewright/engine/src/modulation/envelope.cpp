#include "tonewright/engine/src/modulation/envelope.h"

#include <algorithm>
#include <cmath>

namespace tonewright {
namespace {

void restart(Envelope& e) {
  e.value = 0;
  e.time = 0;
  e.stage = e.delay > 0 ? kEnvDelay : kEnvAttack;
}

// True when the end of `stage_id` loops back to the start.
bool loop_back(Envelope& e, std::uint8_t stage_id) {
  if (e.envLoop == 0 || e.stageLoop != stage_id) return false;
  if (e.envLoop == 255) return true;
  if (e.loopsLeft >= 2) {
    --e.loopsLeft;
    return true;
  }
  e.loopsLeft = 0;
  return false;
}

void release_now(Envelope& e, float from) {
  e.pending = 0;
  if (from <= 0) {
    e.stage = kEnvIdle;
    e.value = 0;
    return;
  }
  e.releaseFrom = from;
  e.stage = kEnvRelease;
  e.time = 0;
}

}  // namespace

Envelope envelope_settings_new(float delay, float attack, float hold, float decay, float sustain, float release,
                               float sample_rate) {
  Envelope e;
  e.delay = std::max(delay, 0.0f);
  e.attack = std::max(attack, 0.0001f);
  e.hold = std::max(hold, 0.0f);
  e.decay = std::max(decay, 0.0001f);
  e.sustain = std::clamp(sustain, 0.0f, 1.0f);
  e.release = std::max(release, 0.0001f);
  e.sampleRate = sample_rate;
  return e;
}

float envelope_shape(float x, float curve) {
  float c = curve / 64.0f;
  if (std::fabs(c) < 0.001f) return x;
  if (c > 0) return 1.0f - std::pow(1.0f - x, 8.0f * c + 1.0f);
  return std::pow(x, 1.0f - 8.0f * c);
}

void envelope_start(Envelope& e, float velocity) {
  e.value = 0;
  e.time = 0;
  e.velocity = velocity;
  e.stage = e.delay > 0 ? kEnvDelay : kEnvAttack;
  e.loopsLeft = e.envLoop;
  e.pending = 0;
}

void envelope_release(Envelope& e) {
  if (e.stage == kEnvIdle || e.stage == kEnvRelease) return;
  if (e.stage == kEnvSustain || !e.freerun) {
    release_now(e, e.value);
  } else {
    e.pending = 1;
  }
}

float envelope_next_stage(Envelope& e) {
  const float dt = 1.0f / e.sampleRate;
  switch (e.stage) {
    case kEnvDelay:
      e.time += dt;
      e.value = 0;
      if (e.time >= e.delay) {
        e.time = 0;
        e.stage = kEnvAttack;
      }
      break;
    case kEnvAttack: {
      e.time += dt;
      float x = std::clamp(e.time / e.attack, 0.0f, 1.0f);
      e.value = envelope_shape(x, e.attackCurve);
      if (x >= 1.0f) {
        e.time = 0;
        e.value = 1;
        if (loop_back(e, 0)) {
          restart(e);
        } else {
          e.stage = e.hold > 0 ? kEnvHold : kEnvDecay;
        }
      }
      break;
    }
    case kEnvHold:
      e.time += dt;
      e.value = 1;
      if (e.time >= e.hold) {
        e.time = 0;
        if (loop_back(e, 1)) {
          restart(e);
        } else {
          e.stage = kEnvDecay;
        }
      }
      break;
    case kEnvDecay: {
      e.time += dt;
      float x = std::clamp(e.time / e.decay, 0.0f, 1.0f);
      e.value = 1.0f - (1.0f - e.sustain) * envelope_shape(x, e.decayCurve);
      if (x >= 1.0f) {
        e.time = 0;
        e.value = e.sustain;
        if (loop_back(e, 2)) {
          restart(e);
        } else if (e.pending) {
          release_now(e, e.sustain);
        } else {
          e.stage = kEnvSustain;
        }
      }
      break;
    }
    case kEnvSustain:
      e.value = e.sustain;
      if (e.pending) release_now(e, e.sustain);
      break;
    case kEnvRelease: {
      e.time += dt;
      float x = std::clamp(e.time / e.release, 0.0f, 1.0f);
      e.value = (1.0f - envelope_shape(x, e.releaseCurve)) * e.releaseFrom;
      if (x >= 1.0f) {
        e.value = 0;
        e.stage = kEnvIdle;
        e.pending = 0;
      }
      break;
    }
    default:
      e.value = 0;
      break;
  }
  float v = e.value;
  if (e.quantize > 1) v = std::round(v * e.quantize) / e.quantize;
  float f = 1.0f;
  if (std::fabs(e.velEnv) >= 0.001f) {
    float vel = envelope_shape(std::clamp(e.velocity, 0.0f, 1.0f), e.velCurve);
    float a = std::clamp(e.velEnv / 64.0f, -1.0f, 1.0f);
    f = std::max(0.0f, (vel - 1.0f) * a + 1.0f);
  }
  return v * e.level * f;
}

void envelope_copy_settings(Envelope& to, const Envelope& from) {
  to.delay = from.delay;
  to.attack = from.attack;
  to.hold = from.hold;
  to.decay = from.decay;
  to.sustain = from.sustain;
  to.release = from.release;
  to.attackCurve = from.attackCurve;
  to.decayCurve = from.decayCurve;
  to.releaseCurve = from.releaseCurve;
  to.level = from.level;
  to.velCurve = from.velCurve;
  to.velEnv = from.velEnv;
  to.quantize = from.quantize;
  to.envLoop = from.envLoop;
  to.stageLoop = from.stageLoop;
  to.legato = from.legato;
  to.reset = from.reset;
  to.freerun = from.freerun;
  to.invert = from.invert;
}

}  // namespace tonewright

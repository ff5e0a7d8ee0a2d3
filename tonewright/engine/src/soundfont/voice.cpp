#include "tonewright/engine/src/soundfont/voice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace tonewright {

namespace {

constexpr int kControlPeriod = 32;

std::int32_t to_int(float v) {
  if (!(v == v)) return 0;
  const double r = std::round(static_cast<double>(v));  // halves away from zero
  if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

std::int32_t saturate(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

float seconds(std::int32_t tc) {
  if (tc <= -12000) return 0.0f;
  return static_cast<float>(std::exp2(std::min(tc, 8000) / 1200.0));
}

float release_seconds(std::int32_t tc) { return std::max(seconds(tc), 0.004f); }

float clampf(float v, float lo, float hi) { return std::clamp(v, lo, hi); }

std::uint64_t clamp_position(std::int64_t v, std::int64_t lo, std::int64_t hi) {
  if (hi < lo) hi = lo;
  return static_cast<std::uint64_t>(std::clamp(v, lo, hi));
}

float triangle(float p) {
  const float f = p - std::floor(p);
  if (f < 0.25f) return 4.0f * f;
  if (f < 0.75f) return 2.0f - 4.0f * f;
  return 4.0f * f - 4.0f;
}

float key_scaled(std::int32_t tc, float per_key, std::uint8_t key, float unscaled) {
  if (per_key == 0.0f) return unscaled;
  const double scaled = std::trunc(static_cast<double>(per_key) * (60 - static_cast<int>(key)));
  const double clamped = std::clamp(scaled, -2147483648.0, 2147483647.0);
  return seconds(saturate(static_cast<std::int64_t>(tc) + static_cast<std::int64_t>(clamped)));
}

void control_update(SoundFontVoice& v, ZoneSlot& s, float dt, float played_note) {
  const ZoneParams& p = s.params;
  // Volume envelope in dB; a stage that ends falls through to the next one.
  s.volTime += dt;
  for (bool again = true; again;) {
    again = false;
    switch (s.volStage) {
      case 0:
        if (s.volTime < p.volDelay) {
          s.volLevel = -100.0f;
        } else {
          s.volTime -= p.volDelay;
          s.volStage = 1;
          again = true;
        }
        break;
      case 1:
        if (s.volTime < p.volAttack) {
          const float x = s.volTime / std::max(p.volAttack, 1e-6f);
          s.volAttackValue = x;
          s.volLevel = 20.0f * std::log10(std::max(x, 1e-5f));
        } else {
          s.volTime -= p.volAttack;
          s.volAttackValue = 1.0f;
          s.volStage = 2;
          again = true;
        }
        break;
      case 2:
        if (s.volTime < s.volHold) {
          s.volLevel = 0.0f;
        } else {
          s.volTime -= s.volHold;
          s.volStage = 3;
          again = true;
        }
        break;
      case 3: {
        const float d = -100.0f * s.volTime / std::max(s.volDecay, 1e-4f);
        if (d <= -p.volSustain) {
          s.volLevel = -p.volSustain;
          s.volStage = 4;
        } else {
          s.volLevel = d;
        }
        break;
      }
      case 5:
        s.volLevel += -100.0f / std::max(p.volRelease, 0.001f) * dt;
        s.volTime = 0.0f;
        if (s.volLevel <= -100.0f) {
          s.volLevel = -100.0f;
          s.volStage = 6;
        }
        break;
      default:
        break;
    }
  }
  // Modulation envelope, 0..1.
  s.modTime += dt;
  const float mod_sustain = 1.0f - p.modSustain;
  for (bool again = true; again;) {
    again = false;
    switch (s.modStage) {
      case 0:
        if (s.modTime < p.modDelay) {
          s.modLevel = 0.0f;
        } else {
          s.modTime -= p.modDelay;
          s.modStage = 1;
          again = true;
        }
        break;
      case 1:
        if (s.modTime < p.modAttack) {
          s.modAttackValue = s.modTime / std::max(p.modAttack, 1e-6f);
          s.modLevel = s.modAttackValue;
        } else {
          s.modTime -= p.modAttack;
          s.modAttackValue = 1.0f;
          s.modStage = 2;
          again = true;
        }
        break;
      case 2:
        if (s.modTime < s.modHold) {
          s.modLevel = 1.0f;
        } else {
          s.modTime -= s.modHold;
          s.modStage = 3;
          again = true;
        }
        break;
      case 3: {
        const float u = 1.0f - s.modTime / std::max(s.modDecay, 1e-4f);
        if (u <= mod_sustain) {
          s.modLevel = mod_sustain;
          s.modStage = 4;
        } else {
          s.modLevel = u;
        }
        break;
      }
      case 5:
        s.modLevel -= dt / std::max(p.modRelease, 0.001f);
        if (s.modLevel <= 0.0f) {
          s.modLevel = 0.0f;
          s.modStage = 6;
        }
        break;
      default:
        break;
    }
  }
  // LFOs.
  s.lfoTime += dt;
  if (s.lfoTime >= p.modLfoDelay) {
    s.modLfoPhase += p.modLfoFreq * dt;
    s.modLfoPhase -= std::floor(s.modLfoPhase);
    s.modLfoValue = triangle(s.modLfoPhase);
  } else {
    s.modLfoValue = 0.0f;
  }
  if (s.lfoTime >= p.vibLfoDelay) {
    s.vibLfoPhase += p.vibLfoFreq * dt;
    s.vibLfoPhase -= std::floor(s.vibLfoPhase);
    s.vibLfoValue = triangle(s.vibLfoPhase);
  } else {
    s.vibLfoValue = 0.0f;
  }
  const float mod_lfo = s.modLfoValue;
  const float mod_env = s.modLevel;
  // Pitch.
  const float cents = p.modLfoToPitch * mod_lfo +
                      (p.modEnvToPitch * mod_env + (p.tuning + (played_note - p.rootKey) * p.scaleTuning)) +
                      p.vibLfoToPitch * s.vibLfoValue;
  // Held notes mostly repeat the last pitch and level: their powers are reused.
  if (!(cents == s.stepCents)) {
    s.stepCents = cents;
    s.step = std::min(static_cast<double>(p.sampleRate) * std::exp2(cents / 1200.0) / v.sampleRate, 64.0);
    if (!(s.step == s.step)) s.step = 0.0;
  }
  // Gain.
  float gain = 0.0f;
  if (s.volStage == 6) {
    s.active = false;
  } else {
    const float decibels = (s.volLevel - p.modLfoToVolume * mod_lfo / 10.0f) / 20.0f;
    if (!(decibels == s.gainExponent)) {
      s.gainExponent = decibels;
      s.gainPower = std::pow(10.0f, decibels);
    }
    gain = s.gainPower * s.gainFactor;
  }
  s.previousGain = s.currentGain;
  s.currentGain = gain;
  // Low-pass.
  const float c = p.modLfoToFilter * mod_lfo + (p.modEnvToFilter * mod_env + p.filterCutoff);
  if (c >= 13490.0f && p.filterQ < 0.5f) {
    s.filterOn = false;
  } else if (!s.filterOn || std::fabs(c - s.lastCutoff) > 4.0f) {
    const float fc = std::min(std::max(8.176f * std::exp2(c / 1200.0f), 20.0f), 0.45f * v.sampleRate);
    const float w = 2.0f * std::numbers::pi_v<float> * fc / v.sampleRate;
    const float q = std::pow(10.0f, (p.filterQ - 3.01f) / 20.0f);
    const float alpha = std::sin(w) / (2.0f * std::max(q, 0.3f));
    const float cw = std::cos(w);
    const float a0 = 1.0f + alpha;
    s.b0 = s.b2 = (1.0f - cw) / 2.0f / a0;
    s.b1 = (1.0f - cw) / a0;
    s.a1 = -2.0f * cw / a0;
    s.a2 = (1.0f - alpha) / a0;
    if (!s.filterOn) s.z1 = s.z2 = 0.0f;
    s.filterOn = true;
    s.lastCutoff = c;
  }
}

}  // namespace

float soundfont_note_of_frequency(float frequency) {
  return 12.0f * std::log2(std::max(frequency, 1.0f) / 440.0f) + 69.0f;
}

float modulator_source_value(std::uint16_t source, std::uint8_t key, std::uint8_t velocity) {
  const unsigned index = source & 0x7Fu;
  float x = 0.0f;
  if (source & 0x80u) {
    if (index == 7) {
      x = 100.0f / 127.0f;
    } else if (index == 10) {
      x = 64.0f / 127.0f;
    } else if (index == 11) {
      x = 1.0f;
    }
  } else {
    switch (index) {
      case 0: return 1.0f;
      case 2: x = velocity / 127.0f; break;
      case 3: x = key / 127.0f; break;
      case 14: x = 0.5f; break;
      case 16: x = 2.0f / 127.0f; break;
      default: x = 0.0f;
    }
  }
  if (source & 0x100u) x = 1.0f - x;
  switch (source >> 10) {
    case 1:
      x = x >= 0.999f ? 1.0f : clampf(-0.41666666f * std::log10(std::max(1.0f - x, 1e-6f)), 0.0f, 1.0f);
      break;
    case 2:
      x = x <= 0.001f ? 0.0f : 1.0f - clampf(-0.41666666f * std::log10(std::max(x, 1e-6f)), 0.0f, 1.0f);
      break;
    case 3:
      x = x >= 0.5f ? 1.0f : 0.0f;
      break;
    default:
      break;
  }
  if (source & 0x200u) x = 2.0f * x - 1.0f;
  return x;
}

ZoneParams soundfont_zone_params(const PresetZone& zone, std::uint8_t key, std::uint8_t velocity,
                                 const std::vector<ModulatorRecord>& modulators) {
  float g[kGeneratorCount];
  for (int i = 0; i < kGeneratorCount; ++i) g[i] = static_cast<float>(zone.generators[i]);

  std::uint8_t mod_key = key;
  if (zone.generators[46] >= 0) mod_key = static_cast<std::uint8_t>(std::min(zone.generators[46], 127));
  std::uint8_t mod_vel = velocity;
  if (zone.generators[47] >= 0) {
    int v = zone.generators[47] & 0xFF;
    if (v == 0) v = 1;
    if (v > 127) v = 127;
    mod_vel = static_cast<std::uint8_t>(v);
  }
  if (zone.modStart <= zone.modEnd && zone.modEnd <= modulators.size()) {
    for (std::uint64_t i = zone.modStart; i < zone.modEnd; ++i) {
      const ModulatorRecord& m = modulators[i];
      if (m.destination >= kGeneratorCount) continue;
      float value = (modulator_source_value(m.source, mod_key, mod_vel) * m.amount) *
                    modulator_source_value(m.amountSource, mod_key, mod_vel);
      if (m.transform == 2) value = std::fabs(value);
      g[m.destination] += value;
    }
  }
  std::int32_t n[kGeneratorCount];
  for (int i = 0; i < kGeneratorCount; ++i) n[i] = to_int(g[i]);

  ZoneParams p;
  const auto zs = static_cast<std::int64_t>(zone.start);
  const auto ze = static_cast<std::int64_t>(zone.end);
  p.start = clamp_position(zs + n[0] + 32768LL * n[4], zs, ze - 1);
  const auto start = static_cast<std::int64_t>(p.start);
  p.end = clamp_position(ze + n[1] + 32768LL * n[12], start + 1, std::max(ze, start + 1));
  const auto end = static_cast<std::int64_t>(p.end);
  p.loopStart = clamp_position(static_cast<std::int64_t>(zone.loopStart) + n[2] + 32768LL * n[45], start, end);
  p.loopEnd = clamp_position(static_cast<std::int64_t>(zone.loopEnd) + n[3] + 32768LL * n[50], start, end);
  if (p.loopEnd <= p.loopStart + 2) {
    p.loopMode = 0;
    p.loopStart = p.start;
    p.loopEnd = p.end;
  } else {
    p.loopMode = static_cast<std::uint8_t>(zone.generators[54] & 3);
    if (p.loopMode == 2) p.loopMode = 0;
  }
  p.volDelay = seconds(n[33]);
  p.volAttack = seconds(n[34]);
  p.volHold = seconds(n[35]);
  p.volDecay = seconds(n[36]);
  p.volRelease = release_seconds(n[38]);
  p.volSustain = clampf(g[37], 0.0f, 1440.0f) / 10.0f;
  p.volKeyToHold = g[39];
  p.volKeyToDecay = g[40];
  p.volHoldTc = n[35];
  p.volDecayTc = n[36];
  p.modDelay = seconds(n[25]);
  p.modAttack = seconds(n[26]);
  p.modHold = seconds(n[27]);
  p.modDecay = seconds(n[28]);
  p.modRelease = release_seconds(n[30]);
  p.modSustain = clampf(g[29], 0.0f, 1000.0f) / 1000.0f;
  p.modKeyToHold = g[31];
  p.modKeyToDecay = g[32];
  p.modHoldTc = n[27];
  p.modDecayTc = n[28];
  const std::int32_t root = zone.generators[58];
  if (root >= 0 && root <= 127) {
    p.rootKey = static_cast<float>(root);
  } else if (zone.pitch <= 127) {
    p.rootKey = zone.pitch;
  } else {
    p.rootKey = 60.0f;
  }
  p.tuning = 100.0f * g[51] + g[52] + zone.pitchCorrection;
  p.scaleTuning = clampf(g[56], 0.0f, 1200.0f);
  p.sampleRate = static_cast<float>(std::clamp<std::uint32_t>(zone.sampleRate, 400, 384000));
  p.attenuationGain = std::pow(10.0f, -clampf(g[48], 0.0f, 1440.0f) / 200.0f);
  p.pan = clampf(g[17], -500.0f, 500.0f) / 1000.0f;
  p.modEnvToPitch = clampf(g[7], -12000.0f, 12000.0f);
  p.modEnvToFilter = clampf(g[11], -12000.0f, 12000.0f);
  p.filterCutoff = clampf(g[8], 1500.0f, 13500.0f);
  p.filterQ = clampf(g[9], 0.0f, 960.0f) / 10.0f;
  p.modLfoDelay = seconds(n[21]);
  p.vibLfoDelay = seconds(n[23]);
  p.modLfoFreq = 8.176f * std::exp2(clampf(g[22], -16000.0f, 4500.0f) / 1200.0f);
  p.vibLfoFreq = 8.176f * std::exp2(clampf(g[24], -16000.0f, 4500.0f) / 1200.0f);
  p.modLfoToPitch = clampf(g[5], -12000.0f, 12000.0f);
  p.vibLfoToPitch = clampf(g[6], -12000.0f, 12000.0f);
  p.modLfoToFilter = clampf(g[10], -12000.0f, 12000.0f);
  p.modLfoToVolume = clampf(g[13], -960.0f, 960.0f);
  return p;
}

SoundFontVoice soundfont_voice_new(std::shared_ptr<const SoundFontPreset> preset, float sample_rate) {
  SoundFontVoice v;
  v.preset = std::move(preset);
  v.sampleRate = std::max(sample_rate, 1000.0f);
  return v;
}

void soundfont_voice_start(SoundFontVoice& v) {
  const int key = std::clamp(static_cast<int>(std::lround(v.note)), 0, 127);
  int vel = std::clamp(static_cast<int>(std::lround(v.velocity * 127.0f)), 0, 255);
  if (vel == 0) vel = 1;
  if (vel > 127) vel = 127;
  v.zoneCount = 0;
  v.released = false;
  v.controlCounter = 0;
  if (v.preset) {
    const SoundFontPreset& preset = *v.preset;
    for (const PresetZone& zone : preset.zones) {
      if (v.zoneCount == kSoundFontVoiceZones) break;
      if (key < zone.keyLo || key > zone.keyHi || vel < zone.velLo || vel > zone.velHi) continue;
      if (zone.sample >= preset.samples.size() || !preset.samples[zone.sample].frames) continue;
      const PresetSample& sample = preset.samples[zone.sample];
      if (zone.start < sample.first || zone.end > sample.first + sample.frames->size() || zone.start >= zone.end) {
        continue;
      }
      ZoneSlot& s = v.slots[v.zoneCount++];
      s = ZoneSlot{};
      s.data = sample.frames->data();
      s.first = static_cast<std::int64_t>(sample.first);
      s.last = static_cast<std::int64_t>(sample.first + sample.frames->size()) - 1;
      s.params = soundfont_zone_params(zone, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(vel),
                                       preset.modulators);
      const ZoneParams& p = s.params;
      const auto k = static_cast<std::uint8_t>(key);
      s.volHold = key_scaled(p.volHoldTc, p.volKeyToHold, k, p.volHold);
      s.volDecay = key_scaled(p.volDecayTc, p.volKeyToDecay, k, p.volDecay);
      s.modHold = key_scaled(p.modHoldTc, p.modKeyToHold, k, p.modHold);
      s.modDecay = key_scaled(p.modDecayTc, p.modKeyToDecay, k, p.modDecay);
      s.position = static_cast<double>(p.start);
      s.gainFactor = p.attenuationGain / 32768.0f;
      const float theta = std::clamp(p.pan + 0.5f, 0.0f, 1.0f) * std::numbers::pi_v<float> / 2.0f;
      s.gainLeft = std::numbers::sqrt2_v<float> * std::cos(theta);
      s.gainRight = std::numbers::sqrt2_v<float> * std::sin(theta);
      s.looping = p.loopMode == 1 || p.loopMode == 3;
      s.active = true;
    }
  }
  for (std::uint64_t i = v.zoneCount; i < kSoundFontVoiceZones; ++i) v.slots[i].active = false;
}

std::pair<float, float> soundfont_voice_render(SoundFontVoice& v, float frequency) {
  if (v.controlCounter == 0 && v.zoneCount > 0) {
    const float dt = static_cast<float>(kControlPeriod) / v.sampleRate;
    const float n = soundfont_note_of_frequency(frequency);
    for (std::uint64_t i = 0; i < v.zoneCount; ++i) {
      if (v.slots[i].active) control_update(v, v.slots[i], dt, n);
    }
  }
  const std::uint32_t k = v.controlCounter;
  v.controlCounter = (k + 1) % kControlPeriod;

  float left = 0.0f, right = 0.0f;
  if (v.preset && v.zoneCount > 0) {
    for (std::uint64_t z = 0; z < v.zoneCount; ++z) {
      ZoneSlot& s = v.slots[z];
      if (!s.active) continue;
      const std::int16_t* data = s.data;
      const std::int64_t first = s.first, last = s.last;
      const ZoneParams& p = s.params;
      const std::int64_t i = s.position > 0.0 ? static_cast<std::int64_t>(s.position) : 0;
      const float x = static_cast<float>(s.position - static_cast<double>(i));
      std::int64_t pts[4];
      const auto loop_end = static_cast<std::int64_t>(p.loopEnd);
      if (s.looping && i + 2 >= loop_end) {
        const auto len = static_cast<std::int64_t>(p.loopEnd - p.loopStart);
        for (int t = 0; t < 4; ++t) {
          std::int64_t q = i - 1 + t;
          if (q >= loop_end) q -= len;
          pts[t] = std::clamp<std::int64_t>(q, first, last);
        }
      } else {
        const std::int64_t j = std::max<std::int64_t>(first, std::min(i, last - 2));
        pts[0] = (i <= static_cast<std::int64_t>(p.start) || j == first) ? j : j - 1;
        pts[1] = j;
        pts[2] = std::min(j + 1, last);
        pts[3] = std::min(j + 2, last);
      }
      const float y0 = data[pts[0] - first], y1 = data[pts[1] - first], y2 = data[pts[2] - first],
                  y3 = data[pts[3] - first];
      const float a = 1.5f * (y1 - y2) + 0.5f * (y3 - y0);
      const float b = 2.0f * y2 - 2.5f * y1 + y0 - 0.5f * y3;
      const float c = 0.5f * (y2 - y0);
      float sample = ((a * x + b) * x + c) * x + y1;
      if (s.filterOn) {
        const float y = s.b0 * sample + s.z1;
        s.z1 = s.b1 * sample - s.a1 * y + s.z2;
        s.z2 = s.b2 * sample - s.a2 * y;
        sample = y;
      }
      const float g = s.previousGain + (s.currentGain - s.previousGain) * static_cast<float>(k) / kControlPeriod;
      left += sample * g * s.gainLeft;
      right += sample * g * s.gainRight;
      s.position += s.step;
      if (s.looping && s.position >= static_cast<double>(p.loopEnd)) {
        // A step longer than a short loop must still land inside it.
        const double len = static_cast<double>(p.loopEnd - p.loopStart);
        const double start = static_cast<double>(p.loopStart);
        s.position = start + std::fmod(s.position - start, len);
      } else if (!s.looping && s.position >= static_cast<double>(p.end) - 1.0) {
        s.active = false;
      }
    }
  }
  float r = 1.0f;
  if (v.rampLength != 0) {
    r = 1.0f + (v.rampTarget - 1.0f) *
                   std::min(static_cast<float>(v.rampCounter) / static_cast<float>(v.rampLength), 1.0f);
    if (v.rampCounter != std::numeric_limits<std::uint32_t>::max()) ++v.rampCounter;
  }
  if (std::fabs(left) + std::fabs(right) < 1e-30f) return {0.0f, 0.0f};
  return {left * r, right * r};
}

namespace {

// The four interpolation points of each sample of a stretch, and its fraction.
struct Points {
  float y0[kControlPeriod], y1[kControlPeriod], y2[kControlPeriod], y3[kControlPeriod], x[kControlPeriod];
};

// Gathers the points of up to `count` samples of one active slot, moving its
// position as soundfont_voice_render does; the count gathered, fewer when the
// slot ends on the way.
std::size_t gather_points(ZoneSlot& s, Points& pts, std::size_t count) {
  const ZoneParams& p = s.params;
  const std::int16_t* data = s.data;
  const std::int64_t first = s.first, last = s.last;
  const auto start = static_cast<std::int64_t>(p.start);
  const auto loop_end = static_cast<std::int64_t>(p.loopEnd);
  const double loop_end_at = static_cast<double>(p.loopEnd);
  const double loop_start_at = static_cast<double>(p.loopStart);
  const double loop_length = static_cast<double>(p.loopEnd - p.loopStart);
  const double end_at = static_cast<double>(p.end) - 1.0;
  const bool looping = s.looping;
  // The points are i - 1 .. i + 2 as they stand for every i in (start, direct_limit].
  const std::int64_t direct_limit = looping ? std::min(last - 2, loop_end - 3) : last - 2;
  double position = s.position;
  const double step = s.step;
  for (std::size_t t = 0; t < count; ++t) {
    const std::int64_t i = position > 0.0 ? static_cast<std::int64_t>(position) : 0;
    pts.x[t] = static_cast<float>(position - static_cast<double>(i));
    if (i > start && i <= direct_limit) {
      const std::int16_t* at = data + (i - first);
      pts.y0[t] = at[-1];
      pts.y1[t] = at[0];
      pts.y2[t] = at[1];
      pts.y3[t] = at[2];
    } else {
      std::int64_t q[4];
      if (looping && i + 2 >= loop_end) {
        const auto len = static_cast<std::int64_t>(p.loopEnd - p.loopStart);
        for (int k = 0; k < 4; ++k) {
          q[k] = i - 1 + k;
          if (q[k] >= loop_end) q[k] -= len;
          q[k] = std::clamp<std::int64_t>(q[k], first, last);
        }
      } else {
        const std::int64_t j = std::max<std::int64_t>(first, std::min(i, last - 2));
        q[0] = (i <= start || j == first) ? j : j - 1;
        q[1] = j;
        q[2] = std::min(j + 1, last);
        q[3] = std::min(j + 2, last);
      }
      pts.y0[t] = data[q[0] - first];
      pts.y1[t] = data[q[1] - first];
      pts.y2[t] = data[q[2] - first];
      pts.y3[t] = data[q[3] - first];
    }
    position += step;
    if (looping && position >= loop_end_at) {
      position = loop_start_at + std::fmod(position - loop_start_at, loop_length);
    } else if (!looping && position >= end_at) {
      s.position = position;
      s.active = false;
      return t + 1;
    }
  }
  s.position = position;
  return count;
}

// Four-point Catmull-Rom over a gathered stretch.
void interpolate(const Points& pts, float* out, std::size_t count) {
  for (std::size_t t = 0; t < count; ++t) {
    const float y0 = pts.y0[t], y1 = pts.y1[t], y2 = pts.y2[t], y3 = pts.y3[t], x = pts.x[t];
    const float a = 1.5f * (y1 - y2) + 0.5f * (y3 - y0);
    const float b = 2.0f * y2 - 2.5f * y1 + y0 - 0.5f * y3;
    const float c = 0.5f * (y2 - y0);
    out[t] = ((a * x + b) * x + c) * x + y1;
  }
}

// The slots' low-pass filters over their stretches. Each sample waits on the
// one before it, so the filters of several slots run side by side.
void filter_slots(ZoneSlot* const* slots, float* const* ys, const std::size_t* counts, std::size_t n) {
  std::size_t k = 0;
  for (; k + 2 <= n; k += 2) {
    ZoneSlot& p = *slots[k];
    ZoneSlot& q = *slots[k + 1];
    float* yp = ys[k];
    float* yq = ys[k + 1];
    const std::size_t both = std::min(counts[k], counts[k + 1]);
    float pz1 = p.z1, pz2 = p.z2, qz1 = q.z1, qz2 = q.z2;
    for (std::size_t t = 0; t < both; ++t) {
      const float px = yp[t], qx = yq[t];
      const float po = p.b0 * px + pz1;
      const float qo = q.b0 * qx + qz1;
      pz1 = p.b1 * px - p.a1 * po + pz2;
      qz1 = q.b1 * qx - q.a1 * qo + qz2;
      pz2 = p.b2 * px - p.a2 * po;
      qz2 = q.b2 * qx - q.a2 * qo;
      yp[t] = po;
      yq[t] = qo;
    }
    p.z1 = pz1, p.z2 = pz2, q.z1 = qz1, q.z2 = qz2;
    const std::size_t rest[2] = {counts[k], counts[k + 1]};
    for (int w = 0; w < 2; ++w) {
      ZoneSlot& s = w ? q : p;
      float* y = w ? yq : yp;
      for (std::size_t t = both; t < rest[w]; ++t) {
        const float x = y[t];
        const float out = s.b0 * x + s.z1;
        s.z1 = s.b1 * x - s.a1 * out + s.z2;
        s.z2 = s.b2 * x - s.a2 * out;
        y[t] = out;
      }
    }
  }
  if (k < n) {
    ZoneSlot& s = *slots[k];
    float* y = ys[k];
    float z1 = s.z1, z2 = s.z2;
    for (std::size_t t = 0; t < counts[k]; ++t) {
      const float x = y[t];
      const float out = s.b0 * x + z1;
      z1 = s.b1 * x - s.a1 * out + z2;
      z2 = s.b2 * x - s.a2 * out;
      y[t] = out;
    }
    s.z1 = z1;
    s.z2 = z2;
  }
}

}  // namespace

void soundfont_voice_render_block(SoundFontVoice& v, float frequency, float* left, float* right,
                                  std::size_t frames) {
  const float n = soundfont_note_of_frequency(frequency);
  const float dt = static_cast<float>(kControlPeriod) / v.sampleRate;
  float k_of[kControlPeriod];
  for (int k = 0; k < kControlPeriod; ++k) k_of[k] = static_cast<float>(k);
  for (std::size_t done = 0; done < frames;) {
    if (v.controlCounter == 0 && v.zoneCount > 0) {
      for (std::uint64_t i = 0; i < v.zoneCount; ++i) {
        if (v.slots[i].active) control_update(v, v.slots[i], dt, n);
      }
    }
    // One control period at most: the gains move linearly within it.
    const std::uint32_t k0 = v.controlCounter;
    const std::size_t m = std::min<std::size_t>(kControlPeriod - k0, frames - done);
    v.controlCounter = static_cast<std::uint32_t>((k0 + m) % kControlPeriod);
    float* out_left = left + done;
    float* out_right = right + done;
    std::fill(out_left, out_left + m, 0.0f);
    std::fill(out_right, out_right + m, 0.0f);
    if (v.preset) {
      float ys[kSoundFontVoiceZones][kControlPeriod];
      std::size_t counts[kSoundFontVoiceZones];
      ZoneSlot* sounding[kSoundFontVoiceZones];
      ZoneSlot* filtered[kSoundFontVoiceZones];
      float* filtered_y[kSoundFontVoiceZones];
      std::size_t filtered_count[kSoundFontVoiceZones];
      std::size_t nsounding = 0, nfiltered = 0;
      Points pts;
      for (std::uint64_t z = 0; z < v.zoneCount; ++z) {
        ZoneSlot& s = v.slots[z];
        if (!s.active) continue;
        const std::size_t c = gather_points(s, pts, m);
        interpolate(pts, ys[nsounding], c);
        counts[nsounding] = c;
        if (s.filterOn) {
          filtered[nfiltered] = &s;
          filtered_y[nfiltered] = ys[nsounding];
          filtered_count[nfiltered++] = c;
        }
        sounding[nsounding++] = &s;
      }
      filter_slots(filtered, filtered_y, filtered_count, nfiltered);
      for (std::size_t z = 0; z < nsounding; ++z) {
        const ZoneSlot& s = *sounding[z];
        const float* y = ys[z];
        const float previous = s.previousGain, change = s.currentGain - s.previousGain;
        const float gain_left = s.gainLeft, gain_right = s.gainRight;
        const float* k = k_of + k0;
        for (std::size_t t = 0; t < counts[z]; ++t) {
          const float g = previous + change * k[t] / kControlPeriod;
          out_left[t] += y[t] * g * gain_left;
          out_right[t] += y[t] * g * gain_right;
        }
      }
    }
    for (std::size_t t = 0; t < m; ++t) {
      float r = 1.0f;
      if (v.rampLength != 0) {
        r = 1.0f + (v.rampTarget - 1.0f) *
                       std::min(static_cast<float>(v.rampCounter) / static_cast<float>(v.rampLength), 1.0f);
        if (v.rampCounter != std::numeric_limits<std::uint32_t>::max()) ++v.rampCounter;
      }
      if (std::fabs(out_left[t]) + std::fabs(out_right[t]) < 1e-30f) {
        out_left[t] = out_right[t] = 0.0f;
      } else {
        out_left[t] *= r;
        out_right[t] *= r;
      }
    }
    done += m;
  }
}

void soundfont_voice_release(SoundFontVoice& v) {
  if (v.released) return;
  v.released = true;
  for (std::uint64_t i = 0; i < v.zoneCount; ++i) {
    ZoneSlot& s = v.slots[i];
    if (!s.active) continue;
    if (s.params.loopMode == 3) s.looping = false;
    s.volStage = 5;
    s.volTime = 0.0f;
    s.modStage = 5;
    s.modTime = 0.0f;
  }
}

void soundfont_voice_ramp_gain(SoundFontVoice& v, float target, std::uint32_t length) {
  v.rampTarget = target;
  v.rampLength = std::max<std::uint32_t>(length, 1);
  v.rampCounter = 0;
}

bool soundfont_voice_sounding(const SoundFontVoice& v) {
  for (std::uint64_t i = 0; i < v.zoneCount; ++i) {
    if (v.slots[i].active) return true;
  }
  return false;
}

SoundFontPlayer soundfont_player_new(std::shared_ptr<const SoundFontPreset> preset, std::uint64_t voices,
                                     float sample_rate) {
  const std::size_t count = static_cast<std::size_t>(std::clamp<std::uint64_t>(voices, 4, 64));
  SoundFontPlayer p;
  p.sampleRate = sample_rate;
  p.voices.reserve(count);
  for (std::size_t i = 0; i < count; ++i) p.voices.push_back(soundfont_voice_new(preset, sample_rate));
  p.held.assign(count, {0, 0});
  p.stamps.assign(count, 0);
  return p;
}

void soundfont_player_note_on(SoundFontPlayer& p, std::uint8_t key, float velocity) {
  const std::size_t n = p.voices.size();
  if (n == 0) return;
  const std::uint64_t stamp = ++p.noteCounter;
  for (std::size_t i = 0; i < n; ++i) {
    if (p.held[i].first && p.held[i].second == key) {
      soundfont_voice_release(p.voices[i]);
      p.held[i] = {0, 0};
    }
  }
  std::size_t chosen = n;
  for (std::size_t i = 0; i < n && chosen == n; ++i) {
    if (!p.held[i].first && !soundfont_voice_sounding(p.voices[i])) chosen = i;
  }
  if (chosen == n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (!p.held[i].first && (chosen == n || p.stamps[i] < p.stamps[chosen])) chosen = i;
    }
  }
  if (chosen == n) {
    chosen = 0;
    for (std::size_t i = 1; i < n; ++i) {
      if (p.stamps[i] < p.stamps[chosen]) chosen = i;
    }
  }
  SoundFontVoice& v = p.voices[chosen];
  const float f = 440.0f * std::exp2((static_cast<float>(key) + p.transpose - 69.0f) / 12.0f);
  v.note = soundfont_note_of_frequency(f);
  v.velocity = std::clamp(velocity, 0.0f, 1.0f);
  if (!(v.velocity == v.velocity)) v.velocity = 0.0f;
  v.rampLength = 0;
  soundfont_voice_start(v);
  p.held[chosen] = {1, key};
  p.stamps[chosen] = stamp;
}

void soundfont_player_note_off(SoundFontPlayer& p, std::uint8_t key) {
  for (std::size_t i = 0; i < p.voices.size(); ++i) {
    if (p.held[i].first && p.held[i].second == key) {
      soundfont_voice_release(p.voices[i]);
      p.held[i] = {0, 0};
    }
  }
}

void soundfont_player_all_notes_off(SoundFontPlayer& p) {
  for (std::size_t i = 0; i < p.voices.size(); ++i) {
    soundfont_voice_release(p.voices[i]);
    p.held[i] = {0, 0};
  }
}

void soundfont_player_render(SoundFontPlayer& p, float* left, float* right, std::size_t frames) {
  if (frames == 0) return;
  for (SoundFontVoice& v : p.voices) {
    if (!soundfont_voice_sounding(v)) continue;
    const float f = 440.0f * std::exp2((v.note - 69.0f) / 12.0f);
    constexpr std::size_t kChunk = 128;
    float l[kChunk], r[kChunk];
    for (std::size_t at = 0; at < frames; at += kChunk) {
      const std::size_t m = std::min(kChunk, frames - at);
      soundfont_voice_render_block(v, f, l, r, m);
      for (std::size_t t = 0; t < m; ++t) {
        left[at + t] += p.gainLeft * p.level * l[t];
        right[at + t] += p.level * p.gainRight * r[t];
      }
    }
  }
}

}  // namespace tonewright

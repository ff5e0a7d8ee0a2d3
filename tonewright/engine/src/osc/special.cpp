#include "tonewright/engine/src/osc/special.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tonewright/engine/src/osc/sine_table.h"

namespace tonewright {

namespace {

float clamp01(float v) {
  if (!(v == v)) return 0.0f;
  return std::clamp(v, 0.0f, 1.0f);
}

float highpass_coefficient(float frequency, float rate) {
  const float fc = std::min(0.45f * rate, std::max(20.0f, frequency));
  return 1.0f / (1.0f + 2.0f * std::numbers::pi_v<float> * fc / rate);
}

void super_take_source(SuperOsc& s, const OscSource& source) {
  s.useWavetable = source.useWavetable;
  s.shape = source.shape;
  s.position = source.position;
  if (source.useWavetable == 1) {
    s.wavetable = source.wavetable;
  } else {
    s.wavetable.reset();
  }
}

float super_read(const SuperOsc& s, float phase) {
  if (s.useWavetable == 1) {
    return s.wavetable ? mip_wavetable_read(*s.wavetable, s.levelIndex, s.position, phase) : 0.0f;
  }
  if (!s.shapes) return sine_read(phase);
  switch (s.shape) {
    case 1: return shape_mip_read(s.shapes->triangle, s.levelIndex, phase);
    case 2: return shape_mip_read(s.shapes->saw, s.levelIndex, phase);
    case 3: return mip_pulse_read(s.shapes->saw, s.levelIndex, phase, 0.5f);
    default: return sine_read(phase);
  }
}

// Constant-power pan gains of the six side voices.
struct SidePans {
  std::array<float, 7> left{}, right{};
  SidePans() {
    for (int k = 0; k < 7; ++k) {
      left[k] = std::sqrt(1.0f - kSuperPans[k]);
      right[k] = std::sqrt(kSuperPans[k]);
    }
  }
};
const SidePans kSidePans;

std::pair<float, float> super_render(SuperOsc& s, float increment) {
  const float f = std::max(std::fabs(increment), 1e-9f);
  if (s.lastInc <= 0.0f || std::fabs(f / s.lastInc - 1.0f) > 0.01f) {
    s.lastInc = f;
    if (s.useWavetable == 1) {
      s.levelIndex = s.wavetable ? mip_level_for_increment(s.wavetable->levels, f) : 0;
    } else {
      s.levelIndex = s.shapes ? mip_level_for_increment(s.shapes->saw, f) : 0;
    }
    const float c = highpass_coefficient(f * s.sampleRate, s.sampleRate);
    s.hpLeft[2] = s.hpRight[2] = c;
  }
  const float d = super_detune_curve(std::clamp(s.detune + s.detuneMod, 0.0f, 1.0f));
  const float centre = 0.55f * std::max(0.0f, 0.99785f - 0.55366f * s.mix);
  const float side = 0.55f * std::max(0.0f, -0.73764f * s.mix * s.mix + 1.2841f * s.mix + 0.044372f);
  const auto wrap = [](float& p) {
    if (p >= 1.0f) {
      p -= 1.0f;
    } else if (p < 0.0f) {
      p += 1.0f;
    }
  };
  float v = super_read(s, s.phases[0]);
  float left = centre * v * 0.70710677f;
  float right = left;
  s.phases[0] += f;
  wrap(s.phases[0]);
  for (int k = 1; k < 7; ++k) {
    v = super_read(s, s.phases[k]);
    left += side * v * kSidePans.left[k];
    right += side * v * kSidePans.right[k];
    s.phases[k] += (1.0f + kSuperDetuneOffsets[k] * d) * f;
    wrap(s.phases[k]);
  }
  const auto highpass = [](std::array<float, 3>& hp, float in) {
    const float out = (hp[1] + in - hp[0]) * hp[2];
    hp[0] = in;
    hp[1] = out;
    return out;
  };
  return {highpass(s.hpLeft, left), highpass(s.hpRight, right)};
}

}  // namespace

float super_detune_curve(float x) {
  static constexpr float c[] = {10028.7314f,  -50818.8633f, 111363.484f, -138150.672f, 106649.664f, -53046.9648f,
                                17019.9512f, -3425.08374f, 404.270386f, -24.1878834f, 0.671741784f, 0.0030115596f};
  float p = c[0];
  for (int i = 1; i < 12; ++i) p = p * x + c[i];
  return std::clamp(p, 0.0f, 1.0f);
}

void special_osc_reserve(SpecialOsc& slot, float sample_rate, bool string) {
  if (string) karplus_reserve(slot.karplus, sample_rate);
  if (!slot.soundfont) slot.soundfont = std::make_unique<SoundFontVoice>();
}

void special_osc_configure(SpecialOsc& slot, const SpecialOscSettings& settings, const OscSource& source,
                           const std::shared_ptr<const BasicShapeTables>& shapes, float start_frequency,
                           float sample_rate) {
  // Shares held by the previous state go now, as a fresh state would drop them.
  slot.super.wavetable.reset();
  slot.super.shapes.reset();
  if (slot.soundfont) slot.soundfont->preset.reset();
  slot.kind = settings.kind;
  switch (settings.kind) {
    case SpecialKind::None:
      break;
    case SpecialKind::Super: {
      SuperOsc& s = slot.super;
      super_take_source(s, source);
      s.shapes = shapes;
      s.detune = clamp01(settings.superDetune);
      s.mix = clamp01(settings.superMix);
      s.levelIndex = 0;
      s.phases = {};
      s.detuneMod = 0.0f;
      s.sampleRate = sample_rate;
      s.lastInc = 0.0f;
      const float c = highpass_coefficient(start_frequency, sample_rate);
      s.hpLeft = {0.0f, 0.0f, c};
      s.hpRight = {0.0f, 0.0f, c};
      break;
    }
    case SpecialKind::Karplus:
      karplus_build(slot.karplus, settings.karplus, sample_rate, start_frequency);
      break;
    case SpecialKind::Dx7:
      slot.dx7 = dx7_build(settings.dx7, sample_rate);
      break;
    case SpecialKind::SoundFont:
      if (!slot.soundfont) slot.soundfont = std::make_unique<SoundFontVoice>();
      *slot.soundfont = soundfont_voice_new(settings.soundfont, sample_rate);
      break;
  }
}

bool special_osc_same_kind(const SpecialOsc& slot, const SpecialOscSettings& settings) {
  if (slot.kind != settings.kind) return false;
  if (slot.kind == SpecialKind::SoundFont) {
    return slot.soundfont && settings.soundfont && slot.soundfont->preset == settings.soundfont;
  }
  return true;
}

void special_osc_update(SpecialOsc& slot, const SpecialOscSettings& settings, const OscSource& source) {
  if (slot.kind != settings.kind) return;
  switch (slot.kind) {
    case SpecialKind::Super: {
      SuperOsc& s = slot.super;
      super_take_source(s, source);
      s.detune = clamp01(settings.superDetune);
      s.mix = clamp01(settings.superMix);
      s.lastInc = 0.0f;
      break;
    }
    case SpecialKind::Karplus: {
      const KarplusSettings& k = settings.karplus;
      karplus_configure(slot.karplus, k.ksDamping, k.ksBrightness, k.ksDispersion, k.ksDecay, k.ksExcite, k.ksSub,
                        slot.karplus.sampleRate);
      break;
    }
    case SpecialKind::Dx7:
      dx7_update(slot.dx7, settings.dx7);
      break;
    default:
      break;
  }
}

void special_osc_start(SpecialOsc& slot, std::uint32_t seed) {
  switch (slot.kind) {
    case SpecialKind::Super: {
      SuperOsc& s = slot.super;
      const std::uint32_t h = seed | 1u;
      for (std::uint32_t k = 1; k <= 7; ++k) {
        std::uint32_t x = h + k * 0x9E3779B9u;
        x ^= x >> 16;
        x *= 0x85EBCA6Bu;
        x ^= x >> 13;
        x *= 0xC2B2AE35u;
        x ^= x >> 16;
        s.phases[k - 1] = static_cast<float>(x >> 8) * (1.0f / 16777216.0f);
      }
      s.hpLeft[0] = s.hpLeft[1] = 0.0f;
      s.hpRight[0] = s.hpRight[1] = 0.0f;
      break;
    }
    case SpecialKind::Karplus:
      karplus_excite(slot.karplus);
      if (slot.karplus.hasSubString) karplus_excite(*slot.karplus.subString);
      break;
    case SpecialKind::Dx7:
      dx7_note_start(slot.dx7);
      break;
    case SpecialKind::SoundFont:
      if (slot.soundfont) soundfont_voice_start(*slot.soundfont);
      break;
    case SpecialKind::None:
      break;
  }
}

void special_osc_set_note(SpecialOsc& slot, float start_frequency, float velocity) {
  if (slot.kind != SpecialKind::SoundFont || !slot.soundfont) return;
  slot.soundfont->note = soundfont_note_of_frequency(start_frequency);
  slot.soundfont->velocity = velocity;
  slot.soundfont->rampLength = 0;
}

std::pair<float, float> special_osc_render(SpecialOsc& slot, float frequency, float phase_increment) {
  switch (slot.kind) {
    case SpecialKind::Super:
      return super_render(slot.super, phase_increment);
    case SpecialKind::Karplus: {
      KarplusString& k = slot.karplus;
      float out = karplus_render(k, frequency);
      if (k.sub && k.hasSubString) {
        const float sub = karplus_render(*k.subString, 0.5f * frequency);
        out = std::clamp(0.85f * out + 0.65f * sub, -1.0f, 1.0f);
      }
      return {out, out};
    }
    case SpecialKind::Dx7: {
      const float out = dx7_render(slot.dx7, frequency);
      return {out, out};
    }
    case SpecialKind::SoundFont:
      return slot.soundfont ? soundfont_voice_render(*slot.soundfont, frequency) : std::pair<float, float>{0.0f, 0.0f};
    case SpecialKind::None:
      break;
  }
  return {0.0f, 0.0f};
}

void special_osc_release(SpecialOsc& slot) {
  if (slot.kind == SpecialKind::Dx7) {
    dx7_release(slot.dx7);
  } else if (slot.kind == SpecialKind::SoundFont && slot.soundfont) {
    soundfont_voice_release(*slot.soundfont);
  }
}

bool special_osc_soundfont_finished(const SpecialOsc& slot) {
  return slot.kind == SpecialKind::SoundFont && (!slot.soundfont || !soundfont_voice_sounding(*slot.soundfont));
}

}  // namespace tonewright

// Voice set-up: the view a voice reads, note start, patch changes on a
// sounding voice and key release.
#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/voice/voice.h"
#include "tonewright/engine/src/voice/random_streams.h"

namespace tonewright {
namespace {

float fraction(float x) {
  float f = x - std::floor(x);
  return f >= 1.0f ? 0.0f : f;
}

float cutoff_hz(float c) { return 20.0f * std::pow(1000.0f, std::clamp(c / 128.0f, 0.0f, 1.0f)); }

OscSource source_of(const OscSettings& o) {
  OscSource s;
  s.useWavetable = o.useWavetable;
  s.shape = o.shape;
  s.position = o.position;
  s.wavetable = o.wavetable;
  return s;
}

std::uint32_t draw_note_counter() { return voice_note_counter().fetch_add(1, std::memory_order_relaxed); }

void copy_routes(Voice& v, const VoicePatch& view) {
  RouteTable t = fixed_table_from_slice(view.routes.data(), view.routes.size());
  v.routes = t.routes;
  v.routeCount = t.count;
}

void configure_amp_and_filters(Voice& v, const VoicePatch& view) {
  v.drive = view.analog;
  v.oscsLevel = view.vca.oscsLevel;
  v.vcaInitialLevel = view.vca.initialLevel;
  v.vcaLfo3Amount = view.vca.lfo3Amount;
  v.vcaVelocityEnv = view.vca.velocityEnv;
  v.vcaPolyat = view.vca.polyat;
  v.vcaLevelTarget = view.vca.vcaLevel;
  const DFilterSettings& d = view.dfilter;
  v.dMorphDrive = d.morphDrive;
  v.dEnvAmt = d.envAmt;
  v.dLfoAmt = d.lfoAmt;
  v.dKeytrack = d.keytrack;
  v.dLevel = d.level;
  v.dKind = d.kind < kDigitalFilterKinds ? d.kind : 14;
  v.dDrivePos = d.drivePos;
  v.dOff = d.off;
  v.dCutoffTarget = d.cutoff;
  v.dResoTarget = d.reso;
  const AFilterSettings& a = view.afilter;
  v.aPreDrive = a.preDrive;
  v.aEnvAmt = a.envAmt;
  v.aLfoAmt = a.lfoAmt;
  v.aKeytrack = a.keytrack;
  v.aModel = a.model;
  v.aOff = a.off;
  v.aCutoffTarget = a.cutoff;
  v.aResoTarget = a.reso;
  v.modIndexTarget = view.modIndex;
}

void configure_filter_channels(Voice& v) {
  for (DigitalFilter& f : v.dFilter) {
    if (f.kind != v.dKind) {
      dfilter_reset(f);
      f.kind = v.dKind;
    }
    f.sample_rate = v.sampleRate;
    f.drive = (v.dKind >= 2 && v.dKind <= 16) ? std::clamp(v.dMorphDrive / 128.0f, 0.0f, 1.0f) : 0.0f;
    f.level = std::clamp(v.dLevel / 64.0f, 0.0f, 2.0f);
    f.drive_post = v.dDrivePos;
    dfilter_set(f, cutoff_hz(v.dCutoff), v.dReso / 128.0f, std::max(v.dMorphDrive / 128.0f, 0.0f));
  }
  for (AnalogFilter& f : v.aFilter) {
    if (f.model != v.aModel) {
      afilter_reset(f);
      f.model = v.aModel;
    }
    f.sample_rate = v.sampleRate;
    f.drive = std::clamp(v.aPreDrive / 128.0f, 0.0f, 1.0f);
    f.cutoff = std::clamp(cutoff_hz(v.aCutoff), 10.0f, 0.49f * v.sampleRate);
    f.resonance = std::clamp(v.aReso / 128.0f, 0.0f, 1.0f);
  }
}

void configure_lfo_settings(Voice& v, const VoicePatch& view) {
  for (std::size_t i = 0; i < 5; ++i) {
    const LfoSettings& s = view.lfos[i];
    LfoState& l = v.lfos[i];
    l.stepValues = s.stepValues;
    l.rate = std::clamp(s.rate, 0.0f, 200.0f);
    v.lfoRates[i] = l.rate;
    l.wave = s.wave;
    l.sampleRate = v.sampleRate;
    l.delay = std::max(s.delay, 0.0f);
    l.fadeIn = std::max(s.fadeIn, 0.0f);
    l.startPhase = fraction(s.phase);
    l.steps = std::clamp<std::uint8_t>(s.steps, 2, 64);
    l.smooth = std::clamp(s.smooth, 0.0f, 0.999f);
    l.quantize = s.quantize;
    l.oneShot = s.oneShot;
    l.semiLock = s.semiLock;
    v.lfoDests[i] = {s.dest, s.amount};
    v.lfoLevels[i] = std::clamp(s.level, 0.0f, 1.0f);
  }
}

void configure_osc_settings(OscSlot& o, const OscSettings& s, std::array<float, 8>& osc_pitch, std::size_t i) {
  o.useWavetable = s.useWavetable;
  o.shape = s.shape;
  o.position = s.position;
  o.wavetable = s.wavetable;
  o.level = s.level;
  o.on = s.on;
  o.invert = s.invert;
  o.pan = std::clamp(s.pan, -1.0f, 1.0f);
  o.width = std::clamp(s.width, 0.02f, 0.98f);
  o.feedback = std::clamp(s.feedback, 0.0f, 1.0f);
  o.keytrack = std::clamp(s.keytrack, -2.0f, 2.0f);
  o.pitchMode = s.pitchMode;
  o.envSource = s.envSource;
  o.mode = s.mode;
  o.initialLevel = std::clamp(s.initialLevel, 0.0f, 128.0f);
  o.envLevel = std::clamp(s.envLevel, -128.0f, 128.0f);
  o.velocity = std::clamp(s.velocity, -64.0f, 64.0f);
  o.polyat = std::clamp(s.polyat, -64.0f, 64.0f);
  o.pitch = s.pitch;
  osc_pitch[i] = s.pitch;
}

void configure_noise(Voice& v, const VoicePatch& view) {
  for (std::size_t n = 0; n < 2; ++n) {
    const NoiseSettings& s = view.noise[n];
    NoiseSlot& slot = v.noise[n];
    slot.level = s.level;
    slot.pan = s.pan;
    slot.initialLevel = s.initialLevel;
    slot.envLevel = s.envLevel;
    slot.velocity = s.velocity;
    slot.polyat = s.polyat;
    slot.colour = s.kind < 8 ? s.kind : 0;
    slot.envSource = s.envSource;
    slot.on = s.on;
    slot.invert = s.invert;
  }
}

}  // namespace

std::atomic<std::uint32_t>& voice_note_counter() {
  if (RandomStreams* scoped = scoped_random_streams()) return scoped->notes;
  static std::atomic<std::uint32_t> counter{0};
  return counter;
}

VoicePatch voice_patch_build(const EnginePatch& patch, std::shared_ptr<const BasicShapeTables> shapes) {
  VoicePatch view;
  view.routes.reserve(kMaxRoutes);
  voice_patch_rebuild(view, patch, shapes);
  return view;
}

void voice_patch_rebuild(VoicePatch& view, const EnginePatch& p,
                         const std::shared_ptr<const BasicShapeTables>& shapes) {
  // assign reuses the reserved storage, so a rebuild on the audio thread does
  // not allocate; a voice takes at most 32 routes anyway.
  std::size_t n = std::min(p.mods.size(), kMaxRoutes);
  view.routes.assign(p.mods.begin(), p.mods.begin() + static_cast<std::ptrdiff_t>(n));
  view.oscs = p.oscs;
  view.noise = p.noise;
  view.dfilter = p.dfilter;
  view.noiseEnvs = p.noiseEnvs;
  view.envs = p.envs;
  view.lfos = p.lfos;
  view.shapes = shapes;
  view.vca = p.vca;
  view.afilter = p.afilter;
  view.modIndex = p.modIndex;
  view.ringAmount = p.ringAmount;
  view.scan = p.scan;
  view.sampleRate = p.sampleRate;
  view.analog = p.analog;
  view.controllers = p.controllers;
  view.lfoPhaseScatter = p.lfoPhaseScatter;
  view.algorithm = p.algorithm;
}

float voice_osc_increment(const OscSlot& o, float key, float sample_rate) {
  float k = (key - 60.0f) * o.keytrack + 60.0f;
  float f;
  switch (o.pitchMode) {
    case 1:
      f = std::clamp(o.pitch, 0.01f, 64.0f) * 440.0f * std::exp2((k - 69.0f) / 12.0f);
      break;
    case 2:
      f = std::clamp(o.pitch, 0.0f, 10000.0f);
      break;
    default:
      f = 440.0f * std::exp2((o.pitch + k - 69.0f) / 12.0f);
      break;
  }
  return f / sample_rate;
}

void voice_reserve(Voice& voice, float sample_rate, std::uint8_t string_slots) {
  for (std::size_t k = 0; k < 8; ++k) special_osc_reserve(voice.oscs[k].special, sample_rate, (string_slots >> k) & 1u);
}

void voice_configure(Voice& v, const VoicePatch& view) {
  configure_amp_and_filters(v, view);
  configure_noise(v, view);
  for (std::size_t n = 0; n < 2; ++n) envelope_copy_settings(v.noiseEnvs[n], view.noiseEnvs[n]);
  for (std::size_t n = 0; n < 5; ++n) envelope_copy_settings(v.envs[n], view.envs[n]);
  v.controllers = view.controllers;
  v.smoothing = 1;
  configure_filter_channels(v);
  configure_lfo_settings(v, view);
  for (std::size_t i = 0; i < 8; ++i) {
    OscSlot& o = v.oscs[i];
    const OscSettings& s = view.oscs[i];
    configure_osc_settings(o, s, v.oscPitch, i);
    envelope_copy_settings(o.env, s.env);
    o.phaseInc = voice_osc_increment(o, v.keyNote, v.sampleRate);
    // The same kind (and for SoundFont the same preset) updates in place, so a
    // control change never silences or restarts a sounding model.
    if (special_osc_same_kind(o.special, s.special)) {
      special_osc_update(o.special, s.special, source_of(s));
    } else {
      special_osc_configure(o.special, s.special, source_of(s), v.shapes, o.phaseInc * v.sampleRate, v.sampleRate);
    }
  }
  v.fmRouting = osc_fm_routing_build(view.algorithm);
  v.ringAmount = std::clamp(view.ringAmount, 0.0f, 1.0f);
  copy_routes(v, view);
  v.wavePos = view.scan;
}

void voice_start(Voice& v, const VoicePatch& view, std::uint8_t note, float pitch, float velocity, float pan) {
  const float sr = view.sampleRate;
  const float vel = std::clamp(velocity, 0.0f, 1.0f);
  v.note = note;
  v.notePitch = pitch;
  v.keyNote = pitch;
  v.velocity = velocity;
  v.pan = pan;
  v.sampleRate = sr;
  v.released = 0;
  v.monoFilter = 1;
  v.fadeGain = 1;
  v.fadeStep = 0;
  v.polyAftertouch = 0;
  v.ringPhase = 0;
  v.mpeX = 0;
  v.mpeY = 0;
  v.mpeYPlus = 0.5f;
  v.timbre = 0.5f;
  v.seqMod = 0;
  v.glideOffset = 0;
  v.glideDecay = 0;
  v.layerGainTarget = std::nanf("");
  v.layerGain = 0;
  v.smoothing = 0;
  v.smoothCoef = 1.0f - std::exp(-1.0f / (std::max(sr, 1.0f) * 0.005f));
  v.driveLevels = {};
  v.oscMeters = {};
  v.noiseMeters = {};
  v.channel = 0;
  v.controllers = view.controllers;
  copy_routes(v, view);
  v.shapes = view.shapes;
  v.fmRouting = osc_fm_routing_build(view.algorithm);
  v.phaseModSums = {};
  v.modIndex = v.modIndexTarget = view.modIndex;
  v.ringAmount = std::clamp(view.ringAmount, 0.0f, 1.0f);
  v.wavePos = view.scan;
  configure_amp_and_filters(v, view);
  v.vcaLevel = v.vcaLevelTarget;
  v.dCutoff = v.dCutoffTarget;
  v.dReso = v.dResoTarget;
  v.aCutoff = v.aCutoffTarget;
  v.aReso = v.aResoTarget;
  configure_noise(v, view);

  std::uint32_t h = static_cast<std::uint32_t>(note) * 0x9E3779B9u;
  h ^= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  v.voiceMod = static_cast<float>(static_cast<double>(h) * (1.0 / 4294967296.0) * 2.0 - 1.0);

  auto start_env = [&](Envelope& e, const Envelope& settings) {
    e = settings;
    e.sampleRate = sr;
    envelope_start(e, vel);
  };
  for (std::size_t n = 0; n < 2; ++n) start_env(v.noiseEnvs[n], view.noiseEnvs[n]);
  for (std::size_t n = 0; n < 5; ++n) start_env(v.envs[n], view.envs[n]);

  configure_lfo_settings(v, view);
  for (std::uint32_t i = 0; i < 5; ++i) {
    LfoState& l = v.lfos[i];
    const LfoSettings& s = view.lfos[i];
    l.cycles = 0;
    l.time = 0;
    l.smoothed = 0;
    l.done = 0;
    float m = 0;
    if (view.lfoPhaseScatter) {
      std::uint32_t c = draw_note_counter();
      m = static_cast<float>(c * 0x9E3779B1u + note * 256u + 20u + i) * 0x1p-32f;
    }
    float phase;
    if (s.trigSync == 1) {
      phase = 0;
    } else if (s.trigSync == 2) {
      std::uint32_t c2 = draw_note_counter();
      phase = fraction(static_cast<float>(c2 * 0x9E3779B1u + note * 256u + 61u + i) * 0x1p-32f);
    } else {
      phase = fraction(s.phase + m);
      if (phase < 0) phase += 1.0f;
    }
    l.phase = phase;
    l.startPhase = phase;
    v.lfoLevelMods[i] = 1;
    v.lfoDepthMods[i] = 1;
  }

  for (std::uint32_t i = 0; i < 8; ++i) {
    OscSlot& o = v.oscs[i];
    const OscSettings& s = view.oscs[i];
    configure_osc_settings(o, s, v.oscPitch, i);
    start_env(o.env, s.env);
    o.startPhase = o.phase = fraction(s.phase);
    o.mipLevel = 0;
    o.mipInc = 0;
    o.lastOut = 0;
    o.lastSign = 1;
    o.lastPhaseMod = 0;
    o.phaseInc = voice_osc_increment(o, pitch, sr);
    float f = o.phaseInc * sr;
    special_osc_configure(o.special, s.special, source_of(s), v.shapes, f, sr);
    std::uint32_t c = draw_note_counter();
    if (o.special.kind == SpecialKind::SoundFont) special_osc_set_note(o.special, f, vel);
    special_osc_start(o.special, c * 0x9E3779B1u + note * 256u + i);
  }
  voice_note_counter().fetch_add(2, std::memory_order_relaxed);

  for (std::size_t n = 0; n < 2; ++n) {
    v.noiseGens[n] = NoiseGen{};
  }
  v.noiseGens[0].rng = (static_cast<std::uint32_t>(note) << 9) ^ 0xBA5FD551u;
  v.noiseGens[1].rng = (static_cast<std::uint32_t>(note) << 9) ^ 0x18065F82u;

  for (DigitalFilter& f : v.dFilter) {
    dfilter_reset(f);
    f.kind = v.dKind;
  }
  for (AnalogFilter& f : v.aFilter) {
    afilter_reset(f);
    f.model = v.aModel;
  }
  configure_filter_channels(v);
}

void voice_release(Voice& v) {
  for (Envelope& e : v.envs) envelope_release(e);
  for (OscSlot& o : v.oscs) {
    envelope_release(o.env);
    special_osc_release(o.special);
  }
  for (Envelope& e : v.noiseEnvs) envelope_release(e);
  v.released = 1;
}

bool voice_finished(const Voice& v) {
  if (v.fadeStep > 0 && v.fadeGain <= 0) return true;
  if (!v.released) return false;
  if (v.envs[0].stage == kEnvIdle) return true;
  bool any_soundfont = false;
  for (const OscSlot& o : v.oscs) {
    if (o.special.kind == SpecialKind::SoundFont) {
      if (!special_osc_soundfont_finished(o.special)) return false;
      any_soundfont = true;
    } else if (o.on && o.level > 0) {
      return false;
    }
  }
  if (!any_soundfont) return false;
  for (const NoiseSlot& n : v.noise) {
    if (n.on && n.level > 0) return false;
  }
  return true;
}

bool voice_live(const Voice& v) { return !voice_is_free(v) && !v.released && !(v.fadeStep > 0 && v.fadeGain <= 0); }

}  // namespace tonewright

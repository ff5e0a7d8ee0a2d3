#include "tonewright/app/bridge/engine_block.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/text/text.h"
#include "tonewright/app/bridge/mod_routes.h"
#include "tonewright/app/bridge/numbers.h"
#include "tonewright/app/fxorder/fx_order.h"
#include "tonewright/app/modnames/mod_names.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/engine/src/arp/arp.h"
#include "tonewright/engine/src/filters/filters.h"
#include "tonewright/engine/src/fx/mode_names.h"
#include "tonewright/engine/src/noise/noise.h"
#include "tonewright/engine/src/osc/catalog.h"
#include "tonewright/engine/src/soundfont/library.h"
#include "tonewright/engine/src/tuning/tuning.h"

namespace tonewright {
namespace {

namespace text = tramsel::base::text;
using bridge::at_least;
using bridge::bounded;
using bridge::clampf;
using bridge::saturate;

// Bounds for the values the engine takes without a range of its own (levels,
// amounts, pan): far beyond anything the panel offers, near enough that the
// engine's sums and products stay finite.
constexpr float kLevelLimit = 1.0e4f;
constexpr float kAmountLimit = 1.0e4f;
// Semitone pitches beyond 16 octaves either way are inaudible anyway.
constexpr float kSemitoneLimit = 192.0f;
// Envelope times in seconds: a day is as good as forever.
constexpr float kTimeLimit = 86400.0f;

std::uint8_t flag(bool b) { return b ? 1 : 0; }

// The index a parser found, or the fallback for an unknown name.
std::uint8_t or_fallback(std::uint8_t parsed, std::uint8_t fallback) { return parsed == 255 ? fallback : parsed; }

std::string trimmed_lower(std::string_view s) { return text::ascii_lower(text::trim_unicode_space(s)); }

// ------------------------------------------------------------ envelopes

Envelope source_envelope(const EnvDto& d, float rate) {
  Envelope e = envelope_settings_new(clampf(d.delay, 0, kTimeLimit), clampf(d.attack, 0.0001f, kTimeLimit),
                                     clampf(d.hold, 0, kTimeLimit), clampf(d.decay, 0.0001f, kTimeLimit),
                                     clampf(d.sustain, 0, 1), clampf(d.release, 0.0001f, kTimeLimit), rate);
  e.attackCurve = clampf(d.attackCurve, -64, 64);
  e.decayCurve = clampf(d.decayCurve, -64, 64);
  e.releaseCurve = clampf(d.releaseCurve, -64, 64);
  return e;
}

// "off" or empty 0, "inf" 255 (endless), 2..50 that many passes; else 0.
std::uint8_t env_loop_count(std::string_view loop) {
  const std::string t = trimmed_lower(loop);
  if (t == "inf") return 255;
  auto n = bridge::parse_u64(t);
  return n && *n >= 2 && *n <= 50 ? static_cast<std::uint8_t>(*n) : 0;
}

Envelope modulation_envelope(const EnvDto& d, float rate) {
  Envelope e = source_envelope(d, rate);
  e.level = clampf(d.level / 128.0f, 0, 1);
  e.velCurve = clampf(d.velCurve, -64, 64);
  e.velEnv = clampf(d.velEnv, -64, 64);
  e.quantize = saturate<std::uint8_t>(clampf(d.quantize, 0, 128));
  e.envLoop = env_loop_count(d.envLoop);
  e.stageLoop = or_fallback(stage_loop_parse(d.stageLoop), 0);
  e.legato = flag(d.legato);
  e.reset = flag(d.reset);
  e.freerun = flag(d.freerun);
  e.invert = flag(d.invert);
  return e;
}

// ------------------------------------------------------------ LFOs

std::uint8_t lfo_wave_index(std::string_view wave) {
  const std::string t = trimmed_lower(wave);
  struct Name {
    std::string_view text;
    std::uint8_t wave;
  };
  static constexpr Name kNames[] = {
      {"triangle", kLfoTriangle},   {"sawup", kLfoSawUp},          {"saw up", kLfoSawUp},
      {"sawdown", kLfoSawDown},     {"saw down", kLfoSawDown},     {"square", kLfoSquare},
      {"pulse27", kLfoPulse27},     {"pulse 27%", kLfoPulse27},    {"pulse13", kLfoPulse13},
      {"pulse 13%", kLfoPulse13},   {"s&h", kLfoSampleHold},       {"samplehold", kLfoSampleHold},
      {"sample & hold", kLfoSampleHold}, {"noise", kLfoNoise},     {"random", kLfoRandom},
      {"step", kLfoStep},
  };
  for (const Name& n : kNames)
    if (t == n.text) return n.wave;
  return kLfoSine;
}

LfoSettings lfo_settings(const LfoDto& d) {
  LfoSettings l;
  for (std::size_t i = 0; i < l.stepValues.size() && i < d.stepValues.size(); ++i)
    l.stepValues[i] = clampf(d.stepValues[i] / 128.0f, -1, 1);
  l.rate = clampf(d.rate, 0.001f, 200);
  l.amount = bounded(d.amount, kAmountLimit);
  l.delay = clampf(d.delay, 0, 60);
  l.fadeIn = clampf(d.fadeIn, 0, 600);
  l.phase = std::fmod(clampf(d.phase, 0, 360) / 360.0f, 1.0f);
  l.level = clampf(d.level, 0, 1);
  l.smooth = clampf(d.smooth, 0, 1);
  l.quantize = saturate<std::uint8_t>(clampf(d.quantize, 0, 32));
  l.div = saturate<std::uint8_t>(bridge::round_clamped(d.div, 0, 23));
  l.steps = saturate<std::uint8_t>(clampf(d.steps, 2, 64));
  l.wave = lfo_wave_index(d.wave);
  l.dest = static_cast<std::uint8_t>(lfo_dest_parse(d.dest).value_or(LfoDest::Off));
  l.trigSync = or_fallback(trig_sync_parse(d.trigSync), 0);
  l.oneShot = flag(d.oneShot);
  l.sync = flag(d.sync);
  l.midiTempo = flag(d.midiTempo);
  l.semiLock = flag(d.semiLock);
  return l;
}

// ------------------------------------------------------------ single sections

DFilterSettings dfilter_settings(const DFilterDto& d) {
  DFilterSettings f;
  f.morphDrive = clampf(d.morphDrive, 0, 128);
  f.cutoff = clampf(d.cutoff, 0, 128);
  f.reso = clampf(d.reso, 0, 128);
  f.envAmt = clampf(d.envAmt, -64, 64);
  f.lfoAmt = clampf(d.lfoAmt, -64, 64);
  f.keytrack = clampf(d.keytrack, -200, 200);
  f.level = clampf(d.level, 0, 128);
  f.kind = or_fallback(dfilter_kind_parse(d.kind), 14);
  f.drivePos = flag(text::equals_ascii_nocase(d.drivePos, "post"));
  f.off = flag(!d.on);
  return f;
}

AFilterSettings afilter_settings(const AFilterDto& d) {
  AFilterSettings f;
  f.preDrive = clampf(d.preDrive, 0, 128);
  f.cutoff = clampf(d.cutoff, 0, 128);
  f.reso = clampf(d.reso, 0, 128);
  f.envAmt = clampf(d.envAmt, -64, 64);
  f.lfoAmt = clampf(d.lfoAmt, -64, 64);
  f.keytrack = clampf(d.keytrack, -200, 200);
  f.model = or_fallback(afilter_model_parse(d.model), 0);
  f.off = flag(!d.on);
  return f;
}

VcaSettings vca_settings(const VcaDto& d) {
  VcaSettings v;
  v.oscsLevel = clampf(d.oscsLevel, 0, 128);
  v.vcaLevel = clampf(d.vcaLevel, 0, 128);
  v.initialLevel = clampf(d.initialLevel, 0, 128);
  v.lfo3Amount = clampf(d.lfo3Amount, -64, 64);
  v.velocityEnv = clampf(d.velocityEnv, -64, 64);
  v.polyat = clampf(d.polyat, -64, 64);
  return v;
}

ParticleSettings particle_settings(const ParticleDto& d) {
  ParticleSettings p;
  p.mix = clampf(d.mix, 0, 1);
  p.size = clampf(d.size, 0, 1);
  p.density = clampf(d.density, 0, 1);
  p.spread = clampf(d.spread, 0, 1);
  p.pitch = clampf(d.pitch, 0, 1);
  p.on = flag(d.on);
  return p;
}

ArpSettings arp_settings(const ArpDto& d) {
  ArpSettings a;
  a.division = std::min<std::uint64_t>(d.division, 17);
  a.gate = clampf(d.gate, 5, 150);
  a.tempo = clampf(d.tempo, 30, 240);
  a.swing = clampf(d.swing, 25, 75);
  a.ratchet = clampf(d.ratchet, 0, 127);
  a.chance = clampf(d.chance, 0, 100);
  a.octaveRange = std::clamp<std::uint8_t>(d.octaveRange, 1, 6);
  a.length = std::min<std::uint8_t>(d.length, 32);
  a.mode = or_fallback(arp_mode_parse(d.mode), 0);
  a.octaveMode = or_fallback(arp_octave_mode_parse(d.octaveMode), 0);
  a.enabled = flag(d.enabled);
  a.latch = flag(d.latch);
  a.midiTempo = flag(d.midiTempo);
  return a;
}

SeqStepSettings seq_step_settings(const SeqStepDto& d) {
  SeqStepSettings s;
  s.velocity = clampf(d.velocity, 0, 1);
  s.gate = clampf(d.gate, 5, 150);
  s.chance = clampf(d.chance, 0, 100);
  s.nudge = clampf(d.nudge, 0, 50);
  s.modValue = clampf(d.modValue, -1, 1);
  // NaN gives -24 from the clamp; a step without a sane note plays the root.
  s.note = std::isnan(d.note) ? 0 : saturate<std::int8_t>(clampf(d.note, -24, 24));
  s.ratchet = saturate<std::uint8_t>(clampf(d.ratchet, 1, 4));
  s.on = flag(d.on);
  return s;
}

SeqSettings seq_settings(const SeqDto& d) {
  SeqSettings s;  // eight default tracks of 64 default steps
  for (std::size_t t = 0; t < s.tracks.size() && t < d.tracks.size(); ++t) {
    const SeqTrackDto& from = d.tracks[t];
    SeqTrackSettings& track = s.tracks[t];
    track.length = static_cast<std::uint16_t>(std::clamp<std::uint64_t>(from.length, 1, 64));
    track.on = flag(from.on);
    for (std::size_t k = 0; k < track.steps.size() && k < from.steps.size(); ++k)
      track.steps[k] = seq_step_settings(from.steps[k]);
  }
  s.division = std::min<std::uint64_t>(d.division, 17);
  s.swing = clampf(d.swing, 25, 75);
  s.direction = or_fallback(seq_direction_parse(d.direction), 0);
  s.enabled = flag(d.enabled);
  s.latch = flag(d.latch);
  s.midiTempo = flag(d.midiTempo);
  return s;
}

// ------------------------------------------------------------ effects

std::uint8_t note_index(float div) { return saturate<std::uint8_t>(bridge::round_clamped(div, 0, 23)); }

rack::FxSettings fx_settings(const FxDto& d) {
  rack::FxSettings f;
  f.chorusRate = clampf(d.chorusRate, 0.02f, 10);
  f.chorusDepth = clampf(d.chorusDepth, 0, 128);
  f.chorusOffset = clampf(d.chorusOffset, -180, 180);
  f.chorusFeedback = clampf(d.chorusFeedback, -63, 63);
  f.chorusMix = clampf(d.chorusMix, 0, 100);
  f.flangerRate = clampf(d.flangerRate, 0.02f, 10);
  f.flangerDepth = clampf(d.flangerDepth, 0, 128);
  f.flangerOffset = clampf(d.flangerOffset, -180, 180);
  f.flangerFeedback = clampf(d.flangerFeedback, -63, 63);
  f.flangerMix = clampf(d.flangerMix, 0, 100);
  f.phaserRate = clampf(d.phaserRate, 0.02f, 10);
  f.phaserDepth = clampf(d.phaserDepth, 0, 128);
  f.phaserOffset = clampf(d.phaserOffset, -180, 180);
  f.phaserFeedback = clampf(d.phaserFeedback, -63, 63);
  f.phaserStages = clampf(d.phaserStages, 2, 12);
  f.phaserMix = clampf(d.phaserMix, 0, 100);
  f.distDrive = clampf(d.distDrive, 0, 128);
  f.distTone = clampf(d.distTone, -63, 63);
  f.distAsym = clampf(d.distAsym, 0, 128);
  f.distCurve = clampf(d.distCurve, 0, 128);
  f.distOutput = clampf(d.distOutput, -36, 24);
  f.distMix = clampf(d.distMix, 0, 100);
  f.lofiBits = clampf(d.lofiBits, 1, 16);
  f.lofiRate = clampf(d.lofiRate, 500, 48000);
  f.lofiTone = clampf(d.lofiTone, 500, 20000);
  f.lofiMix = clampf(d.lofiMix, 0, 100);
  f.delayTime = clampf(d.delayTime, 0.001f, 3);
  f.delayFeedback = clampf(d.delayFeedback, 0, 128);
  f.delayWetTone = clampf(d.delayWetTone, -64, 64);
  f.delayFeedbackTone = clampf(d.delayFeedbackTone, 0, 128);
  f.delayTaps = clampf(d.delayTaps, 1, 8);
  f.delayMix = clampf(d.delayMix, 0, 100);
  f.delayPanSpeed = clampf(d.delayPanSpeed, 0, 128);
  f.delayLeftCount = clampf(d.delayLeftCount, 0, 8);
  f.delayRightCount = clampf(d.delayRightCount, 0, 8);
  // The engine writes its own tempo into its copy before every block.
  f.tempo = 120.0f;
  f.bbdTime = clampf(d.bbdTime, 5, 500);
  // The delay snaps to 512..8192 buckets; a count outside that span (or NaN)
  // must not size anything.
  f.bbdStages = std::isnan(d.bbdStages) ? 4096.0f : clampf(d.bbdStages, 512, 8192);
  f.bbdFilter = clampf(d.bbdFilter, 600, 10000);
  f.bbdFeedback = clampf(d.bbdFeedback, 0, 128);
  f.bbdMix = clampf(d.bbdMix, 0, 100);
  f.bbdModDepth = clampf(d.bbdModDepth, 0, 128);
  f.bbdModRate = clampf(d.bbdModRate, 0.05f, 10);
  f.reverbPredelay = clampf(d.reverbPredelay, 0.5f, 250);
  f.reverbTime = clampf(d.reverbTime, 0.12f, 90);
  f.reverbSize = clampf(d.reverbSize, 0, 128);
  f.reverbDiffusion = clampf(d.reverbDiffusion, 0, 128);
  f.reverbDensity = clampf(d.reverbDensity, 0, 128);
  f.reverbErLevel = clampf(d.reverbErLevel, 0, 128);
  f.reverbModDepth = clampf(d.reverbModDepth, 0, 128);
  f.reverbModRate = clampf(d.reverbModRate, 0.05f, 8);
  f.reverbWidth = clampf(d.reverbWidth, 0, 128);
  f.reverbTone = clampf(d.reverbTone, -64, 64);
  f.reverbHiDamp = clampf(d.reverbHiDamp, 0, 128);
  f.reverbLoDamp = clampf(d.reverbLoDamp, 0, 128);
  f.reverbMix = clampf(d.reverbMix, 0, 100);
  f.reverbShimmerPitch = clampf(d.reverbShimmerPitch, -24, 24);
  f.rotarySpeed = clampf(d.rotarySpeed, 0, 128);
  f.rotaryCrossover = clampf(d.rotaryCrossover, 100, 4000);
  f.rotaryDepth = clampf(d.rotaryDepth, 0, 128);
  f.rotaryInertia = clampf(d.rotaryInertia, 0, 128);
  f.rotarySpread = clampf(d.rotarySpread, 0, 128);
  f.rotaryMix = clampf(d.rotaryMix, 0, 100);
  f.tremoloRate = clampf(d.tremoloRate, 0.05f, 15);
  f.tremoloDepth = clampf(d.tremoloDepth, 0, 128);
  f.tremoloMix = clampf(d.tremoloMix, 0, 100);
  f.vibratoRate = clampf(d.vibratoRate, 0.05f, 15);
  f.vibratoDepth = clampf(d.vibratoDepth, 0, 128);
  f.vibratoMix = clampf(d.vibratoMix, 0, 100);
  f.eqLowGain = clampf(d.eqLowGain, -24, 24);
  f.eqLowFreq = clampf(d.eqLowFreq, 20, 1000);
  f.eqP1Gain = clampf(d.eqP1Gain, -24, 24);
  f.eqP1Freq = clampf(d.eqP1Freq, 20, 20000);
  f.eqP1Q = clampf(d.eqP1Q, 0.1f, 10);
  f.eqP2Gain = clampf(d.eqP2Gain, -24, 24);
  f.eqP2Freq = clampf(d.eqP2Freq, 20, 20000);
  f.eqP2Q = clampf(d.eqP2Q, 0.1f, 10);
  f.eqP3Gain = clampf(d.eqP3Gain, -24, 24);
  f.eqP3Freq = clampf(d.eqP3Freq, 20, 20000);
  f.eqP3Q = clampf(d.eqP3Q, 0.1f, 10);
  f.eqHighGain = clampf(d.eqHighGain, -24, 24);
  f.eqHighFreq = clampf(d.eqHighFreq, 1000, 20000);
  f.eqMix = clampf(d.eqMix, 0, 100);
  f.wahRate = clampf(d.wahRate, 0.05f, 10);
  f.wahDepth = clampf(d.wahDepth, 0, 3);
  f.wahCutoff = clampf(d.wahCutoff, 100, 8000);
  f.wahQ = clampf(d.wahQ, 0.5f, 10);
  f.wahMix = clampf(d.wahMix, 0, 100);
  f.ampDrive = clampf(d.ampDrive, 0, 128);
  f.ampPedalDrive = clampf(d.ampPedalDrive, 0, 128);
  f.ampPedalTone = clampf(d.ampPedalTone, -63, 63);
  f.ampPedalLevel = clampf(d.ampPedalLevel, -36, 24);
  f.ampBass = clampf(d.ampBass, -63, 63);
  f.ampMid = clampf(d.ampMid, -63, 63);
  f.ampTreble = clampf(d.ampTreble, -63, 63);
  f.ampPresence = clampf(d.ampPresence, -63, 63);
  f.ampDepth = clampf(d.ampDepth, 0, 128);
  f.ampMaster = clampf(d.ampMaster, 0, 128);
  f.ampSag = clampf(d.ampSag, 0, 128);
  f.ampSpeaker = clampf(d.ampSpeaker, 0, 128);
  f.ampGate = clampf(d.ampGate, 0, 128);
  f.ampOut = clampf(d.ampOut, -36, 24);
  f.ampMix = clampf(d.ampMix, 0, 100);

  f.order = parse_fx_order(std::span<const std::string>(d.order));
  f.delayDiv = note_index(d.delayDiv);
  f.delayLeftDiv = note_index(d.delayLeftDiv);
  f.delayRightDiv = note_index(d.delayRightDiv);
  f.ampModel = or_fallback(fx::amp_model_parse(d.ampModel), 0);
  f.ampPedal = or_fallback(fx::pedal_parse(d.ampPedal), 0);
  f.ampCab = or_fallback(fx::cabinet_parse(d.ampCab), 0);
  f.reverbType = or_fallback(fx::reverb_type_parse(d.reverbType), 1);
  f.chorusMode = or_fallback(fx::chorus_type_parse(d.chorusMode), 0);
  f.delayPan = or_fallback(fx::echo_pan_mode_parse(d.delayPan), 0);
  f.delayFirst = or_fallback(fx::echo_pattern_side_parse(d.delayFirst), 0);

  f.chorusOn = flag(d.chorusOn);
  f.flangerOn = flag(d.flangerOn);
  f.phaserOn = flag(d.phaserOn);
  f.distOn = flag(d.distOn);
  f.lofiOn = flag(d.lofiOn);
  f.delayOn = flag(d.delayOn);
  f.delaySync = flag(d.delaySync);
  f.delayMidiTempo = flag(d.delayMidiTempo);
  f.delayPattern = flag(d.delayPattern);
  f.delayPingPong = flag(d.delayPingPong);
  f.bbdOn = flag(d.bbdOn);
  f.bbdCompand = flag(d.bbdCompand);
  f.reverbOn = flag(d.reverbOn);
  f.reverbShimmerFat = flag(d.reverbShimmerFat);
  f.rotaryOn = flag(d.rotaryOn);
  // The rack's parsers answer 2 for an unknown rotary or wah mode.
  std::uint8_t rotary = fx::rotary_mode_parse(d.rotaryMode);
  f.rotaryMode = rotary <= 1 ? rotary : 0;
  f.tremoloOn = flag(d.tremoloOn);
  f.vibratoOn = flag(d.vibratoOn);
  f.eqOn = flag(d.eqOn);
  f.wahOn = flag(d.wahOn);
  std::uint8_t wah = fx::wah_mode_parse(d.wahMode);
  f.wahMode = wah <= 1 ? wah : 0;
  f.ampOn = flag(d.ampOn);
  f.ampCascade = flag(d.ampCascade);
  return f;
}

// ------------------------------------------------------------ oscillators

std::uint8_t osc_mode(std::string_view mode) {
  const std::string t = trimmed_lower(mode);
  if (t == "phase") return 0;
  if (t == "ring") return 2;
  if (t == "pw") return 3;
  if (t == "sync") return 4;
  if (t == "pdsq") return 5;
  if (t == "pdsaw") return 6;
  if (t == "pdpulse") return 7;
  return 1;
}

KarplusExcite pluck_excite(std::string_view excite) {
  const std::string t = trimmed_lower(excite);
  if (t == "piano") return KarplusExcite::Piano;
  if (t == "metal") return KarplusExcite::Metal;
  if (t == "glass") return KarplusExcite::Glass;
  return KarplusExcite::Guitar;
}

// Semitone mode adds octaves and cents as semitones; in ratio and frequency
// mode `ratio` is a factor or a frequency, which an octave doubles and the
// cents scale, so both stay in the units the engine reads them in.
float osc_pitch(const OscDto& d, std::uint8_t pitch_mode) {
  const double octave = std::clamp<double>(d.octave, -16, 16);
  const double cents = std::isnan(d.tune) ? 0.0 : std::clamp<double>(d.tune, -1200, 1200);
  const double ratio = std::isnan(d.ratio) ? 0.0 : d.ratio;
  switch (pitch_mode) {
    case 1:
      return static_cast<float>(std::clamp(ratio * std::exp2(octave + cents / 1200.0), 0.0, 64.0));
    case 2:
      return static_cast<float>(std::clamp(ratio * std::exp2(octave + cents / 1200.0), 0.0, 10000.0));
    default:
      return static_cast<float>(
          std::clamp(12.0 * octave + ratio + cents / 100.0, double{-kSemitoneLimit}, double{kSemitoneLimit}));
  }
}

void set_wave_source(OscSettings& o, std::string_view source, const WavetableCache& wavetables) {
  o.useWavetable = 0;
  o.wavetable.reset();
  o.position = 127.5f;
  if (source.starts_with("wt:")) {
    o.shape = 2;
    if (auto n = wavetable_source_parse(source)) {
      auto found = wavetables.find(*n);
      if (found != wavetables.end() && found->second) {
        o.useWavetable = 1;
        o.wavetable = found->second;
      }
    }
    return;
  }
  o.shape = source == "triangle" ? 1 : source == "saw" ? 2 : source == "square" ? 3 : 0;
}

// Loads the preset a slot 1-3 "sf:" source names; false when the source is one
// but cannot be had (the oscillator then stays silent).
bool set_soundfont(OscSettings& o, const OscDto& d) {
  auto ref = soundfont_source_parse(d.source);
  if (!ref) return true;
  auto preset = load_soundfont_preset(ref->file, ref->bank, ref->preset);
  if (!preset) {
    std::string line = "SoundFont " + d.source + ": " + preset.error + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return false;
  }
  o.special.kind = SpecialKind::SoundFont;
  o.special.soundfont = std::move(*preset.value);
  return true;
}

void set_model(OscSettings& o, const OscDto& d, std::size_t slot) {
  SpecialOscSettings& m = o.special;
  if (slot >= 3 && slot <= 5) {
    m.kind = SpecialKind::Super;
    m.superDetune = clampf(d.superDetune, 0, 1);
    m.superMix = clampf(d.superMix, 0, 1);
  } else if (slot == 6) {
    m.kind = SpecialKind::Karplus;
    m.karplus.ksExcite = pluck_excite(d.ksExcite);
    m.karplus.ksSub = d.ksSub;
    m.karplus.ksDamping = clampf(d.ksDamping, 0, 1);
    m.karplus.ksBrightness = clampf(d.ksBrightness, 0, 1);
    m.karplus.ksDispersion = clampf(d.ksDispersion, 0, 1);
    m.karplus.ksDecay = clampf(d.ksDecay, 0, 1);
  } else if (slot == 7) {
    m.kind = SpecialKind::Dx7;
    m.dx7.dx7Algorithm = saturate<std::uint8_t>(clampf(d.dx7Algorithm, 0, 31));
    m.dx7.dx7Feedback = clampf(d.dx7Feedback, 0, 1);
    const float time = 0.05f + 1.5f * clampf(d.dx7Decay, 0, 1);
    for (std::size_t k = 0; k < m.dx7.ops.size(); ++k) {
      Dx7OperatorSettings& op = m.dx7.ops[k];
      op.ratio = clampf(k < d.dx7Ratios.size() ? d.dx7Ratios[k] : 1.0f, 0.5f, 15);
      op.detuneCents = 0;
      op.level = clampf(k < d.dx7Levels.size() ? d.dx7Levels[k] : 0.8f, 0, 1);
      op.attack = 0.002f;
      op.decay = time;
      op.sustain = 0.5f;
      op.release = time;
    }
  }
}

OscSettings osc_settings(const OscDto& d, std::size_t slot, std::int32_t solo, float rate,
                         const WavetableCache& wavetables) {
  OscSettings o;
  bool loaded = slot > 2 || set_soundfont(o, d);
  set_wave_source(o, d.source, wavetables);
  set_model(o, d, slot);
  o.env = source_envelope(d.env, rate);
  o.pitchMode = or_fallback(pitch_mode_parse(d.pitchMode), 0);
  o.pitch = osc_pitch(d, o.pitchMode);
  o.phase = std::fmod(clampf(d.phase, 0, 360) / 360.0f, 1.0f);
  o.feedback = clampf(d.feedback, 0, 100) / 100.0f;
  o.keytrack = clampf(d.keytrack, -200, 200) / 100.0f;
  o.level = bounded(d.level, kLevelLimit);
  o.pan = 2.0f * clampf(d.pan, 0, 1) - 1.0f;
  o.width = clampf(clampf(d.width, 0, 128) / 128.0f, 0.02f, 0.98f);
  o.initialLevel = clampf(d.initialLevel, 0, 128);
  o.envLevel = clampf(d.envLevel, -128, 128);
  o.velocity = clampf(d.velocity, -64, 64);
  o.polyat = clampf(d.polyat, -64, 64);
  o.invert = flag(d.invert);
  o.envSource = or_fallback(env_source_parse(d.envSource), 0);
  o.mode = osc_mode(d.mode);
  o.on = flag(d.on && (solo < 0 || solo == static_cast<std::int32_t>(slot)) && loaded);
  return o;
}

NoiseSettings noise_settings(const NoiseDto& d, std::size_t k, std::int32_t solo) {
  NoiseSettings n;
  n.level = clampf(d.level, 0, 1);
  n.pan = clampf(d.pan, 0, 1);
  n.initialLevel = clampf(d.initialLevel, 0, 128);
  n.envLevel = clampf(d.envLevel, -128, 128);
  n.velocity = clampf(d.velocity, -64, 64);
  n.polyat = clampf(d.polyat, -64, 64);
  n.kind = or_fallback(noise_colour_parse(d.kind), 0);
  n.envSource = or_fallback(env_source_parse(d.envSource), 0);
  n.on = flag(d.on && (solo < 0 || solo == static_cast<std::int32_t>(8 + k)));
  n.invert = flag(d.invert);
  return n;
}

float usable_rate(float rate) {
  if (!std::isfinite(rate) || rate <= 0) return 48000.0f;
  return std::clamp(rate, 8000.0f, 768000.0f);
}

}  // namespace

EnginePatch engine_patch_from_params(const SynthParams& p, float sample_rate, const WavetableCache& wavetables) {
  EnginePatch b = default_engine_patch();
  const float rate = usable_rate(sample_rate);
  b.sampleRate = rate;

  b.voices = std::clamp<std::uint64_t>(p.voices, 1, 16);
  b.mono = flag(p.mono);
  b.glide = clampf(p.glide, 0, 5);
  b.bendRange = clampf(p.bendRange, 0, 24);
  b.globalPitch = clampf(p.globalPitch, -24, 24);
  b.lfoPhaseScatter = 1;

  if (auto table = build_tuning(text::trim_unicode_space(p.tuning))) {
    b.tuningTable = *table;
  } else {
    b.tuningTable.fill(0);
    for (std::size_t i = 0; i < 12 && i < p.tuningCents.size(); ++i)
      b.tuningTable[i] = clampf(p.tuningCents[i], -100, 100);
  }
  b.tuningRoot = std::min<std::uint8_t>(p.tuningRoot, 11);

  b.level = clampf(p.level / 64.0f, 0, kLevelLimit);
  b.pan = bounded(p.pan, kLevelLimit);
  b.analog = p.analogOn ? clampf(p.analog, 0, 1) : 0.0f;

  b.dfilter = dfilter_settings(p.dfilter);
  b.afilter = afilter_settings(p.afilter);
  // Envelopes the document lacks keep their default shapes but play at the
  // block's rate like every other envelope.
  for (Envelope& e : b.envs) e.sampleRate = rate;
  for (std::size_t i = 0; i < b.envs.size() && i < p.envs.size(); ++i) b.envs[i] = modulation_envelope(p.envs[i], rate);
  for (std::size_t i = 0; i < b.lfos.size() && i < p.lfos.size(); ++i) b.lfos[i] = lfo_settings(p.lfos[i]);
  b.vca = vca_settings(p.vca);
  b.fx = fx_settings(p.fx);
  b.particle = particle_settings(p.particle);
  b.arp = arp_settings(p.arp);
  b.seq = seq_settings(p.seq);

  const NoiseDto noise_fallback = noise_default();
  for (std::size_t k = 0; k < 2; ++k) {
    const NoiseDto& d = k < p.noise.size() ? p.noise[k] : noise_fallback;
    b.noise[k] = noise_settings(d, k, p.solo);
    b.noiseEnvs[k] = source_envelope(d.env, rate);
  }

  // The cross-modulation layouts number 0..69.
  b.algorithm = p.fmOn ? std::min<std::uint8_t>(p.algorithm, 69) : 0;
  b.modIndex = p.fmOn ? bounded(p.modIndex, kAmountLimit) : 0.0f;
  b.ringAmount = p.ringOn ? clampf(p.ringAmount, 0, 1) : 0.0f;

  const OscDto fallback = osc_default();
  for (std::size_t i = 0; i < b.oscs.size(); ++i)
    b.oscs[i] = osc_settings(i < p.oscs.size() ? p.oscs[i] : fallback, i, p.solo, rate, wavetables);

  b.mods.clear();
  b.mods.reserve(kMaxRoutes);
  b.mods.push_back(amplitude_route());
  for (std::size_t i = 0; i < p.mods.size() && i < kMaxRoutes - 1; ++i) {
    const ModDto& m = p.mods[i];
    if (auto route = bridge::parse_mod_route(m.source, m.dest, bounded(m.amount, kAmountLimit)))
      b.mods.push_back(*route);
  }
  return b;
}

}  // namespace tonewright

#include "tonewright/app/patch/defaults.h"

#include "tonewright/app/fxorder/fx_order.h"
#include "tonewright/engine/src/fx/mode_names.h"

namespace tonewright {

std::string default_delay_first() { return "left"; }
std::string default_afilter_model() { return "mini"; }
std::string default_lfo_trig_sync() { return "poly"; }
std::string default_osc_env_source() { return "self"; }
std::string default_osc_mode() { return "freq"; }
std::string default_osc_pitch_mode() { return "semitone"; }
std::string default_osc_ks_excite() { return "guitar"; }
std::vector<float> default_osc_dx7_ratios() { return std::vector<float>(6, 1.0f); }
std::vector<float> default_osc_dx7_levels() { return std::vector<float>(6, 0.8f); }

EnvDto env_default() { return EnvDto{}; }

EnvDto source_env_default() {
  EnvDto env = env_default();
  env.attack = 0.005f;
  env.decay = 0.1f;
  env.sustain = 0.7f;
  env.release = 0.2f;
  return env;
}

OscDto osc_default() {
  OscDto osc;
  osc.source = "sine";
  osc.wtName = "";
  osc.octave = 0;
  osc.tune = 0.0f;
  osc.ratio = 0.0f;
  osc.level = 0.0f;
  osc.on = true;
  osc.pan = 0.5f;
  osc.mode = default_osc_mode();
  osc.width = 64.0f;
  osc.pitchMode = default_osc_pitch_mode();
  osc.invert = false;
  osc.phase = 0.0f;
  osc.feedback = 0.0f;
  osc.keytrack = 100.0f;
  osc.initialLevel = 128.0f;
  osc.envLevel = 0.0f;
  osc.envSource = default_osc_env_source();
  osc.velocity = 0.0f;
  osc.polyat = 0.0f;
  osc.env = source_env_default();
  osc.superDetune = 0.5f;
  osc.superMix = 0.6f;
  osc.ksDamping = 0.3f;
  osc.ksBrightness = 0.5f;
  osc.ksDispersion = 0.3f;
  osc.ksDecay = 0.5f;
  osc.ksExcite = default_osc_ks_excite();
  osc.ksSub = false;
  osc.dx7Algorithm = 0.0f;
  osc.dx7Feedback = 0.3f;
  osc.dx7Ratios = default_osc_dx7_ratios();
  osc.dx7Levels = default_osc_dx7_levels();
  osc.dx7Decay = 0.5f;
  return osc;
}

NoiseDto noise_default() {
  NoiseDto noise;
  noise.on = false;
  noise.kind = "white";
  noise.level = 0.0f;
  noise.pan = 0.5f;
  noise.invert = false;
  noise.initialLevel = 128.0f;
  noise.envLevel = 0.0f;
  noise.envSource = default_osc_env_source();
  noise.velocity = 0.0f;
  noise.polyat = 0.0f;
  noise.env = source_env_default();
  return noise;
}

LfoDto default_lfo() {
  LfoDto lfo;
  lfo.rate = 4.0f;
  lfo.wave = "Sine";
  lfo.dest = "off";
  lfo.amount = 0.0f;
  lfo.level = 1.0f;
  lfo.trigSync = default_lfo_trig_sync();
  lfo.div = 10.0f;
  lfo.steps = 8.0f;
  return lfo;
}

DFilterDto dfilter_default() {
  DFilterDto f;
  f.kind = "lpStn12";
  f.morphDrive = 0.0f;
  f.cutoff = 128.0f;
  f.reso = 0.0f;
  f.envAmt = 0.0f;
  f.lfoAmt = 0.0f;
  f.keytrack = 0.0f;
  f.level = 64.0f;
  f.drivePos = "pre";
  f.on = true;
  return f;
}

ArpDto arp_default() {
  ArpDto arp;
  arp.enabled = false;
  arp.latch = false;
  arp.division = 10;
  arp.octaveMode = "up";
  arp.octaveRange = 1;
  arp.gate = 75.0f;
  arp.mode = "up";
  arp.length = 0;
  arp.tempo = 120.0f;
  arp.swing = 50.0f;
  arp.ratchet = 0.0f;
  arp.chance = 0.0f;
  arp.midiTempo = false;
  return arp;
}

SeqStepDto seq_step_default() { return SeqStepDto{}; }

SeqTrackDto seq_track_default() {
  SeqTrackDto track;
  track.steps.assign(kSeqSteps, seq_step_default());
  return track;
}

SeqDto seq_default() {
  SeqDto seq;
  seq.tracks.assign(kSeqTracks, seq_track_default());
  return seq;
}

ParticleDto particle_default() { return ParticleDto{}; }

FxDto fx_settings_default() {
  FxDto fx;
  fx.order = default_fx_order();
  // Mode texts are the names of each effect's mode 0 (the cabinet: 3).
  fx.chorusMode = fx::chorus_type_name(0);
  fx.chorusRate = 0.5f, fx.chorusDepth = 64, fx.chorusOffset = 180, fx.chorusFeedback = 0,
  fx.chorusMix = 50;
  fx.flangerRate = 0.25f, fx.flangerDepth = 72, fx.flangerOffset = 90, fx.flangerFeedback = 30,
  fx.flangerMix = 50;
  fx.phaserRate = 0.3f, fx.phaserDepth = 80, fx.phaserOffset = 90, fx.phaserFeedback = 30,
  fx.phaserStages = 6, fx.phaserMix = 50;
  fx.distDrive = 32, fx.distTone = 0, fx.distAsym = 0, fx.distCurve = 24, fx.distOutput = 0,
  fx.distMix = 100;
  fx.lofiBits = 8, fx.lofiRate = 11025, fx.lofiTone = 6000, fx.lofiMix = 100;
  fx.delayTime = 0.35f, fx.delaySync = false, fx.delayDiv = 10, fx.delayMidiTempo = false,
  fx.delayFeedback = 64, fx.delayWetTone = 0, fx.delayFeedbackTone = 64, fx.delayTaps = 3,
  fx.delayMix = 30;
  fx.delayPan = "off";
  fx.delayPanSpeed = 0, fx.delayPattern = false, fx.delayLeftCount = 1, fx.delayRightCount = 1,
  fx.delayPingPong = false, fx.delayLeftDiv = 10, fx.delayRightDiv = 10;
  fx.delayFirst = default_delay_first();
  fx.bbdTime = 160, fx.bbdStages = 4096, fx.bbdFilter = 3000, fx.bbdCompand = true,
  fx.bbdFeedback = 48, fx.bbdMix = 30, fx.bbdModDepth = 16, fx.bbdModRate = 0.55f;
  fx.reverbType = fx::reverb_type_name(1);
  fx.reverbPredelay = 20, fx.reverbTime = 2, fx.reverbSize = 64, fx.reverbDiffusion = 64,
  fx.reverbDensity = 64, fx.reverbErLevel = 64, fx.reverbModDepth = 32, fx.reverbModRate = 0.6f,
  fx.reverbWidth = 96, fx.reverbTone = 0, fx.reverbHiDamp = 64, fx.reverbLoDamp = 32,
  fx.reverbMix = 25, fx.reverbShimmerPitch = 12, fx.reverbShimmerFat = false;
  fx.rotaryMode = fx::default_rotary_mode();
  fx.rotarySpeed = 64, fx.rotaryCrossover = 800, fx.rotaryDepth = 64, fx.rotaryInertia = 40,
  fx.rotarySpread = 64, fx.rotaryMix = 80;
  fx.tremoloRate = 5, fx.tremoloDepth = 64, fx.tremoloMix = 100;
  fx.vibratoRate = 5, fx.vibratoDepth = 64, fx.vibratoMix = 100;
  fx.eqLowGain = 0, fx.eqLowFreq = 120, fx.eqP1Gain = 0, fx.eqP1Freq = 320, fx.eqP1Q = 1,
  fx.eqP2Gain = 0, fx.eqP2Freq = 1200, fx.eqP2Q = 1, fx.eqP3Gain = 0, fx.eqP3Freq = 3200,
  fx.eqP3Q = 1, fx.eqHighGain = 0, fx.eqHighFreq = 8000, fx.eqMix = 100;
  fx.wahMode = fx::wah_mode_name(0);
  fx.wahRate = 1.5f, fx.wahDepth = 0.8f, fx.wahCutoff = 1000, fx.wahQ = 5, fx.wahMix = 100;
  fx.ampPedal = fx::pedal_name(0), fx.ampModel = fx::amp_model_name(0), fx.ampCab = fx::cabinet_name(3);
  fx.ampDrive = 64, fx.ampPedalDrive = 40, fx.ampPedalTone = 0, fx.ampPedalLevel = 0,
  fx.ampBass = 0, fx.ampMid = 0, fx.ampTreble = 0, fx.ampPresence = 0, fx.ampDepth = 40,
  fx.ampMaster = 96, fx.ampSag = 64, fx.ampSpeaker = 40, fx.ampGate = 0, fx.ampOut = 0,
  fx.ampMix = 100, fx.ampCascade = true;
  return fx;
}

SynthParams synth_params_default() {
  SynthParams p;
  p.mods = {{"env2", "cutoff", 40.0f},  {"modwheel", "lfo1Rate", 8.0f},
            {"pitchbend", "pitch", 1.0f}, {"polyat", "cutoff", 32.0f},
            {"mpex", "cutoff", 32.0f},   {"mpey", "cutoff", 32.0f}};

  // Unused slots start switched off, so a fresh patch sounds only OSC 1 and 2.
  OscDto base = osc_default();
  base.on = false;
  p.oscs.assign(8, base);
  p.oscs[0].source = "saw";
  p.oscs[0].level = 1.0f;
  p.oscs[0].on = true;
  p.oscs[1].source = "sine";
  p.oscs[1].octave = 1;
  p.oscs[1].level = 0.5f;
  p.oscs[1].on = true;

  p.noise.assign(2, noise_default());
  p.solo = -1;
  p.algorithm = 1;
  p.modIndex = 1.0f;
  p.ringAmount = 0.0f;
  p.fmOn = true;
  p.ringOn = true;
  p.voices = 8;
  p.mono = false;
  p.glide = 0.0f;
  p.midiChannel = "omni";
  p.mpe = false;
  p.bendRange = 2.0f;
  p.globalPitch = 0.0f;
  p.tuning = "equal";
  p.tuningRoot = 0;
  p.tuningCents.assign(12, 0.0f);
  p.level = 64.0f;
  p.pan = 0.5f;
  p.analog = 0.0f;
  p.analogOn = true;
  p.dfilter = dfilter_default();
  p.afilter = {"mini", 16.0f, 128.0f, 0.0f, 0.0f, 0.0f, 100.0f, true};
  p.vca = {128.0f, 128.0f, 0.0f, 0.0f, 64.0f, 0.0f};
  p.fx = fx_settings_default();
  p.particle = particle_default();
  p.finalGain = 1.0f;
  p.arp = arp_default();
  p.seq = seq_default();

  p.lfos.assign(5, default_lfo());
  p.lfos[0].dest = "cutoff";
  p.lfos[0].amount = 800.0f;

  p.envs.assign(5, env_default());
  p.envs[1].attack = 0.005f;
  p.envs[1].decay = 0.15f;
  p.envs[1].sustain = 0.0f;
  return p;
}

GenDto gen_settings_default() {
  GenDto g;
  g.on = false;
  g.seed = 12345;
  g.autoMinutes = 0.0f;
  g.syncTempo = false;
  g.tempoRatio = 0.5f;
  g.syncDaw = false;
  // The panel's 0.6 scaled to percent in single precision: one step above 60.
  g.volume = 0.6f * 100.0f;
  g.mood = 10.0f;
  g.mix = {110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45};
  g.mute.assign(11, false);
  g.norev.assign(11, false);
  g.revMs = 5000;
  g.light = false;
  g.sea = true;
  return g;
}

ClsDto cls_settings_default() {
  ClsDto c;
  c.on = false;
  c.style = 1;
  c.ensemble = 0;
  c.seed = 2024;
  c.autoMinutes = 0.0f;
  c.syncTempo = false;
  c.tempoRatio = 1.0f;
  c.syncDaw = false;
  c.volume = 70.0f;
  c.mix = {55, 130, 70, 55, 170, 35, 160, 55, 80, 100};
  c.mute.assign(10, false);
  c.solo.assign(10, false);
  c.reverb = 100.0f;
  c.reverbOn = true;
  c.soundSet = "";
  return c;
}

}  // namespace tonewright

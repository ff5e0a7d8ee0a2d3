// The synthesizer's patch document `SynthParams` and every record of its
// family: the section records, the effects settings `FxDto`, the arpeggiator
// and sequencer, the FX preset file, the two players' settings and the
// listing summaries. Plain values in declaration order; readers, writers and
// defaults live beside them (patch_json.h, defaults.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonewright {

struct EnvDto {
  float delay = 0.0f;
  float attack = 0.01f;
  float hold = 0.0f;
  float decay = 0.1f;
  float sustain = 0.8f;
  float release = 0.2f;
  float attackCurve = 0.0f;
  float decayCurve = 0.0f;
  float releaseCurve = 0.0f;
  float quantize = 0.0f;
  bool legato = false;
  bool reset = false;
  bool freerun = false;
  bool invert = false;
  std::string envLoop = "off";
  std::string stageLoop = "delayAttack";
  float level = 128.0f;
  float velCurve = 0.0f;
  float velEnv = 0.0f;
  bool operator==(const EnvDto&) const = default;
};

struct OscDto {
  std::string source;
  std::string wtName;
  std::int32_t octave = 0;
  float tune = 0.0f;
  float ratio = 0.0f;
  float level = 0.0f;
  bool on = true;
  float pan = 0.5f;
  std::string mode;
  float width = 0.0f;
  std::string pitchMode;
  bool invert = false;
  float phase = 0.0f;
  float feedback = 0.0f;
  float keytrack = 0.0f;
  float initialLevel = 0.0f;
  float envLevel = 0.0f;
  std::string envSource;
  float velocity = 0.0f;
  float polyat = 0.0f;
  EnvDto env;
  float superDetune = 0.0f;
  float superMix = 0.0f;
  float ksDamping = 0.0f;
  float ksBrightness = 0.0f;
  float ksDispersion = 0.0f;
  float ksDecay = 0.0f;
  std::string ksExcite;
  bool ksSub = false;
  float dx7Algorithm = 0.0f;
  float dx7Feedback = 0.0f;
  std::vector<float> dx7Ratios;
  std::vector<float> dx7Levels;
  float dx7Decay = 0.0f;
  bool operator==(const OscDto&) const = default;
};

struct NoiseDto {
  bool on = false;
  std::string kind;
  float level = 0.0f;
  float pan = 0.0f;
  bool invert = false;
  float initialLevel = 0.0f;
  float envLevel = 0.0f;
  std::string envSource;
  float velocity = 0.0f;
  float polyat = 0.0f;
  EnvDto env;
  bool operator==(const NoiseDto&) const = default;
};

struct LfoDto {
  float rate = 0.0f;
  std::string wave;
  std::string dest;
  float amount = 0.0f;
  float delay = 0.0f;
  float fadeIn = 0.0f;
  float phase = 0.0f;
  float level = 0.0f;
  std::string trigSync;
  bool oneShot = false;
  float quantize = 0.0f;
  float smooth = 0.0f;
  bool sync = false;
  float div = 0.0f;
  bool midiTempo = false;
  float steps = 0.0f;
  bool semiLock = false;
  std::vector<float> stepValues;
  bool operator==(const LfoDto&) const = default;
};

struct ModDto {
  std::string source;
  std::string dest;
  float amount = 0.0f;
  bool operator==(const ModDto&) const = default;
};

struct DFilterDto {
  std::string kind;
  float morphDrive = 0.0f;
  float cutoff = 0.0f;
  float reso = 0.0f;
  float envAmt = 0.0f;
  float lfoAmt = 0.0f;
  float keytrack = 0.0f;
  float level = 0.0f;
  std::string drivePos;
  bool on = true;
  bool operator==(const DFilterDto&) const = default;
};

struct AFilterDto {
  std::string model;
  float preDrive = 0.0f;
  float cutoff = 0.0f;
  float reso = 0.0f;
  float envAmt = 0.0f;
  float lfoAmt = 0.0f;
  float keytrack = 0.0f;
  bool on = true;
  bool operator==(const AFilterDto&) const = default;
};

struct VcaDto {
  float oscsLevel = 0.0f;
  float vcaLevel = 0.0f;
  float initialLevel = 0.0f;
  float lfo3Amount = 0.0f;
  float velocityEnv = 0.0f;
  float polyat = 0.0f;
  bool operator==(const VcaDto&) const = default;
};

struct ParticleDto {
  bool on = true;
  float mix = 0.0f;
  float size = 0.5f;
  float density = 0.5f;
  float spread = 0.5f;
  float pitch = 0.5f;
  bool operator==(const ParticleDto&) const = default;
};

struct ArpDto {
  bool enabled = false;
  bool latch = false;
  std::uint64_t division = 0;
  std::string octaveMode;
  std::uint8_t octaveRange = 0;
  float gate = 0.0f;
  std::string mode;
  std::uint8_t length = 0;
  float tempo = 0.0f;
  float swing = 0.0f;
  float ratchet = 0.0f;
  float chance = 0.0f;
  bool midiTempo = false;
  bool operator==(const ArpDto&) const = default;
};

struct SeqStepDto {
  bool on = false;
  float note = 0.0f;
  float velocity = 0.8f;
  float gate = 60.0f;
  float chance = 100.0f;
  float ratchet = 1.0f;
  float nudge = 0.0f;
  float modValue = 0.0f;
  bool operator==(const SeqStepDto&) const = default;
};

// Every sequence that has been read holds kSeqTracks tracks of kSeqSteps steps.
inline constexpr std::size_t kSeqTracks = 8;
inline constexpr std::size_t kSeqSteps = 64;

struct SeqTrackDto {
  bool on = false;
  std::uint64_t length = 16;
  std::vector<SeqStepDto> steps;
  bool operator==(const SeqTrackDto&) const = default;
};

struct SeqDto {
  bool enabled = false;
  std::vector<SeqTrackDto> tracks;
  std::uint64_t division = 10;
  float swing = 50.0f;
  std::string direction = "forward";
  std::string name;
  std::string origin;
  bool latch = false;
  bool midiTempo = false;
  bool operator==(const SeqDto&) const = default;
};

// The effects rack's settings: the chain order, then the fourteen effects.
// Names and numbers are held as read; the engine bridge clamps and parses.
struct FxDto {
  std::vector<std::string> order;
  bool chorusOn = false;
  std::string chorusMode;
  float chorusRate = 0, chorusDepth = 0, chorusOffset = 0, chorusFeedback = 0, chorusMix = 0;
  bool flangerOn = false;
  float flangerRate = 0, flangerDepth = 0, flangerOffset = 0, flangerFeedback = 0, flangerMix = 0;
  bool phaserOn = false;
  float phaserRate = 0, phaserDepth = 0, phaserOffset = 0, phaserFeedback = 0, phaserStages = 0,
        phaserMix = 0;
  bool distOn = false;
  float distDrive = 0, distTone = 0, distAsym = 0, distCurve = 0, distOutput = 0, distMix = 0;
  bool lofiOn = false;
  float lofiBits = 0, lofiRate = 0, lofiTone = 0, lofiMix = 0;
  bool delayOn = false;
  float delayTime = 0;
  bool delaySync = false;
  float delayDiv = 0;
  bool delayMidiTempo = false;
  float delayFeedback = 0, delayWetTone = 0, delayFeedbackTone = 0, delayTaps = 0, delayMix = 0;
  std::string delayPan;
  float delayPanSpeed = 0;
  bool delayPattern = false;
  float delayLeftCount = 0, delayRightCount = 0;
  bool delayPingPong = false;
  float delayLeftDiv = 0, delayRightDiv = 0;
  std::string delayFirst;
  bool bbdOn = false;
  float bbdTime = 0, bbdStages = 0, bbdFilter = 0;
  bool bbdCompand = false;
  float bbdFeedback = 0, bbdMix = 0, bbdModDepth = 0, bbdModRate = 0;
  bool reverbOn = false;
  std::string reverbType;
  float reverbPredelay = 0, reverbTime = 0, reverbSize = 0, reverbDiffusion = 0,
        reverbDensity = 0, reverbErLevel = 0, reverbModDepth = 0, reverbModRate = 0,
        reverbWidth = 0, reverbTone = 0, reverbHiDamp = 0, reverbLoDamp = 0, reverbMix = 0,
        reverbShimmerPitch = 0;
  bool reverbShimmerFat = false;
  bool rotaryOn = false;
  std::string rotaryMode;
  float rotarySpeed = 0, rotaryCrossover = 0, rotaryDepth = 0, rotaryInertia = 0,
        rotarySpread = 0, rotaryMix = 0;
  bool tremoloOn = false;
  float tremoloRate = 0, tremoloDepth = 0, tremoloMix = 0;
  bool vibratoOn = false;
  float vibratoRate = 0, vibratoDepth = 0, vibratoMix = 0;
  bool eqOn = false;
  float eqLowGain = 0, eqLowFreq = 0, eqP1Gain = 0, eqP1Freq = 0, eqP1Q = 0, eqP2Gain = 0,
        eqP2Freq = 0, eqP2Q = 0, eqP3Gain = 0, eqP3Freq = 0, eqP3Q = 0, eqHighGain = 0,
        eqHighFreq = 0, eqMix = 0;
  bool wahOn = false;
  std::string wahMode;
  float wahRate = 0, wahDepth = 0, wahCutoff = 0, wahQ = 0, wahMix = 0;
  bool ampOn = false;
  std::string ampPedal, ampModel, ampCab;
  float ampDrive = 0, ampPedalDrive = 0, ampPedalTone = 0, ampPedalLevel = 0, ampBass = 0,
        ampMid = 0, ampTreble = 0, ampPresence = 0, ampDepth = 0, ampMaster = 0, ampSag = 0,
        ampSpeaker = 0, ampGate = 0, ampOut = 0, ampMix = 0;
  bool ampCascade = false;
  bool operator==(const FxDto&) const = default;
};

struct SynthParams {
  std::vector<ModDto> mods;
  std::vector<OscDto> oscs;
  std::vector<NoiseDto> noise;
  std::int32_t solo = -1;
  std::uint8_t algorithm = 1;
  float modIndex = 1.0f;
  float ringAmount = 0.0f;
  bool fmOn = true;
  bool ringOn = true;
  std::uint8_t voices = 8;
  bool mono = false;
  float glide = 0.0f;
  std::string midiChannel;
  bool mpe = false;
  float bendRange = 2.0f;
  float globalPitch = 0.0f;
  std::string tuning;
  std::uint8_t tuningRoot = 0;
  std::vector<float> tuningCents;
  float level = 64.0f;
  float pan = 0.5f;
  float analog = 0.0f;
  bool analogOn = true;
  DFilterDto dfilter;
  AFilterDto afilter;
  VcaDto vca;
  FxDto fx;
  ParticleDto particle;
  float finalGain = 1.0f;
  ArpDto arp;
  SeqDto seq;
  std::vector<LfoDto> lfos;
  std::vector<EnvDto> envs;
  bool operator==(const SynthParams&) const = default;
};

// One FX preset file ("tonewright-fxpreset", version 1).
struct FxPreset {
  std::string format;
  std::uint32_t version = 0;
  std::string name;
  std::string category;
  std::string mood;
  std::string note;
  FxDto fx;
  ParticleDto particle;
  bool operator==(const FxPreset&) const = default;
};

// The generative player's settings, in the panel's units.
struct GenDto {
  bool on = false;
  std::uint32_t seed = 0;
  float autoMinutes = 0.0f;
  bool syncTempo = false;
  float tempoRatio = 0.0f;
  bool syncDaw = false;
  float volume = 0.0f;
  float mood = 0.0f;
  std::vector<float> mix;
  std::vector<bool> mute;
  std::vector<bool> norev;
  std::uint32_t revMs = 0;
  bool light = false;
  bool sea = false;
  std::vector<std::string> patches;
  bool operator==(const GenDto&) const = default;
};

// The classical player's settings, in the panel's units.
struct ClsDto {
  bool on = false;
  std::uint32_t style = 0;
  std::uint32_t ensemble = 0;
  std::uint32_t seed = 0;
  float autoMinutes = 0.0f;
  bool syncTempo = false;
  float tempoRatio = 0.0f;
  bool syncDaw = false;
  float volume = 0.0f;
  std::vector<float> mix;
  std::vector<bool> mute;
  std::vector<bool> solo;
  float reverb = 0.0f;
  bool reverbOn = false;
  std::vector<std::string> patches;
  std::string soundSet;
  bool operator==(const ClsDto&) const = default;
};

// Listing summaries: the few members of a patch text that the library's
// feature flags need. Read from text only, never written.
struct OscT {
  bool on = true;
  float level = 0.0f;
  std::string source;
  bool operator==(const OscT&) const = default;
};
struct NoiseT {
  bool on = false;
  float level = 0.0f;
  bool operator==(const NoiseT&) const = default;
};
struct AFilterT {
  bool on = true;
  bool operator==(const AFilterT&) const = default;
};
struct FxT {
  bool reverbOn = false;
  std::string reverbType;
  bool operator==(const FxT&) const = default;
};
// A section with a switch: the arpeggiator and sequencer spell it `enabled`,
// the particle layer `on`; both are kept as read.
struct SwitchT {
  bool on = false;
  bool enabled = false;
  bool operator==(const SwitchT&) const = default;
};
struct Traits {
  std::vector<OscT> oscs;
  std::vector<NoiseT> noise;
  AFilterT afilter;
  FxT fx;
  SwitchT arp;
  SwitchT seq;
  SwitchT particle;
  bool fmOn = true;
  float modIndex = 0.0f;
  std::uint32_t algorithm = 0;
  bool operator==(const Traits&) const = default;
};

}  // namespace tonewright

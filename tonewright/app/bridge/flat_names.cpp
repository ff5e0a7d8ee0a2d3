#include "tonewright/app/bridge/flat_names.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tonewright/app/bridge/numbers.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/patch/defaults.h"

namespace tonewright {
namespace bridge {

std::optional<FamilyName> family_name(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = name.substr(prefix.size());
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0 || digits == rest.size()) return std::nullopt;
  auto n = parse_u64(rest.substr(0, digits), false);
  if (!n) return std::nullopt;
  return FamilyName{*n, rest.substr(digits)};
}

}  // namespace bridge

namespace {

using bridge::at_least;
using bridge::clampf;
using bridge::saturate;

// How a number is stored in its field.
enum class Conv : std::uint8_t {
  Switch,      // true above 0.5
  Range,       // lo..hi
  Min,         // raised to lo
  AsReceived,  // unchanged
  RoundRange,  // rounded, then lo..hi
  Round,       // rounded, no range
};

template <class T>
struct Field {
  std::string_view suffix;
  float T::*number = nullptr;
  bool T::*toggle = nullptr;
  Conv conv = Conv::AsReceived;
  float lo = 0, hi = 0;
};

template <class T>
constexpr Field<T> num(std::string_view suffix, float T::*m, Conv c = Conv::AsReceived, float lo = 0, float hi = 0) {
  return Field<T>{suffix, m, nullptr, c, lo, hi};
}
template <class T>
constexpr Field<T> range(std::string_view suffix, float T::*m, float lo, float hi) {
  return num(suffix, m, Conv::Range, lo, hi);
}
template <class T>
constexpr Field<T> min(std::string_view suffix, float T::*m, float lo) {
  return num(suffix, m, Conv::Min, lo);
}
template <class T>
constexpr Field<T> sw(std::string_view suffix, bool T::*m) {
  return Field<T>{suffix, nullptr, m, Conv::Switch};
}

float convert(Conv c, float lo, float hi, float v) {
  switch (c) {
    case Conv::Range:
      return clampf(v, lo, hi);
    case Conv::Min:
      return at_least(v, lo);
    case Conv::RoundRange:
      return clampf(std::round(v), lo, hi);
    case Conv::Round:
      return std::round(v);
    default:
      return v;
  }
}

// True when the table has the suffix; the field is then set.
template <class T, std::size_t N>
bool apply(const std::array<Field<T>, N>& table, T& record, std::string_view suffix, float v) {
  for (const Field<T>& f : table) {
    if (f.suffix != suffix) continue;
    if (f.toggle) record.*f.toggle = v > 0.5f;
    else record.*f.number = convert(f.conv, f.lo, f.hi, v);
    return true;
  }
  return false;
}

const std::array<Field<EnvDto>, 17> kEnvFields = {
    min("Delay", &EnvDto::delay, 0),
    min("Attack", &EnvDto::attack, 0.0001f),
    min("Hold", &EnvDto::hold, 0),
    min("Decay", &EnvDto::decay, 0.0001f),
    range("Sustain", &EnvDto::sustain, 0, 1),
    min("Release", &EnvDto::release, 0.0001f),
    range("AttackCurve", &EnvDto::attackCurve, -64, 64),
    range("DecayCurve", &EnvDto::decayCurve, -64, 64),
    range("ReleaseCurve", &EnvDto::releaseCurve, -64, 64),
    range("Quantize", &EnvDto::quantize, 0, 128),
    range("Level", &EnvDto::level, 0, 128),
    range("VelCurve", &EnvDto::velCurve, -64, 64),
    range("VelEnv", &EnvDto::velEnv, -64, 64),
    sw("Legato", &EnvDto::legato),
    sw("Reset", &EnvDto::reset),
    sw("Freerun", &EnvDto::freerun),
    sw("Invert", &EnvDto::invert),
};

// The oscillator's own envelope, by the same rules under "Env" names.
const std::array<Field<EnvDto>, 6> kSourceEnvFields = {
    min("EnvDelay", &EnvDto::delay, 0),          min("EnvAttack", &EnvDto::attack, 0.0001f),
    min("EnvHold", &EnvDto::hold, 0),            min("EnvDecay", &EnvDto::decay, 0.0001f),
    range("EnvSustain", &EnvDto::sustain, 0, 1), min("EnvRelease", &EnvDto::release, 0.0001f),
};

const std::array<Field<LfoDto>, 14> kLfoFields = {
    range("Rate", &LfoDto::rate, 0.001f, 200),
    num("Amount", &LfoDto::amount),
    range("Delay", &LfoDto::delay, 0, 60),
    range("FadeIn", &LfoDto::fadeIn, 0, 600),
    range("Phase", &LfoDto::phase, 0, 360),
    range("Level", &LfoDto::level, 0, 1),
    range("Quantize", &LfoDto::quantize, 0, 32),
    range("Smooth", &LfoDto::smooth, 0, 1),
    num("Div", &LfoDto::div, Conv::RoundRange, 0, 23),
    range("Steps", &LfoDto::steps, 2, 64),
    sw("OneShot", &LfoDto::oneShot),
    sw("Sync", &LfoDto::sync),
    sw("MidiTempo", &LfoDto::midiTempo),
    sw("SemiLock", &LfoDto::semiLock),
};

// `Octave`, `Ring`, the operator lists and the envelope are set in code.
const std::array<Field<OscDto>, 24> kOscFields = {
    sw("On", &OscDto::on),
    range("Tune", &OscDto::tune, -100, 100),
    num("Ratio", &OscDto::ratio),
    num("Level", &OscDto::level),
    range("Pan", &OscDto::pan, 0, 1),
    range("Width", &OscDto::width, 0, 128),
    range("Phase", &OscDto::phase, 0, 360),
    sw("Invert", &OscDto::invert),
    range("Feedback", &OscDto::feedback, 0, 100),
    range("Keytrack", &OscDto::keytrack, -200, 200),
    range("InitialLevel", &OscDto::initialLevel, 0, 128),
    range("EnvLevel", &OscDto::envLevel, -128, 128),
    range("Velocity", &OscDto::velocity, -64, 64),
    range("Polyat", &OscDto::polyat, -64, 64),
    range("SuperDetune", &OscDto::superDetune, 0, 1),
    range("SuperMix", &OscDto::superMix, 0, 1),
    range("KsDamping", &OscDto::ksDamping, 0, 1),
    range("KsBrightness", &OscDto::ksBrightness, 0, 1),
    range("KsDispersion", &OscDto::ksDispersion, 0, 1),
    range("KsDecay", &OscDto::ksDecay, 0, 1),
    sw("KsSub", &OscDto::ksSub),
    range("Dx7Algorithm", &OscDto::dx7Algorithm, 0, 31),
    range("Dx7Feedback", &OscDto::dx7Feedback, 0, 1),
    range("Dx7Decay", &OscDto::dx7Decay, 0, 1),
};

const std::array<Field<NoiseDto>, 8> kNoiseFields = {
    sw("On", &NoiseDto::on),
    sw("Invert", &NoiseDto::invert),
    range("Level", &NoiseDto::level, 0, 1),
    range("Pan", &NoiseDto::pan, 0, 1),
    range("InitialLevel", &NoiseDto::initialLevel, 0, 128),
    range("EnvLevel", &NoiseDto::envLevel, -128, 128),
    range("Velocity", &NoiseDto::velocity, -64, 64),
    range("Polyat", &NoiseDto::polyat, -64, 64),
};

const std::array<Field<SeqStepDto>, 8> kStepFields = {
    sw("On", &SeqStepDto::on),
    range("Note", &SeqStepDto::note, -24, 24),
    range("Velocity", &SeqStepDto::velocity, 0, 1),
    range("Gate", &SeqStepDto::gate, 5, 150),
    range("Chance", &SeqStepDto::chance, 0, 100),
    range("Ratchet", &SeqStepDto::ratchet, 1, 4),
    range("Nudge", &SeqStepDto::nudge, 0, 50),
    range("Mod", &SeqStepDto::modValue, -1, 1),
};

// Top-level float and switch names of the document and its single sections.
const std::array<Field<SynthParams>, 13> kTopFields = {
    num("modIndex", &SynthParams::modIndex),
    range("ringAmount", &SynthParams::ringAmount, 0, 1),
    range("glide", &SynthParams::glide, 0, 5),
    range("globalPitch", &SynthParams::globalPitch, -24, 24),
    range("level", &SynthParams::level, 0, 128),
    num("pan", &SynthParams::pan),
    range("analog", &SynthParams::analog, 0, 1),
    range("finalGain", &SynthParams::finalGain, 0, 2),
    sw("fmOn", &SynthParams::fmOn),
    sw("ringOn", &SynthParams::ringOn),
    sw("mono", &SynthParams::mono),
    sw("mpe", &SynthParams::mpe),
    sw("analogOn", &SynthParams::analogOn),
};

const std::array<Field<DFilterDto>, 7> kDFilterFields = {
    range("dFilterMorph", &DFilterDto::morphDrive, 0, 128), range("dFilterCutoff", &DFilterDto::cutoff, 0, 128),
    range("dFilterReso", &DFilterDto::reso, 0, 128),        range("dFilterLevel", &DFilterDto::level, 0, 128),
    range("dFilterEnvAmt", &DFilterDto::envAmt, -64, 64),   range("dFilterLfoAmt", &DFilterDto::lfoAmt, -64, 64),
    range("dFilterKeytrack", &DFilterDto::keytrack, -200, 200),
};

const std::array<Field<AFilterDto>, 6> kAFilterFields = {
    range("aFilterPreDrive", &AFilterDto::preDrive, 0, 128), range("aFilterCutoff", &AFilterDto::cutoff, 0, 128),
    range("aFilterReso", &AFilterDto::reso, 0, 128),         range("aFilterEnvAmt", &AFilterDto::envAmt, -64, 64),
    range("aFilterLfoAmt", &AFilterDto::lfoAmt, -64, 64),    range("aFilterKeytrack", &AFilterDto::keytrack, -200, 200),
};

const std::array<Field<VcaDto>, 6> kVcaFields = {
    range("vcaOscsLevel", &VcaDto::oscsLevel, 0, 128),     range("vcaLevel", &VcaDto::vcaLevel, 0, 128),
    range("vcaInitialLevel", &VcaDto::initialLevel, 0, 128), range("vcaLfo3Amount", &VcaDto::lfo3Amount, -64, 64),
    range("vcaVelocityEnv", &VcaDto::velocityEnv, -64, 64), range("vcaPolyat", &VcaDto::polyat, -64, 64),
};

const std::array<Field<ParticleDto>, 6> kParticleFields = {
    range("particleMix", &ParticleDto::mix, 0, 1),         range("particleSize", &ParticleDto::size, 0, 1),
    range("particleDensity", &ParticleDto::density, 0, 1), range("particleSpread", &ParticleDto::spread, 0, 1),
    range("particlePitch", &ParticleDto::pitch, 0, 1),     sw("particleOn", &ParticleDto::on),
};

const std::array<Field<ArpDto>, 6> kArpFields = {
    range("arpGate", &ArpDto::gate, 5, 150),    range("arpTempo", &ArpDto::tempo, 30, 240),
    range("arpSwing", &ArpDto::swing, 25, 75),  range("arpRatchet", &ArpDto::ratchet, 0, 127),
    range("arpChance", &ArpDto::chance, 0, 100), sw("arpMidiTempo", &ArpDto::midiTempo),
};

const std::array<Field<SeqDto>, 4> kSeqFields = {
    sw("seqOn", &SeqDto::enabled),
    sw("seqLatch", &SeqDto::latch),
    sw("seqMidiTempo", &SeqDto::midiTempo),
    range("seqSwing", &SeqDto::swing, 25, 75),
};

// `fx` and the key with its first letter raised; stored as received unless
// listed with a range.
const std::array<Field<FxDto>, 107> kFxFields = {
    num("fxChorusRate", &FxDto::chorusRate),
    num("fxChorusDepth", &FxDto::chorusDepth),
    num("fxChorusOffset", &FxDto::chorusOffset),
    num("fxChorusFeedback", &FxDto::chorusFeedback),
    num("fxChorusMix", &FxDto::chorusMix),
    num("fxFlangerRate", &FxDto::flangerRate),
    num("fxFlangerDepth", &FxDto::flangerDepth),
    num("fxFlangerOffset", &FxDto::flangerOffset),
    num("fxFlangerFeedback", &FxDto::flangerFeedback),
    num("fxFlangerMix", &FxDto::flangerMix),
    num("fxPhaserRate", &FxDto::phaserRate),
    num("fxPhaserDepth", &FxDto::phaserDepth),
    num("fxPhaserOffset", &FxDto::phaserOffset),
    num("fxPhaserFeedback", &FxDto::phaserFeedback),
    num("fxPhaserStages", &FxDto::phaserStages),
    num("fxPhaserMix", &FxDto::phaserMix),
    num("fxDistDrive", &FxDto::distDrive),
    num("fxDistTone", &FxDto::distTone),
    num("fxDistAsym", &FxDto::distAsym),
    num("fxDistCurve", &FxDto::distCurve),
    num("fxDistOutput", &FxDto::distOutput),
    num("fxDistMix", &FxDto::distMix),
    num("fxLofiBits", &FxDto::lofiBits),
    num("fxLofiRate", &FxDto::lofiRate),
    num("fxLofiTone", &FxDto::lofiTone),
    num("fxLofiMix", &FxDto::lofiMix),
    num("fxDelayTime", &FxDto::delayTime),
    num("fxDelayDiv", &FxDto::delayDiv, Conv::RoundRange, 0, 23),
    num("fxDelayFeedback", &FxDto::delayFeedback),
    num("fxDelayWetTone", &FxDto::delayWetTone),
    num("fxDelayFeedbackTone", &FxDto::delayFeedbackTone),
    num("fxDelayTaps", &FxDto::delayTaps),
    num("fxDelayMix", &FxDto::delayMix),
    range("fxDelayPanSpeed", &FxDto::delayPanSpeed, 0, 128),
    num("fxDelayLeftCount", &FxDto::delayLeftCount, Conv::RoundRange, 0, 8),
    num("fxDelayRightCount", &FxDto::delayRightCount, Conv::RoundRange, 0, 8),
    num("fxDelayLeftDiv", &FxDto::delayLeftDiv, Conv::RoundRange, 0, 23),
    num("fxDelayRightDiv", &FxDto::delayRightDiv, Conv::RoundRange, 0, 23),
    sw("fxDelaySync", &FxDto::delaySync),
    sw("fxDelayMidiTempo", &FxDto::delayMidiTempo),
    range("fxBbdTime", &FxDto::bbdTime, 5, 500),
    num("fxBbdStages", &FxDto::bbdStages, Conv::Round),
    range("fxBbdFilter", &FxDto::bbdFilter, 600, 10000),
    range("fxBbdFeedback", &FxDto::bbdFeedback, 0, 128),
    range("fxBbdMix", &FxDto::bbdMix, 0, 100),
    range("fxBbdModDepth", &FxDto::bbdModDepth, 0, 128),
    range("fxBbdModRate", &FxDto::bbdModRate, 0.05f, 10),
    num("fxReverbPredelay", &FxDto::reverbPredelay),
    num("fxReverbTime", &FxDto::reverbTime),
    num("fxReverbSize", &FxDto::reverbSize),
    num("fxReverbDiffusion", &FxDto::reverbDiffusion),
    num("fxReverbDensity", &FxDto::reverbDensity),
    num("fxReverbErLevel", &FxDto::reverbErLevel),
    num("fxReverbModDepth", &FxDto::reverbModDepth),
    num("fxReverbModRate", &FxDto::reverbModRate),
    num("fxReverbWidth", &FxDto::reverbWidth),
    num("fxReverbTone", &FxDto::reverbTone),
    num("fxReverbHiDamp", &FxDto::reverbHiDamp),
    num("fxReverbLoDamp", &FxDto::reverbLoDamp),
    num("fxReverbMix", &FxDto::reverbMix),
    num("fxReverbShimmerPitch", &FxDto::reverbShimmerPitch, Conv::RoundRange, -24, 24),
    num("fxRotarySpeed", &FxDto::rotarySpeed),
    num("fxRotaryCrossover", &FxDto::rotaryCrossover),
    num("fxRotaryDepth", &FxDto::rotaryDepth),
    num("fxRotaryInertia", &FxDto::rotaryInertia),
    num("fxRotarySpread", &FxDto::rotarySpread),
    num("fxRotaryMix", &FxDto::rotaryMix),
    num("fxTremoloRate", &FxDto::tremoloRate),
    num("fxTremoloDepth", &FxDto::tremoloDepth),
    num("fxTremoloMix", &FxDto::tremoloMix),
    num("fxVibratoRate", &FxDto::vibratoRate),
    num("fxVibratoDepth", &FxDto::vibratoDepth),
    num("fxVibratoMix", &FxDto::vibratoMix),
    range("fxEqLowGain", &FxDto::eqLowGain, -24, 24),
    range("fxEqLowFreq", &FxDto::eqLowFreq, 20, 1000),
    range("fxEqP1Gain", &FxDto::eqP1Gain, -24, 24),
    range("fxEqP1Freq", &FxDto::eqP1Freq, 20, 8000),
    range("fxEqP1Q", &FxDto::eqP1Q, 0.1f, 10),
    range("fxEqP2Gain", &FxDto::eqP2Gain, -24, 24),
    range("fxEqP2Freq", &FxDto::eqP2Freq, 100, 12000),
    range("fxEqP2Q", &FxDto::eqP2Q, 0.1f, 10),
    range("fxEqP3Gain", &FxDto::eqP3Gain, -24, 24),
    range("fxEqP3Freq", &FxDto::eqP3Freq, 500, 16000),
    range("fxEqP3Q", &FxDto::eqP3Q, 0.1f, 10),
    range("fxEqHighGain", &FxDto::eqHighGain, -24, 24),
    range("fxEqHighFreq", &FxDto::eqHighFreq, 1000, 16000),
    range("fxEqMix", &FxDto::eqMix, 0, 100),
    num("fxWahRate", &FxDto::wahRate),
    num("fxWahDepth", &FxDto::wahDepth),
    num("fxWahCutoff", &FxDto::wahCutoff),
    num("fxWahQ", &FxDto::wahQ),
    num("fxWahMix", &FxDto::wahMix),
    num("fxAmpDrive", &FxDto::ampDrive),
    num("fxAmpPedalDrive", &FxDto::ampPedalDrive),
    num("fxAmpPedalTone", &FxDto::ampPedalTone),
    num("fxAmpPedalLevel", &FxDto::ampPedalLevel),
    num("fxAmpBass", &FxDto::ampBass),
    num("fxAmpMid", &FxDto::ampMid),
    num("fxAmpTreble", &FxDto::ampTreble),
    num("fxAmpPresence", &FxDto::ampPresence),
    num("fxAmpDepth", &FxDto::ampDepth),
    num("fxAmpMaster", &FxDto::ampMaster),
    num("fxAmpSag", &FxDto::ampSag),
    num("fxAmpSpeaker", &FxDto::ampSpeaker),
    num("fxAmpGate", &FxDto::ampGate),
    num("fxAmpOut", &FxDto::ampOut),
    num("fxAmpMix", &FxDto::ampMix),
};

std::string unknown_parameter(std::string_view name) { return "unknown parameter: " + std::string(name); }

// A track count or length: rounded, 0 (also from a negative value) becoming 1, capped at 64.
std::uint64_t track_length(float v) { return static_cast<std::uint64_t>(clampf(std::round(v), 1, 64)); }

void fill_tracks(SeqDto& seq) {
  while (seq.tracks.size() < kSeqTracks) seq.tracks.push_back(seq_track_default());
}
void fill_steps(SeqTrackDto& track) {
  while (track.steps.size() < kSeqSteps) track.steps.push_back(seq_step_default());
}

Refusal set_env(SynthParams& d, const bridge::FamilyName& n, float v) {
  if (n.number == 0) return "ENV numbers start at 1";
  if (n.number > d.envs.size()) return "no ENV " + std::to_string(n.number);
  if (!apply(kEnvFields, d.envs[n.number - 1], n.suffix, v)) return "unknown ENV field: " + std::string(n.suffix);
  return std::nullopt;
}

Refusal set_lfo(SynthParams& d, const bridge::FamilyName& n, float v) {
  if (n.number == 0) return "LFO numbers start at 1";
  if (n.number > d.lfos.size()) return "no LFO " + std::to_string(n.number);
  if (!apply(kLfoFields, d.lfos[n.number - 1], n.suffix, v)) return "unknown LFO field: " + std::string(n.suffix);
  return std::nullopt;
}

// `Dx7Ratio` k or `Dx7Level` k: the operator list filled up to six entries.
bool set_operator(OscDto& o, std::string_view suffix, float v) {
  if (suffix.size() <= 8) return false;
  const bool ratio = suffix.starts_with("Dx7Ratio");
  if (!ratio && !suffix.starts_with("Dx7Level")) return false;
  auto k = bridge::parse_u64(suffix.substr(8));
  if (!k || *k < 1 || *k > 6) return false;
  std::vector<float>& list = ratio ? o.dx7Ratios : o.dx7Levels;
  while (list.size() < 6) list.push_back(ratio ? 1.0f : 0.8f);
  list[*k - 1] = ratio ? clampf(v, 0.5f, 15) : clampf(v, 0, 1);
  return true;
}

Refusal set_osc(SynthParams& d, const bridge::FamilyName& n, float v) {
  if (n.number == 0) return "oscillator numbers start at 1";
  if (n.number == 9 || n.number == 10) return set_noise_number_field(d, n.number - 9, n.suffix, v);
  if (n.number > d.oscs.size()) return "no oscillator " + std::to_string(n.number);
  OscDto& o = d.oscs[n.number - 1];
  if (n.suffix == "Octave") {
    o.octave = static_cast<std::int32_t>(clampf(std::round(v), -4, 4));
  } else if (n.suffix == "Ring") {
    d.ringAmount = clampf(v, 0, 1);
  } else if (!apply(kOscFields, o, n.suffix, v) && !apply(kSourceEnvFields, o.env, n.suffix, v) &&
             !set_operator(o, n.suffix, v)) {
    return "unknown oscillator field: " + std::string(n.suffix);
  }
  return std::nullopt;
}

Refusal set_noise(SynthParams& d, const bridge::FamilyName& n, float v) {
  if (n.number != 1 && n.number != 2) return "noise oscillators are 1 and 2";
  if (d.noise.size() < 2) d.noise.push_back(noise_default());
  return set_noise_number_field(d, n.number - 1, n.suffix, v);
}

Refusal set_track(SynthParams& d, const bridge::FamilyName& n, float v) {
  if (n.number < 1 || n.number > kSeqTracks) return "sequencer tracks are 1 to 8";
  fill_tracks(d.seq);
  SeqTrackDto& track = d.seq.tracks[n.number - 1];
  if (n.suffix == "Length") track.length = track_length(v);
  else if (n.suffix == "On") track.on = v > 0.5f;
  else return "unknown sequencer track field: " + std::string(n.suffix);
  return std::nullopt;
}

// `seqStep` t `_` s Field; none when the name is not of that form.
std::optional<Refusal> set_step(SynthParams& d, std::string_view name, float v) {
  if (!name.starts_with("seqStep")) return std::nullopt;
  std::string_view rest = name.substr(7);
  std::size_t bar = rest.find('_');
  if (bar == std::string_view::npos) return std::nullopt;
  auto t = bridge::parse_u64(rest.substr(0, bar));
  if (!t) return std::nullopt;
  rest = rest.substr(bar + 1);
  std::size_t digits = 0;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  auto s = bridge::parse_u64(rest.substr(0, digits), false);
  std::string_view suffix = rest.substr(digits);
  if (*t < 1 || *t > kSeqTracks) return Refusal("sequencer tracks are 1 to 8");
  if (!s || *s < 1 || *s > kSeqSteps) return Refusal("a track has 64 steps");
  fill_tracks(d.seq);
  SeqTrackDto& track = d.seq.tracks[*t - 1];
  fill_steps(track);
  if (!apply(kStepFields, track.steps[*s - 1], suffix, v))
    return Refusal("unknown sequencer step field: " + std::string(suffix));
  return Refusal();
}

// The names that set one field on every step or track at once.
bool set_whole_sequence(SynthParams& d, std::string_view name, float v) {
  float SeqStepDto::*field = nullptr;
  float lo = 0, hi = 0;
  if (name == "seqGate") field = &SeqStepDto::gate, lo = 5, hi = 150;
  else if (name == "seqChance") field = &SeqStepDto::chance, lo = 0, hi = 100;
  else if (name == "seqVelocity") field = &SeqStepDto::velocity, lo = 0, hi = 1;
  else if (name != "seqLength") return false;
  fill_tracks(d.seq);
  for (SeqTrackDto& track : d.seq.tracks) {
    fill_steps(track);
    if (!field) {
      track.length = track_length(v);
      continue;
    }
    for (SeqStepDto& step : track.steps) step.*field = clampf(v, lo, hi);
  }
  return true;
}

// The top-level names whose fields are integers or need a rule of their own.
bool set_top_integer(SynthParams& d, std::string_view name, float v) {
  if (name == "solo") {
    d.solo = v < 0 ? -1 : static_cast<std::int32_t>(clampf(std::round(v), 0, 9));
  } else if (name == "bendRange") {
    d.bendRange = std::min(std::fabs(v), 24.0f);
  } else if (name == "algorithm") {
    d.algorithm = saturate<std::uint8_t>(clampf(v, 0, 69));
  } else if (name == "voices") {
    d.voices = saturate<std::uint8_t>(clampf(v, 1, 16));
  } else if (name == "tuningRoot") {
    const std::int32_t r = saturate<std::int32_t>(std::round(v));
    d.tuningRoot = static_cast<std::uint8_t>(((r % 12) + 12) % 12);
  } else if (name == "arpLength") {
    d.arp.length = saturate<std::uint8_t>(std::round(clampf(v, 0, 32)));
  } else if (name == "arpOctaveRange") {
    d.arp.octaveRange = saturate<std::uint8_t>(std::round(clampf(v, 1, 6)));
  } else if (name == "arpDivision") {
    d.arp.division = std::min<std::uint64_t>(saturate<std::uint64_t>(at_least(v, 0)), 17);
  } else if (name == "seqDivision") {
    d.seq.division = std::min<std::uint64_t>(saturate<std::uint64_t>(at_least(std::round(v), 0)), 17);
  } else {
    return false;
  }
  return true;
}

bool set_top(SynthParams& d, std::string_view name, float v) {
  return set_top_integer(d, name, v) || apply(kTopFields, d, name, v) ||
         apply(kDFilterFields, d.dfilter, name, v) || apply(kAFilterFields, d.afilter, name, v) ||
         apply(kVcaFields, d.vca, name, v) || apply(kParticleFields, d.particle, name, v) ||
         apply(kArpFields, d.arp, name, v) || apply(kSeqFields, d.seq, name, v) ||
         set_whole_sequence(d, name, v) || apply(kFxFields, d.fx, name, v);
}

std::optional<Refusal> set_tuning_cent(SynthParams& d, std::string_view name, float v) {
  if (!name.starts_with("tuningCent")) return std::nullopt;
  auto n = bridge::parse_u64(name.substr(10));
  if (!n) return std::nullopt;
  if (*n < 1 || *n > 12) return Refusal("tuning degrees are 1-12");
  d.tuningCents.resize(12, 0.0f);
  d.tuningCents[*n - 1] = clampf(v, -100, 100);
  return Refusal();
}

}  // namespace

Refusal set_noise_number_field(SynthParams& d, std::size_t index, std::string_view field, float value) {
  while (d.noise.size() < 2) d.noise.push_back(noise_default());
  if (index >= d.noise.size()) return "noise oscillators are OSC 9 and OSC 10";
  NoiseDto& n = d.noise[index];
  if (!apply(kNoiseFields, n, field, value) && !apply(kSourceEnvFields, n.env, field, value))
    return "unknown noise oscillator field: " + std::string(field);
  return std::nullopt;
}

Refusal set_param(SynthParams& d, std::string_view name, float value) {
  // A host or a script can hand over NaN, which no field can hold; infinities
  // become the nearest float, as every writer would store them anyway.
  if (std::isnan(value)) return "the value is not a number";
  const float v = std::clamp(value, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());

  if (auto n = bridge::family_name(name, "env")) return set_env(d, *n, v);
  if (auto n = bridge::family_name(name, "lfo")) return set_lfo(d, *n, v);
  if (auto n = bridge::family_name(name, "osc")) return set_osc(d, *n, v);
  if (auto n = bridge::family_name(name, "noise")) return set_noise(d, *n, v);
  if (auto n = bridge::family_name(name, "seqTrack")) return set_track(d, *n, v);
  if (auto r = set_step(d, name, v)) return *r;
  if (set_top(d, name, v)) return std::nullopt;
  if (auto r = set_tuning_cent(d, name, v)) return *r;
  return unknown_parameter(name);
}

}  // namespace tonewright

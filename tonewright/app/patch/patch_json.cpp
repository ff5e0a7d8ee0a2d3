#include "tonewright/app/patch/patch_json.h"

#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/machine_reverb.h"

namespace tonewright {

namespace json = tramsel::base::json;
using json::from_default;
using json::Record;

namespace {

// `fx` takes its own road: the member is read whole as a value, rewritten
// from machine reverbs and impulse chains, and only then read as FxDto.
// From text, a fault of that last step is reported just after the value.
struct FxCodec {
  static bool read(json::Reader& in, FxDto& out) {
    Json value;
    if (!in.read_value(value)) return false;
    auto fx = deserialize_fx_settings_from_value(value);
    if (!fx) return in.fail(fx.error().message);
    out = std::move(*fx);
    return true;
  }
  static void write(json::Writer& w, const FxDto& fx) { json::Codec<FxDto>::write(w, fx); }
  static Json to_value(const FxDto& fx) { return json::Codec<FxDto>::to_value(fx); }
};

// A sequence's lists have a fixed shape once read: surplus entries are
// dropped and missing ones filled with defaults.
template <class T, std::size_t N, T (*make)()>
struct FixedCountCodec {
  static bool read(json::Reader& in, std::vector<T>& out) {
    if (!json::ListCodec<T>::read(in, out)) return false;
    if (out.size() > N) out.resize(N);
    while (out.size() < N) out.push_back(make());
    return true;
  }
  static void write(json::Writer& w, const std::vector<T>& v) { json::ListCodec<T>::write(w, v); }
  static Json to_value(const std::vector<T>& v) { return json::ListCodec<T>::to_value(v); }
};

using StepsCodec = FixedCountCodec<SeqStepDto, kSeqSteps, seq_step_default>;
using TracksCodec = FixedCountCodec<SeqTrackDto, kSeqTracks, seq_track_default>;

}  // namespace

// ------------------------------------------------------------ section records

const Record<EnvDto>& json_record(std::type_identity<EnvDto>) {
  static const Record<EnvDto> r = Record<EnvDto>("EnvDto")
                                      .defaults(env_default)
                                      .field("delay", &EnvDto::delay, from_default)
                                      .field("attack", &EnvDto::attack, from_default)
                                      .field("hold", &EnvDto::hold, from_default)
                                      .field("decay", &EnvDto::decay, from_default)
                                      .field("sustain", &EnvDto::sustain, from_default)
                                      .field("release", &EnvDto::release, from_default)
                                      .field("attackCurve", &EnvDto::attackCurve, from_default)
                                      .field("decayCurve", &EnvDto::decayCurve, from_default)
                                      .field("releaseCurve", &EnvDto::releaseCurve, from_default)
                                      .field("quantize", &EnvDto::quantize, from_default)
                                      .field("legato", &EnvDto::legato, from_default)
                                      .field("reset", &EnvDto::reset, from_default)
                                      .field("freerun", &EnvDto::freerun, from_default)
                                      .field("invert", &EnvDto::invert, from_default)
                                      .field("envLoop", &EnvDto::envLoop, from_default)
                                      .field("stageLoop", &EnvDto::stageLoop, from_default)
                                      .field("level", &EnvDto::level, from_default)
                                      .field("velCurve", &EnvDto::velCurve, from_default)
                                      .field("velEnv", &EnvDto::velEnv, from_default);
  return r;
}

// A missing key takes the value below, which for `env` and `superMix` is not
// the record default's (osc_default): patches stored without them read so.
// The four 0..1 amounts take the middle of their range; read as 64 they
// would sit at the range's top (widest detune, brightest, longest strings).
const Record<OscDto>& json_record(std::type_identity<OscDto>) {
  static const Record<OscDto> r = Record<OscDto>("OscDto")
                                      .field("source", &OscDto::source)
                                      .field("wtName", &OscDto::wtName, "")
                                      .field("octave", &OscDto::octave)
                                      .field("tune", &OscDto::tune)
                                      .field("ratio", &OscDto::ratio)
                                      .field("level", &OscDto::level)
                                      .field("on", &OscDto::on, true)
                                      .field("pan", &OscDto::pan, 0.5f)
                                      .field("mode", &OscDto::mode, default_osc_mode())
                                      .field("width", &OscDto::width, 64.0f)
                                      .field("pitchMode", &OscDto::pitchMode, default_osc_pitch_mode())
                                      .field("invert", &OscDto::invert, false)
                                      .field("phase", &OscDto::phase, 0.0f)
                                      .field("feedback", &OscDto::feedback, 0.0f)
                                      .field("keytrack", &OscDto::keytrack, 100.0f)
                                      .field("initialLevel", &OscDto::initialLevel, 128.0f)
                                      .field("envLevel", &OscDto::envLevel, 0.0f)
                                      .field("envSource", &OscDto::envSource, default_osc_env_source())
                                      .field("velocity", &OscDto::velocity, 0.0f)
                                      .field("polyat", &OscDto::polyat, 0.0f)
                                      .field("env", &OscDto::env, env_default())
                                      .field("superDetune", &OscDto::superDetune, 0.5f)
                                      .field("superMix", &OscDto::superMix, 0.3f)
                                      .field("ksDamping", &OscDto::ksDamping, 0.3f)
                                      .field("ksBrightness", &OscDto::ksBrightness, 0.5f)
                                      .field("ksDispersion", &OscDto::ksDispersion, 0.3f)
                                      .field("ksDecay", &OscDto::ksDecay, 0.5f)
                                      .field("ksExcite", &OscDto::ksExcite, default_osc_ks_excite())
                                      .field("ksSub", &OscDto::ksSub, false)
                                      .field("dx7Algorithm", &OscDto::dx7Algorithm, 0.0f)
                                      .field("dx7Feedback", &OscDto::dx7Feedback, 0.3f)
                                      .field("dx7Ratios", &OscDto::dx7Ratios, default_osc_dx7_ratios())
                                      .field("dx7Levels", &OscDto::dx7Levels, default_osc_dx7_levels())
                                      .field("dx7Decay", &OscDto::dx7Decay, 0.5f)
                                      .alias("superSpread", "superDetune")
                                      .alias("superMangle", "superMix");
  return r;
}

const Record<NoiseDto>& json_record(std::type_identity<NoiseDto>) {
  static const Record<NoiseDto> r = Record<NoiseDto>("NoiseDto")
                                        .defaults(noise_default)
                                        .field("on", &NoiseDto::on, from_default)
                                        .field("kind", &NoiseDto::kind, from_default)
                                        .field("level", &NoiseDto::level, from_default)
                                        .field("pan", &NoiseDto::pan, from_default)
                                        .field("invert", &NoiseDto::invert, from_default)
                                        .field("initialLevel", &NoiseDto::initialLevel, from_default)
                                        .field("envLevel", &NoiseDto::envLevel, from_default)
                                        .field("envSource", &NoiseDto::envSource, from_default)
                                        .field("velocity", &NoiseDto::velocity, from_default)
                                        .field("polyat", &NoiseDto::polyat, from_default)
                                        .field("env", &NoiseDto::env, from_default);
  return r;
}

const Record<LfoDto>& json_record(std::type_identity<LfoDto>) {
  static const Record<LfoDto> r = Record<LfoDto>("LfoDto")
                                      .field("rate", &LfoDto::rate)
                                      .field("wave", &LfoDto::wave)
                                      .field("dest", &LfoDto::dest)
                                      .field("amount", &LfoDto::amount)
                                      .field("delay", &LfoDto::delay, 0.0f)
                                      .field("fadeIn", &LfoDto::fadeIn, 0.0f)
                                      .field("phase", &LfoDto::phase, 0.0f)
                                      .field("level", &LfoDto::level, 1.0f)
                                      .field("trigSync", &LfoDto::trigSync, default_lfo_trig_sync())
                                      .field("oneShot", &LfoDto::oneShot, false)
                                      .field("quantize", &LfoDto::quantize, 0.0f)
                                      .field("smooth", &LfoDto::smooth, 0.0f)
                                      .field("sync", &LfoDto::sync, false)
                                      .field("div", &LfoDto::div, 10.0f)
                                      .field("midiTempo", &LfoDto::midiTempo, false)
                                      .field("steps", &LfoDto::steps, 8.0f)
                                      .field("semiLock", &LfoDto::semiLock, false)
                                      .field("stepValues", &LfoDto::stepValues, std::vector<float>{});
  return r;
}

const Record<ModDto>& json_record(std::type_identity<ModDto>) {
  static const Record<ModDto> r = Record<ModDto>("ModDto")
                                      .field("source", &ModDto::source)
                                      .field("dest", &ModDto::dest)
                                      .field("amount", &ModDto::amount);
  return r;
}

const Record<DFilterDto>& json_record(std::type_identity<DFilterDto>) {
  static const Record<DFilterDto> r = Record<DFilterDto>("DFilterDto")
                                          .field("kind", &DFilterDto::kind)
                                          .field("morphDrive", &DFilterDto::morphDrive)
                                          .field("cutoff", &DFilterDto::cutoff)
                                          .field("reso", &DFilterDto::reso)
                                          .field("envAmt", &DFilterDto::envAmt)
                                          .field("lfoAmt", &DFilterDto::lfoAmt)
                                          .field("keytrack", &DFilterDto::keytrack)
                                          .field("level", &DFilterDto::level)
                                          .field("drivePos", &DFilterDto::drivePos)
                                          .field("on", &DFilterDto::on, true);
  return r;
}

const Record<AFilterDto>& json_record(std::type_identity<AFilterDto>) {
  static const Record<AFilterDto> r = Record<AFilterDto>("AFilterDto")
                                          .field("model", &AFilterDto::model, default_afilter_model())
                                          .field("preDrive", &AFilterDto::preDrive)
                                          .field("cutoff", &AFilterDto::cutoff)
                                          .field("reso", &AFilterDto::reso)
                                          .field("envAmt", &AFilterDto::envAmt)
                                          .field("lfoAmt", &AFilterDto::lfoAmt)
                                          .field("keytrack", &AFilterDto::keytrack)
                                          .field("on", &AFilterDto::on, true);
  return r;
}

const Record<VcaDto>& json_record(std::type_identity<VcaDto>) {
  static const Record<VcaDto> r = Record<VcaDto>("VcaDto")
                                      .field("oscsLevel", &VcaDto::oscsLevel)
                                      .field("vcaLevel", &VcaDto::vcaLevel)
                                      .field("initialLevel", &VcaDto::initialLevel)
                                      .field("lfo3Amount", &VcaDto::lfo3Amount)
                                      .field("velocityEnv", &VcaDto::velocityEnv)
                                      .field("polyat", &VcaDto::polyat);
  return r;
}

const Record<ParticleDto>& json_record(std::type_identity<ParticleDto>) {
  static const Record<ParticleDto> r = Record<ParticleDto>("ParticleDto")
                                           .defaults(particle_default)
                                           .field("on", &ParticleDto::on, from_default)
                                           .field("mix", &ParticleDto::mix, from_default)
                                           .field("size", &ParticleDto::size, from_default)
                                           .field("density", &ParticleDto::density, from_default)
                                           .field("spread", &ParticleDto::spread, from_default)
                                           .field("pitch", &ParticleDto::pitch, from_default);
  return r;
}

const Record<ArpDto>& json_record(std::type_identity<ArpDto>) {
  static const Record<ArpDto> r = Record<ArpDto>("ArpDto")
                                      .field("enabled", &ArpDto::enabled)
                                      .field("latch", &ArpDto::latch)
                                      .field("division", &ArpDto::division)
                                      .field("octaveMode", &ArpDto::octaveMode)
                                      .field("octaveRange", &ArpDto::octaveRange)
                                      .field("gate", &ArpDto::gate)
                                      .field("mode", &ArpDto::mode)
                                      .field("length", &ArpDto::length)
                                      .field("tempo", &ArpDto::tempo)
                                      .field("swing", &ArpDto::swing)
                                      .field("ratchet", &ArpDto::ratchet)
                                      .field("chance", &ArpDto::chance)
                                      .field("midiTempo", &ArpDto::midiTempo, false);
  return r;
}

const Record<SeqStepDto>& json_record(std::type_identity<SeqStepDto>) {
  static const Record<SeqStepDto> r = Record<SeqStepDto>("SeqStepDto")
                                          .defaults(seq_step_default)
                                          .field("on", &SeqStepDto::on, from_default)
                                          .field("note", &SeqStepDto::note, from_default)
                                          .field("velocity", &SeqStepDto::velocity, from_default)
                                          .field("gate", &SeqStepDto::gate, from_default)
                                          .field("chance", &SeqStepDto::chance, from_default)
                                          .field("ratchet", &SeqStepDto::ratchet, from_default)
                                          .field("nudge", &SeqStepDto::nudge, from_default)
                                          .field("modValue", &SeqStepDto::modValue, from_default);
  return r;
}

const Record<SeqTrackDto>& json_record(std::type_identity<SeqTrackDto>) {
  static const Record<SeqTrackDto> r = Record<SeqTrackDto>("SeqTrackDto")
                                           .defaults(seq_track_default)
                                           .field("on", &SeqTrackDto::on, from_default)
                                           .field<json::UsizeCodec>("length", &SeqTrackDto::length, from_default)
                                           .field<StepsCodec>("steps", &SeqTrackDto::steps, from_default);
  return r;
}

const Record<SeqDto>& json_record(std::type_identity<SeqDto>) {
  static const Record<SeqDto> r = Record<SeqDto>("SeqDto")
                                      .defaults(seq_default)
                                      .field("enabled", &SeqDto::enabled, from_default)
                                      .field<TracksCodec>("tracks", &SeqDto::tracks, from_default)
                                      .field<json::UsizeCodec>("division", &SeqDto::division, from_default)
                                      .field("swing", &SeqDto::swing, from_default)
                                      .field("direction", &SeqDto::direction, from_default)
                                      .field("name", &SeqDto::name, from_default)
                                      .field("origin", &SeqDto::origin, from_default)
                                      .field("latch", &SeqDto::latch, from_default)
                                      .field("midiTempo", &SeqDto::midiTempo, from_default);
  return r;
}

// ------------------------------------------------------------ effects

const Record<FxDto>& json_record(std::type_identity<FxDto>) {
  static const Record<FxDto> r = [] {
    Record<FxDto> f("FxDto");
    f.defaults(fx_settings_default);
    f.field("order", &FxDto::order, from_default);
    f.field("chorusOn", &FxDto::chorusOn, from_default);
    f.field("chorusMode", &FxDto::chorusMode, from_default);
    f.field("chorusRate", &FxDto::chorusRate, from_default);
    f.field("chorusDepth", &FxDto::chorusDepth, from_default);
    f.field("chorusOffset", &FxDto::chorusOffset, from_default);
    f.field("chorusFeedback", &FxDto::chorusFeedback, from_default);
    f.field("chorusMix", &FxDto::chorusMix, from_default);
    f.field("flangerOn", &FxDto::flangerOn, from_default);
    f.field("flangerRate", &FxDto::flangerRate, from_default);
    f.field("flangerDepth", &FxDto::flangerDepth, from_default);
    f.field("flangerOffset", &FxDto::flangerOffset, from_default);
    f.field("flangerFeedback", &FxDto::flangerFeedback, from_default);
    f.field("flangerMix", &FxDto::flangerMix, from_default);
    f.field("phaserOn", &FxDto::phaserOn, from_default);
    f.field("phaserRate", &FxDto::phaserRate, from_default);
    f.field("phaserDepth", &FxDto::phaserDepth, from_default);
    f.field("phaserOffset", &FxDto::phaserOffset, from_default);
    f.field("phaserFeedback", &FxDto::phaserFeedback, from_default);
    f.field("phaserStages", &FxDto::phaserStages, from_default);
    f.field("phaserMix", &FxDto::phaserMix, from_default);
    f.field("distOn", &FxDto::distOn, from_default);
    f.field("distDrive", &FxDto::distDrive, from_default);
    f.field("distTone", &FxDto::distTone, from_default);
    f.field("distAsym", &FxDto::distAsym, from_default);
    f.field("distCurve", &FxDto::distCurve, from_default);
    f.field("distOutput", &FxDto::distOutput, from_default);
    f.field("distMix", &FxDto::distMix, from_default);
    f.field("lofiOn", &FxDto::lofiOn, from_default);
    f.field("lofiBits", &FxDto::lofiBits, from_default);
    f.field("lofiRate", &FxDto::lofiRate, from_default);
    f.field("lofiTone", &FxDto::lofiTone, from_default);
    f.field("lofiMix", &FxDto::lofiMix, from_default);
    f.field("delayOn", &FxDto::delayOn, from_default);
    f.field("delayTime", &FxDto::delayTime, from_default);
    f.field("delaySync", &FxDto::delaySync, from_default);
    f.field("delayDiv", &FxDto::delayDiv, from_default);
    f.field("delayMidiTempo", &FxDto::delayMidiTempo, from_default);
    f.field("delayFeedback", &FxDto::delayFeedback, from_default);
    f.field("delayWetTone", &FxDto::delayWetTone, from_default);
    f.field("delayFeedbackTone", &FxDto::delayFeedbackTone, from_default);
    f.field("delayTaps", &FxDto::delayTaps, from_default);
    f.field("delayMix", &FxDto::delayMix, from_default);
    f.field("delayPan", &FxDto::delayPan, from_default);
    f.field("delayPanSpeed", &FxDto::delayPanSpeed, from_default);
    f.field("delayPattern", &FxDto::delayPattern, from_default);
    f.field("delayLeftCount", &FxDto::delayLeftCount, from_default);
    f.field("delayRightCount", &FxDto::delayRightCount, from_default);
    f.field("delayPingPong", &FxDto::delayPingPong, from_default);
    f.field("delayLeftDiv", &FxDto::delayLeftDiv, from_default);
    f.field("delayRightDiv", &FxDto::delayRightDiv, from_default);
    f.field("delayFirst", &FxDto::delayFirst, from_default);
    f.field("bbdOn", &FxDto::bbdOn, from_default);
    f.field("bbdTime", &FxDto::bbdTime, from_default);
    f.field("bbdStages", &FxDto::bbdStages, from_default);
    f.field("bbdFilter", &FxDto::bbdFilter, from_default);
    f.field("bbdCompand", &FxDto::bbdCompand, from_default);
    f.field("bbdFeedback", &FxDto::bbdFeedback, from_default);
    f.field("bbdMix", &FxDto::bbdMix, from_default);
    f.field("bbdModDepth", &FxDto::bbdModDepth, from_default);
    f.field("bbdModRate", &FxDto::bbdModRate, from_default);
    f.field("reverbOn", &FxDto::reverbOn, from_default);
    f.field("reverbType", &FxDto::reverbType, from_default);
    f.field("reverbPredelay", &FxDto::reverbPredelay, from_default);
    f.field("reverbTime", &FxDto::reverbTime, from_default);
    f.field("reverbSize", &FxDto::reverbSize, from_default);
    f.field("reverbDiffusion", &FxDto::reverbDiffusion, from_default);
    f.field("reverbDensity", &FxDto::reverbDensity, from_default);
    f.field("reverbErLevel", &FxDto::reverbErLevel, from_default);
    f.field("reverbModDepth", &FxDto::reverbModDepth, from_default);
    f.field("reverbModRate", &FxDto::reverbModRate, from_default);
    f.field("reverbWidth", &FxDto::reverbWidth, from_default);
    f.field("reverbTone", &FxDto::reverbTone, from_default);
    f.field("reverbHiDamp", &FxDto::reverbHiDamp, from_default);
    f.field("reverbLoDamp", &FxDto::reverbLoDamp, from_default);
    f.field("reverbMix", &FxDto::reverbMix, from_default);
    f.field("reverbShimmerPitch", &FxDto::reverbShimmerPitch, from_default);
    f.field("reverbShimmerFat", &FxDto::reverbShimmerFat, from_default);
    f.field("rotaryOn", &FxDto::rotaryOn, from_default);
    f.field("rotaryMode", &FxDto::rotaryMode, from_default);
    f.field("rotarySpeed", &FxDto::rotarySpeed, from_default);
    f.field("rotaryCrossover", &FxDto::rotaryCrossover, from_default);
    f.field("rotaryDepth", &FxDto::rotaryDepth, from_default);
    f.field("rotaryInertia", &FxDto::rotaryInertia, from_default);
    f.field("rotarySpread", &FxDto::rotarySpread, from_default);
    f.field("rotaryMix", &FxDto::rotaryMix, from_default);
    f.field("tremoloOn", &FxDto::tremoloOn, from_default);
    f.field("tremoloRate", &FxDto::tremoloRate, from_default);
    f.field("tremoloDepth", &FxDto::tremoloDepth, from_default);
    f.field("tremoloMix", &FxDto::tremoloMix, from_default);
    f.field("vibratoOn", &FxDto::vibratoOn, from_default);
    f.field("vibratoRate", &FxDto::vibratoRate, from_default);
    f.field("vibratoDepth", &FxDto::vibratoDepth, from_default);
    f.field("vibratoMix", &FxDto::vibratoMix, from_default);
    f.field("eqOn", &FxDto::eqOn, from_default);
    f.field("eqLowGain", &FxDto::eqLowGain, from_default);
    f.field("eqLowFreq", &FxDto::eqLowFreq, from_default);
    f.field("eqP1Gain", &FxDto::eqP1Gain, from_default);
    f.field("eqP1Freq", &FxDto::eqP1Freq, from_default);
    f.field("eqP1Q", &FxDto::eqP1Q, from_default);
    f.field("eqP2Gain", &FxDto::eqP2Gain, from_default);
    f.field("eqP2Freq", &FxDto::eqP2Freq, from_default);
    f.field("eqP2Q", &FxDto::eqP2Q, from_default);
    f.field("eqP3Gain", &FxDto::eqP3Gain, from_default);
    f.field("eqP3Freq", &FxDto::eqP3Freq, from_default);
    f.field("eqP3Q", &FxDto::eqP3Q, from_default);
    f.field("eqHighGain", &FxDto::eqHighGain, from_default);
    f.field("eqHighFreq", &FxDto::eqHighFreq, from_default);
    f.field("eqMix", &FxDto::eqMix, from_default);
    f.field("wahOn", &FxDto::wahOn, from_default);
    f.field("wahMode", &FxDto::wahMode, from_default);
    f.field("wahRate", &FxDto::wahRate, from_default);
    f.field("wahDepth", &FxDto::wahDepth, from_default);
    f.field("wahCutoff", &FxDto::wahCutoff, from_default);
    f.field("wahQ", &FxDto::wahQ, from_default);
    f.field("wahMix", &FxDto::wahMix, from_default);
    f.field("ampOn", &FxDto::ampOn, from_default);
    f.field("ampPedal", &FxDto::ampPedal, from_default);
    f.field("ampModel", &FxDto::ampModel, from_default);
    f.field("ampCab", &FxDto::ampCab, from_default);
    f.field("ampDrive", &FxDto::ampDrive, from_default);
    f.field("ampPedalDrive", &FxDto::ampPedalDrive, from_default);
    f.field("ampPedalTone", &FxDto::ampPedalTone, from_default);
    f.field("ampPedalLevel", &FxDto::ampPedalLevel, from_default);
    f.field("ampBass", &FxDto::ampBass, from_default);
    f.field("ampMid", &FxDto::ampMid, from_default);
    f.field("ampTreble", &FxDto::ampTreble, from_default);
    f.field("ampPresence", &FxDto::ampPresence, from_default);
    f.field("ampDepth", &FxDto::ampDepth, from_default);
    f.field("ampMaster", &FxDto::ampMaster, from_default);
    f.field("ampSag", &FxDto::ampSag, from_default);
    f.field("ampSpeaker", &FxDto::ampSpeaker, from_default);
    f.field("ampGate", &FxDto::ampGate, from_default);
    f.field("ampOut", &FxDto::ampOut, from_default);
    f.field("ampMix", &FxDto::ampMix, from_default);
    f.field("ampCascade", &FxDto::ampCascade, from_default);
    return f;
  }();
  return r;
}

// ------------------------------------------------------------ the document

const Record<SynthParams>& json_record(std::type_identity<SynthParams>) {
  // Every member left out keeps the init patch's value.
  static const Record<SynthParams> r = Record<SynthParams>("SynthParams")
                                           .defaults(synth_params_default)
                                           .field("mods", &SynthParams::mods, from_default)
                                           .field("oscs", &SynthParams::oscs, from_default)
                                           .field("noise", &SynthParams::noise, from_default)
                                           .field("solo", &SynthParams::solo, from_default)
                                           .field("algorithm", &SynthParams::algorithm, from_default)
                                           .field("modIndex", &SynthParams::modIndex, from_default)
                                           .field("ringAmount", &SynthParams::ringAmount, from_default)
                                           .field("fmOn", &SynthParams::fmOn, from_default)
                                           .field("ringOn", &SynthParams::ringOn, from_default)
                                           .field("voices", &SynthParams::voices, from_default)
                                           .field("mono", &SynthParams::mono, from_default)
                                           .field("glide", &SynthParams::glide, from_default)
                                           .field("midiChannel", &SynthParams::midiChannel, from_default)
                                           .field("mpe", &SynthParams::mpe, from_default)
                                           .field("bendRange", &SynthParams::bendRange, from_default)
                                           .field("globalPitch", &SynthParams::globalPitch, from_default)
                                           .field("tuning", &SynthParams::tuning, from_default)
                                           .field("tuningRoot", &SynthParams::tuningRoot, from_default)
                                           .field("tuningCents", &SynthParams::tuningCents, from_default)
                                           .field("level", &SynthParams::level, from_default)
                                           .field("pan", &SynthParams::pan, from_default)
                                           .field("analog", &SynthParams::analog, from_default)
                                           .field("analogOn", &SynthParams::analogOn, from_default)
                                           .field("dfilter", &SynthParams::dfilter, from_default)
                                           .field("afilter", &SynthParams::afilter, from_default)
                                           .field("vca", &SynthParams::vca, from_default)
                                           .field<FxCodec>("fx", &SynthParams::fx, from_default)
                                           .field("particle", &SynthParams::particle, from_default)
                                           .field("finalGain", &SynthParams::finalGain, from_default)
                                           .field("arp", &SynthParams::arp, from_default)
                                           .field("seq", &SynthParams::seq, from_default)
                                           .field("lfos", &SynthParams::lfos, from_default)
                                           .field("envs", &SynthParams::envs, from_default);
  return r;
}

const Record<FxPreset>& json_record(std::type_identity<FxPreset>) {
  static const Record<FxPreset> r = Record<FxPreset>("FxPreset")
                                        .field("format", &FxPreset::format)
                                        .field("version", &FxPreset::version)
                                        .field("name", &FxPreset::name)
                                        .field("category", &FxPreset::category)
                                        .field("mood", &FxPreset::mood, "")
                                        .field("note", &FxPreset::note, "")
                                        .field<FxCodec>("fx", &FxPreset::fx)
                                        .field("particle", &FxPreset::particle, particle_default());
  return r;
}

// ------------------------------------------------------------ players

const Record<GenDto>& json_record(std::type_identity<GenDto>) {
  static const Record<GenDto> r = Record<GenDto>("GenDto")
                                      .defaults(gen_settings_default)
                                      .field("on", &GenDto::on, from_default)
                                      .field("seed", &GenDto::seed, from_default)
                                      .field("autoMinutes", &GenDto::autoMinutes, from_default)
                                      .field("syncTempo", &GenDto::syncTempo, from_default)
                                      .field("tempoRatio", &GenDto::tempoRatio, from_default)
                                      .field("syncDaw", &GenDto::syncDaw, from_default)
                                      .field("volume", &GenDto::volume, from_default)
                                      .field("mood", &GenDto::mood, from_default)
                                      .field("mix", &GenDto::mix, from_default)
                                      .field("mute", &GenDto::mute, from_default)
                                      .field("norev", &GenDto::norev, from_default)
                                      .field("revMs", &GenDto::revMs, from_default)
                                      .field("light", &GenDto::light, from_default)
                                      .field("sea", &GenDto::sea, from_default)
                                      .field("patches", &GenDto::patches, from_default);
  return r;
}

const Record<ClsDto>& json_record(std::type_identity<ClsDto>) {
  static const Record<ClsDto> r = Record<ClsDto>("ClsDto")
                                      .defaults(cls_settings_default)
                                      .field("on", &ClsDto::on, from_default)
                                      .field("style", &ClsDto::style, from_default)
                                      .field("ensemble", &ClsDto::ensemble, from_default)
                                      .field("seed", &ClsDto::seed, from_default)
                                      .field("autoMinutes", &ClsDto::autoMinutes, from_default)
                                      .field("syncTempo", &ClsDto::syncTempo, from_default)
                                      .field("tempoRatio", &ClsDto::tempoRatio, from_default)
                                      .field("syncDaw", &ClsDto::syncDaw, from_default)
                                      .field("volume", &ClsDto::volume, from_default)
                                      .field("mix", &ClsDto::mix, from_default)
                                      .field("mute", &ClsDto::mute, from_default)
                                      .field("solo", &ClsDto::solo, from_default)
                                      .field("reverb", &ClsDto::reverb, from_default)
                                      .field("reverbOn", &ClsDto::reverbOn, from_default)
                                      .field("patches", &ClsDto::patches, from_default)
                                      .field("soundSet", &ClsDto::soundSet, from_default);
  return r;
}

// ------------------------------------------------------------ listing summaries

const Record<OscT>& json_record(std::type_identity<OscT>) {
  static const Record<OscT> r = Record<OscT>("OscT")
                                    .field("on", &OscT::on, true)
                                    .field("level", &OscT::level, 0.0f)
                                    .field("source", &OscT::source, "");
  return r;
}

const Record<NoiseT>& json_record(std::type_identity<NoiseT>) {
  static const Record<NoiseT> r =
      Record<NoiseT>("NoiseT").field("on", &NoiseT::on, false).field("level", &NoiseT::level, 0.0f);
  return r;
}

const Record<AFilterT>& json_record(std::type_identity<AFilterT>) {
  static const Record<AFilterT> r = Record<AFilterT>("AFilterT").field("on", &AFilterT::on, true);
  return r;
}

const Record<FxT>& json_record(std::type_identity<FxT>) {
  static const Record<FxT> r =
      Record<FxT>("FxT").field("reverbOn", &FxT::reverbOn, false).field("reverbType", &FxT::reverbType, "");
  return r;
}

const Record<SwitchT>& json_record(std::type_identity<SwitchT>) {
  static const Record<SwitchT> r =
      Record<SwitchT>("SwitchT").field("on", &SwitchT::on, false).field("enabled", &SwitchT::enabled, false);
  return r;
}

const Record<Traits>& json_record(std::type_identity<Traits>) {
  static const Record<Traits> r = Record<Traits>("Traits")
                                      .field("oscs", &Traits::oscs, std::vector<OscT>{})
                                      .field("noise", &Traits::noise, std::vector<NoiseT>{})
                                      .field("afilter", &Traits::afilter, AFilterT{})
                                      .field("fx", &Traits::fx, FxT{})
                                      .field("arp", &Traits::arp, SwitchT{})
                                      .field("seq", &Traits::seq, SwitchT{})
                                      .field("particle", &Traits::particle, SwitchT{})
                                      .field("fmOn", &Traits::fmOn, true)
                                      .field("modIndex", &Traits::modIndex, 0.0f)
                                      .field("algorithm", &Traits::algorithm, 0u);
  return r;
}

// ------------------------------------------------------------ entry points

ReadResult<SynthParams> read_synth_params_text(std::string_view text) {
  return json::read_text<SynthParams>(text);
}

ReadResult<SynthParams> read_synth_params_json(const Json& params) {
  return json::read_value<SynthParams>(params);
}

ReadResult<SynthParams> read_synth_params_value(const Json& args) {
  static const Json null;
  const Json* params = args.is_object() ? args.find("params") : nullptr;
  auto r = read_synth_params_json(params ? *params : null);
  if (!r) return json::Error{"params: " + r.error().message};
  return r;
}

std::string write_synth_params_compact(const SynthParams& params) { return json::write_compact(params); }
Json synth_params_to_value(const SynthParams& params) { return json::to_value(params); }

ReadResult<std::vector<ModDto>> read_mod_value(const Json& mods) {
  return json::read_value<std::vector<ModDto>>(mods);
}

ReadResult<FxDto> deserialize_fx_settings_from_value(const Json& fx) {
  Json mapped = fx;
  map_machine_reverb(mapped);
  return json::read_value<FxDto>(mapped);
}

Json fx_to_value(const FxDto& fx) { return json::to_value(fx); }

ReadResult<SeqDto> read_seq_value(const Json& seq) { return json::read_value<SeqDto>(seq); }
ReadResult<SeqDto> read_seq_text(std::string_view text) { return json::read_text<SeqDto>(text); }
Json seq_to_value(const SeqDto& seq) { return json::to_value(seq); }
Json seq_track_to_value(const SeqTrackDto& track) { return json::to_value(track); }
Json seq_step_to_value(const SeqStepDto& step) { return json::to_value(step); }
std::string write_seq_pretty(const SeqDto& seq) { return json::write_pretty(seq); }

ReadResult<FxPreset> read_fx_preset_text(std::string_view text) { return json::read_text<FxPreset>(text); }
std::string write_fx_preset_pretty(const FxPreset& preset) { return json::write_pretty(preset); }

ReadResult<GenDto> read_gen_settings_text(std::string_view text) { return json::read_text<GenDto>(text); }
ReadResult<ClsDto> read_cls_settings_text(std::string_view text) { return json::read_text<ClsDto>(text); }

ReadResult<Traits> read_traits_text(std::string_view text) { return json::read_text<Traits>(text); }

void value_map_put_groups(Json& reply, const std::vector<std::uint32_t>& groups) {
  reply.set("groups", json::to_value(groups));
}

void value_map_put_beat(Json& reply, std::uint64_t beat) { reply.set("beat", Json(beat)); }

}  // namespace tonewright

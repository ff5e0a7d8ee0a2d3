#include "caverla/engine/src/preset/preset_json.h"

#include <algorithm>

#include "base/text/text.h"

namespace caverla {

using json::from_default;

// The tables below are made on first use and never destroyed: a plug-in
// thread may still read them while a quitting host runs the exit handlers.

// ---------------------------------------------------------------- enumerations

const json::Enum<LayerKind>& json_enum(std::type_identity<LayerKind>) {
  static const json::Enum<LayerKind>& e = *new json::Enum<LayerKind>{
      {"reverb", LayerKind::Reverb}, {"echo", LayerKind::Echo}, {"ir", LayerKind::Ir},
      {"t246", LayerKind::T246},     {"l480", LayerKind::L480}, {"l224", LayerKind::L224},
      {"rev7", LayerKind::Rev7},     {"p80", LayerKind::P80},   {"mv4", LayerKind::Mv4},
  };
  return e;
}

const json::Enum<Route>& json_enum(std::type_identity<Route>) {
  static const json::Enum<Route>& e = *new json::Enum<Route>{{"serial", Route::Serial}, {"parallel", Route::Parallel}};
  return e;
}

const json::Enum<ReverbType>& json_enum(std::type_identity<ReverbType>) {
  // "lush" is read as the Lush algorithm too; "lx224" is what is written.
  static const json::Enum<ReverbType>& e = *new json::Enum<ReverbType>{
      {"room", ReverbType::Room},       {"hall", ReverbType::Hall},       {"plate", ReverbType::Plate},
      {"chamber", ReverbType::Chamber}, {"moorer", ReverbType::Moorer},   {"shimmer", ReverbType::Shimmer},
      {"lush", ReverbType::Lx224, false}, {"lx224", ReverbType::Lx224},
  };
  return e;
}

const json::Enum<EchoPan>& json_enum(std::type_identity<EchoPan>) {
  static const json::Enum<EchoPan>& e = *new json::Enum<EchoPan>{{"off", EchoPan::Off}, {"bounce", EchoPan::Bounce}, {"pan", EchoPan::Pan}};
  return e;
}

const json::Enum<EchoFirst>& json_enum(std::type_identity<EchoFirst>) {
  static const json::Enum<EchoFirst>& e = *new json::Enum<EchoFirst>{
      {"left", EchoFirst::Left}, {"right", EchoFirst::Right}, {"random", EchoFirst::Random}};
  return e;
}

const json::Enum<T246Program>& json_enum(std::type_identity<T246Program>) {
  static const json::Enum<T246Program>& e = *new json::Enum<T246Program>{{"s", T246Program::S}, {"m", T246Program::M}, {"l", T246Program::L},
                                         {"e", T246Program::E}, {"n", T246Program::N}};
  return e;
}

const json::Enum<L480Family>& json_enum(std::type_identity<L480Family>) {
  static const json::Enum<L480Family>& e = *new json::Enum<L480Family>{
      {"hall", L480Family::Hall},   {"room", L480Family::Room},         {"plate", L480Family::Plate},
      {"space", L480Family::Space}, {"ambience", L480Family::Ambience}, {"effect", L480Family::Effect},
  };
  return e;
}

const json::Enum<L224Program>& json_enum(std::type_identity<L224Program>) {
  static const json::Enum<L224Program>& e = *new json::Enum<L224Program>{
      {"1", L224Program::P1}, {"2", L224Program::P2}, {"3", L224Program::P3},
      {"4", L224Program::P4}, {"5", L224Program::P5}, {"6", L224Program::P6},
  };
  return e;
}

const json::Enum<Rev7Mode>& json_enum(std::type_identity<Rev7Mode>) {
  // "mod" is a second name of chorus, read and never written.
  static const json::Enum<Rev7Mode>& e = *new json::Enum<Rev7Mode>{
      {"hall", Rev7Mode::Hall},         {"room", Rev7Mode::Room},
      {"plate", Rev7Mode::Plate},       {"spring", Rev7Mode::Spring},
      {"early", Rev7Mode::Early},       {"gate", Rev7Mode::Gate},
      {"reverse", Rev7Mode::Reverse},   {"delay", Rev7Mode::Delay},
      {"echo", Rev7Mode::Echo},         {"chorus", Rev7Mode::Chorus},
      {"mod", Rev7Mode::Chorus, false}, {"ensemble", Rev7Mode::Ensemble},
      {"flanger", Rev7Mode::Flanger},   {"reverbflange", Rev7Mode::ReverbFlange},
      {"phaser", Rev7Mode::Phaser},     {"tremolo", Rev7Mode::Tremolo},
  };
  return e;
}

std::string_view json_name(LayerKind v) { return json_enum(std::type_identity<LayerKind>{}).text(v); }
std::string_view json_name(ReverbType v) { return json_enum(std::type_identity<ReverbType>{}).text(v); }
std::string_view json_name(Rev7Mode v) { return json_enum(std::type_identity<Rev7Mode>{}).text(v); }
std::string_view json_name(L480Family v) { return json_enum(std::type_identity<L480Family>{}).text(v); }

// ---------------------------------------------------------------- records
// Every field but six of the document has a default: the value the record's
// member initialiser gives it.

const json::Record<ReverbSettings>& json_record(std::type_identity<ReverbSettings>) {
  using R = ReverbSettings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("ReverbSettings")
                                       .field("kind", &R::kind, from_default)
                                       .field("predelayMs", &R::predelayMs, from_default)
                                       .field("timeS", &R::timeS, from_default)
                                       .field("size", &R::size, from_default)
                                       .field("diffusion", &R::diffusion, from_default)
                                       .field("density", &R::density, from_default)
                                       .field("erLevel", &R::erLevel, from_default)
                                       .field("modDepth", &R::modDepth, from_default)
                                       .field("modRate", &R::modRate, from_default)
                                       .field("width", &R::width, from_default)
                                       .field("tone", &R::tone, from_default)
                                       .field("hiDamp", &R::hiDamp, from_default)
                                       .field("loDamp", &R::loDamp, from_default)
                                       .field("freeze", &R::freeze, from_default)
                                       .field("stereoIn", &R::stereoIn, from_default)
                                       .field("lxBits", &R::lxBits, from_default)
                                       .field("shimmerPitch", &R::shimmerPitch, from_default)
                                       .field("shimmerFat", &R::shimmerFat, from_default));
  return r;
}

const json::Record<EchoSettings>& json_record(std::type_identity<EchoSettings>) {
  using R = EchoSettings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("EchoSettings")
                                       .field("timeS", &R::timeS, from_default)
                                       .field("sync", &R::sync, from_default)
                                       .field("div", &R::div, from_default)
                                       .field("feedback", &R::feedback, from_default)
                                       .field("wetTone", &R::wetTone, from_default)
                                       .field("feedbackTone", &R::feedbackTone, from_default)
                                       .field("taps", &R::taps, from_default)
                                       .field("mix", &R::mix, from_default)
                                       .field("pan", &R::pan, from_default)
                                       .field("panSpeed", &R::panSpeed, from_default)
                                       .field("pattern", &R::pattern, from_default)
                                       .field("leftCount", &R::leftCount, from_default)
                                       .field("rightCount", &R::rightCount, from_default)
                                       .field("pingPong", &R::pingPong, from_default)
                                       .field("leftDiv", &R::leftDiv, from_default)
                                       .field("rightDiv", &R::rightDiv, from_default)
                                       .field("first", &R::first, from_default));
  return r;
}

const json::Record<IrSettings>& json_record(std::type_identity<IrSettings>) {
  using R = IrSettings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("IrSettings")
                                       .field("on", &R::on, from_default)
                                       .field("mix", &R::mix, from_default)
                                       .field("level", &R::level, from_default)
                                       .field("lowCut", &R::lowCut, from_default)
                                       .field("highCut", &R::highCut, from_default)
                                       .field("delay", &R::delay, from_default)
                                       .field("width", &R::width, from_default)
                                       .field("start", &R::start, from_default)
                                       .field("length", &R::length, from_default)
                                       .field("fade", &R::fade, from_default)
                                       .field("reverse", &R::reverse, from_default));
  return r;
}

const json::Record<T246Settings>& json_record(std::type_identity<T246Settings>) {
  using R = T246Settings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("T246Settings")
                                       .field("program", &R::program, from_default)
                                       .field("lowpass", &R::lowpass, from_default)
                                       .field("delay", &R::delay, from_default)
                                       .field("ampl", &R::ampl, from_default)
                                       .field("lf", &R::lf, from_default)
                                       .field("rt", &R::rt, from_default)
                                       .field("hf", &R::hf, from_default)
                                       .field("sixteenBit", &R::sixteenBit, from_default)
                                       .field("transformer", &R::transformer, from_default)
                                       .field("trueStereo", &R::trueStereo, from_default)
                                       .field("width", &R::width, from_default)
                                       .field("calDb", &R::calDb, from_default));
  return r;
}

const json::Record<L480Settings>& json_record(std::type_identity<L480Settings>) {
  using R = L480Settings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("L480Settings")
                                       .field("family", &R::family, from_default)
                                       .field("preset", &R::preset, from_default)
                                       .field("timeS", &R::timeS, from_default)
                                       .field("size", &R::size, from_default)
                                       .field("diffusion", &R::diffusion, from_default)
                                       .field("motion", &R::motion, from_default)
                                       .field("predelayMs", &R::predelayMs, from_default)
                                       .field("erLevel", &R::erLevel, from_default)
                                       .field("hiDamp", &R::hiDamp, from_default)
                                       .field("loDamp", &R::loDamp, from_default)
                                       .field("width", &R::width, from_default)
                                       .field("freeze", &R::freeze, from_default)
                                       .field("stereoIn", &R::stereoIn, from_default));
  return r;
}

const json::Record<L224Settings>& json_record(std::type_identity<L224Settings>) {
  using R = L224Settings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("L224Settings")
                                       .field("program", &R::program, from_default)
                                       .field("preset", &R::preset, from_default)
                                       .field("timeS", &R::timeS, from_default)
                                       .field("size", &R::size, from_default)
                                       .field("predelayMs", &R::predelayMs, from_default)
                                       .field("diffusion", &R::diffusion, from_default)
                                       .field("bass", &R::bass, from_default)
                                       .field("treble", &R::treble, from_default)
                                       .field("width", &R::width, from_default)
                                       .field("freeze", &R::freeze, from_default)
                                       .field("sixteenBit", &R::sixteenBit, from_default)
                                       .field("stereoIn", &R::stereoIn, from_default)
                                       .field("tank", &R::tank, from_default)
                                       .field("bits", &R::bits, from_default)
                                       .field("rate", &R::rate, from_default));
  return r;
}

const json::Record<Rev7Settings>& json_record(std::type_identity<Rev7Settings>) {
  using R = Rev7Settings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("Rev7Settings")
                                       .field("mode", &R::mode, from_default)
                                       .field("preset", &R::preset, from_default)
                                       .field("timeS", &R::timeS, from_default)
                                       .field("high", &R::high, from_default)
                                       .field("low", &R::low, from_default)
                                       .field("diffusion", &R::diffusion, from_default)
                                       .field("liveness", &R::liveness, from_default)
                                       .field("size", &R::size, from_default)
                                       .field("predelayMs", &R::predelayMs, from_default)
                                       .field("delayAMs", &R::delayAMs, from_default)
                                       .field("delayBMs", &R::delayBMs, from_default)
                                       .field("feedback", &R::feedback, from_default)
                                       .field("modHz", &R::modHz, from_default)
                                       .field("modDepth", &R::modDepth, from_default)
                                       .field("amDepth", &R::amDepth, from_default)
                                       .field("erLevel", &R::erLevel, from_default)
                                       .field("erDelayMs", &R::erDelayMs, from_default)
                                       .field("width", &R::width, from_default)
                                       .field("freeze", &R::freeze, from_default)
                                       .field("stereoIn", &R::stereoIn, from_default)
                                       .field("bits", &R::bits, from_default)
                                       .field("rate", &R::rate, from_default));
  return r;
}

const json::Record<P80Settings>& json_record(std::type_identity<P80Settings>) {
  using R = P80Settings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("P80Settings")
                                       .field("algorithm", &R::algorithm, from_default)
                                       .field("preset", &R::preset, from_default)
                                       .field("size", &R::size, from_default)
                                       .field("lowRt", &R::lowRt, from_default)
                                       .field("midRt", &R::midRt, from_default)
                                       .field("crossover", &R::crossover, from_default)
                                       .field("rtHc", &R::rtHc, from_default)
                                       .field("diffusion", &R::diffusion, from_default)
                                       .field("preDelayMs", &R::preDelayMs, from_default)
                                       .field("spread", &R::spread, from_default)
                                       .field("attack", &R::attack, from_default)
                                       .field("spin", &R::spin, from_default)
                                       .field("width", &R::width, from_default)
                                       .field("masterFbk", &R::masterFbk, from_default)
                                       .field("xFbk", &R::xFbk, from_default)
                                       .field("voiceFbk", &R::voiceFbk, from_default)
                                       .field("infinite", &R::infinite, from_default)
                                       .field("rateHz", &R::rateHz, from_default)
                                       .field("depth", &R::depth, from_default)
                                       .field("modFbk", &R::modFbk, from_default)
                                       .field("echoMs", &R::echoMs, from_default)
                                       .field("glideMs", &R::glideMs, from_default)
                                       .field("pitch", &R::pitch, from_default)
                                       .field("resonance", &R::resonance, from_default)
                                       .field("toneHz", &R::toneHz, from_default)
                                       .field("gateMs", &R::gateMs, from_default));
  return r;
}

const json::Record<Mv4Settings>& json_record(std::type_identity<Mv4Settings>) {
  using R = Mv4Settings;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("Mv4Settings")
                                       .field("algorithm", &R::algorithm, from_default)
                                       .field("preset", &R::preset, from_default)
                                       .field("p", &R::p, from_default)
                                       .field("bits", &R::bits, from_default)
                                       .field("rate", &R::rate, from_default)
                                       .field("stereoIn", &R::stereoIn, from_default));
  return r;
}

const json::Record<LayerParams>& json_record(std::type_identity<LayerParams>) {
  using R = LayerParams;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("LayerParams")
                                       .field("on", &R::on, from_default)
                                       .field("kind", &R::kind, from_default)
                                       .field("reverb", &R::reverb, from_default)
                                       .field("reverbMix", &R::reverbMix, from_default)
                                       .field("echo", &R::echo, from_default)
                                       .field("ir", &R::ir, from_default)
                                       .field("irRef", &R::irRef, from_default)
                                       .field("t246", &R::t246, from_default)
                                       .field("t246Mix", &R::t246Mix, from_default)
                                       .field("l480", &R::l480, from_default)
                                       .field("l480Mix", &R::l480Mix, from_default)
                                       .field("l224", &R::l224, from_default)
                                       .field("l224Mix", &R::l224Mix, from_default)
                                       .field("rev7", &R::rev7, from_default)
                                       .field("rev7Mix", &R::rev7Mix, from_default)
                                       .field("p80", &R::p80, from_default)
                                       .field("p80Mix", &R::p80Mix, from_default)
                                       .field("mv4", &R::mv4, from_default)
                                       .field("mv4Mix", &R::mv4Mix, from_default)
                                       .field("route", &R::route, from_default)
                                       .field("duck", &R::duck, from_default)
                                       .field("duckReleaseMs", &R::duckReleaseMs, from_default));
  return r;
}

const json::Record<ChannelStrip>& json_record(std::type_identity<ChannelStrip>) {
  using R = ChannelStrip;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("ChannelStrip")
                                       .field("volumeDb", &R::volumeDb, from_default)
                                       .field("pan", &R::pan, from_default)
                                       .field("mute", &R::mute, from_default)
                                       .field("solo", &R::solo, from_default)
                                       .field("vintage", &R::vintage, from_default)
                                       .field("warm", &R::warm, from_default));
  return r;
}

const json::Record<GlobalParams>& json_record(std::type_identity<GlobalParams>) {
  using R = GlobalParams;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("GlobalParams")
                                       .field("inputDb", &R::inputDb, from_default)
                                       .field("mix", &R::mix, from_default)
                                       .field("outputDb", &R::outputDb, from_default));
  return r;
}

const json::Record<Preset>& json_record(std::type_identity<Preset>) {
  using R = Preset;
  static const json::Record<R>& r = *new json::Record<R>(json::Record<R>("Preset")
                                       .field("format", &R::format)
                                       .field("version", &R::version)
                                       .field("name", &R::name)
                                       .field("category", &R::category)
                                       .field("note", &R::note, from_default)
                                       .field("tags", &R::tags, from_default)
                                       .field("order", &R::order, from_default)
                                       .field("layers", &R::layers)
                                       .field("strips", &R::strips)
                                       .field("global", &R::global, from_default));
  return r;
}

json::Value to_value(const L224Settings& s) { return json::to_value(s); }
json::Value to_value(const L480Settings& s) { return json::to_value(s); }
json::Value to_value(const Rev7Settings& s) { return json::to_value(s); }
json::Value to_value(const P80Settings& s) { return json::to_value(s); }

// ---------------------------------------------------------------- the document

Preset Preset::default_preset() {
  Preset p;
  p.name = "Default";
  p.category = "Large Spaces";
  for (auto& layer : p.layers) layer.on = false;
  LayerParams& lush = p.layers[0];
  lush.on = true;
  lush.reverb.kind = ReverbType::Lx224;
  lush.reverb.timeS = 83.7f;
  lush.reverb.size = 48;
  lush.reverb.diffusion = 117;
  lush.reverb.density = 94;
  lush.reverb.erLevel = 92;
  lush.reverb.modDepth = 25;
  lush.reverb.modRate = 3.72f;
  lush.reverb.tone = -5;
  lush.reverb.hiDamp = 34;
  lush.reverb.loDamp = 103;
  lush.reverbMix = 63;
  lush.duck = 20;
  lush.duckReleaseMs = 547;
  return p;
}

Preset Preset::named(std::string name, std::string category) {
  Preset p = default_preset();
  p.name = std::move(name);
  p.category = std::move(category);
  return p;
}

std::string Preset::to_json() const { return json::write_pretty(*this); }

Preset::ReadResult Preset::from_json(std::string_view text) {
  ReadResult out;
  auto tree = json::parse(text);
  if (!tree) {
    out.error = tree.error().text();
    return out;
  }
  // Documents before version 2 kept the global mix on a scale twice as wide.
  bool old_mix = false;
  if (const json::Value* global = tree->find("global"); global && global->is_object())
    old_mix = global->find("mix") != nullptr;
  auto preset = json::read_value<Preset>(*tree);
  if (!preset) {
    out.error = preset.error().text();
    return out;
  }
  Preset& p = *preset;
  if (p.format != kPresetFormat) {
    out.error = "not a Caverla preset (format " + json::quote_prefix_for_message(p.format) + ")";
    return out;
  }
  if (old_mix && p.version <= 1) p.global.mix = std::clamp(p.global.mix * 0.5f, 0.0f, 100.0f);
  p.version = kPresetVersion;
  out.preset = std::move(p);
  return out;
}

// ---------------------------------------------------------------- text parsers

std::optional<Route> parse_route(std::string_view text) {
  if (tramsel::base::text::equals_ascii_nocase(text, "serial")) return Route::Serial;
  if (tramsel::base::text::equals_ascii_nocase(text, "parallel")) return Route::Parallel;
  return std::nullopt;
}

std::optional<T246Program> parse_t246_program(std::string_view text) {
  if (text.size() != 1) return std::nullopt;
  switch (text[0]) {
    case 's': case 'S': return T246Program::S;
    case 'm': case 'M': return T246Program::M;
    case 'l': case 'L': return T246Program::L;
    case 'e': case 'E': return T246Program::E;
    case 'n': case 'N': return T246Program::N;
    default: return std::nullopt;
  }
}

}  // namespace caverla

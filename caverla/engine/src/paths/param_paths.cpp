#include "caverla/engine/src/paths/param_paths.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/text/text.h"
#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "caverla/engine/src/factory_machines/l480_rom.h"
#include "caverla/engine/src/factory_machines/rev7_rom.h"
#include "caverla/engine/src/mv4/programs.h"
#include "caverla/engine/src/p80/programs.h"

namespace caverla::paths {

namespace text = tramsel::base::text;

namespace {

using Error = std::optional<std::string>;

std::vector<std::string_view> split(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    out.push_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

// An optional "+", then decimal digits that fit 64 bits.
std::optional<std::uint64_t> parse_index(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = std::uint64_t(c - '0');
    if (v > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// NaN takes the low end: nothing non-finite enters a document.
float clamp(float v, float lo, float hi) { return std::isnan(v) ? lo : std::clamp(v, lo, hi); }
double whole(float v, double lo, double hi) { return std::isnan(v) ? lo : std::clamp(double(std::round(v)), lo, hi); }

// How one field takes a number.
struct Field {
  enum Kind { Range, Switch, Whole, WholeFloat } kind;
  float lo = 0, hi = 0;
};
constexpr Field range(float lo, float hi) { return {Field::Range, lo, hi}; }
constexpr Field percent() { return {Field::Range, 0, 100}; }
constexpr Field toggle() { return {Field::Switch}; }
constexpr Field whole_of(float lo, float hi) { return {Field::Whole, lo, hi}; }

// A pointer to a field of any of the three stored types.
struct Target {
  float* f = nullptr;
  bool* b = nullptr;
  std::uint8_t* u8 = nullptr;
  std::int32_t* i32 = nullptr;
};

void write(const Field& field, Target t, float v) {
  switch (field.kind) {
    case Field::Switch:
      *t.b = v >= 0.5f;
      return;
    case Field::Range:
      *t.f = clamp(v, field.lo, field.hi);
      return;
    case Field::WholeFloat:
      *t.f = float(whole(v, field.lo, field.hi));
      return;
    case Field::Whole:
      if (t.u8) *t.u8 = std::uint8_t(whole(v, field.lo, field.hi));
      else if (t.i32) *t.i32 = std::int32_t(whole(v, field.lo, field.hi));
      else if (t.f) *t.f = float(whole(v, field.lo, field.hi));
      return;
  }
}

struct Row {
  std::string_view name;
  Field field;
  Target target;
};

Error write_row(const std::vector<Row>& rows, std::string_view name, float v, std::string_view unknown) {
  for (const Row& r : rows)
    if (r.name == name) {
      write(r.field, r.target, v);
      return std::nullopt;
    }
  return std::string(unknown) + std::string(name);
}

Target F(float& f) { return {&f}; }
Target B(bool& b) { return {nullptr, &b}; }
Target U(std::uint8_t& u) { return {nullptr, nullptr, &u}; }
Target I(std::int32_t& i) { return {nullptr, nullptr, nullptr, &i}; }

Error reverb_field(ReverbSettings& s, std::string_view f, float v) {
  return write_row({{"predelay", range(0.5f, 250), F(s.predelayMs)}, {"time", range(0.12f, 90), F(s.timeS)},
                    {"size", range(0, 128), F(s.size)}, {"diffusion", range(0, 128), F(s.diffusion)},
                    {"density", range(0, 128), F(s.density)}, {"modDepth", range(0, 128), F(s.modDepth)},
                    {"width", range(0, 128), F(s.width)}, {"hiDamp", range(0, 128), F(s.hiDamp)},
                    {"loDamp", range(0, 128), F(s.loDamp)}, {"er", range(0, 128), F(s.erLevel)},
                    {"modRate", range(0.05f, 8), F(s.modRate)}, {"tone", range(-64, 64), F(s.tone)},
                    {"shimmerPitch", range(-24, 24), F(s.shimmerPitch)}, {"freeze", toggle(), B(s.freeze)},
                    {"stereoIn", toggle(), B(s.stereoIn)}, {"shimmerFat", toggle(), B(s.shimmerFat)},
                    {"lxBits", whole_of(4, 32), U(s.lxBits)}},
                   f, v, "unknown reverb field ");
}

Error echo_field(EchoSettings& s, std::string_view f, float v) {
  return write_row({{"time", range(0.001f, 3), F(s.timeS)}, {"feedback", range(0, 128), F(s.feedback)},
                    {"feedbackTone", range(0, 128), F(s.feedbackTone)}, {"panSpeed", range(0, 128), F(s.panSpeed)},
                    {"wetTone", range(-64, 64), F(s.wetTone)}, {"taps", range(1, 8), F(s.taps)},
                    {"mix", percent(), F(s.mix)}, {"div", whole_of(0, 23), U(s.div)},
                    {"leftDiv", whole_of(0, 23), U(s.leftDiv)}, {"rightDiv", whole_of(0, 23), U(s.rightDiv)},
                    {"leftCount", {Field::WholeFloat, 0, 8}, F(s.leftCount)},
                    {"rightCount", {Field::WholeFloat, 0, 8}, F(s.rightCount)}, {"sync", toggle(), B(s.sync)},
                    {"pattern", toggle(), B(s.pattern)}, {"pingPong", toggle(), B(s.pingPong)}},
                   f, v, "unknown echo field ");
}

Error ir_field(IrSettings& s, std::string_view f, float v) {
  return write_row({{"mix", percent(), F(s.mix)}, {"fade", percent(), F(s.fade)}, {"level", range(-24, 24), F(s.level)},
                    {"lowCut", range(20, 500), F(s.lowCut)}, {"highCut", range(1000, 20000), F(s.highCut)},
                    {"delay", range(0, 200), F(s.delay)}, {"width", range(0, 128), F(s.width)},
                    {"start", range(0, 2000), F(s.start)}, {"length", range(1, 100), F(s.length)},
                    {"reverse", toggle(), B(s.reverse)}},
                   f, v, "unknown IR field ");
}

Error t246_field(T246Settings& s, std::string_view f, float v) {
  return write_row({{"lowpass", whole_of(0, 7), I(s.lowpass)}, {"delay", whole_of(0, 999), I(s.delay)},
                    {"ampl", whole_of(0, 10), I(s.ampl)}, {"lf", whole_of(0, 15), I(s.lf)},
                    {"rt", whole_of(0, 15), I(s.rt)}, {"hf", whole_of(0, 10), I(s.hf)},
                    {"width", range(0, 200), F(s.width)}, {"cal", range(-24, -12), F(s.calDb)},
                    {"sixteenBit", toggle(), B(s.sixteenBit)}, {"transformer", toggle(), B(s.transformer)},
                    {"trueStereo", toggle(), B(s.trueStereo)}},
                   f, v, "unknown T246 field ");
}

Error l480_field(L480Settings& s, std::string_view f, float v) {
  return write_row({{"time", range(0.12f, 30), F(s.timeS)}, {"size", range(0, 128), F(s.size)},
                    {"diffusion", range(0, 128), F(s.diffusion)}, {"motion", range(0, 128), F(s.motion)},
                    {"hiDamp", range(0, 128), F(s.hiDamp)}, {"loDamp", range(0, 128), F(s.loDamp)},
                    {"width", range(0, 128), F(s.width)}, {"er", range(0, 128), F(s.erLevel)},
                    {"predelay", range(0, 250), F(s.predelayMs)}, {"freeze", toggle(), B(s.freeze)},
                    {"stereoIn", toggle(), B(s.stereoIn)}},
                   f, v, "unknown 480L field ");
}

Error l224_field(L224Settings& s, std::string_view f, float v) {
  if (f == "bits") {
    double n = whole(v, 0, 255);
    s.sixteenBit = n < 32;
    if (n < 32) s.bits = std::uint8_t(std::clamp(n, 4.0, 16.0));
    return std::nullopt;
  }
  return write_row({{"time", range(0.2f, 30), F(s.timeS)}, {"size", range(0, 128), F(s.size)},
                    {"diffusion", range(0, 128), F(s.diffusion)}, {"bass", range(0, 128), F(s.bass)},
                    {"treble", range(0, 128), F(s.treble)}, {"width", range(0, 128), F(s.width)},
                    {"predelay", range(0, 250), F(s.predelayMs)}, {"freeze", toggle(), B(s.freeze)},
                    {"tank", toggle(), B(s.tank)}, {"stereoIn", toggle(), B(s.stereoIn)},
                    {"sixteenBit", toggle(), B(s.sixteenBit)}, {"rate", whole_of(0, 2), U(s.rate)}},
                   f, v, "unknown L224 field ");
}

Error rev7_field(Rev7Settings& s, std::string_view f, float v) {
  return write_row({{"time", range(0.05f, 10), F(s.timeS)}, {"high", percent(), F(s.high)}, {"low", percent(), F(s.low)},
                    {"size", range(0, 128), F(s.size)}, {"diffusion", range(0, 128), F(s.diffusion)},
                    {"liveness", range(0, 128), F(s.liveness)}, {"feedback", range(0, 128), F(s.feedback)},
                    {"modDepth", range(0, 128), F(s.modDepth)}, {"amDepth", range(0, 128), F(s.amDepth)},
                    {"width", range(0, 128), F(s.width)}, {"er", range(0, 128), F(s.erLevel)},
                    {"predelay", range(0, 200), F(s.predelayMs)}, {"erDelay", range(0, 200), F(s.erDelayMs)},
                    {"delayA", range(0.5f, 2000), F(s.delayAMs)}, {"delayB", range(0.5f, 2000), F(s.delayBMs)},
                    {"modHz", range(0.02f, 12), F(s.modHz)}, {"freeze", toggle(), B(s.freeze)},
                    {"stereoIn", toggle(), B(s.stereoIn)}, {"bits", whole_of(4, 32), U(s.bits)},
                    {"rate", whole_of(0, 2), U(s.rate)}},
                   f, v, "unknown REV7 field ");
}

Error p80_field(P80Settings& s, std::string_view f, float v) {
  std::vector<Row> rows = {
      {"algorithm", whole_of(0, 9), U(s.algorithm)}, {"size", percent(), F(s.size)}, {"spin", percent(), F(s.spin)},
      {"width", percent(), F(s.width)}, {"depth", percent(), F(s.depth)}, {"spread", percent(), F(s.spread)},
      {"attack", percent(), F(s.attack)}, {"modFbk", percent(), F(s.modFbk)}, {"diffusion", percent(), F(s.diffusion)},
      {"masterFbk", percent(), F(s.masterFbk)}, {"resonance", percent(), F(s.resonance)},
      {"v1Fbk", percent(), F(s.voiceFbk[0])}, {"v2Fbk", percent(), F(s.voiceFbk[1])},
      {"v3Fbk", percent(), F(s.voiceFbk[2])}, {"v4Fbk", percent(), F(s.voiceFbk[3])},
      {"v5Fbk", percent(), F(s.voiceFbk[4])}, {"v6Fbk", percent(), F(s.voiceFbk[5])},
      {"xFbk", range(0, 95), F(s.xFbk)}, {"lowRt", range(0.1f, 30), F(s.lowRt)}, {"midRt", range(0.1f, 30), F(s.midRt)},
      {"rtHc", range(500, 16000), F(s.rtHc)}, {"crossover", range(100, 2000), F(s.crossover)},
      {"preDelayMs", range(0, 1365), F(s.preDelayMs)}, {"rateHz", range(0.02f, 12), F(s.rateHz)},
      {"pitch", range(-12, 12), F(s.pitch)}, {"echoMs", range(0.5f, 2000), F(s.echoMs)},
      {"toneHz", range(200, 12000), F(s.toneHz)}, {"gateMs", range(5, 2000), F(s.gateMs)},
      {"glideMs", range(4, 2000), F(s.glideMs)}, {"infinite", toggle(), B(s.infinite)}};
  return write_row(rows, f, v, "unknown P80 field ");
}

Error mv4_field(Mv4Settings& s, std::string_view f, float v) {
  if (f == "bits") return write(whole_of(4, 32), U(s.bits), v), std::nullopt;
  if (f == "rate") return write(whole_of(0, 2), U(s.rate), v), std::nullopt;
  if (f == "stereoIn") return write(toggle(), B(s.stereoIn), v), std::nullopt;
  if (f == "algorithm") {
    int a = int(whole(v, 0, 255));
    if (a < 2 || a > 6)
      return "the MV4 layer models its reverbs only; algorithm " + std::to_string(a) + " is not available";
    if (a == s.algorithm) return std::nullopt;
    s.algorithm = std::uint8_t(a);
    s.preset.clear();
    for (const auto& program : mv4::mv4_factory_programs())
      if (program.algorithm == a) {
        s.p = program.p;
        break;
      }
    return std::nullopt;
  }
  if (f.empty() || f.front() != 'p' || f == "p") return "unknown MV4 field " + std::string(f);
  auto n = parse_index(f.substr(1));
  if (!n) return "bad MV4 parameter slot in " + std::string(f);
  if (*n > 16) return "MV4 has 17 parameter slots, not " + std::to_string(*n);
  unsigned max = s.algorithm > 31 ? 127 : mv4::mv4_slot_max(s.algorithm, unsigned(*n));
  if (max < 1) max = 1;
  s.p[std::size_t(*n)] = std::uint8_t(whole(std::max(v, 0.0f), 0, max));
  return std::nullopt;
}

// The first `n` characters of UTF-8 text.
std::string first_characters(std::string_view s, std::size_t n) {
  std::size_t at = 0, count = 0;
  while (at < s.size() && count < n) {
    ++at;
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
    ++count;
  }
  return std::string(s.substr(0, at));
}

}  // namespace

std::optional<std::string> set_number(Preset& doc, std::string_view path, float v) {
  std::vector<std::string_view> seg = split(path);
  std::string whole_path(path);
  if (seg.size() == 1) {
    if (seg[0] != "order") return "unknown path " + whole_path;
    double t = std::isnan(v) ? 0 : std::trunc(double(v));
    doc.order = std::int32_t(std::clamp(t, double(std::numeric_limits<std::int32_t>::min()),
                                        double(std::numeric_limits<std::int32_t>::max())));
    return std::nullopt;
  }
  if (seg[0] == "global" && seg.size() == 2) {
    if (seg[1] == "mix") doc.global.mix = clamp(v, 0, 100);
    else if (seg[1] == "input") doc.global.inputDb = clamp(v, -24, 24);
    else if (seg[1] == "output") doc.global.outputDb = clamp(v, -24, 24);
    else return "unknown global field in " + whole_path;
    return std::nullopt;
  }
  if (seg[0] == "strip") {
    if (seg.size() != 3) return "unknown path " + whole_path;
    auto i = parse_index(seg[1]);
    if (!i) return "bad strip index in " + whole_path;
    if (*i > 3) return "no strip " + std::to_string(*i);
    ChannelStrip& s = doc.strips[std::size_t(*i)];
    if (write_row({{"volume", range(-60, 6), F(s.volumeDb)}, {"pan", range(-1, 1), F(s.pan)},
                   {"mute", toggle(), B(s.mute)}, {"solo", toggle(), B(s.solo)},
                   {"vintage", toggle(), B(s.vintage)}, {"warm", percent(), F(s.warm)}},
                  seg[2], v, ""))
      return "unknown strip field in " + whole_path;
    return std::nullopt;
  }
  if (seg[0] != "layer") return "unknown path " + whole_path;
  auto i = parse_index(seg[1]);
  if (!i) return "bad layer index in " + whole_path;
  if (*i > 3) return "no layer " + std::to_string(*i) + " (there are 4)";
  // Work on a copy: a refused path leaves the document as it was.
  LayerParams layer = doc.layers[std::size_t(*i)];
  Error error;
  if (seg.size() == 3) {
    error = write_row({{"on", toggle(), B(layer.on)}, {"duck", percent(), F(layer.duck)},
                       {"duckRelease", range(20, 3000), F(layer.duckReleaseMs)},
                       {"reverbMix", percent(), F(layer.reverbMix)}, {"t246Mix", percent(), F(layer.t246Mix)},
                       {"l480Mix", percent(), F(layer.l480Mix)}, {"l224Mix", percent(), F(layer.l224Mix)},
                       {"rev7Mix", percent(), F(layer.rev7Mix)}, {"p80Mix", percent(), F(layer.p80Mix)},
                       {"mv4Mix", percent(), F(layer.mv4Mix)}},
                      seg[2], v, "");
    if (error) return "unknown layer field in " + whole_path;
  } else if (seg.size() == 4) {
    std::string_view block = seg[2], f = seg[3];
    if (block == "reverb") error = reverb_field(layer.reverb, f, v);
    else if (block == "echo") error = echo_field(layer.echo, f, v);
    else if (block == "ir") error = ir_field(layer.ir, f, v);
    else if (block == "t246") error = t246_field(layer.t246, f, v);
    else if (block == "l480") error = l480_field(layer.l480, f, v);
    else if (block == "l224") error = l224_field(layer.l224, f, v);
    else if (block == "rev7") error = rev7_field(layer.rev7, f, v);
    else if (block == "p80") error = p80_field(layer.p80, f, v);
    else if (block == "mv4") error = mv4_field(layer.mv4, f, v);
    else return "unknown layer field in " + whole_path;
    if (error) return error;
  } else {
    return "unknown layer field in " + whole_path;
  }
  doc.layers[std::size_t(*i)] = std::move(layer);
  return std::nullopt;
}

namespace {

template <class E>
struct Name {
  std::string_view name;
  E value;
};

template <class E>
std::optional<E> by_name(std::initializer_list<Name<E>> names, std::string_view t) {
  for (const auto& n : names)
    if (text::equals_ascii_nocase(n.name, t)) return n.value;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> set_text(Preset& doc, std::string_view path, std::string_view t) {
  std::string whole_path(path);
  if (path == "name") return doc.name = first_characters(t, 64), std::nullopt;
  if (path == "note") return doc.note = first_characters(t, 400), std::nullopt;
  if (path == "category") return doc.category = std::string(t), std::nullopt;
  std::vector<std::string_view> seg = split(path);
  std::string field;
  if (seg.size() == 3 && seg[0] == "layer" && (seg[2] == "kind" || seg[2] == "route")) field = seg[2];
  if (seg.size() == 4 && seg[0] == "layer") {
    std::string f = std::string(seg[2]) + "." + std::string(seg[3]);
    for (const char* known : {"ir.ref", "reverb.type", "echo.pan", "echo.first", "t246.program", "l224.program",
                              "l224.preset", "l480.type", "l480.preset", "rev7.mode", "rev7.preset", "p80.preset",
                              "mv4.preset"})
      if (f == known) field = f;
  }
  if (field.empty()) return "unknown text path " + whole_path;
  auto i = parse_index(seg[1]);
  if (!i) return "bad layer index in " + whole_path;
  if (*i > 3) return "no layer " + std::to_string(*i);
  LayerParams& layer = doc.layers[std::size_t(*i)];
  std::string given(t);

  if (field == "kind") {
    auto k = by_name<LayerKind>({{"reverb", LayerKind::Reverb}, {"echo", LayerKind::Echo}, {"ir", LayerKind::Ir},
                                 {"t246", LayerKind::T246}, {"l480", LayerKind::L480}, {"l224", LayerKind::L224},
                                 {"rev7", LayerKind::Rev7}, {"p80", LayerKind::P80}, {"mv4", LayerKind::Mv4}},
                                t);
    if (!k) return "unknown kind " + given;
    layer.kind = *k;
  } else if (field == "route") {
    auto r = by_name<Route>({{"serial", Route::Serial}, {"parallel", Route::Parallel}}, t);
    if (!r) return "unknown route " + given;
    layer.route = *r;
  } else if (field == "ir.ref") {
    layer.irRef = given;
  } else if (field == "reverb.type") {
    auto k = by_name<ReverbType>({{"room", ReverbType::Room}, {"hall", ReverbType::Hall}, {"plate", ReverbType::Plate},
                                  {"chamber", ReverbType::Chamber}, {"moorer", ReverbType::Moorer},
                                  {"shimmer", ReverbType::Shimmer}, {"lx224", ReverbType::Lx224},
                                  {"lush", ReverbType::Lx224}},
                                 t);
    if (!k) return "unknown reverb " + given;
    layer.reverb.kind = *k;
  } else if (field == "echo.pan") {
    auto p = by_name<EchoPan>({{"off", EchoPan::Off}, {"bounce", EchoPan::Bounce}, {"pan", EchoPan::Pan}}, t);
    if (!p) return "unknown pan mode " + given;
    layer.echo.pan = *p;
  } else if (field == "echo.first") {
    auto f = by_name<EchoFirst>({{"left", EchoFirst::Left}, {"right", EchoFirst::Right}, {"random", EchoFirst::Random}}, t);
    if (!f) return "unknown first side " + given;
    layer.echo.first = *f;
  } else if (field == "t246.program") {
    auto p = parse_t246_program(t);
    if (!p) return "unknown T246 programme " + given;
    layer.t246.program = *p;
  } else if (field == "l224.program") {
    std::string_view s = text::trim_unicode_space(t);
    while (!s.empty() && (s.front() == 'P' || s.front() == 'p')) s.remove_prefix(1);
    if (s.size() != 1 || s[0] < '1' || s[0] > '6') return "unknown L224 program " + given;
    layer.l224.program = L224Program(s[0] - '1');
    layer.l224.preset.clear();
  } else if (field == "l224.preset") {
    if (auto e = find_l224_voice(layer.l224, t)) return e;
  } else if (field == "l480.type") {
    if (auto e = set_l480_type(layer.l480, t)) return e;
  } else if (field == "l480.preset") {
    if (auto e = set_l480_preset(layer.l480, t)) return e;
  } else if (field == "rev7.mode") {
    if (auto e = set_rev7_mode(layer.rev7, t)) return e;
  } else if (field == "rev7.preset") {
    if (auto e = find_rev7_preset(layer.rev7, t)) return e;
  } else if (field == "p80.preset") {
    if (t.empty()) {
      layer.p80.preset.clear();
    } else {
      auto s = p80::p80_program_settings(t);
      if (!s) return "unknown P80 program " + given;
      layer.p80 = *s;
    }
  } else if (field == "mv4.preset") {
    if (t.empty()) {
      layer.mv4.preset.clear();
    } else {
      auto s = mv4::mv4_program_by_name(t, layer.mv4);
      if (!s) return "unknown MV4 program " + given;
      layer.mv4 = *s;
      if (auto mix = mv4::mv4_slot_by_label(s->algorithm, s->p)) layer.mv4Mix = std::min(float(*mix), 100.0f);
    }
  }
  return std::nullopt;
}

}  // namespace caverla::paths

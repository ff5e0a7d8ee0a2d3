// Reading and writing a full patch-sized document through the record layer:
// straight from text, through the value tree, and the writers. The core
// beside other JSON libraries on real documents is bench/json_bench.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/json/json.h"

namespace json = tramsel::base::json;

namespace bench {

// The shape of a synthesizer patch: eight oscillators with envelopes, LFOs,
// envelopes, a 136-member effects section and a sequence of 8 x 64 steps.
#define ENV_FIELDS(X) X(delay) X(attack) X(hold) X(decay) X(sustain) X(release) X(attackCurve) X(decayCurve) X(releaseCurve) X(level)
#define OSC_FIELDS(X) X(level) X(tune) X(fine) X(ratio) X(pan) X(phase) X(width) X(drive) X(fold) X(sync) X(spread) X(mix) X(detune) X(glide) X(keytrack) X(velocity) X(pitchEnv) X(filterEnv) X(lfoAmt) X(noise)

struct Env {
#define X(n) float n = 0.25f;
  ENV_FIELDS(X)
#undef X
  std::string envLoop = "off";
};

const json::Record<Env>& json_record(std::type_identity<Env>) {
  static const json::Record<Env> r = [] {
    json::Record<Env> r("Env");
#define X(n) r.field(#n, &Env::n, json::from_default);
    ENV_FIELDS(X)
#undef X
    r.field("envLoop", &Env::envLoop, json::from_default);
    return r;
  }();
  return r;
}

struct Osc {
  std::string source = "saw";
  std::int32_t octave = 0;
#define X(n) float n = 0.5f;
  OSC_FIELDS(X)
#undef X
  bool on = true;
  Env env;
  std::vector<float> ratios = {1, 2, 3, 4, 5, 6};
};

const json::Record<Osc>& json_record(std::type_identity<Osc>) {
  static const json::Record<Osc> r = [] {
    json::Record<Osc> r("Osc");
    r.field("source", &Osc::source).field("octave", &Osc::octave);
#define X(n) r.field(#n, &Osc::n, json::from_default);
    OSC_FIELDS(X)
#undef X
    r.field("on", &Osc::on, json::from_default).field("env", &Osc::env, json::from_default);
    r.field("ratios", &Osc::ratios, json::from_default);
    return r;
  }();
  return r;
}

struct Fx {
  std::vector<std::string> order = {"chorus", "flanger", "phaser", "dist", "amp", "cab", "lofi",
                                    "rotary", "tremolo", "vibrato", "wah", "eq", "delay", "reverb"};
  std::vector<float> knobs = std::vector<float>(105, 64.0f);
  std::vector<bool> switches = std::vector<bool>(21, true);
  std::vector<std::string> names = std::vector<std::string>(9, "classic");
};

// The effects section as 136 keyed members, like the real one.
struct FxCodec {
  static std::string knob(std::size_t i) { return "knob" + std::to_string(i); }
  static std::string sw(std::size_t i) { return "switch" + std::to_string(i) + "On"; }
  static std::string name(std::size_t i) { return "mode" + std::to_string(i); }
  static bool read(json::Reader& in, Fx& out) {
    if (!in.begin_object("struct Fx")) return false;
    std::string_view k;
    bool more;
    while (in.next_key(k, more) && more) {
      std::string key(k);
      if (!in.enter_value()) return false;
      bool ok;
      if (key == "order") ok = json::Codec<std::vector<std::string>>::read(in, out.order);
      else if (key.starts_with("knob")) ok = json::Codec<float>::read(in, out.knobs[std::stoul(key.substr(4)) % 105]);
      else if (key.starts_with("switch")) {
        bool b;
        ok = json::Codec<bool>::read(in, b);
        out.switches[std::stoul(key.substr(6)) % 21] = b;
      } else if (key.starts_with("mode")) ok = json::Codec<std::string>::read(in, out.names[std::stoul(key.substr(4)) % 9]);
      else ok = in.skip_value();
      if (!ok) return false;
    }
    return !in.failed();
  }
  static void write(json::Writer& w, const Fx& fx) {
    w.begin_object();
    w.key("order");
    json::write(w, fx.order);
    for (std::size_t i = 0; i < fx.knobs.size(); ++i) w.key(knob(i)), w.f32(fx.knobs[i]);
    for (std::size_t i = 0; i < fx.switches.size(); ++i) w.key(sw(i)), w.boolean(fx.switches[i]);
    for (std::size_t i = 0; i < fx.names.size(); ++i) w.key(name(i)), w.string(fx.names[i]);
    w.end_object();
  }
  static json::Value to_value(const Fx&) { return json::Value::object(); }
};

struct Step {
  bool on = true;
  float note = 60, velocity = 100, gate = 0.5f, chance = 1, ratchet = 1, nudge = 0, modValue = 0.25f;
};

const json::Record<Step>& json_record(std::type_identity<Step>) {
  static const json::Record<Step> r = json::Record<Step>("Step")
                                          .field("on", &Step::on, json::from_default)
                                          .field("note", &Step::note, json::from_default)
                                          .field("velocity", &Step::velocity, json::from_default)
                                          .field("gate", &Step::gate, json::from_default)
                                          .field("chance", &Step::chance, json::from_default)
                                          .field("ratchet", &Step::ratchet, json::from_default)
                                          .field("nudge", &Step::nudge, json::from_default)
                                          .field("modValue", &Step::modValue, json::from_default);
  return r;
}

struct Track {
  bool on = true;
  std::uint32_t length = 16;
  std::vector<Step> steps = std::vector<Step>(64);
};

const json::Record<Track>& json_record(std::type_identity<Track>) {
  static const json::Record<Track> r = json::Record<Track>("Track")
                                           .field("on", &Track::on, json::from_default)
                                           .field("length", &Track::length, json::from_default)
                                           .field("steps", &Track::steps, json::from_default);
  return r;
}

struct Patch {
  std::vector<Osc> oscs = std::vector<Osc>(8);
  std::vector<Env> envs = std::vector<Env>(5);
  std::vector<float> tuningCents = std::vector<float>(12, 0.0f);
  std::uint8_t voices = 8;
  float level = 64;
  std::string midiChannel = "omni";
  Fx fx;
  std::vector<Track> tracks = std::vector<Track>(8);
};

const json::Record<Patch>& json_record(std::type_identity<Patch>) {
  static const json::Record<Patch> r = json::Record<Patch>("Patch")
                                           .field("oscs", &Patch::oscs, json::from_default)
                                           .field("envs", &Patch::envs, json::from_default)
                                           .field("tuningCents", &Patch::tuningCents, json::from_default)
                                           .field("voices", &Patch::voices, json::from_default)
                                           .field("level", &Patch::level, json::from_default)
                                           .field("midiChannel", &Patch::midiChannel, json::from_default)
                                           .field<FxCodec>("fx", &Patch::fx, json::from_default)
                                           .field("tracks", &Patch::tracks, json::from_default);
  return r;
}

Patch sample_patch() {
  Patch p;
  float x = 0.1f;
  for (auto& o : p.oscs) {
#define X(n) o.n = (x += 0.37f);
    OSC_FIELDS(X)
#undef X
    o.env.attack = (x *= 0.5f);
  }
  for (auto& t : p.tracks)
    for (auto& s : t.steps) s.note = (x += 1.3f), s.velocity = x * 0.7f;
  return p;
}

const std::string& patch_text() {
  static const std::string text = json::write_compact(sample_patch());
  return text;
}

}  // namespace bench

static void ReadRecordFromText(benchmark::State& state) {
  const std::string& text = bench::patch_text();
  for (auto _ : state) {
    auto p = json::read_text<bench::Patch>(text);
    benchmark::DoNotOptimize(p);
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
}
BENCHMARK(ReadRecordFromText);

static void ParseValueTree(benchmark::State& state) {
  const std::string& text = bench::patch_text();
  for (auto _ : state) {
    auto v = json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
}
BENCHMARK(ParseValueTree);

// A generic value read as a record's text would be, on the road that parses
// the whole text first: the tree is the answer, not copied again.
static void ReadValueTreeFirst(benchmark::State& state) {
  const std::string& text = bench::patch_text();
  for (auto _ : state) {
    auto v = json::read_text<json::Value>(text, json::kReverbPolicy);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
}
BENCHMARK(ReadValueTreeFirst);

static void WriteRecordCompact(benchmark::State& state) {
  bench::Patch p = bench::sample_patch();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = json::write_compact(p);
    bytes += s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<long>(bytes));
}
BENCHMARK(WriteRecordCompact);

static void WriteRecordPretty(benchmark::State& state) {
  bench::Patch p = bench::sample_patch();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = json::write_pretty(p);
    bytes += s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<long>(bytes));
}
BENCHMARK(WriteRecordPretty);

static void WriteValueTreeCompact(benchmark::State& state) {
  auto v = json::parse(bench::patch_text());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string s = json::write_compact(*v);
    bytes += s.size();
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<long>(bytes));
}
BENCHMARK(WriteValueTreeCompact);

BENCHMARK_MAIN();

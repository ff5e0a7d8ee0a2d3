// The plug-in at work: a minute of multi-voice music rendered through each
// entry point by the offline host (real-time factor), the process callback's
// cost for one block of 256 frames at 48 kHz with the default patch, idle and
// with 1, 8 and 16 notes held (the voice count raised to 16 for 16), and the
// cost of one host parameter change from the rebuild to the installed package.
// The comparison with amsynth is tonewright_voice_peer_bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/plugin/host/host.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/plugin/src/lib/synth_plugin.h"
#include "tools/render/render.h"

namespace tonewright {
namespace {

namespace host = tramsel::platform::plugin::host;
namespace pl = tramsel::platform::plugin;
namespace render = tramsel::tools::render;

// 60 s of four-note chords every half second over a moving bass, up to 8 notes at once.
render::RenderInput minute_of_music() {
  render::RenderInput in;
  const int chords[4][4] = {{60, 64, 67, 71}, {57, 60, 64, 67}, {62, 65, 69, 72}, {55, 59, 62, 65}};
  for (int step = 0; step < 120; ++step) {
    double t = step * 0.5;
    const int* c = chords[(step / 4) % 4];
    for (int k = 0; k < 4; ++k) {
      in.midi.push_back({t + 0.01 * k, 0x90, std::uint8_t(c[k] + 12 * (step % 2)), 90});
      in.midi.push_back({t + 0.45, 0x80, std::uint8_t(c[k] + 12 * (step % 2)), 0});
    }
    in.midi.push_back({t, 0x90, std::uint8_t(36 + step % 12), 100});
    in.midi.push_back({t + 0.9, 0x80, std::uint8_t(36 + step % 12), 0});
  }
  std::stable_sort(in.midi.begin(), in.midi.end(), [](auto& a, auto& b) { return a.seconds < b.seconds; });
  in.length_seconds = 60;
  return in;
}

void render_minute(benchmark::State& state, host::HostApi api) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  std::string base = std::string(dir ? dir : "build") + "/plugins/Tonewright";
  std::string error;
  auto plugin = host::HostedPlugin::load(api == host::HostApi::Clap ? base + ".clap" : base + ".vst3", api, error);
  if (!plugin) {
    state.SkipWithError(error.c_str());
    return;
  }
  render::RenderInput in = minute_of_music();
  render::RenderSettings s;
  s.rate = 48000;
  s.block = 256;
  s.tail_seconds = 0;
  double audio = 0, wall = 0;
  for (auto _ : state) {
    render::RenderResult r = render::render(*plugin, in, s);
    audio += double(r.audio.frames()) / s.rate;
    wall += r.wall_seconds;
  }
  state.counters["realtime_factor"] = wall > 0 ? audio / wall : 0;
}

class Context final : public pl::ProcessContext {
 public:
  std::vector<pl::NoteEvent> list;
  pl::Transport t;
  std::span<const pl::NoteEvent> events() const override { return list; }
  const pl::Transport& transport() const override { return t; }
  bool schedule_background() override { return true; }
};

class Latency final : public pl::InitContext {
 public:
  void set_latency(std::uint32_t) override {}
};

// An instance playing `doc`, activated at 48 kHz for blocks of 256 frames.
struct Instance {
  explicit Instance(const SynthParams& doc) {
    plugin.shared()->patch.publish(write_synth_params_compact(doc));
    Latency l;
    plugin.initialize({48000, 1, 256}, l);
  }
  void process(Context& c) { plugin.process(buffers, c); }
  SynthPlugin plugin;
  std::vector<float> left = std::vector<float>(256), right = std::vector<float>(256);
  float* outs[2] = {left.data(), right.data()};
  pl::AudioBuffers buffers{nullptr, 0, outs, 2, 256};
};

void callback_256(benchmark::State& state) {
  const int notes = int(state.range(0));
  SynthParams doc = synth_params_default();
  doc.voices = std::uint8_t(std::max(notes, 8));
  Instance in(doc);
  Context start;
  for (int v = 0; v < notes; ++v) {
    pl::NoteEvent e;
    e.kind = pl::NoteEvent::Kind::NoteOn;
    e.number = std::uint8_t(40 + 3 * v);
    e.value = 0.8f;
    start.list.push_back(e);
  }
  in.process(start);
  Context quiet;
  for (auto _ : state) {
    in.process(quiet);
    benchmark::DoNotOptimize(in.left.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Idle again after a note, with effects on: chorus and phaser (which settle and
// sleep) or the reverb (which stays awake), once the note's tail has passed.
void callback_256_after_a_note(benchmark::State& state) {
  SynthParams doc = synth_params_default();
  if (state.range(0) == 0) {
    doc.fx.chorusOn = true;
    doc.fx.phaserOn = true;
  } else {
    doc.fx.reverbOn = true;
  }
  Instance in(doc);
  Context on, off, quiet;
  pl::NoteEvent e;
  e.kind = pl::NoteEvent::Kind::NoteOn;
  e.number = 60;
  e.value = 0.8f;
  on.list.push_back(e);
  e.kind = pl::NoteEvent::Kind::NoteOff;
  off.list.push_back(e);
  in.process(on);
  for (int i = 0; i < 190; ++i) in.process(quiet);  // a second of the note
  in.process(off);
  for (int i = 0; i < 20 * 190; ++i) in.process(quiet);  // twenty seconds for the tail
  for (auto _ : state) {
    in.process(quiet);
    benchmark::DoNotOptimize(in.left.data());
  }
  state.SetLabel(state.range(0) == 0 ? "chorus and phaser" : "reverb");
}

// A host moves `pan`: the background build of the package, then the piece that installs it.
void host_parameter_change(benchmark::State& state) {
  SynthPlugin plugin;
  Latency l;
  plugin.initialize({48000, 1, 64}, l);
  std::vector<float> left(64), right(64);
  float* outs[2] = {left.data(), right.data()};
  pl::AudioBuffers b{nullptr, 0, outs, 2, 64};
  Context ctx;
  int step = 0;
  for (auto _ : state) {
    state.PauseTiming();
    plugin.shared()->params[2].set_plain(0.25 + 0.5 * (step++ % 2));
    plugin.process(b, ctx);  // sees the move and asks for a rebuild
    state.ResumeTiming();
    swap_engine_task(*plugin.handover());
    plugin.process(b, ctx);  // installs the package
  }
}

BENCHMARK_CAPTURE(render_minute, clap, host::HostApi::Clap)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(render_minute, vst3, host::HostApi::Vst3)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(callback_256)->Arg(0)->Arg(1)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(callback_256_after_a_note)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(host_parameter_change)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tonewright

BENCHMARK_MAIN();

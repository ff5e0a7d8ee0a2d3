// The plug-in at work: a minute of multi-voice music rendered through each
// entry point by the offline host (real-time factor), the process callback's
// cost for one 64-sample block with 8 and 16 voices sounding, and the cost of
// one host parameter change from the rebuild to the installed package.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/plugin/host/host.h"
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

void callback_64(benchmark::State& state) {
  int voices = int(state.range(0));
  SynthPlugin plugin;
  plugin.shared()->params[14].set_plain(voices);
  Latency l;
  plugin.initialize({48000, 1, 64}, l);
  std::vector<float> left(64), right(64);
  float* outs[2] = {left.data(), right.data()};
  pl::AudioBuffers b{nullptr, 0, outs, 2, 64};
  Context start;
  for (int v = 0; v < voices; ++v) {
    pl::NoteEvent e;
    e.kind = pl::NoteEvent::Kind::NoteOn;
    e.number = std::uint8_t(40 + 3 * v);
    e.value = 0.8f;
    start.list.push_back(e);
  }
  plugin.process(b, start);
  Context quiet;
  for (auto _ : state) {
    plugin.process(b, quiet);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations());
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
BENCHMARK(callback_64)->Arg(8)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(host_parameter_change)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tonewright

BENCHMARK_MAIN();

// The render loop's own cost against the length of its input: the same
// effect bundle rendered over a short and a long signal at a usual and a very
// small block size. A constant rate of input seconds per wall second across the
// lengths is what linear time looks like.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/plugin/host/host.h"
#include "tools/render/render.h"

namespace tramsel::tools::render {
namespace {

namespace host = platform::plugin::host;

// A stereo signal of `seconds`: a slow sweep, loud enough for the effect to work on.
Audio sweep(double seconds, std::uint32_t rate) {
  Audio a;
  a.rate = rate;
  std::size_t n = std::size_t(seconds * rate);
  a.channels.assign(2, std::vector<float>(n));
  double phase = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double hz = 110 + 880 * double(i) / double(n);
    phase += 2 * M_PI * hz / rate;
    a.channels[0][i] = a.channels[1][i] = float(0.25 * std::sin(phase));
  }
  return a;
}

// Arguments: input seconds, block frames.
void render_input(benchmark::State& state) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  std::string path = std::string(dir ? dir : "build") + "/plugins/Caverla.clap";
  std::string error;
  auto plugin = host::HostedPlugin::load(path, host::HostApi::Clap, error);
  if (!plugin) {
    state.SkipWithError(error.c_str());
    return;
  }
  RenderInput in;
  in.audio = sweep(double(state.range(0)), 48000);
  in.length_seconds = double(state.range(0));
  RenderSettings s;
  s.block = std::uint32_t(state.range(1));
  s.tail_seconds = 0;
  double audio = 0, wall = 0;
  for (auto _ : state) {
    RenderResult r = render(*plugin, in, s);
    if (!r.error.empty()) {
      state.SkipWithError(r.error.c_str());
      return;
    }
    audio += double(r.audio.frames()) / s.rate;
    wall += r.wall_seconds;
  }
  state.counters["input_seconds_per_second"] = wall > 0 ? audio / wall : 0;
}

BENCHMARK(render_input)
    ->ArgNames({"seconds", "block"})
    ->Args({20, 512})
    ->Args({120, 512})
    ->Args({20, 16})
    ->Args({120, 16})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
}  // namespace tramsel::tools::render

BENCHMARK_MAIN();

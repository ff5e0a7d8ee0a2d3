// The plug-in's audio hook at work: the cost of one 64-sample block for the
// first preset and for four convolution layers (the impulses prepared by the
// worker first), and of a block of silent input once the tail has died away
// and the engine no longer runs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <vector>

#include "caverla/engine/src/ir/pack.h"
#include "caverla/plugin/src/lib/document.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"

namespace caverla {
namespace {

struct Noise {
  std::uint32_t seed = 1;
  void fill(std::vector<float>& v, float level) {
    for (float& x : v) {
      seed = seed * 1664525u + 1013904223u;
      x = level * float(int(seed >> 9) - (1 << 22)) / float(1 << 23);
    }
  }
};

void run_blocks(benchmark::State& state, ReverbPlugin& p, float level) {
  std::vector<float> l(64), r(64);
  Noise n;
  for (auto _ : state) {
    n.fill(l, level);
    n.fill(r, level);
    p.process_block(l.data(), r.data(), 64, 120);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["us_per_block"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Block64FirstPreset(benchmark::State& state) {
  ReverbPlugin p;
  p.initialize_at(48000);
  run_blocks(state, p, 0.3f);
}
BENCHMARK(BM_Block64FirstPreset);

void BM_Block64FourConvolutionLayers(benchmark::State& state) {
  ReverbPlugin p;
  p.initialize_at(48000);
  Preset doc = Preset::default_preset();
  const ir::IrPack* pack = ir::factory_pack();
  for (std::uint32_t i = 0; i < 4; ++i) {
    doc.layers[i].on = true;
    doc.layers[i].kind = LayerKind::Ir;
    doc.layers[i].route = Route::Parallel;
    doc.layers[i].irRef = pack && pack->entry(i) ? "factory:" + pack->entry(i)->name : "";
  }
  store_document(*p.worker(), doc);
  // Let the worker prepare the four impulses and the audio side install them.
  std::vector<float> l(64), r(64);
  for (int i = 0; i < 400; ++i) {
    p.process_block(l.data(), r.data(), 64, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run_blocks(state, p, 0.3f);
}
BENCHMARK(BM_Block64FourConvolutionLayers);

void BM_Block64SilentAfterTheTail(benchmark::State& state) {
  ReverbPlugin p;
  p.initialize_at(48000);
  std::vector<float> l(64), r(64);
  while (p.quiet_samples() < p.tail_limit()) p.process_block(l.data(), r.data(), 64, 120);
  run_blocks(state, p, 0.0f);
}
BENCHMARK(BM_Block64SilentAfterTheTail);

}  // namespace
}  // namespace caverla

BENCHMARK_MAIN();

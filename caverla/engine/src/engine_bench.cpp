// Benchmarks of the reverb engine: the algorithmic reverb and the plate
// machine per stereo sample; the engine's per-block cost over block sizes.
// Building an engine, with every kind or with one a layer. The convolver,
// the FFT and FLAC decoding beside their peers are in
// caverla_ir_bench.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "caverla/engine/src/ir/impulse.h"
#include "caverla/engine/src/lib/engine.h"
#include "caverla/engine/src/reverb/reverb.h"
#include "tonewright/engine/src/fx/vintage.h"

namespace {

using namespace caverla;

constexpr float kRate = 48000.0f;

std::vector<float> decaying_noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = u(rng) * std::exp(-float(i) / 40000.0f) * 0.05f;
  return x;
}

// Nanoseconds per stereo sample, by algorithm.
void BM_ReverbPerSample(benchmark::State& state) {
  reverb::ReverbEngine r(kRate);
  reverb::ReverbParams p;
  p.kind = static_cast<std::uint8_t>(state.range(0));
  p.shimmerFat = true;
  r.update(p);
  const auto x = decaying_noise(4096, 6);
  std::size_t i = 0;
  for (auto _ : state) {
    auto y = r.process(x[i & 4095], x[(i + 7) & 4095], 0.5f);
    benchmark::DoNotOptimize(y);
    ++i;
  }
  static const char* kNames[] = {"room", "hall", "plate", "chamber", "moorer", "shimmer", "lx224"};
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_ReverbPerSample)->DenseRange(0, 6);

void BM_Lx224PlatePerSample(benchmark::State& state) {
  auto machine = tonewright::fx::vintage_machine_new(kRate, 1);
  const auto x = decaying_noise(4096, 7);
  std::size_t i = 0;
  for (auto _ : state) {
    auto y = tonewright::fx::vintage_machine_process(machine, x[i & 4095], 0.0f);
    benchmark::DoNotOptimize(y);
    ++i;
  }
}
BENCHMARK(BM_Lx224PlatePerSample);

// Building an engine: every kind in every layer (Arg 1), or one kind a
// layer (Arg 0), as a new plug-in instance builds it; with the bytes it holds.
void BM_EngineBuild(benchmark::State& state) {
  const bool every = state.range(0) != 0;
  const std::array<unsigned, 4> one = {layer::kind_bit(LayerKind::Reverb), layer::kind_bit(LayerKind::Echo),
                                       layer::kind_bit(LayerKind::Reverb), layer::kind_bit(LayerKind::Reverb)};
  std::size_t bytes = 0;
  for (auto _ : state) {
    const struct mallinfo2 before = mallinfo2();
    auto e = every ? std::make_unique<Engine>(kRate) : std::make_unique<Engine>(kRate, one);
    const struct mallinfo2 after = mallinfo2();
    bytes = (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd);
    benchmark::DoNotOptimize(e.get());
  }
  state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(BM_EngineBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole engine, four layers on (reverb, echo, reverb, reverb), one block
// of the given size: the per-block update plus the samples.
void BM_EngineBlock(benchmark::State& state) {
  Engine e(kRate);
  Preset p = Preset::default_preset();
  for (auto& l : p.layers) l.on = true;
  p.layers[1].kind = LayerKind::Echo;
  p.layers[2].route = Route::Parallel;
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<float> l = decaying_noise(n, 8), r = decaying_noise(n, 9);
  for (auto _ : state) {
    e.process_block(l, r, p, 120.0f);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}
BENCHMARK(BM_EngineBlock)->RangeMultiplier(4)->Range(1, 4096);

// One IR layer (a stereo impulse of the given length in ms, fully wet, the
// rest off) in 64-sample blocks: the engine's own cost around the convolver.
void BM_EngineIrLayerBlock64(benchmark::State& state) {
  Engine e(kRate);
  const auto taps = static_cast<std::size_t>(state.range(0) * 48);
  e.install_ir(0, "bench", ir::prepare_ir({decaying_noise(taps, 10), decaying_noise(taps, 11)}, kRate, kRate));
  Preset p;
  for (auto& l : p.layers) l.on = false;
  p.layers[0].on = true;
  p.layers[0].kind = LayerKind::Ir;
  p.global.mix = 100;
  std::vector<float> l = decaying_noise(64, 12), r = decaying_noise(64, 13);
  for (auto _ : state) {
    e.process_block(l, r, p, 120.0f);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_EngineIrLayerBlock64)->Arg(500)->Arg(2000);

// The same impulse's two convolvers alone, for the engine's share above.
void BM_ConvolverPairBlock64(benchmark::State& state) {
  const auto taps = static_cast<std::size_t>(state.range(0) * 48);
  auto prepared = ir::prepare_ir({decaying_noise(taps, 10), decaying_noise(taps, 11)}, kRate, kRate);
  std::vector<float> l = decaying_noise(64, 12), r = decaying_noise(64, 13), yl(64), yr(64);
  for (auto _ : state) {
    prepared->convolvers.left.process(l.data(), yl.data(), 64);
    prepared->convolvers.right.process(r.data(), yr.data(), 64);
    benchmark::DoNotOptimize(yl.data());
    benchmark::DoNotOptimize(yr.data());
  }
  state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_ConvolverPairBlock64)->Arg(500)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();

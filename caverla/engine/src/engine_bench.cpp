// Benchmarks of the reverb engine: the algorithmic reverb and the plate
// machine per stereo sample; the engine's per-block cost over block sizes;
// the plate type beside Debian's Dragonfly Plate. Building an engine, with
// every kind or with one a layer. The convolver, the FFT and FLAC decoding
// beside their peers are in caverla_ir_bench.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "caverla/engine/src/ir/impulse.h"
#include "caverla/engine/src/lib/engine.h"
#include "caverla/engine/src/peer_bench.h"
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

// The plate type beside Dragonfly Plate (dragonfly-reverb-lv2), both in this
// process in 256-frame blocks at 48 kHz, as a host runs them: ours as the
// reverb kind alone and as a whole engine with one plate layer, fully wet;
// the peer fully wet at a 2 s decay, its other controls at their defaults.
// Each round every side renders the same 10 s of stereo noise from a fresh
// instance (made untimed), in turns; the rows are thread CPU per block. Both
// sides must render finite, audible output of about the same level.
constexpr std::uint32_t kPlateBlock = 256;

struct PlateSide {
  double seconds = 0.0, energy = 0.0;
  bool finite = true;
};

template <class Render>
PlateSide time_blocks(const std::vector<float>& l, const std::vector<float>& r, Render render) {
  std::vector<float> yl(kPlateBlock), yr(kPlateBlock);
  PlateSide side;
  const double start = bench::thread_seconds();
  for (std::size_t at = 0; at + kPlateBlock <= l.size(); at += kPlateBlock) {
    render(l.data() + at, r.data() + at, yl.data(), yr.data());
    for (std::uint32_t i = 0; i < kPlateBlock; ++i) side.energy += double(yl[i]) * yl[i] + double(yr[i]) * yr[i];
  }
  side.seconds = bench::thread_seconds() - start;
  side.finite = std::isfinite(side.energy);
  return side;
}

PlateSide our_plate_kind(const std::vector<float>& l, const std::vector<float>& r) {
  tonewright::fx::ScopedFlushDenormals flush;
  reverb::ReverbEngine engine(kRate);
  reverb::ReverbParams p;
  p.kind = static_cast<std::uint8_t>(ReverbType::Plate);
  engine.update(p);
  const std::vector<float> mix(kPlateBlock, 1.0f);
  return time_blocks(l, r, [&](const float* xl, const float* xr, float* yl, float* yr) {
    engine.update(p);  // as the layer does once a block
    engine.process_block(xl, xr, mix.data(), yl, yr, kPlateBlock);
  });
}

PlateSide our_plate_engine(const std::vector<float>& l, const std::vector<float>& r) {
  Engine engine(kRate);
  Preset p;
  for (auto& layer : p.layers) layer.on = false;
  p.layers[0].on = true;
  p.layers[0].kind = LayerKind::Reverb;
  p.layers[0].reverb.kind = ReverbType::Plate;
  p.layers[0].reverbMix = 100;
  p.global.mix = 100;
  return time_blocks(l, r, [&](const float* xl, const float* xr, float* yl, float* yr) {
    std::copy_n(xl, kPlateBlock, yl);
    std::copy_n(xr, kPlateBlock, yr);
    engine.process_block({yl, kPlateBlock}, {yr, kPlateBlock}, p, 120.0f);
  });
}

std::unique_ptr<bench::Lv2Plugin> dragonfly_plate() {
  // Ports: audio in 0 and 1, out 2 and 3; events 4 and 5; dry, wet,
  // algorithm, width, predelay, decay, low cut, high cut, early damp.
  return std::make_unique<bench::Lv2Plugin>(
      "/usr/lib/lv2/DragonflyPlateReverb.lv2", "DragonflyPlateReverb_dsp.so", "urn:dragonfly:plate", 48000.0,
      kPlateBlock, std::array<std::uint32_t, 4>{0, 1, 2, 3}, std::vector<std::uint32_t>{4}, std::vector<std::uint32_t>{5},
      std::vector<bench::Lv2Plugin::Port>{{6, 0.0f},
                                          {7, 100.0f},
                                          {8, 1.0f},
                                          {9, 100.0f},
                                          {10, 0.0f},
                                          {11, 2.0f},
                                          {12, 200.0f},
                                          {13, 16000.0f},
                                          {14, 13000.0f}});
}

void BM_PlateBesideDragonfly(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(kRate * 10);
  const auto l = bench::noise(n, 21), r = bench::noise(n, 22);
  const double blocks = double(n / kPlateBlock);
  if (!dragonfly_plate()->loaded()) {
    state.SetLabel("Dragonfly Plate (dragonfly-reverb-lv2) not available");
    for (auto _ : state) state.SetIterationTime(0.0);
    return;
  }
  std::vector<double> kind, engine, peer, kind_ratio, engine_ratio;
  bool agree = true;
  for (auto _ : state) {
    for (int round = 0; round < 7; ++round) {
      auto plugin = dragonfly_plate();
      const PlateSide theirs = time_blocks(l, r, [&](const float* xl, const float* xr, float* yl, float* yr) {
        plugin->run(xl, xr, yl, yr, kPlateBlock);
      });
      const PlateSide a = our_plate_kind(l, r), b = our_plate_engine(l, r);
      for (const PlateSide* s : {&theirs, &a, &b}) {
        // Finite and audible, within 12 dB of the peer's energy.
        const double ratio = s->energy / theirs.energy;
        agree = agree && s->finite && s->energy > 0.0 && ratio > 1.0 / 16.0 && ratio < 16.0;
      }
      kind.push_back(a.seconds / blocks);
      engine.push_back(b.seconds / blocks);
      peer.push_back(theirs.seconds / blocks);
      kind_ratio.push_back(a.seconds / theirs.seconds);
      engine_ratio.push_back(b.seconds / theirs.seconds);
    }
    state.SetIterationTime(bench::median(engine) * blocks);
  }
  state.SetLabel(agree ? "plate, 256-frame blocks" : "plate: outputs disagree in level or are not finite");
  state.counters["kind_us_per_block"] = 1e6 * bench::median(kind);
  state.counters["engine_us_per_block"] = 1e6 * bench::median(engine);
  state.counters["peer_us_per_block"] = 1e6 * bench::median(peer);
  state.counters["kind_ratio_min"] = *std::min_element(kind_ratio.begin(), kind_ratio.end());
  state.counters["kind_ratio_median"] = bench::median(kind_ratio);
  state.counters["engine_ratio_min"] = *std::min_element(engine_ratio.begin(), engine_ratio.end());
  state.counters["engine_ratio_median"] = bench::median(engine_ratio);
}
BENCHMARK(BM_PlateBesideDragonfly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

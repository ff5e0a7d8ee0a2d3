// Voices per core: how many voices of a patch one core renders in real time at
// 48 kHz, for a simple two-oscillator patch and a full eight-oscillator one.
#include <benchmark/benchmark.h>

#include <vector>

#include "tonewright/engine/src/stack/stack.h"

namespace tonewright {
namespace {

constexpr float kRate = 48000;
constexpr std::size_t kVoices = 16;
constexpr std::size_t kBlock = 256;

EnginePatch bench_patch(int oscillators) {
  EnginePatch p = default_engine_patch();
  p.sampleRate = kRate;
  p.voices = kVoices;
  for (Envelope& e : p.envs) e.sampleRate = kRate;
  p.envs[0].sustain = 1.0f;
  for (int k = 0; k < oscillators; ++k) {
    OscSettings& o = p.oscs[static_cast<std::size_t>(k)];
    o.on = 1;
    o.level = 0.5f;
    o.shape = static_cast<std::uint8_t>(k % 4);
    o.pitch = 0.07f * k;
  }
  for (int k = oscillators; k < 8; ++k) p.oscs[static_cast<std::size_t>(k)].on = 0;
  p.dfilter.cutoff = 80;
  p.dfilter.envAmt = 20;
  p.afilter.cutoff = 110;
  p.lfos[0].dest = 1;
  p.lfos[0].amount = 0.1f;
  return p;
}

void voices_per_core(benchmark::State& state) {
  std::vector<SynthEngine> layers;
  layers.push_back(engine_new(bench_patch(static_cast<int>(state.range(0)))));
  Stack stack = stack_new(std::move(layers));
  for (std::size_t v = 0; v < kVoices; ++v) stack_note_on(stack, static_cast<std::uint8_t>(40 + 3 * v), 0.8f);
  std::vector<float> left(kBlock), right(kBlock);
  for (auto _ : state) {
    stack_render(stack, left.data(), right.data(), kBlock);
    benchmark::DoNotOptimize(left.data());
  }
  // Voices that run in real time: voices x audio seconds rendered / CPU seconds.
  state.counters["voices_per_core"] =
      benchmark::Counter(static_cast<double>(kVoices) * kBlock / kRate, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(voices_per_core)->Arg(2)->Arg(8)->ArgName("oscillators");

}  // namespace
}  // namespace tonewright

BENCHMARK_MAIN();

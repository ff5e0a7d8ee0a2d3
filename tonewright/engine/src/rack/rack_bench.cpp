// Cost of each effect of the rack and of the whole rack with all fourteen on,
// per stereo sample at 48 kHz, and as the percentage of one core that playing
// it in real time takes (the thread's CPU time over the audio time).
#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

#include "tonewright/engine/src/rack/fx_rack.h"
#include "tonewright/engine/src/rack/limiter.h"

namespace tonewright::rack {
namespace {

constexpr float kRate = 48000.0f;
constexpr std::size_t kBlock = 256;
constexpr const char* kNames[] = {"chorus", "flanger", "phaser", "dist",    "amp",  "lofi", "rotary",
                                  "tremolo", "vibrato", "wah",   "eq",      "echo", "bbd",  "reverb"};

std::uint8_t& flag(FxSettings& s, int kind) {
  std::uint8_t* flags[] = {&s.chorusOn,  &s.flangerOn, &s.phaserOn, &s.distOn, &s.ampOn,
                           &s.lofiOn,    &s.rotaryOn,  &s.tremoloOn, &s.vibratoOn, &s.wahOn,
                           &s.eqOn,      &s.delayOn,   &s.bbdOn,    &s.reverbOn};
  return *flags[kind];
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// `cpu` is the thread's CPU time over the timed loop.
void report(benchmark::State& state, double cpu) {
  const double samples = double(state.iterations()) * kBlock;
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
  // Per stereo sample; the real-time budget of one sample at 48 kHz is 20833 ns.
  state.counters["ns_per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // A plain number: percent of one core.
  state.counters["core_percent"] = samples > 0 ? 100.0 * cpu / (samples / kRate) : 0.0;
}

void run(benchmark::State& state, const FxSettings& settings) {
  FxRack rack = fx_rack_new(kRate);
  std::vector<float> left(kBlock), right(kBlock);
  std::uint32_t seed = 1;
  for (std::size_t i = 0; i < kBlock; ++i) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    left[i] = right[i] = 0.2f * (float(seed) / 4294967296.0f - 0.5f);
  }
  std::vector<float> l = left, r = right;
  const double start = thread_cpu_seconds();
  for (auto _ : state) {
    l = left, r = right;
    fx_rack_render(rack, l, r, settings);
    benchmark::DoNotOptimize(l.data());
  }
  report(state, thread_cpu_seconds() - start);
}

void BM_Effect(benchmark::State& state) {
  FxSettings s;
  flag(s, static_cast<int>(state.range(0))) = 1;
  s.reverbType = static_cast<std::uint8_t>(state.range(1));
  state.SetLabel(kNames[state.range(0)]);
  run(state, s);
}

void BM_FullRack(benchmark::State& state) {
  FxSettings s;
  for (int k = 0; k < kFxKindCount; ++k) flag(s, k) = 1;
  run(state, s);
}

void BM_Limiter(benchmark::State& state) {
  Limiter limiter = limiter_new(kRate);
  std::vector<float> l(kBlock, 0.5f), r(kBlock, -0.5f);
  const double start = thread_cpu_seconds();
  for (auto _ : state) {
    limiter_process(limiter, l, r, 1.0f);
    benchmark::DoNotOptimize(l.data());
  }
  report(state, thread_cpu_seconds() - start);
}

void effect_args(benchmark::internal::Benchmark* b) {
  for (int k = 0; k < kFxKindCount; ++k) b->Args({k, 1});
  for (int type : {0, 2, 3, 4, 5, 6}) b->Args({13, type});  // the other reverb types
}

BENCHMARK(BM_Effect)->Apply(effect_args);
BENCHMARK(BM_FullRack);
BENCHMARK(BM_Limiter);

}  // namespace
}  // namespace tonewright::rack

BENCHMARK_MAIN();

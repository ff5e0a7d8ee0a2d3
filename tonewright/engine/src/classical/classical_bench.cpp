// Composing one whole movement (the score command's work; the player spreads
// the same work over the movement, one section at a time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include <xmmintrin.h>

#include "tonewright/engine/src/classical/composer.h"
#include "tonewright/engine/src/classical/orch.h"

namespace tonewright::classical {
namespace {

// CPU time of this thread, so other work on a loaded machine does not count.
double thread_seconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void ComposeMovement(benchmark::State& state) {
  const auto style = std::uint8_t(state.range(0)), ensemble = std::uint8_t(state.range(1));
  std::uint32_t seed = 2024;
  std::size_t notes = 0;
  for (auto _ : state) {
    MovementScore s = compose_movement(seed++, style, ensemble, 0);
    notes += s.notes.size();
    benchmark::DoNotOptimize(s.notes.data());
  }
  state.counters["notes"] = benchmark::Counter(double(notes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(ComposeMovement)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1, 2}})
    ->ArgNames({"style", "ensemble"})
    ->Unit(benchmark::kMillisecond);

// The heaviest single section, as the player composes it inside a block.
void ComposeLoudestSection(benchmark::State& state) {
  MovementPlan plan = plan_movement(2024, Romantic, 0);
  auto c = composer_new(plan);
  for (auto _ : state) {
    composer_reset(*c, plan);
    std::int64_t start = 0;
    for (std::size_t i = 0; i <= 8; ++i) {
      compose_section(*c, i, start);
      start += c->sectionLength;
    }
    benchmark::DoNotOptimize(c->notes.data());
  }
}
BENCHMARK(ComposeLoudestSection)->Unit(benchmark::kMillisecond);

// The synthesized orchestra playing a composed movement at 48 kHz (the full
// orchestra, and the piano concerto with its piano's many partials), notes
// started at their ticks by the plan's tempo, with denormals flushed as the
// player renders it. The same minute is played five times (the orchestra is
// deterministic): the real-time factor (audio seconds per CPU second) as min
// and median over the runs, and the worst 128-frame block both as the worst
// of each block's fastest run (what the work costs) and as the median of the
// runs' worst blocks (what a loaded machine adds to it).
void OrchestraPlaysAMovement(benchmark::State& state) {
  const auto style = std::uint8_t(state.range(0)), ensemble = std::uint8_t(state.range(1));
  const double rate = 48000;
  const MovementScore score = compose_movement(2024, style, ensemble, 0);
  const MovementPlan plan = plan_movement(2024, style, 0);
  const double samplesPerTick = rate * 60.0 / (plan.tempo * plan.sixteenthsPerBeat * 120.0);
  const std::uint64_t end = std::uint64_t(double(score.totalTicks) * samplesPerTick);
  const std::uint64_t limit = std::min<std::uint64_t>(end, std::uint64_t(60 * rate));
  const std::size_t blocks = std::size_t((limit + 127) / 128);
  constexpr int kRuns = 5;
  std::vector<float> near(256), far(256), send(256);
  std::vector<double> fastest(blocks, 1e9), factors, worsts;
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      auto o = orchestra_voices_new(float(rate));
      std::size_t next = 0;
      double cpu = 0, worst = 0;
      for (std::size_t block = 0; block < blocks; ++block) {
        const std::uint64_t clock = block * 128;
        const double t0 = thread_seconds();
        while (next < score.notes.size() && std::uint64_t(double(score.notes[next].start) * samplesPerTick) < clock + 128) {
          const ScoreNote& n = score.notes[next++];
          OrchestraNote on;
          on.duration = std::uint64_t(double(n.duration) * samplesPerTick);
          on.pitch = n.pitch;
          on.velocity = n.velocity;
          on.endVelocity = n.endVelocity;
          on.instrument = n.instrument;
          on.articulation = n.articulation;
          orch_note_on(*o, on);
        }
        std::fill(near.begin(), near.end(), 0.0f);
        std::fill(far.begin(), far.end(), 0.0f);
        std::fill(send.begin(), send.end(), 0.0f);
        orch_render(*o, near.data(), far.data(), send.data(), 128);
        const double dt = thread_seconds() - t0;
        cpu += dt;
        worst = std::max(worst, dt);
        fastest[block] = std::min(fastest[block], dt);
      }
      factors.push_back(double(blocks) * 128 / rate / cpu);
      worsts.push_back(worst);
      benchmark::DoNotOptimize(near.data());
    }
  }
  _mm_setcsr(csr);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["realtime_factor_min"] = *std::min_element(factors.begin(), factors.end());
  state.counters["realtime_factor_median"] = median(factors);
  state.counters["worst_block_us"] = *std::max_element(fastest.begin(), fastest.end()) * 1e6;
  state.counters["worst_block_median_us"] = median(worsts) * 1e6;
  state.counters["block_budget_us"] = 128 / rate * 1e6;
}
BENCHMARK(OrchestraPlaysAMovement)
    ->ArgsProduct({{0, 1, 2, 3}, {FullOrchestra, PianoConcerto}})
    ->ArgNames({"style", "ensemble"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tonewright::classical

BENCHMARK_MAIN();

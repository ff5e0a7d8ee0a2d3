// Composing one whole movement (the score command's work; the player spreads
// the same work over the movement, one section at a time).
#include <benchmark/benchmark.h>

#include "tonewright/engine/src/classical/composer.h"

namespace tonewright::classical {
namespace {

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

}  // namespace
}  // namespace tonewright::classical

BENCHMARK_MAIN();

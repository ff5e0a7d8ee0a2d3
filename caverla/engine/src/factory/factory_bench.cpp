// Building the factory library and writing it as text, the work the worker
// and the store's first opening pay for on every call.
#include <benchmark/benchmark.h>

#include "caverla/engine/src/factory/library.h"

static void BuildFactoryLibrary(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(caverla::build_factory_library());
  state.SetItemsProcessed(static_cast<long>(state.iterations() * caverla::kFactoryPresetCount));
}
BENCHMARK(BuildFactoryLibrary)->Unit(benchmark::kMillisecond);

static void WriteFactoryLibrary(benchmark::State& state) {
  const std::vector<caverla::Preset> library = caverla::build_factory_library();
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const caverla::Preset& p : library) bytes += p.to_json().size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<long>(state.iterations() * bytes));
}
BENCHMARK(WriteFactoryLibrary)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

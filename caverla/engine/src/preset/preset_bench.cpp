// Reading and writing a whole preset document, as the plug-in does when a
// host saves or restores its state and the browser lists a folder.
#include <benchmark/benchmark.h>

#include "caverla/engine/src/preset/details.h"
#include "caverla/engine/src/preset/records.h"

static void PresetToJson(benchmark::State& state) {
  caverla::Preset p = caverla::Preset::default_preset();
  for (auto _ : state) benchmark::DoNotOptimize(p.to_json());
}
BENCHMARK(PresetToJson);

static void PresetFromJson(benchmark::State& state) {
  std::string text = caverla::Preset::default_preset().to_json();
  for (auto _ : state) benchmark::DoNotOptimize(caverla::Preset::from_json(text));
  state.SetBytesProcessed(static_cast<long>(state.iterations() * text.size()));
}
BENCHMARK(PresetFromJson);

static void PresetDetails(benchmark::State& state) {
  caverla::Preset p = caverla::Preset::default_preset();
  for (auto _ : state) benchmark::DoNotOptimize(caverla::preset_details(p));
}
BENCHMARK(PresetDetails);

BENCHMARK_MAIN();

// The bridge's costs on the paths the shell and the panel take: building the
// engine block of a full patch (every background rebuild), one flat-name set
// answered with its change list (every knob move), and applying a change
// list of 100 edits to a document's value form (what a mirror does).
#include <benchmark/benchmark.h>

#include <string>

#include "tonewright/app/bridge/bridge_test_support.h"
#include "tonewright/app/bridge/engine_block.h"
#include "tonewright/app/bridge/patch_edit.h"
#include "tonewright/app/bridge/wavetable_lookup.h"
#include "tonewright/app/patch/patch_json.h"

namespace tonewright {
namespace {

void BuildFullPatch(benchmark::State& state) {
  SynthParams doc = bridge_testing::full_patch();
  WavetableCache cache;
  WavetableInfo table = wavetable_info(builtin_wavetable_list(), 3);
  cache[3] = table.table;
  doc.oscs[0].source = "wt:3";
  doc.oscs[4].source = "wt:3";
  for (auto _ : state) benchmark::DoNotOptimize(engine_patch_from_params(doc, 48000.0f, cache));
}
BENCHMARK(BuildFullPatch)->Unit(benchmark::kMicrosecond);

void SetParamWithChanges(benchmark::State& state) {
  SynthParams doc = bridge_testing::full_patch();
  float v = 0;
  for (auto _ : state) {
    v = v > 100 ? 0 : v + 1;
    ParamChanges c = set_param_with_changes(doc, "dFilterCutoff", v);
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(SetParamWithChanges)->Unit(benchmark::kMicrosecond);

void DocumentToValue(benchmark::State& state) {
  SynthParams doc = bridge_testing::full_patch();
  for (auto _ : state) benchmark::DoNotOptimize(synth_params_to_value(doc));
}
BENCHMARK(DocumentToValue)->Unit(benchmark::kMicrosecond);

void SetParamOnly(benchmark::State& state) {
  SynthParams doc = bridge_testing::full_patch();
  float v = 0;
  for (auto _ : state) {
    v = v > 100 ? 0 : v + 1;
    benchmark::DoNotOptimize(set_param(doc, "dFilterCutoff", v));
  }
}
BENCHMARK(SetParamOnly)->Unit(benchmark::kNanosecond);

// Two lists of 100 edits each, one there and one back, so the document
// needs no copy between rounds.
void ApplyChangeList100(benchmark::State& state) {
  const SynthParams start = bridge_testing::full_patch();
  SynthParams edited = start;
  for (int i = 0; i < 100; ++i) {
    const std::string name = "seqStep" + std::to_string(i % 8 + 1) + "_" + std::to_string(i / 8 + 1) + "Gate";
    set_param(edited, name, 10.5f + i);
  }
  PatchChangeList there, back;
  std::string path;
  const Json a = synth_params_to_value(start), b = synth_params_to_value(edited);
  diff_patch_values(a, b, path, there);
  diff_patch_values(b, a, path, back);
  if (there.size() != 100) state.SkipWithError("expected 100 changes");
  Json doc = a;
  for (auto _ : state) {
    benchmark::DoNotOptimize(apply_patch_changes(doc, there));
    benchmark::DoNotOptimize(apply_patch_changes(doc, back));
  }
  state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(ApplyChangeList100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tonewright

BENCHMARK_MAIN();

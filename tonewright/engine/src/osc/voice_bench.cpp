// A whole synthesizer voice playing one wavetable oscillator, per sample at
// 48 kHz: the wavetable read inside everything else a voice does each sample.
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <memory>
#include <vector>

#include "tonewright/engine/src/osc/generators.h"
#include "tonewright/engine/src/voice/voice.h"

namespace tonewright {
namespace {

void BM_WavetableVoice(benchmark::State& state) {
  _mm_setcsr(_mm_getcsr() | 0x8040);
  EnginePatch patch = default_engine_patch();
  patch.sampleRate = 48000.0f;
  for (auto& o : patch.oscs) o.on = 0;
  OscSettings& osc = patch.oscs[0];
  osc.on = 1;
  osc.level = 1.0f;
  osc.useWavetable = 1;
  osc.position = 100.0f;
  osc.wavetable = std::make_shared<const MipWavetable>(build_mip_wavetable(generate_factory_table(12, 3)));
  auto shapes = basic_shape_tables_for_rate(48000.0f);
  const VoicePatch view = voice_patch_build(patch, shapes);
  auto voice = std::make_unique<Voice>();
  voice_reserve(*voice, 48000.0f);
  voice_start(*voice, view, 57, 57.0f, 0.8f, 0.5f);
  std::vector<float> left(256), right(256);
  for (auto _ : state) {
    voice_render(*voice, left.data(), left.size(), right.data(), right.size(), 1.0f);
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
  state.SetLabel("items are samples");
}
BENCHMARK(BM_WavetableVoice);

}  // namespace
}  // namespace tonewright

BENCHMARK_MAIN();

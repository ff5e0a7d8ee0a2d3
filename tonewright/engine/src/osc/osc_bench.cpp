// Cost per sample of each oscillator model at 48 kHz, the cost of building a
// wavetable, and the aliasing floor of the band-limited wavetable oscillator at
// the top of its range beside a naive one (reported as counters, in dB below
// the fundamental).
#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <vector>

#include "tonewright/engine/src/osc/catalog.h"
#include "tonewright/engine/src/osc/fft.h"
#include "tonewright/engine/src/osc/generators.h"
#include "tonewright/engine/src/osc/special.h"
#include "tonewright/engine/src/soundfont/voice.h"

namespace tonewright {
namespace {

constexpr float kRate = 48000.0f;

std::shared_ptr<const MipWavetable> saw_wavetable() {
  static const auto table = [] {
    WaveData w = generate_factory_table(0, 3);
    return std::make_shared<const MipWavetable>(build_mip_wavetable(w));
  }();
  return table;
}

void BM_WavetableOscillator(benchmark::State& state) {
  const auto table = saw_wavetable();
  const float inc = 440.0f / kRate;
  float phase = 0.0f, position = 0.0f, sink = 0.0f;
  std::size_t level = mip_level_for_increment(*table, inc);
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) {
      sink += mip_wavetable_read(*table, level, position, phase);
      phase += inc;
      if (phase >= 1.0f) phase -= 1.0f;
      position += 0.001f;
      if (position > 255.0f) position = 0.0f;
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 256);
  state.SetLabel("items are samples");
}
BENCHMARK(BM_WavetableOscillator);

void render_special(benchmark::State& state, const SpecialOscSettings& settings, const OscSource& source) {
  SpecialOsc slot;
  special_osc_reserve(slot, kRate);
  special_osc_configure(slot, settings, source, basic_shape_tables_for_rate(kRate), 220.0f, kRate);
  special_osc_start(slot, 12345);
  float sink = 0.0f;
  for (auto _ : state) {
    for (int i = 0; i < 256; ++i) {
      const auto [l, r] = special_osc_render(slot, 220.0f, 220.0f / kRate);
      sink += l + r;
    }
    benchmark::DoNotOptimize(sink);
  }
  state.SetItemsProcessed(state.iterations() * 256);
  state.SetLabel("items are samples");
}

void BM_SuperOscillatorSevenVoices(benchmark::State& state) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Super;
  s.superDetune = 0.5f;
  s.superMix = 0.7f;
  OscSource saw;
  saw.shape = 2;
  render_special(state, s, saw);
}
BENCHMARK(BM_SuperOscillatorSevenVoices);

void BM_SuperOscillatorWavetable(benchmark::State& state) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Super;
  OscSource wt;
  wt.useWavetable = 1;
  wt.position = 100.0f;
  wt.wavetable = saw_wavetable();
  render_special(state, s, wt);
}
BENCHMARK(BM_SuperOscillatorWavetable);

void BM_SixOperatorFm(benchmark::State& state) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Dx7;
  s.dx7.dx7Algorithm = 0;
  s.dx7.dx7Feedback = 0.5f;
  for (int k = 0; k < 6; ++k) s.dx7.ops[k] = {static_cast<float>(k + 1), 0.0f, 0.8f, 0.002f, 2.0f, 0.5f, 1.0f};
  render_special(state, s, OscSource{});
}
BENCHMARK(BM_SixOperatorFm);

void BM_PluckedString(benchmark::State& state) {
  SpecialOscSettings s;
  s.kind = SpecialKind::Karplus;
  s.karplus.ksExcite = static_cast<KarplusExcite>(state.range(0));
  s.karplus.ksSub = state.range(0) == 0;
  render_special(state, s, OscSource{});
}
BENCHMARK(BM_PluckedString)->Arg(0)->Arg(1)->Arg(3)->ArgName("material");

void BM_SoundFontPlayerSixteenNotes(benchmark::State& state) {
  auto preset = std::make_shared<SoundFontPreset>();
  SampleFrames frames;
  for (int i = 0; i < 44100; ++i) frames.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.0627)));
  PresetZone z;
  z.sample = add_preset_sample(*preset, std::move(frames));
  z.end = 44100;
  z.loopStart = 1000;
  z.loopEnd = 44000;
  z.generators = soundfont_default_generators();
  z.generators[8] = 8000;  // a resonant low-pass, so the filter runs too
  z.generators[9] = 100;
  z.generators[54] = 1;
  z.sampleRate = 44100;
  preset->zones.push_back(z);
  SoundFontPlayer player = soundfont_player_new(preset, 16, kRate);
  for (int n = 0; n < 16; ++n) soundfont_player_note_on(player, static_cast<std::uint8_t>(48 + n), 0.8f);
  std::vector<float> left(256), right(256);
  for (auto _ : state) {
    soundfont_player_render(player, left.data(), right.data(), left.size());
    benchmark::DoNotOptimize(left.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
  state.SetLabel("items are samples of 16 notes");
}
BENCHMARK(BM_SoundFontPlayerSixteenNotes);

void BM_BuildMipWavetable(benchmark::State& state) {
  const WaveData w = generate_factory_table(12, 3);
  for (auto _ : state) benchmark::DoNotOptimize(build_mip_wavetable(w));
}
BENCHMARK(BM_BuildMipWavetable)->Unit(benchmark::kMillisecond);

void BM_GenerateTable(benchmark::State& state) {
  const WavetableCatalog catalog = builtin_wavetable_list();
  for (auto _ : state) benchmark::DoNotOptimize(catalog_wavetable(catalog, static_cast<std::size_t>(state.range(0))));
}
BENCHMARK(BM_GenerateTable)->Arg(70)->Arg(300)->Arg(460)->Arg(530)->ArgName("entry")->Unit(benchmark::kMillisecond);

// Power of the partials that are not harmonics of the note, against the fundamental.
double alias_floor_db(const std::vector<float>& x, double hz) {
  const std::size_t n = x.size();
  std::vector<std::complex<double>> bins(n);
  for (std::size_t i = 0; i < n; ++i) bins[i] = x[i] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / (n - 1)));
  fft_complex(bins, false);
  const double bin_hz = kRate / n;
  double fundamental = 0, worst = 0;
  for (std::size_t k = 1; k < n / 2; ++k) {
    const double f = k * bin_hz;
    const double harmonic = f / hz;
    const double p = std::norm(bins[k]);
    if (std::fabs(harmonic - std::round(harmonic)) * hz < 6 * bin_hz) {
      if (std::round(harmonic) == 1) fundamental = std::max(fundamental, p);
    } else {
      worst = std::max(worst, p);
    }
  }
  return 10 * std::log10(worst / fundamental);
}

void BM_AliasingFloorAtTheTop(benchmark::State& state) {
  const double hz = 4186.0;  // the top key of an 88-key keyboard
  const auto table = saw_wavetable();
  const float inc = static_cast<float>(hz / kRate);
  std::vector<float> band(1 << 15), naive(1 << 15);
  for (auto _ : state) {
    float phase = 0.0f;
    const std::size_t level = mip_level_for_increment(*table, inc);
    for (std::size_t i = 0; i < band.size(); ++i) {
      band[i] = mip_wavetable_read(*table, level, 0.0f, phase);
      naive[i] = 2.0f * phase - 1.0f;
      phase += inc;
      if (phase >= 1.0f) phase -= 1.0f;
    }
  }
  state.counters["bandlimited_dB"] = alias_floor_db(band, hz);
  state.counters["naive_dB"] = alias_floor_db(naive, hz);
}
BENCHMARK(BM_AliasingFloorAtTheTop)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tonewright

int main(int argc, char** argv) {
  // As on the audio thread: denormals flushed to zero.
  _mm_setcsr(_mm_getcsr() | 0x8040);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Benchmarks of the t246 layer kind at 48 kHz: the cost of each program per
// stereo sample beside the algorithmic reverb's hall, interleaved and
// repeated (ratio, min and median), and beside Debian's dragonfly early
// reflections rendered offline by lv2file (the CPU of a long run less that of
// a short one, so start-up and file handling drop out).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "caverla/engine/src/peer_bench.h"
#include "caverla/engine/src/reverb/reverb.h"
#include "caverla/engine/src/t246/unit.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace {

using namespace caverla;
using bench::cpu_seconds;
using bench::median;
using bench::noise;
using bench::run_peer;
using bench::wav_frames;

constexpr float kRate = 48000.0f;

// CPU seconds for the T246 kind over the input; the output's energy in `energy`.
double run_t246(T246Settings s, const std::vector<float>& l, const std::vector<float>& r, double* energy = nullptr) {
  tonewright::fx::ScopedFlushDenormals flush;
  t246::T246Kind kind(kRate);
  kind.update(s, 0.0f);
  double e = 0.0;
  const double start = cpu_seconds(RUSAGE_SELF);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const t246::StereoSample w = kind.process(l[i], r[i]);
    e += double(w.left) * w.left + double(w.right) * w.right;
  }
  const double t = cpu_seconds(RUSAGE_SELF) - start;
  benchmark::DoNotOptimize(e);
  if (energy) *energy = e;
  return t;
}

// Each program against the hall, five interleaved rounds of 10 s of stereo noise.
void BM_T246BesideHall(benchmark::State& state) {
  const std::size_t n = static_cast<std::size_t>(kRate * 10);
  const auto l = noise(n, 1), r = noise(n, 2);
  T246Settings s;
  s.program = static_cast<T246Program>(state.range(0));
  s.trueStereo = state.range(1) != 0;
  std::vector<double> ratios, ours;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      const double a = run_t246(s, l, r), b = bench::run_hall(l, r, kRate);
      ours.push_back(a);
      ratios.push_back(a / b);
    }
    state.SetIterationTime(median(ours));
  }
  state.counters["ns_per_stereo_sample"] = 1e9 * median(ours) / double(n);
  state.counters["ratio_to_hall_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_to_hall_median"] = median(ratios);
}
BENCHMARK(BM_T246BesideHall)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0}})
    ->Args({0, 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The s program beside dragonfly's early reflections (its room, plate and
// hall do not start under lv2file, which offers no host features): 30 s and
// 3 s of stereo noise, five interleaved rounds.
void BM_T246BesideDragonflyEarly(benchmark::State& state) {
  const std::string plugin = "urn:dragonfly:early";
  const std::size_t long_n = static_cast<std::size_t>(kRate * 30), short_n = static_cast<std::size_t>(kRate * 3);
  const auto l = noise(long_n, 3), r = noise(long_n, 4);
  const auto dir = std::filesystem::temp_directory_path() / ("caverla_t246_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  bench::write_wav(dir / "long.wav", l, r, 48000);
  bench::write_wav(dir / "short.wav", std::vector<float>(l.begin(), l.begin() + short_n),
                   std::vector<float>(r.begin(), r.begin() + short_n), 48000);
  std::vector<double> ratios, ours_all, peer_all;
  bool agree = true;
  const bool available = bench::have_lv2file();
  for (auto _ : state) {
    for (int round = 0; round < 5 && available; ++round) {
      double our_energy = 0.0, peer_energy = 0.0;
      const double ours = run_t246(T246Settings{}, l, r, &our_energy) / double(long_n);
      const double a = run_peer(plugin, dir / "long.wav", dir / "out.wav");
      const long frames = wav_frames(dir / "out.wav", &peer_energy);
      const double b = run_peer(plugin, dir / "short.wav", dir / "out_short.wav");
      if (a < 0.0 || b < 0.0) break;
      // Both sides render every input frame, finite and audible.
      agree = agree && frames == static_cast<long>(long_n) && std::isfinite(peer_energy) && peer_energy > 0.0 &&
              std::isfinite(our_energy) && our_energy > 0.0;
      const double peer = (a - b) / double(long_n - short_n);
      ours_all.push_back(ours);
      peer_all.push_back(peer);
      ratios.push_back(ours / peer);
    }
    state.SetIterationTime(ours_all.empty() ? 0.0 : median(ours_all) * double(long_n));
  }
  std::filesystem::remove_all(dir);
  if (ratios.empty()) {
    state.SetLabel("lv2file or the dragonfly plug-ins not available");
    return;
  }
  if (!agree) state.SetLabel("outputs disagree: check the peer's rendering");
  state.counters["ours_ns_per_stereo_sample"] = 1e9 * median(ours_all);
  state.counters["peer_ns_per_stereo_sample"] = 1e9 * median(peer_all);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_median"] = median(ratios);
}
BENCHMARK(BM_T246BesideDragonflyEarly)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

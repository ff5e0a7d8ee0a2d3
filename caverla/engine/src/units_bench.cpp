// Benchmarks of the l480, rev7, l224, p80 and mv4 layer kinds at 48 kHz: the
// cost per stereo sample of every family, mode, program and algorithm beside
// the algorithmic reverb's hall, interleaved and repeated (ratio, min and
// median), and of each unit's default beside Debian's dragonfly early
// reflections and Ardour's reverb rendered offline by lv2file (the CPU of a
// long run less that of a short one, so start-up and file handling drop out).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "caverla/engine/src/l224/l224.h"
#include "caverla/engine/src/l480/l480.h"
#include "caverla/engine/src/mv4/mv4.h"
#include "caverla/engine/src/mv4/programs.h"
#include "caverla/engine/src/p80/p80.h"
#include "caverla/engine/src/peer_bench.h"
#include "caverla/engine/src/reverb/reverb.h"
#include "caverla/engine/src/rev7/rev7.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace {

using namespace caverla;
using bench::cpu_seconds;
using bench::median;

constexpr float kRate = 48000.0f;

enum Unit : int { kL480, kRev7, kL224, kP80, kMv4 };
const char* const kUnitNames[] = {"l480", "rev7", "l224", "p80", "mv4"};

// The first program of each of the MV4's five reverb algorithms (2 to 6).
const char* const kMv4Programs[] = {"VntgePlt", "Classicl", "TiteRoom", "Hardwood", "ReMiX"};

// CPU seconds for one engine over the input; the output's energy in `energy`.
template <class Engine>
double time_engine(Engine& unit, const std::vector<float>& l, const std::vector<float>& r, double* energy) {
  double e = 0.0;
  const double start = cpu_seconds(RUSAGE_SELF);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto w = unit.process(l[i], r[i]);
    e += double(w.left) * w.left + double(w.right) * w.right;
  }
  const double t = cpu_seconds(RUSAGE_SELF) - start;
  benchmark::DoNotOptimize(e);
  if (energy) *energy = e;
  return t;
}

// A unit set to its `variant`: the family, mode, program (l224: 6 and up in
// the tank) or algorithm; -1 is the unit's default settings.
double run_unit(int unit, int variant, const std::vector<float>& l, const std::vector<float>& r,
                double* energy = nullptr) {
  tonewright::fx::ScopedFlushDenormals flush;
  switch (unit) {
    case kL480: {
      L480Settings s;
      if (variant >= 0) s.family = static_cast<L480Family>(variant);
      l480::L480Engine u(kRate);
      u.update(l480::l480_params(s, 0.0f));
      return time_engine(u, l, r, energy);
    }
    case kRev7: {
      Rev7Settings s;
      if (variant >= 0) s.mode = static_cast<Rev7Mode>(variant);
      rev7::Rev7Engine u(kRate);
      u.update(rev7::rev7_params(s, 0.0f));
      return time_engine(u, l, r, energy);
    }
    case kL224: {
      L224Settings s;
      if (variant >= 0) s.program = static_cast<L224Program>(variant % 6), s.tank = variant >= 6;
      l224::L224Engine u(kRate);
      u.update(l224::l224_params(s, 0.0f));
      return time_engine(u, l, r, energy);
    }
    case kP80: {
      P80Settings s;
      if (variant >= 0) s.algorithm = static_cast<std::uint8_t>(variant);
      p80::P80Engine u(kRate);
      u.update(s, 0.0f);
      return time_engine(u, l, r, energy);
    }
    default: {
      Mv4Settings s;
      if (variant >= 0) s = *mv4::mv4_program_by_name(kMv4Programs[variant], s);
      mv4::Mv4Engine u(kRate);
      u.update(mv4::mv4_params(s, 0.0f));
      return time_engine(u, l, r, energy);
    }
  }
}

// Each variant against the hall, five interleaved rounds of 5 s of stereo noise.
void BM_UnitBesideHall(benchmark::State& state) {
  const int unit = static_cast<int>(state.range(0)), variant = static_cast<int>(state.range(1));
  const std::size_t n = static_cast<std::size_t>(kRate * 5);
  const auto l = bench::noise(n, 1), r = bench::noise(n, 2);
  std::vector<double> ratios, ours;
  bool sound = true;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round) {
      double energy = 0.0;
      const double a = run_unit(unit, variant, l, r, &energy), b = bench::run_hall(l, r, kRate);
      sound = sound && std::isfinite(energy) && energy > 0.0;
      ours.push_back(a);
      ratios.push_back(a / b);
    }
    state.SetIterationTime(median(ours));
  }
  std::string label = std::string(kUnitNames[unit]) + " " +
                      (unit == kMv4 ? std::string(kMv4Programs[variant]) : std::to_string(variant));
  if (!sound) label += " (silent or not finite)";
  state.SetLabel(label);
  state.counters["ns_per_stereo_sample"] = 1e9 * median(ours) / double(n);
  state.counters["ratio_to_hall_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_to_hall_median"] = median(ratios);
}
BENCHMARK(BM_UnitBesideHall)
    ->ArgsProduct({{kL480}, {0, 1, 2, 3, 4, 5}})
    ->ArgsProduct({{kRev7}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}})
    ->ArgsProduct({{kL224}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}})
    ->ArgsProduct({{kP80}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}})
    ->ArgsProduct({{kMv4}, {0, 1, 2, 3, 4}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The peers: dragonfly's early reflections (its room, plate and hall do not
// start under lv2file, which offers no host features) and Ardour's reverb.
const char* const kPeers[] = {"urn:dragonfly:early", "urn:ardour:a-reverb"};

// Each unit's default beside a peer: 30 s and 3 s of stereo noise, five
// interleaved rounds.
void BM_UnitBesidePeer(benchmark::State& state) {
  const int unit = static_cast<int>(state.range(0));
  const std::string plugin = kPeers[state.range(1)];
  const std::size_t long_n = static_cast<std::size_t>(kRate * 30), short_n = static_cast<std::size_t>(kRate * 3);
  const auto l = bench::noise(long_n, 3), r = bench::noise(long_n, 4);
  const auto dir = std::filesystem::temp_directory_path() /
                   ("caverla_units_bench_" + std::to_string(getpid()) + "_" + kUnitNames[unit]);
  const std::string label = std::string(kUnitNames[unit]) + " beside " + plugin;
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
      const double ours = run_unit(unit, -1, l, r, &our_energy) / double(long_n);
      const double a = bench::run_peer(plugin, dir / "long.wav", dir / "out.wav");
      const long frames = bench::wav_frames(dir / "out.wav", &peer_energy);
      const double b = bench::run_peer(plugin, dir / "short.wav", dir / "out_short.wav");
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
  state.SetLabel(label);
  if (ratios.empty()) {
    state.SetLabel(label + ": lv2file or the plug-in not available");
    return;
  }
  if (!agree) state.SetLabel(label + ": outputs disagree, check the peer's rendering");
  state.counters["ours_ns_per_stereo_sample"] = 1e9 * median(ours_all);
  state.counters["peer_ns_per_stereo_sample"] = 1e9 * median(peer_all);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_median"] = median(ratios);
}
BENCHMARK(BM_UnitBesidePeer)
    ->ArgsProduct({{kL480, kRev7, kL224, kP80, kMv4}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

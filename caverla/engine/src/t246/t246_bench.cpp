// Benchmarks of the t246 layer kind at 48 kHz: the cost of each program per
// stereo sample beside the algorithmic reverb's hall, interleaved and
// repeated (ratio, min and median), and beside Debian's dragonfly early
// reflections rendered offline by lv2file (the CPU of a long run less that of
// a short one, so start-up and file handling drop out).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "caverla/engine/src/reverb/reverb.h"
#include "caverla/engine/src/t246/unit.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace {

using namespace caverla;

constexpr float kRate = 48000.0f;

double cpu_seconds(int who) {
  rusage r{};
  getrusage(who, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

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

double run_hall(const std::vector<float>& l, const std::vector<float>& r) {
  tonewright::fx::ScopedFlushDenormals flush;
  reverb::ReverbEngine engine(kRate);
  reverb::ReverbParams p;
  p.kind = static_cast<std::uint8_t>(ReverbType::Hall);
  engine.update(p);
  double e = 0.0;
  const double start = cpu_seconds(RUSAGE_SELF);
  for (std::size_t i = 0; i < l.size(); ++i) {
    const auto w = engine.process(l[i], r[i], 0.5f);
    e += w.left + w.right;
  }
  const double t = cpu_seconds(RUSAGE_SELF) - start;
  benchmark::DoNotOptimize(e);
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
      const double a = run_t246(s, l, r), b = run_hall(l, r);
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

void write_wav(const std::filesystem::path& p, const std::vector<float>& l, const std::vector<float>& r) {
  std::ofstream out(p, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  const std::uint32_t bytes = static_cast<std::uint32_t>(l.size() * 8);
  out.write("RIFF", 4), u32(36 + bytes), out.write("WAVEfmt ", 8), u32(16), u16(3), u16(2), u32(48000),
      u32(48000 * 8), u16(8), u16(32), out.write("data", 4), u32(bytes);
  for (std::size_t i = 0; i < l.size(); ++i) {
    out.write(reinterpret_cast<const char*>(&l[i]), 4);
    out.write(reinterpret_cast<const char*>(&r[i]), 4);
  }
}

// The frames of a 32-bit float stereo WAV file and their energy; -1 when unreadable.
long wav_frames(const std::filesystem::path& p, double* energy) {
  std::ifstream in(p, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = 12; i + 8 <= bytes.size();) {
    std::uint32_t size = 0;
    std::copy(&bytes[i + 4], &bytes[i + 8], reinterpret_cast<char*>(&size));
    if (std::string(&bytes[i], 4) == "data") {
      const std::size_t end = std::min<std::size_t>(bytes.size(), i + 8 + size);
      double e = 0.0;
      for (std::size_t k = i + 8; k + 4 <= end; k += 4) {
        float v;
        std::copy(&bytes[k], &bytes[k + 4], reinterpret_cast<char*>(&v));
        e += double(v) * v;
      }
      *energy = e;
      return static_cast<long>((end - i - 8) / 8);
    }
    i += 8 + size + (size & 1);
  }
  return -1;
}

// The peer's children CPU for one run; negative when it failed.
double run_peer(const std::string& plugin, const std::filesystem::path& in, const std::filesystem::path& out) {
  const double before = cpu_seconds(RUSAGE_CHILDREN);
  const std::string command =
      "lv2file --ignore-clipping -b 32 -i " + in.string() + " -o " + out.string() + " " + plugin + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return -1.0;
  return cpu_seconds(RUSAGE_CHILDREN) - before;
}

// The s program beside dragonfly's early reflections (its room, plate and
// hall do not start under lv2file, which offers no host features): 30 s and
// 3 s of stereo noise, five interleaved rounds.
void BM_T246BesideDragonflyEarly(benchmark::State& state) {
  const std::string plugin = "urn:dragonfly:early";
  const std::size_t long_n = static_cast<std::size_t>(kRate * 30), short_n = static_cast<std::size_t>(kRate * 3);
  const auto l = noise(long_n, 3), r = noise(long_n, 4);
  const auto dir = std::filesystem::temp_directory_path() / ("caverla_t246_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  write_wav(dir / "long.wav", l, r);
  write_wav(dir / "short.wav", std::vector<float>(l.begin(), l.begin() + short_n),
            std::vector<float>(r.begin(), r.begin() + short_n));
  std::vector<double> ratios, ours_all, peer_all;
  bool agree = true;
  const bool available = std::system("command -v lv2file >/dev/null 2>&1") == 0;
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

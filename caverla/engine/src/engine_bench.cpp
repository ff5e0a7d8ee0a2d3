// Benchmarks of the reverb engine: the convolver on a 5 s stereo impulse in
// 64-sample blocks beside the reference file convolver (fconvolver, from the
// jconvolver package) as a CPU ratio; the FFT beside FFTW; the algorithmic
// reverb and the plate machine per stereo sample; the engine's per-block cost
// over block sizes.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "caverla/engine/src/ir/conv.h"
#include "caverla/engine/src/ir/fft.h"
#include "caverla/engine/src/lib/engine.h"
#include "caverla/engine/src/reverb/reverb.h"
#include "tonewright/engine/src/fx/vintage.h"

#ifdef TRAMSEL_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

using namespace caverla;

constexpr float kRate = 48000.0f;

std::vector<float> decaying_noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = u(rng) * std::exp(-float(i) / 40000.0f) * 0.05f;
  return x;
}

double cpu_seconds(int who) {
  rusage r{};
  getrusage(who, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + 1e-6 * double(r.ru_utime.tv_usec + r.ru_stime.tv_usec);
}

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

// 20 s of stereo input through a 5 s stereo impulse, 64 samples a block.
void BM_ConvolverBesideFconvolver(benchmark::State& state) {
  const std::size_t ir_frames = 5 * 48000, input_frames = 20 * 48000;
  const auto ir_l = decaying_noise(ir_frames, 1), ir_r = decaying_noise(ir_frames, 2);
  const auto in_l = decaying_noise(input_frames, 3), in_r = decaying_noise(input_frames, 4);
  double ours = 0.0, peer = -1.0;
  for (auto _ : state) {
    ir::ConvolverPair pair = ir::make_convolver_pair(ir_l, ir_r);
    std::vector<float> block_l(64), block_r(64);
    const double start = cpu_seconds(RUSAGE_SELF);
    for (std::size_t at = 0; at < input_frames; at += 64) {
      for (std::size_t i = 0; i < 64; ++i) {
        block_l[i] = pair.left.process(in_l[at + i]);
        block_r[i] = pair.right.process(in_r[at + i]);
      }
      benchmark::DoNotOptimize(block_l.data());
      benchmark::DoNotOptimize(block_r.data());
    }
    ours = cpu_seconds(RUSAGE_SELF) - start;
    state.SetIterationTime(ours);
  }
  const auto dir = std::filesystem::temp_directory_path() / ("caverla_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  write_wav(dir / "ir.wav", ir_l, ir_r);
  write_wav(dir / "in.wav", in_l, in_r);
  std::ofstream(dir / "conf") << "/convolver/new 2 2 64 " << ir_frames << "\n/impulse/read 1 1 1 0 0 0 1 "
                              << (dir / "ir.wav").string() << "\n/impulse/read 2 2 1 0 0 0 2 "
                              << (dir / "ir.wav").string() << "\n";
  if (std::system("command -v fconvolver >/dev/null 2>&1") == 0) {
    const double before = cpu_seconds(RUSAGE_CHILDREN);
    const std::string command = "fconvolver " + (dir / "conf").string() + " " + (dir / "in.wav").string() + " " +
                                (dir / "out.wav").string() + " >/dev/null 2>&1";
    if (std::system(command.c_str()) == 0) peer = cpu_seconds(RUSAGE_CHILDREN) - before;
  }
  std::filesystem::remove_all(dir);
  state.counters["ours_cpu_s"] = ours;
  if (peer > 0.0) {
    state.counters["fconvolver_cpu_s"] = peer;
    state.counters["cpu_ratio"] = ours / peer;
  } else {
    state.SetLabel("fconvolver not available");
  }
}
BENCHMARK(BM_ConvolverBesideFconvolver)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Fft(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  ir::FftPlan plan(n);
  std::vector<float> re = decaying_noise(n, 5), im(n, 0.0f);
  for (auto _ : state) {
    ir::fft(plan, re.data(), im.data());
    benchmark::DoNotOptimize(re.data());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Fft)->Arg(512)->Arg(4096)->Arg(16384);

#ifdef TRAMSEL_HAVE_FFTW
void BM_Fftw(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float* re = fftwf_alloc_real(n);
  float* im = fftwf_alloc_real(n);
  fftwf_iodim dim{n, 1, 1};
  fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, FFTW_MEASURE);
  const auto data = decaying_noise(std::size_t(n), 5);
  std::copy(data.begin(), data.end(), re);
  std::fill(im, im + n, 0.0f);
  for (auto _ : state) {
    fftwf_execute_split_dft(plan, re, im, re, im);
    benchmark::DoNotOptimize(re);
  }
  state.SetItemsProcessed(state.iterations());
  fftwf_destroy_plan(plan);
  fftwf_free(re);
  fftwf_free(im);
}
BENCHMARK(BM_Fftw)->Arg(512)->Arg(4096)->Arg(16384);
#endif

// Nanoseconds per stereo sample, by algorithm.
void BM_ReverbPerSample(benchmark::State& state) {
  reverb::ReverbEngine r(kRate);
  reverb::ReverbParams p;
  p.kind = static_cast<std::uint8_t>(state.range(0));
  p.shimmerFat = true;
  r.update(p);
  const auto x = decaying_noise(4096, 6);
  std::size_t i = 0;
  for (auto _ : state) {
    auto y = r.process(x[i & 4095], x[(i + 7) & 4095], 0.5f);
    benchmark::DoNotOptimize(y);
    ++i;
  }
  static const char* kNames[] = {"room", "hall", "plate", "chamber", "moorer", "shimmer", "lx224"};
  state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_ReverbPerSample)->DenseRange(0, 6);

void BM_Lx224PlatePerSample(benchmark::State& state) {
  auto machine = tonewright::fx::vintage_machine_new(kRate, 1);
  const auto x = decaying_noise(4096, 7);
  std::size_t i = 0;
  for (auto _ : state) {
    auto y = tonewright::fx::vintage_machine_process(machine, x[i & 4095], 0.0f);
    benchmark::DoNotOptimize(y);
    ++i;
  }
}
BENCHMARK(BM_Lx224PlatePerSample);

// The whole engine, four layers on (reverb, echo, reverb, reverb), one block
// of the given size: the per-block update plus the samples.
void BM_EngineBlock(benchmark::State& state) {
  Engine e(kRate);
  Preset p = Preset::default_preset();
  for (auto& l : p.layers) l.on = true;
  p.layers[1].kind = LayerKind::Echo;
  p.layers[2].route = Route::Parallel;
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<float> l = decaying_noise(n, 8), r = decaying_noise(n, 9);
  for (auto _ : state) {
    e.process_block(l, r, p, 120.0f);
    benchmark::DoNotOptimize(l.data());
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}
BENCHMARK(BM_EngineBlock)->RangeMultiplier(4)->Range(1, 4096);

}  // namespace

BENCHMARK_MAIN();

// The preset store and library files at the sizes users reach: a rescan of
// 5,000 presets, and a 500-preset library carrying 50 MB of impulses
// written (export) and read back (import's read), each with its one key
// derivation of 600,000 digests.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>

#include "caverla/engine/src/bank/library.h"
#include "caverla/engine/src/store/store.h"

namespace {

namespace fs = std::filesystem;
using namespace caverla;

fs::path bench_dir(const char* name) {
  fs::path d = fs::temp_directory_path() / (std::string("cv_bench_") + name + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

void BM_StoreScan5000(benchmark::State& state) {
  fs::path dir = bench_dir("scan");
  for (int i = 0; i < 5000; ++i) {
    std::string folder = "Folder " + std::to_string(i % 50);
    Preset p = Preset::named("Preset " + std::to_string(i), folder);
    fs::create_directories(dir / "presets" / "Users" / folder);
    std::ofstream(dir / "presets" / "Users" / folder / (p.name + ".zqpv")) << p.to_json();
  }
  store::PresetStore s = store::open_preset_store(dir);
  for (auto _ : state) {
    store::rescan(s);
    benchmark::DoNotOptimize(s.entries.size());
  }
  state.counters["presets"] = double(s.entries.size());
  fs::remove_all(dir);
}
BENCHMARK(BM_StoreScan5000)->Unit(benchmark::kMillisecond)->Iterations(5);

bank::LibraryContents big_library() {
  bank::LibraryContents c;
  c.name = "Big";
  for (int i = 0; i < 500; ++i) c.presets.emplace_back("F" + std::to_string(i % 10), Preset::named("P" + std::to_string(i), "Big"));
  // Fifty 1 MB impulses of noise-like bytes, which deflate hardly shrinks (as real audio).
  std::uint32_t x = 12345;
  for (int i = 0; i < 50; ++i) {
    bank::ByteString b(1 << 20);
    for (auto& v : b) {
      x = x * 1664525u + 1013904223u;
      v = std::uint8_t(x >> 24);
    }
    c.irs.emplace_back("ir" + std::to_string(i) + ".qelir", std::move(b));
  }
  return c;
}

void BM_Export500With50MB(benchmark::State& state) {
  bank::LibraryContents c = big_library();
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = bank::write_library(c, "password", 42);
    size = std::get<bank::ByteString>(bytes).size();
  }
  state.counters["MB"] = double(size) / 1e6;
}
BENCHMARK(BM_Export500With50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Import500With50MB(benchmark::State& state) {
  bank::ByteString file = std::get<bank::ByteString>(bank::write_library(big_library(), "password", 42));
  for (auto _ : state) {
    auto read = bank::read_library(file, "password", std::nullopt);
    benchmark::DoNotOptimize(std::get<bank::LibraryContents>(read).presets.size());
  }
}
BENCHMARK(BM_Import500With50MB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

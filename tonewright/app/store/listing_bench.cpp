// Listing a library of 10,000 patch files, as the browser does on opening:
// cold (every file's pages dropped from the page cache first, so each read
// goes to the disk) and warm (the same listing again).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/listing.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

constexpr int kPatches = 10000;

struct Library {
  fs::path root;
  std::vector<fs::path> files;
  Library() {
    std::string pattern = (fs::temp_directory_path() / "tw-listing-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    ::setenv("TONEWRIGHT_DATA_DIR", root.c_str(), 1);
    // Real documents: the init patch with some sections switched on and a short sequence.
    SynthParams doc = synth_params_default();
    doc.seq.tracks[0].steps[3].on = true;
    doc.fx.reverbOn = true;
    const std::string params = write_synth_params_compact(doc);
    const char* trees[] = {"factory", "converted", "Users"};
    for (int i = 0; i < kPatches; ++i) {
      const std::string name = "Patch " + std::to_string(i);
      PatchFileRecord r = patch_meta_defaults(name, params);
      r.category = "Folder " + std::to_string(i % 40);
      r.bank = "Bench";
      r.slot = static_cast<std::uint64_t>(i);
      const fs::path p = root / "patches" / trees[i % 3] / r.category / patch_file_name(name);
      if (!write_patch_file(p, r).empty()) std::abort();
      files.push_back(p);
    }
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  // Drops these files' cached pages only, so other work on the machine keeps its cache.
  void evict() const {
    for (const fs::path& p : files) {
      const int fd = ::open(p.c_str(), O_RDONLY);
      if (fd < 0) continue;
      ::fdatasync(fd);
      ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
      ::close(fd);
    }
  }
};

const Library& library() {
  static const Library lib;
  return lib;
}

void BM_ListingCold(benchmark::State& state) {
  const Library& lib = library();
  for (auto _ : state) {
    state.PauseTiming();
    lib.evict();
    state.ResumeTiming();
    auto entries = list_qelpatches([](std::string_view, std::uint64_t, std::uint64_t) {});
    if (entries.size() != kPatches) state.SkipWithError("not every patch was listed");
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["patches/s"] = benchmark::Counter(static_cast<double>(kPatches) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ListingWarm(benchmark::State& state) {
  library();
  (void)list_qelpatches([](std::string_view, std::uint64_t, std::uint64_t) {});
  for (auto _ : state) {
    auto entries = list_qelpatches([](std::string_view, std::uint64_t, std::uint64_t) {});
    if (entries.size() != kPatches) state.SkipWithError("not every patch was listed");
    benchmark::DoNotOptimize(entries.data());
  }
  state.counters["patches/s"] = benchmark::Counter(static_cast<double>(kPatches) * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ListingCold)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(false);
BENCHMARK(BM_ListingWarm)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(false);

}  // namespace
}  // namespace tonewright

BENCHMARK_MAIN();

// Listing patch-bank archives at the largest sizes the reader takes: a long
// patch list over few patches, and as many patches as entries allowed, each
// named by the list.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tonewright/engine/src/bankarchive/bank_archive.h"

namespace {

namespace fs = std::filesystem;

void add(zip_t* z, const std::string& name, const std::string& bytes) {
  void* copy = std::malloc(std::max<std::size_t>(bytes.size(), 1));
  std::memcpy(copy, bytes.data(), bytes.size());
  zip_file_add(z, name.c_str(), zip_source_buffer(z, copy, bytes.size(), 1), ZIP_FL_ENC_UTF_8);
}

std::string archive(int patches, int list_lines) {
  const fs::path path = fs::temp_directory_path() /
                        ("bank_bench_" + std::to_string(getpid()) + "_" + std::to_string(patches) + "_" +
                         std::to_string(list_lines) + ".hydra");
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  std::string list = "<list>\n";
  for (int id = 0; id < list_lines; ++id)
    list += "<patch id=\"" + std::to_string(id) + "\" name=\"Patch " + std::to_string(id) + "\"/>\n";
  add(z, "list.xml", list);
  for (int i = 0; i < patches; ++i) {
    std::string entry(40, '\0');
    entry[4] = char(i % 19);
    std::memcpy(&entry[5], "Lead", 4);
    char name[32];
    std::snprintf(name, sizeof name, "p%05d.patch", i);
    add(z, name, entry);
  }
  zip_close(z);
  return path.string();
}

void BM_ListBankArchive(benchmark::State& state) {
  const std::string path = archive(int(state.range(0)), int(state.range(1)));
  for (auto _ : state) {
    auto listing = tonewright::list_patch_bank_archive(path);
    if (!listing) state.SkipWithError(listing.error.message().c_str());
    benchmark::DoNotOptimize(listing);
  }
  fs::remove(path);
}
BENCHMARK(BM_ListBankArchive)->Args({128, 128})->Args({16000, 16000})->Args({100, 400000})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

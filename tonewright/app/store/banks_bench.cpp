// Sealing and opening a 500-patch soundbank, and converting a General MIDI
// SoundFont (every preset, levelled by its render) into patches.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpack/sealed.h"
#include "tonewright/app/qelpack/soundbank.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/sfpatch/sfpatch.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

Soundbank bank_of_500() {
  Soundbank b;
  b.name = "Bench Bank";
  b.owner = "Users";
  // The parameter block as patch files hold it (the step sequence thinned).
  const std::string params = prepare_patch_params(write_synth_params_compact(synth_params_default()));
  for (int i = 0; i < 500; ++i)
    b.patches.push_back({"Patch " + std::to_string(i), "Leads/Bright", "Warm", "Bench", params});
  return b;
}

void BM_SealBank500(benchmark::State& state) {
  const Soundbank b = bank_of_500();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = write_soundbank(b, "bench password", sealed::new_bank_seed());
    bytes = file.value->size();
    benchmark::DoNotOptimize(file);
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SealBank500)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenBank500(benchmark::State& state) {
  const auto file = write_soundbank(bank_of_500(), "bench password", 1);
  for (auto _ : state) {
    auto bank = read_soundbank(*file.value, "bench password", std::nullopt);
    if (!bank || bank.value->patches.size() != 500) state.SkipWithError("the bank did not open");
    benchmark::DoNotOptimize(bank);
  }
}
BENCHMARK(BM_OpenBank500)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConvertGmSoundFont(benchmark::State& state) {
  const fs::path font = "/usr/share/sounds/sf2/TimGM6mb.sf2";
  std::string pattern = (fs::temp_directory_path() / "tw-banks-bench-XXXXXX").string();
  const fs::path data = ::mkdtemp(pattern.data());
  ::setenv("TONEWRIGHT_DATA_DIR", data.c_str(), 1);
  fs::create_directories(data / "SoundFonts");
  fs::create_symlink(font, data / "SoundFonts" / "TimGM6mb.sf2");
  std::uint64_t written = 0;
  for (auto _ : state) {
    SoundFontBuild b = soundfont_build_into(data / "out");
    written = b.written;
    if (!b.errors.empty()) state.SkipWithError(b.errors.front().c_str());
  }
  state.counters["patches"] = static_cast<double>(written);
  // How many came out levelled (oscillator 1 or the master level moved).
  const SynthParams init = patch_from_soundfont_preset("x", 0, 0, "x");
  int levelled = 0;
  for (const auto& e : fs::recursive_directory_iterator(data / "out")) {
    if (e.path().extension() != ".tonewright") continue;
    auto r = read_patch_file(e.path());
    if (!r) continue;
    auto doc = read_synth_params_text(r.record.params);
    if (doc && (doc->oscs[0].level != init.oscs[0].level || doc->level != init.level)) ++levelled;
  }
  state.counters["levelled"] = levelled;
  fs::remove_all(data);
}
BENCHMARK(BM_ConvertGmSoundFont)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
}  // namespace tonewright

BENCHMARK_MAIN();

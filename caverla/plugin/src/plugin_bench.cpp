// The plug-in's audio hook at work: the cost of one 64-sample block for the
// first preset and for four convolution layers (the impulses prepared by the
// worker first), and of a block of silent input once the tail has died away
// and the engine no longer runs. And the time until a new instance is ready
// to play, made and activated as a host does through either entry (the
// factory library is the worker's business, not the instance's), and the
// time to destroy one after a hundred state loads.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "caverla/engine/src/factory/library.h"
#include "caverla/engine/src/ir/pack.h"
#include "caverla/plugin/src/bridge/dispatcher.h"
#include "caverla/plugin/src/lib/document.h"
#include "caverla/plugin/src/lib/reverb_plugin.h"
#include "platform/plugin/host/host.h"

namespace caverla {
namespace {

struct Noise {
  std::uint32_t seed = 1;
  void fill(std::vector<float>& v, float level) {
    for (float& x : v) {
      seed = seed * 1664525u + 1013904223u;
      x = level * float(int(seed >> 9) - (1 << 22)) / float(1 << 23);
    }
  }
};

void run_blocks(benchmark::State& state, ReverbPlugin& p, float level) {
  std::vector<float> l(64), r(64);
  Noise n;
  for (auto _ : state) {
    n.fill(l, level);
    n.fill(r, level);
    p.process_block(l.data(), r.data(), 64, 120);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["us_per_block"] = benchmark::Counter(double(state.iterations()) * 1e-6,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Block64FirstPreset(benchmark::State& state) {
  ReverbPlugin p;
  p.initialize_at(48000);
  run_blocks(state, p, 0.3f);
}
BENCHMARK(BM_Block64FirstPreset);

void BM_Block64FourConvolutionLayers(benchmark::State& state) {
  ReverbPlugin p;
  p.initialize_at(48000);
  Preset doc = Preset::default_preset();
  const ir::IrPack* pack = ir::factory_pack();
  for (std::uint32_t i = 0; i < 4; ++i) {
    doc.layers[i].on = true;
    doc.layers[i].kind = LayerKind::Ir;
    doc.layers[i].route = Route::Parallel;
    doc.layers[i].irRef = pack && pack->entry(i) ? "factory:" + pack->entry(i)->name : "";
  }
  store_document(*p.worker(), doc);
  // Let the worker prepare the four impulses and the audio side install them.
  std::vector<float> l(64), r(64);
  for (int i = 0; i < 400; ++i) {
    p.process_block(l.data(), r.data(), 64, 120);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run_blocks(state, p, 0.3f);
}
BENCHMARK(BM_Block64FourConvolutionLayers);

void BM_Block64SilentAfterTheTail(benchmark::State& state) {
  ReverbPlugin p;
  p.initialize_at(48000);
  std::vector<float> l(64), r(64);
  while (p.quiet_samples() < p.tail_limit()) p.process_block(l.data(), r.data(), 64, 120);
  run_blocks(state, p, 0.0f);
}
BENCHMARK(BM_Block64SilentAfterTheTail);

namespace host = tramsel::platform::plugin::host;

void instance_ready(benchmark::State& state, host::HostApi api) {
  const char* dir = std::getenv("TRAMSEL_BINARY_DIR");
  std::string base = std::string(dir ? dir : "build") + "/plugins/Caverla";
  std::string path = api == host::HostApi::Clap ? base + ".clap" : base + ".vst3";
  std::string error;
  // One instance stays loaded, so the rows time instances, not loading the library.
  auto resident = host::HostedPlugin::load(path, api, error);
  if (!resident || !resident->activate(48000, 512)) {
    state.SkipWithError(error.c_str());
    return;
  }
  // A session's instances are made one after another and all kept, so each
  // new one meets the background work of those before it.
  const auto count = std::size_t(state.range(0));
  for (auto _ : state) {
    std::vector<std::unique_ptr<host::HostedPlugin>> session;
    for (std::size_t i = 0; i < count; ++i) {
      session.push_back(host::HostedPlugin::load(path, api, error));
      bool ready = session.back() && session.back()->activate(48000, 512);
      benchmark::DoNotOptimize(ready);
    }
    state.PauseTiming();
    session.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t(count));
}

void BM_InstanceReadyClap(benchmark::State& state) { instance_ready(state, host::HostApi::Clap); }
BENCHMARK(BM_InstanceReadyClap)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_InstanceReadyVst3(benchmark::State& state) { instance_ready(state, host::HostApi::Vst3); }
BENCHMARK(BM_InstanceReadyVst3)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

// Destroying an instance right after a hundred state loads into it (each an
// initialisation, as a host restoring a project into an active instance
// does): only the destruction is timed, which must not wait for work the
// loads queued.
void BM_DestroyAfterHundredStateLoads(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto p = std::make_unique<ReverbPlugin>();
    p->initialize_at(48000);
    auto fields = p->save_state_fields();
    for (int i = 0; i < 100; ++i) {
      p->load_state_fields(fields);
      p->initialize_at(48000);
    }
    state.ResumeTiming();
    p.reset();
  }
}
BENCHMARK(BM_DestroyAfterHundredStateLoads)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hundred state loads themselves, on the host's thread.
void BM_HundredStateLoads(benchmark::State& state) {
  ReverbPlugin p;
  p.initialize_at(48000);
  auto fields = p.save_state_fields();
  for (auto _ : state)
    for (int i = 0; i < 100; ++i) {
      p.load_state_fields(fields);
      p.initialize_at(48000);
    }
}
BENCHMARK(BM_HundredStateLoads)->Unit(benchmark::kMillisecond)->UseRealTime();

// One store command of the panel through the dispatcher, as the store's
// thread runs it, against the whole factory library and a few user presets,
// in a data folder of the benchmark's own. Arg 1 does what every command
// used to: the whole store read again and every preset's listing written
// anew.
struct StoreBench {
  StoreBench() {
    dir = std::filesystem::temp_directory_path() / ("cv_store_bench_" + std::to_string(::getpid()));
    setenv("CAVERLA_DATA_DIR", dir.c_str(), 1);
    plugin.initialize_at(48000);
    run(R"({"cmd":"ready"})");
    for (int i = 0; i < 20; ++i) run(R"({"cmd":"preset.save","name":"Mine )" + std::to_string(i) + R"(","category":"Here"})");
  }
  ~StoreBench() { std::filesystem::remove_all(dir); }
  std::string run(const std::string& body) {
    bridge::Panel panel{state, *plugin.worker(), nullptr, {}, {}};
    return bridge::dispatch_command(panel, *bridge::decode_message(body));
  }
  void as_before() {
    std::lock_guard lock(state.store_lock);
    store::rescan_all(*state.store);
  }
  std::filesystem::path dir;
  ReverbPlugin plugin;
  bridge::BridgeState state;
};

void BM_StoreCommand(benchmark::State& state, const char* what) {
  static StoreBench bench;
  const bool before = state.range(0) != 0;
  const std::string command = what;
  int n = 0;
  std::size_t reply = 0;
  for (auto _ : state) {
    ++n;
    std::string body;
    if (command == "save") body = R"({"cmd":"preset.save","name":"Mine 3","category":"Here","overwrite":true})";
    if (command == "rename")
      body = n % 2 ? R"({"cmd":"preset.rename","id":"Users/Here/Mine 4","name":"Other 4"})"
                   : R"({"cmd":"preset.rename","id":"Users/Here/Other 4","name":"Mine 4"})";
    if (command == "move")
      body = n % 2 ? R"({"cmd":"preset.move","id":"Users/Here/Mine 5","category":"There"})"
                   : R"({"cmd":"preset.move","id":"Users/There/Mine 5","category":"Here"})";
    if (command == "delete") {
      state.PauseTiming();
      bench.run(R"({"cmd":"preset.save","name":"Gone","category":"Here"})");
      state.ResumeTiming();
      body = R"({"cmd":"preset.delete","id":"Users/Here/Gone"})";
    }
    if (command == "folder") body = R"({"cmd":"folder.create","category":"Folder )" + std::to_string(n % 8) + "\"}";
    if (command == "tree") body = R"({"cmd":"tree","index":0})";
    if (before) bench.as_before();
    reply = bench.run(body).size();
  }
  state.counters["reply_MB"] = double(reply) / 1e6;
}
BENCHMARK_CAPTURE(BM_StoreCommand, save, "save")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreCommand, rename, "rename")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreCommand, move, "move")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreCommand, delete, "delete")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreCommand, folder, "folder")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreCommand, tree, "tree")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a new instance starts from, against the whole library it used to build for it.
void BM_StartingDocument(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(build_first_factory_preset());
}
BENCHMARK(BM_StartingDocument)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace caverla

BENCHMARK_MAIN();

// Back-end throughput: commands through the dispatcher (in-process page),
// and the file commands beside the system's own tools on the same files
// (cat, cp, sha256sum plus sha1sum), reported as ratios (ours / theirs, in
// time: below 1 is faster than the tool). Files live in a scratch folder
// under the temporary folder and are removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>

#include "penwick/src/fsops/fsops.h"
#include "penwick/src/lib/dispatcher.h"
#include "platform/shell/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tramsel::platform::shell::Answer;

struct World {
  fs::path root;
  std::shared_ptr<penwick::AppState> state;
  std::unique_ptr<penwick::Dispatcher> dispatcher;
  std::shared_ptr<tramsel::platform::shell::Harness> page;
  World() {
    char tmpl[] = "/tmp/penwick-bench-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("PENWICK_DATA_DIR", (root / "data").c_str(), 1);
    page = std::make_shared<tramsel::platform::shell::Harness>();
    penwick::Environment env;
    env.registry = tramsel::platform::os::Registry::in_memory();
    env.events = page;
    state = std::make_shared<penwick::AppState>(env, penwick::drive_table_source({{'C', root.string()}}), (root / "data").string());
    dispatcher = std::make_unique<penwick::Dispatcher>(state);
    page->set_dispatcher(dispatcher->function());
  }
  ~World() {
    dispatcher.reset();
    fs::remove_all(root);
  }
  // A file of random bytes (so nothing is sparse or compressible).
  fs::path file(const std::string& name, std::size_t size) {
    fs::path p = root / name;
    if (fs::exists(p) && fs::file_size(p) == size) return p;
    std::ofstream out(p, std::ios::binary);
    std::mt19937_64 rng(42);
    std::string block(1 << 20, '\0');
    for (std::size_t done = 0; done < size; done += block.size()) {
      for (std::size_t i = 0; i + 8 <= block.size(); i += 8) {
        auto v = rng();
        std::memcpy(&block[i], &v, 8);
      }
      out.write(block.data(), std::streamsize(std::min(block.size(), size - done)));
    }
    return p;
  }
};

World& world() {
  static World w;
  return w;
}

double seconds_of(const std::string& shell_line) {
  auto t0 = Clock::now();
  if (std::system(shell_line.c_str()) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_InlineCommandRoundTrip(benchmark::State& st) {
  auto& w = world();
  for (auto _ : st) benchmark::DoNotOptimize(w.page->invoke("fs_cancel", R"({"op":1})"));
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_InlineCommandRoundTrip);

void BM_PoolCommandRoundTrip(benchmark::State& st) {
  auto& w = world();
  for (auto _ : st) benchmark::DoNotOptimize(w.page->invoke("fs_stat", R"({"drive":"C","path":[]})"));
  st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_PoolCommandRoundTrip)->UseRealTime();

void BM_PoolCommandsInFlight(benchmark::State& st) {
  auto& w = world();
  for (auto _ : st) {
    std::vector<std::future<Answer>> calls;
    for (int i = 0; i < 256; ++i) calls.push_back(w.page->invoke_async("fs_stat", R"({"drive":"C","path":[]})"));
    for (auto& c : calls) benchmark::DoNotOptimize(c.get());
  }
  st.SetItemsProcessed(st.iterations() * 256);
}
BENCHMARK(BM_PoolCommandsInFlight)->UseRealTime();

// Reads a 256 MiB file in 4 MiB chunks, as the page opens large files.
void BM_ReadRange4MiB(benchmark::State& st) {
  auto& w = world();
  const std::size_t size = 256u << 20, chunk = 4u << 20;
  auto p = w.file("read.bin", size);
  double tool = seconds_of("cat " + p.string() + " > /dev/null");
  double ours = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    for (std::size_t off = 0; off < size; off += chunk)
      benchmark::DoNotOptimize(penwick::fs_read_range(*w.state, {"C", {"read.bin"}}, off, chunk));
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  st.SetBytesProcessed(st.iterations() * std::int64_t(size));
  st.counters["cat_s"] = tool;
  // Time of ours over the tool's, on the same file in the same run.
  st.counters["ratio"] = tool > 0 && st.iterations() ? ours / double(st.iterations()) / tool : 0;
}
BENCHMARK(BM_ReadRange4MiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes 256 MiB in 8 MiB chunks through a part file, beside cat copying it.
void BM_Write8MiBChunks(benchmark::State& st) {
  auto& w = world();
  const std::size_t size = 256u << 20, chunk = 8u << 20;
  auto src = w.file("write-src.bin", size);
  std::string bytes(size, '\0');
  std::ifstream(src, std::ios::binary).read(bytes.data(), std::streamsize(size));
  double tool = seconds_of("cat " + src.string() + " > " + (w.root / "cat-out.bin").string());
  double ours = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    for (std::size_t off = 0; off < size; off += chunk) {
      penwick::WriteHdr h{"C", {"written.bin"}, "bench1", off > 0, off + chunk >= size, 0};
      benchmark::DoNotOptimize(penwick::write_chunk(*w.state, h, bytes.substr(off, chunk)));
    }
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  st.SetBytesProcessed(st.iterations() * std::int64_t(size));
  st.counters["cat_s"] = tool;
  // Time of ours over the tool's, on the same file in the same run.
  st.counters["ratio"] = tool > 0 && st.iterations() ? ours / double(st.iterations()) / tool : 0;
}
BENCHMARK(BM_Write8MiBChunks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Copy1GiB(benchmark::State& st) {
  auto& w = world();
  auto src = w.file("copy-src.bin", std::size_t(1) << 30);
  double tool = seconds_of("cp " + src.string() + " " + (w.root / "cp-out.bin").string());
  double ours = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(penwick::fs_copy(*w.state, {"C", {"copy-src.bin"}}, {"C", {"copy-out.bin"}}, 1, {}));
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  st.SetBytesProcessed(st.iterations() * (std::int64_t(1) << 30));
  st.counters["cp_s"] = tool;
  // Time of ours over the tool's, on the same file in the same run.
  st.counters["ratio"] = tool > 0 && st.iterations() ? ours / double(st.iterations()) / tool : 0;
}
BENCHMARK(BM_Copy1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Hash1GiB(benchmark::State& st) {
  auto& w = world();
  auto src = w.file("copy-src.bin", std::size_t(1) << 30);
  double tool = seconds_of("sha256sum " + src.string() + " > /dev/null && sha1sum " + src.string() + " > /dev/null");
  double ours = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    benchmark::DoNotOptimize(penwick::fs_hash(*w.state, {"C", {"copy-src.bin"}}, 2));
    ours += std::chrono::duration<double>(Clock::now() - t0).count();
    st.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
  st.SetBytesProcessed(st.iterations() * (std::int64_t(1) << 30));
  st.counters["sha256sum_plus_sha1sum_s"] = tool;
  // Time of ours over the tool's, on the same file in the same run.
  st.counters["ratio"] = tool > 0 && st.iterations() ? ours / double(st.iterations()) / tool : 0;
}
BENCHMARK(BM_Hash1GiB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// The real program under Xvfb: time from start to the page's first command,
// and command round trips through the WebKitGTK view (a script in the page
// times 2,000 calls and leaves the figures in a backup file).
void BM_WebViewBridge(benchmark::State& st) {
  auto& w = world();
  const char* program = std::getenv("PENWICK_PROGRAM");
  std::string exe = program ? program : (fs::path(TRAMSEL_BUILD_DIR) / "penwick/src/penwick").string();
  fs::path data = w.root / "wv-data";
  const std::string probe =
      "(async()=>{const s=window.__TRAMSEL_SHELL__;const n=2000;let t=performance.now();"
      "for(let i=0;i<n;i++)await s.invoke('fs_cancel',{op:1});const inline_us=(performance.now()-t)*1000/n;"
      "t=performance.now();for(let i=0;i<n;i++)await s.invoke('fs_stat',{drive:'C',path:[]});"
      "const pool_us=(performance.now()-t)*1000/n;"
      "await s.invoke('backup_put',{key:'bench',text:JSON.stringify({inline_us,pool_us})});s.window.destroy();})()";
  for (auto _ : st) {
    fs::remove_all(data);
    std::string env = "HOME=" + (w.root / "wv-home").string() + " XDG_RUNTIME_DIR=" + w.root.string() +
                      " XDG_CONFIG_HOME=" + (w.root / "wv-cfg").string() + " PENWICK_DATA_DIR=" + data.string() +
                      " PENWICK_UPDATE_MANIFEST_URL=http://127.0.0.1:9/update.json TRAMSEL_SHELL_TRACE=1 TRAMSEL_SHELL_PROBE=\"$PROBE\"";
    setenv("PROBE", probe.c_str(), 1);
    auto t0 = Clock::now();
    FILE* out = popen((env + " xvfb-run -a " + exe + " 2>&1").c_str(), "r");
    double first = 0;
    char line[4096];
    while (out && std::fgets(line, sizeof line, out)) {
      if (first == 0 && std::strstr(line, "shell: call 1 ")) first = std::chrono::duration<double>(Clock::now() - t0).count();
    }
    if (out) pclose(out);
    std::ifstream in(data / "backups" / "zb-bench.txt");
    std::string figures;
    std::getline(in, figures);
    auto number = [&](const char* key) {
      auto at = figures.find(key);
      return at == std::string::npos ? 0.0 : std::atof(figures.c_str() + at + std::strlen(key) + 1);
    };
    st.SetIterationTime(first);
    st.counters["start_to_first_command_s"] = first;
    st.counters["inline_round_trip_us"] = number("\"inline_us\"");
    st.counters["pool_round_trip_us"] = number("\"pool_us\"");
  }
}
BENCHMARK(BM_WebViewBridge)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

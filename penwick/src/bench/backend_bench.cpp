// Back-end throughput: the file commands beside the system's own tools on the
// same files (cat and dd, cat and cp followed by sync for the same flush,
// sha256sum plus sha1sum), run in turns and repeated, with the outputs
// compared and ours/peer in time printed as min and median (below 1 is
// faster than the tool); then commands through the dispatcher (in-process
// page). Files live in a scratch folder under the temporary folder and are
// removed at exit.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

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

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Runs a program (no shell between) with its standard output sent to `out`;
// its wall time, or -1 when it could not run or failed.
double run_peer(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  auto t0 = Clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  double t = since(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// Writes every dirty page of the system out, untimed, so that one side's
// write-back never lands in the other side's time.
void settle() { ::sync(); }

struct Stats {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  double min() const { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }
  double median() const {
    if (v.empty()) return 0;
    auto s = v;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
};

// One comparison: our times, a peer's times and the per-round ratios.
struct Versus {
  Versus(std::string name) : peer(std::move(name)) {}
  std::string peer;
  Stats ours, theirs, ratio;
};

void report(const std::string& what, const std::vector<Versus>& rows, bool same) {
  std::printf("%s (outputs %s)\n", what.c_str(), same ? "agree" : "DIFFER");
  for (const auto& r : rows)
    std::printf("  vs %-22s ours %.3f s, peer %.3f s (min); ours/peer min %.2f, median %.2f over %zu rounds\n", r.peer.c_str(), r.ours.min(),
                r.theirs.min(), r.ratio.min(), r.ratio.median(), r.ratio.v.size());
}

// Whether two files hold the same bytes.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  if (!x || !y) return false;
  std::string p(1 << 20, '\0'), q(1 << 20, '\0');
  for (;;) {
    x.read(p.data(), std::streamsize(p.size()));
    y.read(q.data(), std::streamsize(q.size()));
    if (x.gcount() != y.gcount()) return false;
    if (x.gcount() == 0) return true;
    if (std::memcmp(p.data(), q.data(), std::size_t(x.gcount())) != 0) return false;
  }
}

constexpr std::size_t kGiB = std::size_t(1) << 30;

// Reads 1 GiB in 4 MiB ranges, as the page opens large files, beside cat and
// dd with 4 MiB blocks reading the same file to /dev/null (warm cache).
void read_beside_cat(World& w, int rounds) {
  const std::size_t size = kGiB, piece = 4u << 20;
  auto src = w.file("src.bin", size);
  // Our pieces laid end to end must be the file, as cat gives it.
  bool same = true;
  {
    run_peer({"cat", src.string()}, (w.root / "cat-read.bin").string());
    std::ifstream ref(w.root / "cat-read.bin", std::ios::binary);
    std::string want(piece, '\0');
    for (std::size_t off = 0; off < size && same; off += piece) {
      auto a = penwick::fs_read_range(*w.state, {"C", {"src.bin"}}, off, piece);
      ref.read(want.data(), std::streamsize(piece));
      same = a.kind == Answer::Kind::Bytes && a.data.size() == std::size_t(ref.gcount()) && a.data == want.substr(0, a.data.size());
    }
    fs::remove(w.root / "cat-read.bin");
  }
  auto ours = [&] {
    auto t0 = Clock::now();
    for (std::size_t off = 0; off < size; off += piece)
      benchmark::DoNotOptimize(penwick::fs_read_range(*w.state, {"C", {"src.bin"}}, off, piece));
    return since(t0);
  };
  std::vector<Versus> rows{{"cat"}, {"dd bs=4M"}};
  const std::vector<std::vector<std::string>> peers{{"cat", src.string()},
                                                    {"dd", "if=" + src.string(), "of=/dev/null", "bs=4M", "status=none"}};
  ours();  // warm the cache and the allocator
  for (int i = 0; i < rounds; ++i)
    for (std::size_t k = 0; k < peers.size(); ++k) {
      double a, b;
      if ((i + int(k)) % 2) {
        a = ours();
        b = run_peer(peers[k]);
      } else {
        b = run_peer(peers[k]);
        a = ours();
      }
      rows[k].ours.add(a);
      rows[k].theirs.add(b);
      rows[k].ratio.add(a / b);
    }
  report("fs_read_range, 1 GiB in 4 MiB pieces, warm cache", rows, same);
}

// Writes 1 GiB in 8 MiB chunks through a part file (flushed before the
// replacing rename) beside `cat src > f` followed by `sync f`.
void write_beside_cat(World& w, int rounds) {
  const std::size_t size = kGiB, chunk = 8u << 20;
  auto src = w.file("src.bin", size);
  // The chunks as the page's bodies hand them over, in memory before the write.
  std::vector<std::string> chunks;
  {
    std::ifstream in(src, std::ios::binary);
    for (std::size_t off = 0; off < size; off += chunk) {
      chunks.emplace_back(std::min(chunk, size - off), '\0');
      in.read(chunks.back().data(), std::streamsize(chunks.back().size()));
    }
  }
  const fs::path mine = w.root / "written.bin", theirs = w.root / "cat-out.bin";
  bool ok = true;
  auto ours = [&] {
    fs::remove(mine);
    settle();
    auto t0 = Clock::now();
    std::size_t off = 0;
    for (const auto& c : chunks) {
      penwick::WriteHdr h{"C", {"written.bin"}, "bench1", off > 0, off + c.size() >= size, 0};
      ok = penwick::write_chunk(*w.state, h, c).kind != Answer::Kind::Error && ok;
      off += c.size();
    }
    return since(t0);
  };
  auto peer = [&] {
    fs::remove(theirs);
    settle();
    auto t0 = Clock::now();
    if (run_peer({"cat", src.string()}, theirs.string()) < 0 || run_peer({"sync", theirs.string()}) < 0) return -1.0;
    return since(t0);
  };
  std::vector<Versus> rows{{"cat > f && sync f"}};
  for (int i = 0; i < rounds; ++i) {
    double a, b;
    if (i % 2) {
      a = ours();
      b = peer();
    } else {
      b = peer();
      a = ours();
    }
    rows[0].ours.add(a);
    rows[0].theirs.add(b);
    rows[0].ratio.add(a / b);
  }
  report("fs_write, 1 GiB in 8 MiB chunks, flushed before the rename", rows, ok && same_bytes(mine, src) && same_bytes(theirs, src));
  fs::remove(mine);
  fs::remove(theirs);
}

// Copies 1 GiB (flushed before the replacing rename) beside `cp` followed by `sync`.
void copy_beside_cp(World& w, int rounds) {
  auto src = w.file("src.bin", kGiB);
  const fs::path mine = w.root / "copy-out.bin", theirs = w.root / "cp-out.bin";
  bool ok = true;
  auto ours = [&] {
    fs::remove(mine);
    settle();
    auto t0 = Clock::now();
    ok = penwick::fs_copy(*w.state, {"C", {"src.bin"}}, {"C", {"copy-out.bin"}}, 1, {}).kind != Answer::Kind::Error && ok;
    return since(t0);
  };
  auto peer = [&] {
    fs::remove(theirs);
    settle();
    auto t0 = Clock::now();
    if (run_peer({"cp", src.string(), theirs.string()}) < 0 || run_peer({"sync", theirs.string()}) < 0) return -1.0;
    return since(t0);
  };
  std::vector<Versus> rows{{"cp && sync f"}};
  for (int i = 0; i < rounds; ++i) {
    double a, b;
    if (i % 2) {
      a = ours();
      b = peer();
    } else {
      b = peer();
      a = ours();
    }
    rows[0].ours.add(a);
    rows[0].theirs.add(b);
    rows[0].ratio.add(a / b);
  }
  report("fs_copy, 1 GiB", rows, ok && same_bytes(mine, src) && same_bytes(theirs, src));
  fs::remove(mine);
  fs::remove(theirs);
}

// Both digests of 1 GiB in one pass beside sha256sum and sha1sum one after the other.
void hash_beside_sums(World& w, int rounds) {
  auto src = w.file("src.bin", kGiB);
  std::string answer;
  auto ours = [&] {
    auto t0 = Clock::now();
    answer = penwick::fs_hash(*w.state, {"C", {"src.bin"}}, 2).data;
    return since(t0);
  };
  const fs::path out256 = w.root / "sha256.txt", out1 = w.root / "sha1.txt";
  auto peer = [&] {
    auto t0 = Clock::now();
    if (run_peer({"sha256sum", src.string()}, out256.string()) < 0 || run_peer({"sha1sum", src.string()}, out1.string()) < 0) return -1.0;
    return since(t0);
  };
  std::vector<Versus> rows{{"sha256sum + sha1sum"}};
  for (int i = 0; i < rounds; ++i) {
    double a, b;
    if (i % 2) {
      a = ours();
      b = peer();
    } else {
      b = peer();
      a = ours();
    }
    rows[0].ours.add(a);
    rows[0].theirs.add(b);
    rows[0].ratio.add(a / b);
  }
  auto first_word = [](const fs::path& p) {
    std::ifstream in(p);
    std::string word;
    in >> word;
    return word;
  };
  bool same = answer.find("\"" + first_word(out256) + "\"") != std::string::npos && answer.find("\"" + first_word(out1) + "\"") != std::string::npos;
  report("fs_hash, 1 GiB, SHA-256 and SHA-1", rows, same);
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

// The file commands beside the system's tools first (rounds from
// PENWICK_BENCH_ROUNDS, 5 by default; --files-only stops there), then the
// command round trips through Google Benchmark.
int main(int argc, char** argv) {
  const char* r = std::getenv("PENWICK_BENCH_ROUNDS");
  const int rounds = r ? std::max(1, std::atoi(r)) : 5;
  bool files_only = false;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--files-only") == 0)
      files_only = true;
    else
      rest.push_back(argv[i]);
  }
  auto& w = world();
  read_beside_cat(w, rounds);
  write_beside_cat(w, rounds);
  copy_beside_cp(w, rounds);
  hash_beside_sums(w, rounds);
  std::fflush(stdout);
  if (files_only) return 0;
  int n = int(rest.size());
  benchmark::Initialize(&n, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Project tools: find in files over trees of about 5,000, 25,000 and 200,000
// files (copies of the system's C and C++ headers) beside ripgrep with the
// same rules (files holding the needle, no ignore files, hidden files
// included, case ignored, a fixed needle): whole process against whole
// process, interleaved and repeated on a warm cache, the file lists compared,
// time and peak memory; the candidate search from 1 to 12 threads; and the
// language-server round trip from a change notification to the diagnostics
// that answer it, with clangd.
// Our side runs as the lean program penwick_find_list; beside the whole
// processes' peaks (from time(1)), each side's memory above what it holds
// idle is shown (ours measured inside the process, ripgrep's against its run
// on an empty folder).
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "penwick/src/findfiles/findfiles.h"
#include "penwick/src/lib/args.h"
#include "penwick/src/lib/dispatcher.h"
#include "penwick/src/lsp/lsp.h"
#include "platform/shell/harness.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using tramsel::platform::shell::Harness;

double since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }



struct Stats {
  std::vector<double> v;
  double min() const { return *std::min_element(v.begin(), v.end()); }
  double median() const {
    auto s = v;
    std::sort(s.begin(), s.end());
    return s.size() % 2 ? s[s.size() / 2] : (s[s.size() / 2 - 1] + s[s.size() / 2]) / 2;
  }
};

struct World {
  fs::path root;
  std::shared_ptr<penwick::AppState> state;
  std::unique_ptr<penwick::Dispatcher> dispatcher;
  std::shared_ptr<Harness> page;
  World() {
    char tmpl[] = "/tmp/penwick-project-bench-XXXXXX";
    root = mkdtemp(tmpl);
    setenv("PENWICK_DATA_DIR", (root / "data").c_str(), 1);
    page = std::make_shared<Harness>();
    penwick::Environment env;
    env.events = page;
    state = std::make_shared<penwick::AppState>(env, penwick::drive_table_source({{'C', root.string()}}), (root / "data").string());
    dispatcher = std::make_unique<penwick::Dispatcher>(state);
    page->set_dispatcher(dispatcher->function());
  }
  ~World() {
    state->lsp->stop_all();
    auto end = Clock::now() + std::chrono::seconds(10);
    while (state->lsp->readers() > 0 && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    dispatcher.reset();
    fs::remove_all(root);
  }
};

// The files holding the needle, as paths below the tree.
std::set<std::string> ours(World& w, const std::vector<std::string>& path, const std::string& needle, std::size_t threads, bool* truncated) {
  penwick::FindRequest r;
  r.drive = "C";
  r.path = path;
  r.filters = "*";
  r.needle = needle;
  r.threads = threads;
  r.global_excludes = "/dev/null";
  auto got = penwick::find_candidates(*w.state, r, {});
  std::set<std::string> out;
  if (auto* list = std::get_if<penwick::CandidateList>(&got)) {
    *truncated = list->truncated;
    for (const auto& segs : list->files) {
      std::string p;
      for (std::size_t i = path.size(); i < segs.size(); ++i) p += (i > path.size() ? "/" : "") + segs[i];
      out.insert(p);
    }
  }
  return out;
}

// One whole process: its wall time, peak resident memory and standard output.
struct Run {
  double seconds = -1;
  double peak_mib = 0;
  std::string out, err;
};
// Each process runs under time(1), which reports its peak: a child started
// straight from this (large) process would count this process's pages too.
Run run_process(const std::vector<std::string>& command, const std::string& cwd, const fs::path& scratch) {
  const std::string peak = (scratch / "run-peak.txt").string();
  std::vector<std::string> args{"/usr/bin/time", "-f", "%M", "-o", peak};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string out = (scratch / "run-out.txt").string();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const std::string err = (scratch / "run-err.txt").string();
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  Run r;
  auto t0 = Clock::now();
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return r;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  r.seconds = since(t0);
  std::ifstream pin(peak);
  std::string last;
  for (std::string line; std::getline(pin, line);)
    if (!line.empty()) last = line;
  r.peak_mib = std::atof(last.c_str()) / 1024.0;
  std::ifstream in(out, std::ios::binary), ein(err, std::ios::binary);
  r.out.assign(std::istreambuf_iterator<char>(in), {});
  r.err.assign(std::istreambuf_iterator<char>(ein), {});
  return r;
}

std::set<std::string> lines_of(const std::string& text) {
  std::set<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.insert(line.rfind("./", 0) == 0 ? line.substr(2) : line);
  return out;
}

std::size_t count_files(const fs::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied); it != fs::end(it); ++it)
    if (it->is_symlink(ec) ? false : it->is_regular_file(ec)) ++n;
  return n;
}

// A tree of about `files` regular files: whole copies of the source, then
// its top-level entries in name order until the count is reached.
fs::path make_tree(const fs::path& at, const fs::path& source, std::size_t files) {
  fs::create_directories(at);
  std::vector<std::pair<fs::path, std::size_t>> tops;
  std::size_t total = 0;
  for (const auto& e : fs::directory_iterator(source)) {
    std::size_t n = e.is_directory() && !e.is_symlink() ? count_files(e.path()) : e.is_regular_file() && !e.is_symlink() ? 1 : 0;
    tops.emplace_back(e.path(), n);
    total += n;
  }
  std::sort(tops.begin(), tops.end());
  std::size_t have = 0, copy = 0;
  auto cp = [](const fs::path& from, const fs::path& to) {
    std::string line = "cp -a '" + from.string() + "' '" + to.string() + "'";
    return std::system(line.c_str()) == 0;
  };
  for (; total && have + total <= files; have += total) cp(source, at / ("copy" + std::to_string(++copy)));
  fs::path part = at / "part";
  fs::create_directories(part);
  for (const auto& [p, n] : tops) {
    if (have >= files) break;
    if (n == 0 || have + n > files + files / 20) continue;
    cp(p, part / p.filename());
    have += n;
  }
  return at;
}

// rg -l against our candidate search, each as a process of its own.
void list_beside_ripgrep(World& w, const fs::path& tree, const std::string& needle, int rounds, double rg_idle_mib) {
  const std::vector<std::string> rg{"rg", "--no-config", "-uu", "-i", "-F", "-l", "--no-messages", "-e", needle, "."};
  const std::vector<std::string> mine{FIND_LIST_PROGRAM, tree.string(), needle};
  Stats t_ours, t_rg, ratio, m_ours, m_rg, above_ours;
  std::size_t files = 0, only_ours = 0, only_rg = 0;
  bool truncated = false;
  for (int i = 0; i < rounds; ++i) {
    Run a, b;
    if (i % 2) {
      a = run_process(mine, "", w.root);
      b = run_process(rg, tree.string(), w.root);
    } else {
      b = run_process(rg, tree.string(), w.root);
      a = run_process(mine, "", w.root);
    }
    auto x = lines_of(a.out), y = lines_of(b.out);
    files = x.size();
    only_ours = only_rg = 0;
    for (const auto& f : x) only_ours += !y.count(f);
    for (const auto& f : y) only_rg += !x.count(f);
    t_ours.v.push_back(a.seconds);
    t_rg.v.push_back(b.seconds);
    ratio.v.push_back(a.seconds / b.seconds);
    m_ours.v.push_back(a.peak_mib);
    m_rg.v.push_back(b.peak_mib);
    long idle = 0, peak = 0;
    int cut = 0;
    std::sscanf(a.err.c_str(), "idle %ld peak %ld truncated %d", &idle, &peak, &cut);
    above_ours.v.push_back(double(peak - idle) / 1024.0);
    truncated = cut != 0;
  }
  std::printf("  \"%s\": %zu files (%zu only ours, %zu only rg)%s\n", needle.c_str(), files, only_ours, only_rg,
              truncated ? "; ours stopped at the 5000-file limit" : "");
  std::printf("    time: ours %.3f s, rg %.3f s (median); ours/rg min %.2f, median %.2f over %d rounds\n", t_ours.median(), t_rg.median(),
              ratio.min(), ratio.median(), rounds);
  std::printf("    peak memory: ours %.1f MiB, rg %.1f MiB (median); ours/rg %.2f; above idle ours %.1f MiB, rg %.1f MiB\n",
              m_ours.median(), m_rg.median(), m_ours.median() / m_rg.median(), above_ours.median(), m_rg.median() - rg_idle_mib);
}

void thread_scaling(World& w, const std::vector<std::string>& path, const std::string& needle) {
  bool truncated = false;
  double base = 0;
  for (std::size_t t : {1, 2, 4, 8, 12}) {
    Stats s;
    for (int i = 0; i < 5; ++i) {
      auto t0 = Clock::now();
      ours(w, path, needle, t, &truncated);
      s.v.push_back(since(t0));
    }
    if (t == 1) base = s.min();
    std::printf("    %2zu threads: %.3f s min, %.3f s median, speed-up %.2f\n", t, s.min(), s.median(), base / s.min());
  }
}

std::string json_str(const std::string& s) { return penwick::json_string(s); }

void lsp_round_trip(World& w, int rounds) {
  fs::create_directories(w.root / "lsp");
  fs::path file = w.root / "lsp" / "main.cpp";
  std::ofstream(file) << "int main() { return 0; }\n";
  auto ch = w.page->new_channel();
  auto call = [&](const char* cmd, const std::string& body) { return w.page->invoke(cmd, body); };
  auto a = call("lsp_start", "{\"id\":1,\"cmd\":[\"clangd\"],\"cwd\":" + json_str((w.root / "lsp").string()) + ",\"out\":" + Harness::channel_arg(ch) + "}");
  if (a.data != "null") {
    std::printf("lsp: clangd did not start: %s\n", a.data.c_str());
    return;
  }
  auto send = [&](const std::string& msg) { call("lsp_write", "{\"id\":1,\"json\":" + json_str(msg) + "}"); };
  std::string uri = "file://" + file.string();
  // Waits for the next diagnostics notice after `seen` messages; its index, or 0 on time-out.
  auto wait_diagnostics = [&](std::size_t seen) -> std::size_t {
    auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
      auto all = w.page->channel_messages(ch);
      for (std::size_t i = seen; i < all.size(); ++i)
        if (all[i].find("publishDiagnostics") != std::string::npos) return i + 1;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return 0;
  };
  send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"processId":null,"rootUri":null,"capabilities":{}}})");
  send(R"({"jsonrpc":"2.0","method":"initialized","params":{}})");
  send("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didOpen\",\"params\":{\"textDocument\":{\"uri\":" + json_str(uri) +
       ",\"languageId\":\"cpp\",\"version\":1,\"text\":\"int main() { return 0; }\\n\"}}}");
  std::size_t seen = wait_diagnostics(0);
  Stats s;
  for (int i = 0; i < rounds && seen; ++i) {
    std::string text = i % 2 ? "int main() { return 0; }\\n" : "int main() { return missing_" + std::to_string(i) + "; }\\n";
    auto t0 = Clock::now();
    send("{\"jsonrpc\":\"2.0\",\"method\":\"textDocument/didChange\",\"params\":{\"textDocument\":{\"uri\":" + json_str(uri) + ",\"version\":" +
         std::to_string(i + 2) + "},\"contentChanges\":[{\"text\":\"" + text + "\"}]}}");
    seen = wait_diagnostics(seen);
    if (seen) s.v.push_back(since(t0) * 1000);
  }
  call("lsp_stop", R"({"id":1})");
  if (s.v.empty()) {
    std::printf("lsp: no diagnostics arrived\n");
    return;
  }
  std::printf("lsp round trip with clangd (change to diagnostics, %zu rounds): min %.1f ms, median %.1f ms\n", s.v.size(), s.min(), s.median());
}

}  // namespace

// Rounds from the first argument (5); tree sizes from PENWICK_BENCH_FIND_SIZES
// ("5000,25000,200000"), copied from PENWICK_BENCH_FIND_SOURCE (/usr/include).
int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const char* sizes_env = std::getenv("PENWICK_BENCH_FIND_SIZES");
  const char* source_env = std::getenv("PENWICK_BENCH_FIND_SOURCE");
  const fs::path source = source_env ? source_env : "/usr/include";
  std::vector<std::size_t> sizes;
  {
    std::istringstream in(sizes_env ? sizes_env : "5000,25000,200000");
    for (std::string n; std::getline(in, n, ',');)
      if (!n.empty()) sizes.push_back(std::stoull(n));
  }
  World w;
  std::printf("find in files beside ripgrep (rg -l -i -F -uu), whole processes, copies of %s\n", source.c_str());
  fs::create_directories(w.root / "empty");
  const double rg_idle = run_process({"rg", "--no-config", "-l", "-e", "x", "."}, (w.root / "empty").string(), w.root).peak_mib;
  for (std::size_t n : sizes) {
    const std::string name = std::to_string(n);
    fs::path tree = make_tree(w.root / "trees" / name, source, n);
    // Both sides start on a warm cache.
    run_process({"rg", "--no-config", "-uu", "-c", "-e", "zzzz_warm", "."}, tree.string(), w.root);
    std::printf("tree of %zu files:\n", count_files(tree));
    for (const char* needle : {"static_assert", "size_t"}) list_beside_ripgrep(w, tree, needle, rounds, rg_idle);
    if (n == sizes[sizes.size() / 2]) {
      std::printf("  candidate search \"static_assert\" by threads:\n");
      thread_scaling(w, {"trees", name}, "static_assert");
    }
    std::fflush(stdout);
    fs::remove_all(tree);
  }
  lsp_round_trip(w, 20);
  return 0;
}

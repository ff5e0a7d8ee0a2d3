// Project tools: find in files over a large real tree (the system's C and C++
// headers and a copy of the project's own node_modules) beside ripgrep with
// the same rules (no ignore files, hidden files included, case ignored, the
// same fixed needle), interleaved and repeated on a warm cache; the candidate
// search from 1 to 12 threads; and the language-server round trip from a
// change notification to the diagnostics that answer it, with clangd.
#include <stdlib.h>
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

std::string run_capture(const std::string& line, double* seconds) {
  auto t0 = Clock::now();
  std::string out;
  if (FILE* p = popen(line.c_str(), "r")) {
    char buf[65536];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  *seconds = since(t0);
  return out;
}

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
std::set<std::string> ours(World& w, const std::string& needle, std::size_t threads, bool* truncated) {
  penwick::FindRequest r;
  r.drive = "C";
  r.path = {"tree"};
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
      for (std::size_t i = 1; i < segs.size(); ++i) p += (i > 1 ? "/" : "") + segs[i];
      out.insert(p);
    }
  }
  return out;
}

std::size_t count_ascii_ci(const std::string& text, const std::string& needle) {
  auto low = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
  std::size_t n = 0;
  for (std::size_t i = 0; i + needle.size() <= text.size();) {
    std::size_t k = 0;
    while (k < needle.size() && low(text[i + k]) == low(needle[k])) ++k;
    if (k == needle.size()) { ++n; i += needle.size(); } else ++i;
  }
  return n;
}

void find_beside_ripgrep(World& w, const std::string& needle, int rounds) {
  const std::string tree = (w.root / "tree").string();
  const std::string rg = "cd '" + tree + "' && rg --no-config -uu -i -F --no-messages ";
  Stats l_ours, l_rg, c_ours, c_rg, l_ratio, c_ratio;
  std::size_t files = 0, only_ours = 0, only_rg = 0, matches_ours = 0, matches_rg = 0;
  bool truncated = false;
  for (int i = 0; i < rounds; ++i) {
    // rg -l against the candidate search.
    double t_rg = 0;
    std::string listed = run_capture(rg + "-l -e '" + needle + "' .", &t_rg);
    auto t0 = Clock::now();
    auto mine = ours(w, needle, 0, &truncated);
    double t_ours = since(t0);
    std::set<std::string> theirs;
    std::istringstream in(listed);
    for (std::string line; std::getline(in, line);) theirs.insert(line.rfind("./", 0) == 0 ? line.substr(2) : line);
    files = mine.size();
    only_ours = only_rg = 0;
    for (const auto& f : mine) only_ours += !theirs.count(f);
    for (const auto& f : theirs) only_rg += !mine.count(f);
    l_ours.v.push_back(t_ours);
    l_rg.v.push_back(t_rg);
    l_ratio.v.push_back(t_ours / t_rg);
    // rg -c (counting matches) against the candidate search followed by reading and counting each candidate, as the page does.
    double t_rgc = 0;
    std::string counted = run_capture(rg + "-c --count-matches -e '" + needle + "' .", &t_rgc);
    t0 = Clock::now();
    auto again = ours(w, needle, 0, &truncated);
    std::size_t total = 0;
    for (const auto& f : again) {
      std::ifstream is(w.root / "tree" / f, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(is)), {});
      total += count_ascii_ci(text, needle);
    }
    double t_oursc = since(t0);
    matches_ours = total;
    matches_rg = 0;
    std::istringstream cin(counted);
    for (std::string line; std::getline(cin, line);) matches_rg += std::stoull(line.substr(line.rfind(':') + 1));
    c_ours.v.push_back(t_oursc);
    c_rg.v.push_back(t_rgc);
    c_ratio.v.push_back(t_oursc / t_rgc);
  }
  std::printf("find \"%s\": %zu files (%zu only ours, %zu only rg%s), %zu matches ours, %zu rg\n", needle.c_str(), files, only_ours, only_rg,
              truncated ? ", truncated at 5000" : "", matches_ours, matches_rg);
  std::printf("  files holding it (rg -l): ours %.3f s, rg %.3f s (min); ratio ours/rg min %.2f median %.2f\n", l_ours.min(), l_rg.min(),
              l_ratio.min(), l_ratio.median());
  std::printf("  match counts (rg -c):     ours %.3f s, rg %.3f s (min); ratio ours/rg min %.2f median %.2f\n", c_ours.min(), c_rg.min(),
              c_ratio.min(), c_ratio.median());
}

void thread_scaling(World& w, const std::string& needle) {
  bool truncated = false;
  double base = 0;
  for (std::size_t t : {1, 2, 4, 8, 12}) {
    Stats s;
    for (int i = 0; i < 5; ++i) {
      auto t0 = Clock::now();
      ours(w, needle, t, &truncated);
      s.v.push_back(since(t0));
    }
    if (t == 1) base = s.min();
    std::printf("  %2zu threads: %.3f s min, %.3f s median, speed-up %.2f\n", t, s.min(), s.median(), base / s.min());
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

int main(int argc, char** argv) {
  int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  World w;
  fs::create_directories(w.root / "tree");
  std::string copy = "cp -r /usr/include '" + (w.root / "tree" / "include").string() + "' && cp -r '" TRAMSEL_SOURCE_DIR "/node_modules' '" +
                     (w.root / "tree" / "node_modules").string() + "'";
  if (std::system(copy.c_str()) != 0) {
    std::printf("could not copy the tree\n");
    return 1;
  }
  double warm = 0;
  run_capture("cd '" + (w.root / "tree").string() + "' && rg --no-config -uu -c -e zzzz_warm . > /dev/null", &warm);
  for (const char* needle : {"static_assert", "license", "uint32_t"}) find_beside_ripgrep(w, needle, rounds);
  std::printf("candidate search \"static_assert\" by threads:\n");
  thread_scaling(w, "static_assert");
  lsp_round_trip(w, 20);
  return 0;
}

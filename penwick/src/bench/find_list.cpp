// Our side of the find-in-files benchmark as a process of its own, beside
// ripgrep's: one candidate search below a folder (every file, no ignore
// files, a fixed needle without regard to case), the files holding the
// needle printed one a line below the folder, as `rg -l` prints them. On
// standard error: the resident memory before the search and its peak during
// it, in KiB, the page faults and processor time it took, and whether the candidate limit stopped it.
//
// With --lines (or --whole, or --exact) the kept files' lines that may hold
// the needle (or their whole texts, or the needle's matches in them) go out
// in batches as the page asks for them, to a sink that only counts their
// bytes; their count goes to standard error too. With --warm the search runs
// once before the one measured, as in a process that has searched before.
//
//   penwick_find_list [--warm] [--lines|--whole|--exact] FOLDER NEEDLE
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <cstring>
#include <fstream>
#include <string>

#include "penwick/src/findfiles/findfiles.h"

namespace {

long status_kib(const char* key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return 0;
}

struct Usage {
  long faults;
  double cpu_ms;
};

Usage usage() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
  return {u.ru_minflt, ms(u.ru_utime) + ms(u.ru_stime)};
}

using Clock = std::chrono::steady_clock;

// Stands for the page: counts what the search sends it, and when the first message came.
class CountingPage : public tramsel::platform::shell::Transport {
 public:
  void answer(std::uint64_t, tramsel::platform::shell::Answer) override {}
  void channel_message(std::uint64_t, std::string json) override {
    std::int64_t none = -1;
    first_us.compare_exchange_strong(none, std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
    bytes += json.size();
    ++messages;
  }
  Clock::time_point start = Clock::now();
  std::atomic<std::int64_t> first_us{-1};
  std::atomic<std::uint64_t> bytes{0}, messages{0};
};

}  // namespace

int main(int argc, char** argv) {
  const char* program = argv[0];
  const bool warm = argc > 1 && std::strcmp(argv[1], "--warm") == 0;
  if (warm) ++argv, --argc;
  std::string mode = argc == 4 ? argv[1] : "";
  if (argc == 4) ++argv, --argc;
  if (argc != 3 || !(mode.empty() || mode == "--lines" || mode == "--whole" || mode == "--exact")) {
    std::fprintf(stderr, "usage: %s [--warm] [--lines|--whole|--exact] FOLDER NEEDLE\n", program);
    return 2;
  }
  auto page = std::make_shared<CountingPage>();
  penwick::FindRequest r;
  r.filters = "*";
  r.needle = argv[2];
  if (!mode.empty()) r.found = tramsel::platform::shell::StreamChannel(page, 1);
  r.whole_text = mode == "--whole";
  r.exact = mode == "--exact";
  r.global_excludes = "/dev/null";
  std::atomic<bool> cancel{false};
  if (warm) {
    penwick::FindRequest before = r;
    if (!mode.empty()) before.found = tramsel::platform::shell::StreamChannel(std::make_shared<CountingPage>(), 1);
    penwick::search_candidates(argv[1], before, cancel, {});
  }
  // The peak starts again from what the process holds now.
  std::ofstream("/proc/self/clear_refs") << "5";
  const long idle = status_kib("VmRSS:");
  const Usage before = usage();
  page->start = Clock::now();
  penwick::CandidateList list = penwick::search_candidates(argv[1], r, cancel, {});
  const long peak = status_kib("VmHWM:");
  const Usage after = usage();
  std::string out;
  for (const auto& segs : list.files) {
    for (std::size_t i = 0; i < segs.size(); ++i) out += (i ? "/" : "") + segs[i];
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fprintf(stderr, "idle %ld peak %ld page faults %ld cpu %.0f ms truncated %d sent %llu in %llu messages, the first after %.1f ms of %.1f\n", idle, peak,
               after.faults - before.faults, after.cpu_ms - before.cpu_ms, list.truncated ? 1 : 0, static_cast<unsigned long long>(page->bytes.load()), static_cast<unsigned long long>(page->messages.load()),
               double(page->first_us.load()) / 1000, double(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - page->start).count()) / 1000);
  return 0;
}

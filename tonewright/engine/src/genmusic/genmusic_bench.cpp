// CPU and memory of a full eleven-layer generative session at 48 kHz, in
// 64-frame host blocks: real-time factor, mean and worst block, and the
// resident memory one player adds.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tonewright/engine/src/genmusic/mod.h"

namespace {

// This thread's CPU time: on a shared machine the wall clock also counts the
// time other programs held the cores.
double thread_cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

long max_rss_kib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main() {
  using clock = std::chrono::steady_clock;
  constexpr float kRate = 48000;
  constexpr std::size_t kBlock = 64;
  const long rss_before = max_rss_kib();
  const auto built = clock::now();
  auto player = tonewright::gen_player_new(kRate);
  const double build_ms = std::chrono::duration<double, std::milli>(clock::now() - built).count();
  const long rss_player = max_rss_kib();
  tonewright::GenSettings s;
  s.mix = {110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45};
  s.on = true;
  s.mood = 0.8f;  // thick bells and plucks, the heartbeat
  s.seed = 12345;
  tonewright::gen_apply_settings(*player, s);
  player->play_request = true;
  std::vector<float> l(kBlock), r(kBlock);
  const std::size_t seconds = 180, blocks = std::size_t(kRate) * seconds / kBlock;
  std::vector<double> times;
  times.reserve(blocks);
  const auto start = clock::now();
  const double cpu_start = thread_cpu_us();
  for (std::size_t b = 0; b < blocks; ++b) {
    const double t0 = thread_cpu_us();
    player->render(l.data(), r.data(), kBlock);
    times.push_back(thread_cpu_us() - t0);
  }
  const double wall = std::chrono::duration<double>(clock::now() - start).count();
  const double total = (thread_cpu_us() - cpu_start) / 1e6;
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  double mean = 0;
  for (double t : times) mean += t / double(times.size());
  const double budget_us = 1e6 * kBlock / kRate;
  std::printf("generative session, 11 layers, 48 kHz, %zu-frame blocks, %zu s of music\n", kBlock, seconds);
  std::printf("  real-time factor      %.1fx by CPU time (%.2f s of CPU, %.2f s of wall time, for %zu s)\n",
              double(seconds) / total, total, wall, seconds);
  std::printf("  per block (CPU)       mean %.1f us, median %.1f us, p99 %.1f us, worst %.1f us (budget %.0f us)\n",
              mean, sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], sorted.back(), budget_us);
  std::printf("  player construction   %.0f ms, resident memory +%ld MiB (peak %ld MiB)\n", build_ms,
              (rss_player - rss_before) / 1024, max_rss_kib() / 1024);
  std::vector<std::size_t> order(times.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::partial_sort(order.begin(), order.begin() + 5, order.end(), [&times](std::size_t a, std::size_t b) { return times[a] > times[b]; });
  std::printf("  slowest blocks        ");
  for (std::size_t i = 0; i < 5; ++i) std::printf("#%zu (%.2f s) %.0f us  ", order[i], double(order[i] * kBlock) / kRate, times[order[i]]);
  std::printf("\n");
  const tonewright::GenStatus st = tonewright::gen_status(*player);
  std::printf("  status                seed %u, beat %llu, %.0f BPM, playing %d\n", st.seed,
              static_cast<unsigned long long>(st.beat), double(st.bpm), st.playing ? 1 : 0);
  return 0;
}

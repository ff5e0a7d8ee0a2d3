// CPU and memory of a full eleven-layer generative session at 48 kHz, in
// 64-frame host blocks: real-time factor, mean and worst block, and the
// resident memory one player adds.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "tonewright/engine/src/genmusic/mod.h"

namespace {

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
  for (std::size_t b = 0; b < blocks; ++b) {
    const auto t0 = clock::now();
    player->render(l.data(), r.data(), kBlock);
    times.push_back(std::chrono::duration<double, std::micro>(clock::now() - t0).count());
  }
  const double total = std::chrono::duration<double>(clock::now() - start).count();
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  double mean = 0;
  for (double t : times) mean += t / double(times.size());
  const double budget_us = 1e6 * kBlock / kRate;
  std::printf("generative session, 11 layers, 48 kHz, %zu-frame blocks, %zu s of music\n", kBlock, seconds);
  std::printf("  real-time factor      %.1fx (%.2f s of CPU for %zu s)\n", double(seconds) / total, total, seconds);
  std::printf("  per block             mean %.1f us, median %.1f us, p99 %.1f us, worst %.1f us (budget %.0f us)\n",
              mean, sorted[sorted.size() / 2], sorted[sorted.size() * 99 / 100], sorted.back(), budget_us);
  std::printf("  player construction   %.0f ms, resident memory +%ld MiB (peak %ld MiB)\n", build_ms,
              (rss_player - rss_before) / 1024, max_rss_kib() / 1024);
  const tonewright::GenStatus st = tonewright::gen_status(*player);
  std::printf("  status                seed %u, beat %llu, %.0f BPM, playing %d\n", st.seed,
              static_cast<unsigned long long>(st.beat), double(st.bpm), st.playing ? 1 : 0);
  return 0;
}

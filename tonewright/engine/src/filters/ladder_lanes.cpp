#include "tonewright/engine/src/filters/ladder_lanes.h"

#include <atomic>

#include "tonewright/engine/src/filters/ladder_lanes_kernel.inc"

namespace tonewright {
namespace ladder_lanes_detail {

void run_portable(const LadderLane* lanes, std::size_t lane_count, std::size_t count) {
  ladder_lanes<4, 2>(lanes, lane_count, count);
}

}  // namespace ladder_lanes_detail

namespace {

using Kernel = void (*)(const LadderLane*, std::size_t, std::size_t);

Kernel choose_kernel() {
#ifdef TONEWRIGHT_LADDER_AVX2
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) return ladder_lanes_detail::run_avx2;
#endif
  return ladder_lanes_detail::run_portable;
}

// The first call picks the kernel and keeps it; no lock, so the audio thread
// never waits (two first calls at once both pick the same one).
void resolve_kernel(const LadderLane* lanes, std::size_t lane_count, std::size_t count);
std::atomic<Kernel> kernel{resolve_kernel};
void resolve_kernel(const LadderLane* lanes, std::size_t lane_count, std::size_t count) {
  const Kernel k = choose_kernel();
  kernel.store(k, std::memory_order_relaxed);
  k(lanes, lane_count, count);
}

}  // namespace

void ladder_lanes_run(const LadderLane* lanes, std::size_t lane_count, std::size_t count) {
  if (lane_count > 0 && count > 0) kernel.load(std::memory_order_relaxed)(lanes, lane_count, count);
}

}  // namespace tonewright

// The analog ladder (model 0) of several voices side by side in vector lanes.
// Each lane does exactly what afilter_ladder and afilter_dc_block do for one
// filter, sample by sample and operation by operation (no fused multiply-add),
// so every lane gives the same bits as the filter alone, on every processor.
// The kernel is built once for the SSE2 baseline and once for AVX2 and chosen
// at the first call; this header declares no inline functions, since the AVX2
// unit is compiled with its own instruction set.
#pragma once

#include <cstddef>

namespace tonewright {

// The running state of one ladder and its DC blocker.
struct LadderLaneState {
  float stage[4], sat[4], d4, d5, last_in, last_out, dc_pole;
};

// One lane: its state (read at the start, written back at the end) and one
// value a sample of its input, its drive (afilter_drive_for's m and tm; m 0
// for none), its coefficients and its output.
struct LadderLane {
  LadderLaneState* state;
  const float* in;
  const float* drive_m;
  const float* drive_tm;
  const float* tune;
  const float* res4;
  float* out;
};

// Runs `count` samples of every lane. No allocation, no locks.
void ladder_lanes_run(const LadderLane* lanes, std::size_t lane_count, std::size_t count);

namespace ladder_lanes_detail {
void run_portable(const LadderLane* lanes, std::size_t lane_count, std::size_t count);
void run_avx2(const LadderLane* lanes, std::size_t lane_count, std::size_t count);
}  // namespace ladder_lanes_detail

}  // namespace tonewright

// The AVX2 build of the ladder lanes (this unit alone is compiled for AVX2;
// it is called only where the processor has it).
#include <cstddef>

#include "tonewright/engine/src/filters/ladder_lanes.h"
#include "tonewright/engine/src/filters/ladder_lanes_kernel.inc"

namespace tonewright::ladder_lanes_detail {

void run_avx2(const LadderLane* lanes, std::size_t lane_count, std::size_t count) {
  ladder_lanes<8, 2>(lanes, lane_count, count);
}

}  // namespace tonewright::ladder_lanes_detail

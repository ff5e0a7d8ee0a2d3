// Linear-interpolation resampling that brings an impulse to the host rate.
#pragma once

#include <cstdint>
#include <vector>

namespace caverla::ir {

// ceil(n * target / source) samples; empty when a rate or the input is 0.
std::vector<float> resample_linear(const std::vector<float>& x, std::uint32_t source_rate,
                                   std::uint32_t target_rate);

}  // namespace caverla::ir

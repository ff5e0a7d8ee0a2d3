// The s (Short) program: three allpass diffusers in series feeding four
// parallel combs with damping in their loops; each side sums five signed taps
// per comb line and four direct taps of the dry input.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/t246/core.h"

namespace caverla::t246 {

// One comb loop: a broadband gain and up to three first-order stages.
struct CombRecord {
  double gain = 1.0;
  std::array<FirstOrder, 3> stage{};
  int stages = 0;
};

struct SCoefficients {
  std::array<CombRecord, 4> comb{};
  double fraction = 0.0;  // allpass 3's fractional delay beyond 230 samples
};

// The comb loops for the levers lf, rt (s) and hf, calibrated on a grid of
// lever values and interpolated between.
SCoefficients build_s_coefficients(double lf, double rt, double hf);

class SCore : public CoreBase {
 public:
  SCore();
  void prepare();
  void reset();
  void configure(const CoreSettings& s);
  void process(const float* in, float* left, float* right, int n);

  const SCoefficients& plain() const { return plain_; }
  const SCoefficients& quantised() const { return quantised_; }

 private:
  std::array<std::vector<float>, 4> comb_;
  std::vector<float> ap1_, ap2_, ap3_, history_;
  std::array<std::array<double, 3>, 4> z_{};
  SCoefficients plain_, quantised_;
  double q_weight_b_ = 0.0, q_weight_rest_ = 1.0;
  double direct_gain_ = 1.0;
  std::uint64_t i_ = 0;
};

}  // namespace caverla::t246

// The e program: three allpass diffusers, three damped comb loops with
// negative feedback, a filtered output tap per loop, nine slowly wandering
// taps and six direct taps; the first output is a delayed, inverted companion
// of the second.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/t246/core.h"
#include "caverla/engine/src/t246/ml_core.h"

namespace caverla::t246 {

// Loop k's gain, shelf and damping for the levers; inputs clamped.
MlLine build_e_coefficients(int loop, double rt, double lf, double hf);

class ECore : public CoreBase {
 public:
  void prepare();
  void reset();
  void configure(const CoreSettings& s);
  void process(const float* in, float* left, float* right, int n);

  std::int32_t extra_delay() const { return 0; }
  std::int32_t extra_max() const { return 64; }
  void set_extra(std::int32_t n) { extra_ = std::clamp<std::int32_t>(n, 0, 64); }
  std::int32_t extra() const { return extra_; }
  void set_wander(bool on) { wander_ = on; }

 private:
  struct Loop {
    double b0 = 1.0, b1 = 0.0, A1 = 0.0, A2 = 0.0;
    double c0 = 1.0, c1 = 0.0, p = 0.0;
    double y1 = 0.0, y2 = 0.0, q_prev = 0.0, z1 = 0.0, z2 = 0.0;
  };

  std::vector<float> history_;
  std::array<std::vector<float>, 3> ap_, line_;
  std::vector<double> ring_;
  std::array<Loop, 3> loop_{};
  std::array<double, 9> phase_{}, increment_{};
  std::array<std::int32_t, 9> position_{};
  double a_s_ = 0.0, b_s_ = 0.0, c_prev_ = 0.0, va_prev_ = 0.0, vb_prev_ = 0.0;
  double direct_ = 1.0;  // the direct taps' weight, ampl / 80
  std::int32_t extra_ = 0;
  bool wander_ = true;
  std::uint32_t i_ = 0;
};

}  // namespace caverla::t246

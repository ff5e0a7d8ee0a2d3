// The m (Medium) and l (Long) programs: three allpass diffusers, then four
// damped lines mixed by an orthogonal matrix that a 0.83 Hz oscillator slowly
// rotates; twenty signed taps and four direct taps a side, each side ending
// in a short output filter. One type, built as variant m or l.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/t246/core.h"

namespace caverla::t246 {

// A line's loop gain G, low-band shelf gain H and damping pole I.
struct MlLine {
  double G = 1.0, H = 1.0, I = 0.0;
};
struct MlCoefficients {
  std::array<MlLine, 4> line{};
  double fraction = 0.0;
};

MlCoefficients build_ml_coefficients(int variant, double lf, double rt, double hf);

// The mid-band (t), low-band (o) and high-band (R) decay factors of an lf
// lever, interpolated in log-log between the calibration grid 0.1, 0.4, 1, 2.
void lf_factors(double lf, double& t, double& o, double& R);

class MlCore : public CoreBase {
 public:
  static constexpr int kMedium = 0, kLong = 1;
  explicit MlCore(int variant);
  void prepare();
  void reset();
  void configure(const CoreSettings& s);
  void process(const float* in, float* left, float* right, int n);

  int variant() const { return variant_; }
  const MlCoefficients& coefficients() const { return coef_; }
  void set_modulate(bool on) { modulate_ = on; }

 private:
  struct LineState {
    double b0 = 1.0, b1 = 0.0, a1 = 0.0, a2 = 0.0;  // the whole loop filter in one section
    double c0 = 1.0, c1 = 0.0, p = 0.0;             // the shelf and one-pole apart, for quantising
    double s0 = 0.0, s1 = 0.0, u_prev = 0.0, x1 = 0.0, y1 = 0.0, y2 = 0.0;
  };
  void apply();

  int variant_;
  std::vector<float> lines_;
  std::array<std::vector<float>, 3> ap_;
  std::vector<float> history_;
  std::array<std::vector<double>, 2> ring_;
  MlCoefficients coef_;
  std::array<LineState, 4> st_{};
  double direct_gain_ = 80.0 / 90.0, late_gain_;
  double osc_s_ = 0.0, osc_c_ = 1.0, theta_ = 0.0;
  bool modulate_ = true;
  std::uint32_t i_ = 0;
};

}  // namespace caverla::t246

// The n (Non-linear) program: an input allpass feeds a long line read by up
// to 27 taps a side whose gains follow a gated, decaying or reversed envelope
// (span and early decay), an allpass a side, an optional late tail of three
// comb loops, an 81-tap output filter and three direct head taps a side.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/t246/core.h"

namespace caverla::t246 {

class NCore : public CoreBase {
 public:
  NCore();
  void prepare();
  void reset();
  void configure(const CoreSettings& s);
  void process(const float* in, float* left, float* right, int n);

  std::int32_t extra_delay() const { return align_ ? 40 - extra_ : 0; }
  std::int32_t extra_max() const { return align_ ? 40 : 0; }
  void set_extra(std::int32_t n) { extra_ = std::clamp<std::int32_t>(n, 0, 40); }
  void set_align(bool on) { align_ = on; }

  int early_taps() const { return taps_; }
  bool tail_on() const { return tail_on_; }

 private:
  struct Allpass {
    std::vector<float> line;
    std::uint32_t pos = 0;
  };
  float allpass(Allpass& a, int delay, double x, int point);

  std::vector<float> in_, dl_;
  Allpass a_, e_, b_, c_;
  std::array<std::vector<float>, 3> tail_;
  std::array<std::uint32_t, 3> tail_pos_{};
  std::uint32_t pos_ = 0;
  int taps_ = 0;
  std::array<double, 27> gain_left_{}, gain_right_{};
  std::array<double, 3> head_left_{}, head_right_{};
  bool tail_on_ = false;
  int tail_start_ = 685;
  double tail_gain_ = 1.0;
  std::array<double, 3> k_{};
  std::array<double, 81> filter_left_{}, filter_right_{};
  std::array<std::vector<double>, 2> ring_;
  std::uint32_t ring_pos_ = 0;
  std::int32_t extra_ = 0;
  bool align_ = true;
  bool prepared_ = false;
};

}  // namespace caverla::t246

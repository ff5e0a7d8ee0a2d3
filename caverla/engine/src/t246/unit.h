// The t246 layer kind: a studio reverberator with five programs, stepped
// levers, 16-bit storage with its hiss, input and output transformers and a
// stereo width control. `T246Unit` turns the document's `T246Settings` into
// machine settings, conditions the input, runs one machine on the mono sum
// (or two, left and right, in true stereo), and shapes the output through the
// output transformer and the width stage. `T246Kind` is what a layer holds:
// the unit fed in blocks of 32 samples, with the program's output gain.
//
//   T246Kind t246(48000.0f);            // allocates, off the audio thread
//   t246.update(settings, warmth);      // once per block
//   StereoSample w = t246.process(l, r);   // per sample, 32 samples late
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/preset/records.h"
#include "caverla/engine/src/t246/engine.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace caverla::t246 {

using tonewright::fx::StereoSample;

// The calibration level for a `calDb` setting, clamped to -24..-12 dBFS.
float calibration_level(float cal_db);
// The levers decoded for the machines; `latency_ms` is taken off the delay.
CoreSettings core_settings(const T246Settings& s, double latency_ms);
// The program's output gain in dB (s -10.1 .. e -4.8).
float program_gain_db(T246Program p);

// A linear ramp whose last step lands exactly on its target.
struct Ramp {
  double value = 1.0, target = 1.0, step = 0.0;
  int left = 0, length = 0;
  void start(double to);
  double next();
};

class T246Unit {
 public:
  T246Unit(double rate, int max_block);
  void process(const T246Settings& s, const float* in_left, const float* in_right, float* out_left, float* out_right,
               int n);
  void reset();
  // Clears the transformers and equalisers of one I/O block (0 or 1).
  void clear_block(int b);

  void set_latency_ms(double ms) { latency_ms_ = ms; }
  double latency_ms() const { return latency_ms_; }
  T246Machine& machine(int k) { return machines_[k]; }
  const T246Machine& machine(int k) const { return machines_[k]; }
  bool true_stereo() const { return true_stereo_; }
  // The saturation amount of every core of both machines.
  void set_warm_amount(double amount);

 private:
  struct Transformer {
    double c_prev = 0.0, y = 0.0, s = 0.0;
  };
  struct Chain {
    std::array<std::array<double, 2>, 5> eq{};
    Transformer tr;
  };
  struct IoBlock {
    float level = 1.0f, inverse = 1.0f;
    Transformer in;
    std::array<Chain, 2> out;  // chain A (left), chain B (right)
  };
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  };
  struct FloatBiquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float s1 = 0, s2 = 0;
    float run(float x) {
      const float y = b0 * x + s1;
      s1 = b1 * x - a1 * y + s2;
      s2 = b2 * x - a2 * y;
      return y;
    }
  };

  double transform(Transformer& t, const IoBlock& b, double x, double c, double amount) const;
  double equalise(Chain& c, double x) const;
  void width_stage(float* left, float* right, int n);

  double fs_;
  int max_block_;
  std::array<T246Machine, 2> machines_;
  float level_ = 0.0f;
  std::array<IoBlock, 2> io_{};
  std::array<Biquad, 5> eq_{};
  double tr_h_ = 0.0, tr_k_ = 0.0;

  // Width: low and high passes twice each, for mid and for side.
  std::array<FloatBiquad, 8> split_{};
  float a_ = 1, b_ = 1, a2_ = 1, b2_ = 1, width_done_ = -1.0f;
  Ramp width_, crossover_, transformer_, switch_;
  bool engaged_ = false, crossover_state_ = false;
  bool true_stereo_ = false;

  CoreSettings applied_;
  bool applied_none_ = true;
  double latency_ms_ = 0.0;
  std::vector<float> in1_, in2_, amount_, out2l_, out2r_;
};

// The unit as a layer runs it: 32-sample blocks, the program's output gain
// smoothed over 30 ms, and a reset when its output turns non-finite.
class T246Kind {
 public:
  static constexpr int kBlock = 32;
  explicit T246Kind(float rate);
  void update(const T246Settings& s, float warmth);
  StereoSample process(float left, float right);
  void reset();

  T246Unit& unit() { return unit_; }
  const T246Settings& settings() const { return settings_; }

 private:
  T246Unit unit_;
  std::array<float, kBlock> in_l_{}, in_r_{}, out_l_{}, out_r_{};
  int pos_ = 0;
  T246Settings settings_;
  float gain_target_, gain_ = -1.0f, gain_coef_;
};

}  // namespace caverla::t246

// The MV4 unit: the five reverb algorithms of a rack effects unit. Plate,
// concert hall, ambience and real room run a recirculating ring of stages
// with their own diffusers, damping in one stage and a swirled read of the
// last; nonlinear reads a 29-tap burst from one long line into allpass
// chains. Delays and constants are the unit's own at 46875 Hz, scaled to the
// host rate; every memory write passes a word-length quantiser with dither.
//
//   Mv4Engine unit(48000.0f);                // allocates every line
//   unit.update(mv4_params(settings, warmth));   // once per block
//   StereoSample y = unit.process(l, r);     // per sample pair
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/dsp/glide.h"
#include "caverla/engine/src/preset/records.h"
#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/fx/vintage_line.h"

namespace caverla::mv4 {

using tonewright::fx::StereoSample;
using tonewright::fx::VintageLine;

struct Mv4Params {
  std::uint8_t algorithm = 3;  // 2..6; anything else runs 3
  std::array<std::uint8_t, 17> p = {77, 32, 175, 34, 100, 83, 0, 20, 0, 0, 0, 0, 0, 3, 0, 50, 5};
  std::uint8_t bits = 16;  // 4..32; 32 and above is float memory
  bool stereoIn = false;
  float warmth = 0.0f;
};

Mv4Params mv4_params(const Mv4Settings& settings, float warmth);

// A delay described at 46875 Hz, in host samples: rounded, at least 1.
std::uint64_t mv4_scaled(std::uint32_t d, float rate);

class Mv4Engine {
 public:
  explicit Mv4Engine(float rate);

  // An algorithm change fades out, resets and fades back in (at once while
  // nothing has sounded since a reset).
  void update(const Mv4Params& params);
  void reset();
  StereoSample process(float left, float right);

  int algorithm() const { return algorithm_; }

 private:
  struct FixedLine {
    VintageLine line;
    std::uint64_t delay = 1;
  };
  struct Stage {
    VintageLine tank;
    std::uint64_t delay = 1;
    std::vector<FixedLine> diffusers;
  };
  struct Tap {
    std::size_t stage;
    std::uint64_t delay;
  };
  struct Network {
    std::vector<FixedLine> input;
    std::vector<Stage> stages;
    std::vector<Tap> left, right;
    std::size_t damp_stage = 0;
    float gain = 1.0f;
    float hf = 0.0f, lf = 0.0f, dc = 0.0f;
    float mean_loop_s = 0.0f;  // at the unit's own rate
  };

  void derive(const Mv4Params& params);
  float allpass(FixedLine& l, float g, float x, bool active);
  void write(VintageLine& l, float v, bool active);
  static float read(const VintageLine& l, std::uint64_t d);
  Network build(int which);
  template <typename F> void each_line(F f);

  float rate_;
  std::array<Network, 4> networks_;
  VintageLine burst_;
  std::array<FixedLine, 3> burst_diffusers_, left_diffusers_, right_diffusers_;
  std::array<std::uint64_t, 29> burst_delay_{};
  std::array<float, 29> burst_gain_{};
  VintageLine predelay_line_;
  float warmth_ = 0.0f;
  float lowpass_ = 0.0f;
  // What glides on a change; the pre-delay read cross-fades.
  struct Gains {
    float lowpass_coef = 0.0f, dry = 1.0f, wet = 0.0f, density = 0.6f, diffusion = 0.6f, decay = 0.7f;
    float hf_coef = 0.0f, lf_coef = 0.0f, output_gain = 1.0f, swirl_rate = 0.5f, swirl_depth = 0.0f;
  };
  struct Reads {
    std::uint64_t predelay = 1;
    bool operator==(const Reads&) const = default;
  };
  dsp::Glide<Gains> gains_;
  dsp::CrossFade<Reads> reads_;
  float swirl_phase_ = 0.0f;
  Mv4Params pending_params_;
  int pending_ = -1;  // the algorithm waiting for the fade-out
  bool fresh_ = true;
  dsp::SwitchFade switch_;
  float gate_threshold_ = 0.0f, gate_hold_s_ = 0.0f, gate_release_ = 0.01f;
  float gate_hold_ = 0.0f, gate_gain_ = 1.0f, envelope_ = 0.0f;
  std::uint32_t silent_ = 0, tail_ = 0xFFFFFFFFu;
  float side_ = 0.0f;
  bool quant_on_ = true, gate_on_ = false, stereo_ = false;
  int type_ = 1;
  std::uint8_t bits_ = 16;
  bool stereo_in_ = false;
  int algorithm_ = 3;
};

}  // namespace caverla::mv4

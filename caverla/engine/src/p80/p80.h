// The P80 unit: ten algorithms around one six-voice tank held in a single
// power-of-two buffer. Four plain reverbs feed the tank through a pre-delay,
// diffusers and attack smoothing; five put an effect block in front of it (a
// gated tap network, a pitch glide, a four-voice chorus, six tuned
// resonators); one replaces it with a two-line modulated echo.
//
//   P80Engine unit(48000.0f);               // allocates every line
//   unit.update(settings, warmth);          // once per block
//   StereoSample y = unit.process(l, r);    // per sample pair
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/dsp/glide.h"
#include "caverla/engine/src/preset/records.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace caverla::p80 {

using tonewright::fx::StereoSample;

// A fixed ring with the unit's two read conventions: after a write, delay 1
// is the sample just written; before a write, delay D is D samples back.
class P80Line {
 public:
  P80Line() = default;
  explicit P80Line(std::size_t n) : x_(std::max<std::size_t>(n, 4), 0.0f) {}
  std::size_t size() const { return x_.size(); }
  void clear() {
    std::fill(x_.begin(), x_.end(), 0.0f);
    i_ = 0;
  }
  void write(float v) {
    x_[i_] = v;
    if (++i_ == x_.size()) i_ = 0;
  }
  // a + f (b - a) with a at index - k and b at index - k - 1; `d` in [1, size - 1].
  float read(float d) const {
    const float top = static_cast<float>(x_.size() - 1);
    d = d >= 1.0f ? std::min(d, top) : 1.0f;
    const auto k = static_cast<std::size_t>(d);
    const float f = d - static_cast<float>(k);
    const std::size_t n = x_.size();
    const float a = x_[(i_ + n - k % n) % n], b = x_[(i_ + 2 * n - (k + 1) % n) % n];
    return a + f * (b - a);
  }

 private:
  std::vector<float> x_ = std::vector<float>(4, 0.0f);
  std::size_t i_ = 0;
};

// The settings the unit reads: the document's record without its name, so a
// block's copy never allocates.
struct P80Params {
  std::uint8_t algorithm = 4;
  float size = 50, lowRt = 3.2f, midRt = 2.4f, crossover = 400, rtHc = 6000, diffusion = 65, preDelayMs = 20;
  float spread = 70, attack = 35, spin = 15, width = 80, masterFbk = 100, xFbk = 25;
  std::array<float, 6> voiceFbk = {100, 100, 100, 100, 100, 100};
  bool infinite = false;
  float rateHz = 0.8f, depth = 40, modFbk = 20, echoMs = 350, glideMs = 800, pitch = 0, resonance = 60;
  float toneHz = 4000, gateMs = 150;
};

P80Params p80_params(const P80Settings& settings);

class P80Engine {
 public:
  // A rate that is not above 0 is taken as 48000 Hz.
  explicit P80Engine(float rate);

  void update(const P80Params& params, float warmth);
  void update(const P80Settings& settings, float warmth) { update(p80_params(settings), warmth); }
  void reset();
  StereoSample process(float left, float right);

  // The strip's warm fraction, recovered from the layer's warmth.
  float warm_fraction() const { return warm_; }

 private:
  struct Allpass {
    P80Line line{2048};
    float delay = 1.0f, g = 0.5f;
    float run(float x) {
      const float v = line.read(delay);
      const float y = v - g * x;
      line.write(x + g * y);
      return y;
    }
  };
  struct Voice {
    P80Line line{4096};
    float tone = 0.0f, state = 0.0f, period = 200.0f, feedback = 0.0f;
  };

  // What glides on a change.
  struct Gains {
    std::array<float, 6> low_gain{}, high_gain{};
    float c = 0.0f, c_high = 0.0f, g_tank = 0.5f, mod_depth = 0.0f, e = 0.0f, diffusion = 0.5f;
    float spread = 0.7f, width = 0.8f, xfb = 0.25f, trim = 1.0f;
    float input = 1.0f, cut = 1.0f;  // shares of the tank's input and of its high cuts and DC blockers
  };
  struct Reads {
    float predelay = 1.0f;
    bool operator==(const Reads&) const = default;
  };

  void apply(const P80Params& params, float warmth);
  StereoSample route(float left, float right);
  StereoSample front_end(float left, float right);
  StereoSample tank(float left, float right);
  StereoSample output(StereoSample t) const;
  float& slot(std::uint32_t offset) { return q_[(w_ + offset) & mask_]; }

  float rate_, s_;
  dsp::Glide<Gains> gains_;
  dsp::CrossFade<Reads> reads_;
  // A change of the tank's layout or lengths, or of the algorithm, waits for
  // the output to fade out (10 ms), then applies, clears the lines (unless
  // infinite) and fades back in with the input rising from nothing: offsets
  // that jumped under a sounding tank would click.
  P80Params pending_params_;
  float pending_warmth_ = 0.0f;
  bool pending_ = false, fresh_ = true;
  dsp::SwitchFade switch_;
  P80Line pre_left_, pre_right_;
  std::array<Allpass, 4> diff_left_, diff_right_;
  float z_ = 0.0f;

  std::vector<float> q_;
  std::uint32_t mask_ = 0, w_ = 0;
  std::array<std::uint32_t, 13> t_{};
  std::array<std::uint32_t, 16> taps_left_{}, taps_right_{};
  int n_left_ = 0, n_right_ = 0;
  std::array<float, 6> cross_{};
  std::array<float, 2> high_cut_{};  // voices 2 and 5
  std::array<float, 2> dc_in_{}, dc_out_{};  // voices 0 and 3
  float mod_depth_ = 0.0f;  // the target; the modulation runs while the glided depth is above 0
  float mod_phase1_ = 0.0f, mod_phase2_ = 0.37f;

  std::uint8_t algorithm_ = 4;
  std::uint8_t algorithm_byte_ = 4;
  float spin_ = 0.15f, warm_ = 0.0f;
  bool infinite_ = false;

  // Effect blocks.
  float block_rate_ = 0.8f, depth_ = 0.4f, block_fb_ = 0.2f, echo_ = 0.0f, glide_window_ = 0.0f, ratio_ = 1.0f;
  P80Line gate_line_;
  std::array<std::uint32_t, 24> tap_delay_{};
  std::array<float, 24> tap_gain_{};
  P80Line chorus_a_{512}, chorus_b_{512};
  P80Line glide_left_, glide_right_, echo_a_, echo_b_;
  std::array<float, 4> block_phase_{0.0f, 0.25f, 0.5f, 0.75f};
  float glide_phase_ = 0.0f;
  float tone_coef_ = 0.0f, tone_a_ = 0.0f, tone_b_ = 0.0f;
  std::array<Voice, 6> voices_;
};

}  // namespace caverla::p80

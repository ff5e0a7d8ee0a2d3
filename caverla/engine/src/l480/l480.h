// The L480 unit: a stereo hall of six families. The pre-delayed, low-passed
// and diffused mid signal feeds an eight-line feedback delay network with
// slowly modulated lines, two-band decay shaping per line, an allpass in every
// loop and, with warmth, a soft saturation; tapped early reflections run
// beside it. A family change fades out, switches, clears and fades back in.
//
//   L480Engine unit(48000.0f);            // allocates every line
//   unit.update(l480_params(settings, warmth));   // once per block
//   StereoSample y = unit.process(l, r);  // per sample pair
#pragma once

#include <array>
#include <cstdint>

#include "base/json/value.h"
#include "caverla/engine/src/dsp/delay_line.h"
#include "caverla/engine/src/dsp/glide.h"
#include "caverla/engine/src/preset/records.h"
#include "tonewright/engine/src/fx/dsp.h"

namespace caverla::l480 {

using tonewright::fx::StereoSample;

// The settings as the unit takes them: fractions where the document has its
// 0..128 controls; `warmth` is the layer's (0, or 0.15..2.5).
struct L480Params {
  float timeS = 2.6f;
  float size = 92.0f / 128.0f;
  float diffusion = 84.0f / 128.0f;
  float motion = 70.0f / 128.0f;
  float erLevel = 64.0f / 128.0f;
  float hiDamp = 58.0f / 128.0f;
  float loDamp = 26.0f / 128.0f;
  float width = 96.0f / 128.0f;
  float predelayMs = 30.0f;
  float warmth = 0.0f;
  std::uint8_t family = 0;
  bool freeze = false;
  bool stereoIn = false;
};

L480Params l480_params(const L480Settings& settings, float warmth);

class L480Engine {
 public:
  explicit L480Engine(float rate);

  void update(const L480Params& params);
  void reset();
  StereoSample process(float left, float right);

  L480Family family() const { return static_cast<L480Family>(family_); }
  bool fading() const { return pending_ != kNone || fade_ < 1.0f; }

 private:
  static constexpr std::uint8_t kNone = 255;
  struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
    float run(float x) {
      const float y = b0 * x + s1;
      s1 = b1 * x - a1 * y + s2;
      s2 = b2 * x - a2 * y;
      return y;
    }
  };

  void set_family(std::uint8_t family);
  void derive();

  float rate_;
  L480Params p_;
  std::uint8_t family_ = 0, pending_ = kNone;
  bool fresh_ = true;

  dsp::DelayLine mid_, side_, early_a_, early_b_;
  std::array<dsp::DelayLine, 8> tank_, tank_allpass_;
  std::array<dsp::DelayLine, 4> input_allpass_;

  std::array<float, 8> base_{};
  const float (*taps_)[3] = nullptr;
  int tap_count_ = 0;

  // What glides on a change, and what places the reads (cross-faded).
  struct Gains {
    float g_in = 0.5f, g_tank = 0.5f, g_early = 0.0f, a_high = 1.0f, a_low = 1.0f, depth = 0.0f, width = 0.75f;
    float side = 0.0f;  // share of the stereo side signal
    std::array<float, 8> gain{}, high_ratio{}, low_ratio{};
  };
  struct Reads {
    float size_factor = 1.0f, predelay = 1.0f;
    std::array<float, 8> allpass{};
    bool frozen = false;
    bool operator==(const Reads&) const = default;
  };

  dsp::Glide<Gains> gains_;
  dsp::CrossFade<Reads> reads_;
  std::array<float, 4> input_delay_{};
  float level_target_ = 1.0f, dc_coef_;
  bool freeze_ = false;
  float warmth_ = 0.0f;

  Biquad input_lp_, out_left_, out_right_;
  std::array<float, 8> high_{}, low_{}, dc_{}, phase_{};
  float input_gain_ = 1.0f, input_step_, fade_ = 1.0f, fade_step_, level_ = -1.0f;
};

// The panel's catalogue: the families, the 207 ROM presets with their
// converted settings, and the 22 bank names.
tramsel::base::json::Value l480_catalogue();

}  // namespace caverla::l480

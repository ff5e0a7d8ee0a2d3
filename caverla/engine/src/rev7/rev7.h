// The REV7 unit: a multi-mode reverberator of limited word length running at
// its own reduced rate. Seven reverb modes (hall, room, plate, spring, early,
// gate, reverse) run a diffused eight-line tank, or three spring sections,
// between modelled converters; eight effect modes (delay, echo, chorus,
// ensemble, flanger, reverb flange, phaser, tremolo) run at the host rate.
// Mode and converter changes fade out, switch and fade back in.
//
//   Rev7Engine unit(48000.0f);             // allocates every line
//   unit.update(rev7_params(settings, warmth));   // once per block
//   StereoSample y = unit.process(l, r);   // per sample pair
#pragma once

#include <array>
#include <cstdint>

#include "base/json/value.h"
#include "caverla/engine/src/dsp/delay_line.h"
#include "caverla/engine/src/dsp/glide.h"
#include "caverla/engine/src/preset/records.h"
#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/fx/vintage.h"
#include "tonewright/engine/src/fx/vintage_line.h"

namespace caverla::rev7 {

using tonewright::fx::StereoSample;
using tonewright::fx::VintageLine;

inline constexpr int kModes = 15;

// The settings as the unit takes them: fractions where the document has its
// 0..128 controls, the rest clamped to the unit's ranges.
struct Rev7Params {
  float timeS = 2.0f;
  float high = 60.0f, low = 0.0f;  // percent
  float diffusion = 88.0f / 128.0f, liveness = 32.0f / 128.0f, size = 72.0f / 128.0f;
  float predelayMs = 2.0f;
  float delayAMs = 12.0f, delayBMs = 50.0f;
  float feedback = 48.0f / 128.0f;
  float modHz = 0.5f;
  float modDepth = 0.0f, amDepth = 0.0f, erLevel = 64.0f / 128.0f;
  float erDelayMs = 8.0f;
  float width = 96.0f / 128.0f;
  float warmth = 0.0f;
  std::uint8_t bits = 16;  // 4..32; 32 is float memory
  std::uint8_t rate = 0;   // 0 native, 1 lo-fi, 2 alias
  std::uint8_t mode = 0;
  bool freeze = false;
  bool stereoIn = false;
};

Rev7Params rev7_params(const Rev7Settings& settings, float warmth);

class Rev7Engine {
 public:
  explicit Rev7Engine(float rate);

  void update(const Rev7Params& params);
  void reset();
  StereoSample process(float left, float right);

  Rev7Mode mode() const { return static_cast<Rev7Mode>(mode_); }
  float internal_rate() const { return ri_; }
  bool fading() const { return pending_mode_ != kNone || pending_rate_ || fade_ < 1.0f; }

 private:
  static constexpr std::uint8_t kNone = 255;
  struct Voices {
    int count = 1;
    std::array<float, 4> base{}, phase{}, rate{};
  };

  void derive();
  void clear();
  void set_rate_mode(std::uint8_t mode);
  void set_voice_phases();
  StereoSample render_reverb(float mid, float side, bool spring);
  StereoSample internal_step(float mid, float side, bool spring);
  StereoSample render_effect(float xl, float xr, float mid, float side);
  StereoSample render_flange(float xl, float xr);
  float gate(float mid);

  float rate_;
  float ri_, increment_;
  Rev7Params p_;
  std::uint8_t mode_ = 0, rate_mode_ = 0, bits_ = 16;
  std::uint8_t pending_mode_ = kNone, pending_rate_mode_ = 0;
  bool pending_rate_ = false, fresh_ = true;
  float input_gain_ = 1.0f, input_step_, fade_ = 1.0f, fade_step_;
  float level_target_ = 1.0f, level_ = -1.0f;
  std::uint32_t silence_ = 0xFFFFFFFFu, dither_hold_ = 1;

  // At the host rate.
  dsp::DelayLine mid_line_, side_line_, early_a_, early_b_;
  std::array<VintageLine, 2> delay_lines_;
  std::array<std::array<dsp::DelayLine, 4>, 2> voice_lines_;
  // At the internal rate.
  std::array<std::array<VintageLine, 6>, 2> chains_;
  std::array<VintageLine, 8> tank_, tank_allpass_;
  std::array<std::array<VintageLine, 4>, 3> springs_;
  std::array<tonewright::fx::VintageLowpass, 2> converter_in_, converter_out_;
  float phase_ = 0.0f;
  float previous_mid_ = 0.0f, previous_side_ = 0.0f;
  StereoSample previous_out_, current_out_;

  // Derived values: what glides on a change, and what places the reads
  // (cross-faded from the old lengths to the new).
  struct Gains {
    float a_high = 1.0f, a_low = 1.0f, g1 = 0.5f, g2 = 0.5f, tank_depth = 0.0f;
    std::array<float, 8> gain{}, high_ratio{}, low_ratio{};
    std::array<float, 3> spring_gain{}, spring_coef{};
    float spring_dc_coef = 0.0f, spring_out_coef = 0.0f;
    float er_mix = 0.0f, width = 0.75f, side = 0.0f;
    float g_delay = 0.0f, g_mod = 0.0f, c_feedback = 1.0f, delay_depth = 0.0f;
    float mod_depth = 0.0f, am_depth = 0.0f;
  };
  struct Reads {
    std::array<float, 8> tank{}, allpass{}, er_left{}, er_right{};
    std::array<std::array<float, 4>, 3> spring{};
    // The sweep of the modulation voices moves their reads too far to glide.
    float tap_depth = 0.0f, predelay = 1.0f, delay_left = 2.0f, delay_right = 2.0f, voice_depth = 0.0f;
    bool frozen = false;
    bool operator==(const Reads&) const = default;
  };
  dsp::Glide<Gains> gains_;
  dsp::CrossFade<Reads> reads_;
  float warmth_ = 0.0f, dc_coef_;
  float f_high_ = 1000.0f;
  std::array<float, 6> chain_delay_a_{}, chain_delay_b_{};
  bool freeze_ = false;
  float hold_time_ = 0.1f, attack_step_, release_step_, reverse_step_;
  Voices left_voices_, right_voices_;

  // States.
  std::array<float, 8> hp_{}, lp_{}, dc_{}, allpass_phase_{}, tap_phase_{};
  std::array<float, 3> spring_lp_{};
  float spring_dc_ = 0.0f, spring_state_ = 0.0f;
  int gate_state_ = 0;
  float gate_gain_ = 0.0f, gate_env_ = 0.0f, gate_counter_ = 0.0f;
  float delay_phase_ = 0.0f, shared_phase_ = 0.0f;
  float tone_left_ = 0.0f, tone_right_ = 0.0f, feedback_left_ = 0.0f, feedback_right_ = 0.0f;
  std::array<std::array<float, 4>, 2> phaser_in_{}, phaser_out_{};
};

// The panel's catalogue: the fifteen modes and the 30 ROM presets with their
// converted settings.
tramsel::base::json::Value rev7_catalogue();

}  // namespace caverla::rev7

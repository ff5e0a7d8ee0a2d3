// The L224 unit: an early digital reverb at a reduced internal rate (at most
// 20480 Hz) with a 16-bit memory, in six programs. Each program sounds either
// as its own set of parallel feedback taps ("Taps") or by driving the shared
// figure-8 plate machine ("Tank"). Program, converter and structure changes
// fade out, switch, clear and fade back in.
//
//   L224Engine unit(48000.0f);            // allocates every line
//   unit.update(l224_params(settings, warmth));   // once per block
//   StereoSample y = unit.process(l, r);  // per sample pair, before the mix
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

namespace caverla::l224 {

using tonewright::fx::StereoSample;
using tonewright::fx::VintageLine;

// The settings as the unit takes them: fractions where the document has its
// 0..128 controls; `bits` is the memory's word length, 32 for float memory.
struct L224Params {
  float timeS = 2.6f;
  float size = 0.5f;
  float predelayMs = 10.0f;
  float diffusion = 0.5f, bass = 0.0f, treble = 0.5f, width = 0.78125f;
  float warmth = 0.0f;
  std::uint8_t bits = 16;
  std::uint8_t rate = 0;     // 0 native, 1 lo-fi, 2 alias
  std::uint8_t program = 4;  // 0..5
  bool freeze = false;
  bool sixteenBit = true;
  bool stereoIn = false;
  bool tank = false;
};

L224Params l224_params(const L224Settings& settings, float warmth);

class L224Engine {
 public:
  explicit L224Engine(float rate);

  void update(const L224Params& params);
  void reset();
  StereoSample process(float left, float right);

  int program() const { return program_; }
  bool tank() const { return tank_; }
  float internal_rate() const { return ri_; }
  bool fading() const { return pending_program_ >= 0 || pending_rate_ || pending_tank_ || fade_ < 1.0f; }

 private:
  void set_rate_mode(std::uint8_t mode);
  void set_program(int program);
  void derive();

  float rate_;
  L224Params p_;
  int program_ = 4, tap_count_ = 8;
  int pending_program_ = -1;
  bool pending_rate_ = false, pending_tank_ = false;
  bool tank_ = false, fresh_ = true;
  std::uint8_t rate_mode_ = 0, machine_rate_mode_ = 0, bits_ = 16;
  float ri_, ratio_;
  float fade_ = 1.0f, fade_step_, ramp_ = 1.0f, ramp_step_;
  float level_target_ = 1.0f, level_ = -1.0f;
  std::uint32_t idle_ = 0xFFFFFFFFu, idle_limit_ = 0xFFFFFFFFu;

  dsp::DelayLine main_line_, side_line_;
  std::array<VintageLine, 4> diffusers_;
  std::array<VintageLine, 8> taps_;
  tonewright::fx::VintagePlateMachine machine_;
  std::array<tonewright::fx::VintageLowpass, 2> converter_in_, converter_out_;
  float phase_ = 0.0f, previous_x_ = 0.0f, previous_s_ = 0.0f;
  StereoSample previous_out_, current_out_;

  // What glides on a change, and what places the reads (cross-faded from
  // the old lengths to the new).
  struct Gains {
    std::array<float, 4> diffuser_coef{};
    float high_coef = 1.0f, low_coef = 1.0f, width = 0.78125f, side = 0.0f, tank_level = 1.0f;
    float dc_cut = 1.0f;  // the taps' DC cut stands aside while frozen without warmth
    std::array<float, 8> gain{}, high_ratio{}, low_ratio{};
  };
  struct Reads {
    std::array<float, 8> tap{};
    float predelay = 1.0f;
    bool frozen = false;
    bool operator==(const Reads&) const = default;
  };
  dsp::Glide<Gains> gains_;
  dsp::CrossFade<Reads> reads_;
  float depth_ = 0.0f, dc_coef_ = 0.0f;
  std::array<float, 4> diffuser_delay_{};
  std::array<float, 8> tap_rate_{};
  std::array<float, 8> weight_left_{}, weight_right_{};
  std::array<float, 8> phase_k_{}, high_{}, low_{}, dc_{};
};

// The panel's catalogue: the six programs with their notes and the ten voices.
tramsel::base::json::Value l224_catalogue();

}  // namespace caverla::l224

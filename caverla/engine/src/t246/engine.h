// One T246 machine: mono in, stereo out. It converts the host signal to the
// internal rate, runs the current program's core (two cores, cross-faded over
// 30 ms, while the program changes), applies the pre-delay and the switchable
// low pass, converts back to the host rate and adds the 16-bit storage hiss.
//
//   T246Machine m;  m.prepare(48000.0, 32);    // allocates, off the audio thread
//   m.apply_settings(settings);  m.set_level(0.355f);
//   m.process(in, 32, left, right);            // no allocation
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "caverla/engine/src/t246/bridge.h"
#include "caverla/engine/src/t246/core.h"
#include "caverla/engine/src/t246/e_core.h"
#include "caverla/engine/src/t246/ml_core.h"
#include "caverla/engine/src/t246/n_core.h"
#include "caverla/engine/src/t246/s_core.h"

namespace caverla::t246 {

class T246Machine {
 public:
  static constexpr int kCrossfade = 791;     // 30 ms of internal samples
  static constexpr int kDelayFade = 264;     // 10 ms
  static constexpr int kDelayRing = 32768;

  T246Machine();
  void prepare(double fs, int longest_block);
  void reset();
  void apply_settings(const CoreSettings& s);
  void set_level(float level);
  // The cores' saturation amount (0..1), written only when it changes.
  void set_warm_amount(double amount);
  void process(const float* in, int count, float* left, float* right);

  bool prepared() const { return prepared_; }
  int latency() const { return latency_; }
  int converter_latency() const { return bridge_.latency(); }
  float level() const { return level_; }
  double warm_amount() const { return warm_; }
  int program() const { return program_; }
  int crossfade_left() const { return crossfade_; }
  bool settings_pending() const { return pending_on_; }
  int delay_samples() const { return delay_target_; }
  bool lowpass_on() const { return lowpass_on_; }
  const T246Bridge& bridge() const { return bridge_; }

 private:
  struct Slot {
    void* core;
    const T246CoreOps* ops;
  };
  Slot slot(int program);
  void settings_into_path(const CoreSettings& s);
  void switch_to(const CoreSettings& s);

  T246Bridge bridge_;
  SCore s_;
  MlCore m_{MlCore::kMedium}, l_{MlCore::kLong};
  ECore e_;
  NCore n_;
  bool prepared_ = false;
  int block_ = 1;

  CoreSettings current_, pending_;
  bool pending_on_ = false;
  int program_ = 0, previous_ = 0, crossfade_ = 0;

  float level_ = 1.0f;
  double hiss_scale_ = 1.0, hiss_norm_ = 0.0;
  double warm_ = 0.0;

  std::vector<float> ring_;
  std::uint64_t ring_count_ = 0;

  std::array<std::vector<float>, 2> delay_ring_;
  std::uint32_t delay_pos_ = 0;
  int delay_ = 0, delay_old_ = 0, delay_target_ = 0, delay_fade_ = 0;

  bool lowpass_on_ = false;
  double lowpass_khz_ = 0.0, lp_b0_ = 1.0, lp_a1_ = 0.0, lp_a2_ = 0.0;
  int lowpass_mix_ = 0;
  std::array<std::array<double, 2>, 2> lp_state_{};

  double hb0_ = 0.0, hb1_ = 0.0, hb2_ = 0.0, ha1_ = 0.0, ha2_ = 0.0;
  std::array<std::array<double, 2>, 2> hiss_state_{};
  std::array<std::uint32_t, 2> hiss_seed_{};
  bool hiss_on_ = false;

  int latency_ = 0;
  std::vector<float> scaled_, old_left_, old_right_;
};

}  // namespace caverla::t246

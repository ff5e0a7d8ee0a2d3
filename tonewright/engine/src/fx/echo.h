// The multitap echo shared by the synthesizer's rack and the reverb's echo
// layer: plain taps at multiples of the echo time with three pan behaviours,
// or a rhythmic left/right pattern; repeats darkened, saturated on write.
//
//   MultitapEcho echo = echo_new(48000.0f);        // allocates, off the audio thread
//   echo_configure(echo, settings, tempo);         // once per block
//   StereoSample wet = echo_process(echo, l, r);   // per sample; wet only
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tonewright/engine/src/fx/dsp.h"

namespace tonewright::fx {

enum class EchoPan : std::uint8_t { off = 0, bounce = 1, pan = 2 };
enum class EchoFirst : std::uint8_t { left = 0, right = 1, random = 2 };

struct EchoSettings {
  float timeS = 0.35f;        // time of the first echo, seconds
  float feedback = 64.0f;     // 0..128
  float wetTone = 0.0f;       // -64 (dark) .. 64 (thin)
  float feedbackTone = 64.0f; // 0..128, damping of the repeats
  float taps = 3.0f;          // 1..8
  float mix = 30.0f;          // percent; read by the caller, not the echo
  float panSpeed = 0.0f;      // 0..128
  float leftCount = 1.0f;     // pattern taps on the left per cycle, 0..8
  float rightCount = 1.0f;    // pattern taps on the right per cycle, 0..8
  std::uint8_t div = 10;      // note index of the synced time
  std::uint8_t leftDiv = 10;  // note index of the left pattern taps
  std::uint8_t rightDiv = 10; // note index of the right pattern taps
  EchoPan pan = EchoPan::off;
  EchoFirst first = EchoFirst::left;
  bool sync = false;
  bool pattern = false;
  bool pingPong = false;
};

struct MultitapEcho {
  static constexpr int kMaxTaps = 8;

  std::vector<float> left_line, right_line;
  std::uint64_t left_write = 0, right_write = 0;
  OnePole feedback_tone_left, feedback_tone_right, wet_tone_left, wet_tone_right;
  std::uint64_t tap_count = 1;
  std::array<float, kMaxTaps> target_delay{}, current_delay{}, target_pan{}, current_pan{};
  float sweep_phase = 0.0f;
  float rate = 0.0f;
  float main_delay = 2.0f;           // target, samples
  float smoothed_main_delay = 2.0f;  // samples
  float main_glide = 0.0f;
  // How fast the running delay moves (samples a sample) and how quickly that
  // speed follows the glide: a speed that jumped would bend the pitch with a corner.
  float main_speed = 0.0f;
  float speed_glide = 0.0f;
  float feedback = 0.0f;
  float bounce_ratio = 1.0f;
  float wet_tone = 0.0f;
  float sweep_rate = 0.05f;
  float random_counter = 0.0f;
  std::uint32_t random_state = 0x9E3779B9u;
  float tap_delay_glide = 0.0f;
  float tap_pan_glide = 0.0f;
  bool configured = false;
  bool pattern = false;
  bool random_first = false;
  bool sides_swapped = false;
  EchoPan pan_mode = EchoPan::off;
};

// Builds an echo for `rate` Hz (at least 45 Hz): two zeroed lines of
// max(2, trunc(3.2 * rate) + 8) samples, the only allocation it ever makes.
MultitapEcho echo_new(float rate);

// Applies `settings` to the following samples; `tempo` in beats per minute is
// clamped to 1..999. Never allocates and never clears the lines.
void echo_configure(MultitapEcho& echo, const EchoSettings& settings, float tempo);

// One stereo sample in, the echo's wet pair out (no dry signal in it).
StereoSample echo_process(MultitapEcho& echo, float left, float right);

// Silences the lines and running state and returns the echo to its freshly
// built state, keeping the configured settings.
void echo_reset(MultitapEcho& echo);

}  // namespace tonewright::fx

// The bucket-brigade delay: per channel a chain of 512..8192 buckets shifted
// by its own clock (stages / time), with clock-following anti-alias and
// reconstruction filters, an optional compander, quadrature clock wobble and
// saturated repeats. Returns the wet pair already scaled by its mix.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/rack/filters.h"

namespace tonewright::rack {

struct BbdSettings {
  float time = 160.0f;     // ms
  float stages = 4096.0f;  // snapped to 512, 1024, 2048, 4096 or 8192
  float filter = 3000.0f;  // Hz
  float feedback = 50.0f;  // 0..128
  float mix = 30.0f;       // 0..100
  float modDepth = 16.0f;  // 0..128
  float modRate = 0.55f;   // Hz
  bool compand = true;
};

struct Butterworth4 {
  std::array<Biquad, 2> sections;
  float last_cutoff = 3000.0f;
  float process(float x) { return sections[1].process(sections[0].process(x)); }
};

void butterworth4_set(Butterworth4& filter, float rate, float cutoff);

struct BucketLine {
  std::vector<float> cells;  // 8192
  std::uint64_t write = 0;
  std::uint64_t stages = 2048;
};

struct Envelope {
  float value = 0.0f, attack = 1.0f, release = 1.0f;
  float follow(float x) {
    value += (x > value ? attack : release) * (x - value);
    return value;
  }
};

struct BbdDelay {
  std::array<BucketLine, 2> lines;
  std::array<Envelope, 2> compressor, expander;
  std::uint64_t stages = 4096;
  std::array<Butterworth4, 2> input_filter, output_filter;
  std::array<Biquad, 2> pre_emphasis, de_emphasis;
  float rate = 48000.0f;
  std::array<float, 2> clock_phase{};
  float lfo_phase = 0.0f, lfo_increment = 0.0f, mod_depth = 0.0f;
  std::array<float, 2> held{}, feedback_value{};
  float clock = 25600.0f, leakage = 1.0f, filter_ceiling = 3000.0f, last_antialias = 3000.0f;
  float feedback = 0.0f, mix = 0.0f;
  bool compand = true;
};

// Builds the delay for `rate` (at least 889 Hz) with its built-in defaults.
BbdDelay bbd_new(float rate);
void bbd_configure(BbdDelay& bbd, const BbdSettings& s);
fx::StereoSample bbd_process(BbdDelay& bbd, float left, float right);

// The stage count a setting snaps to (a tie goes to the smaller).
std::uint64_t bbd_snap_stages(float stages);

}  // namespace tonewright::rack

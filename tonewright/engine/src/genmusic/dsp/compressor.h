// A stereo look-ahead dynamics compressor (static curve with an exponential
// knee, program-dependent release, sine-warped gain, make-up gain) fed one
// frame at a time. Set hard it is the players' final limiter; the generative
// and classical players and the generative bell bus each own one.
//
//   GenCompressor c = compressor_new(48000, -14, 18, 3.5, 0.004, 0.2);
//   auto [l, r] = compressor_process(c, in_l, in_r);  // delayed 288 frames
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tonewright::genmusic {

struct GenCompressor {
  std::vector<float> delay_left, delay_right;
  double linear_threshold = 1, knee_threshold = 1, knee_threshold_db = 0, yknee_threshold_db = 0;
  double slope = 1, k = 5, makeup = 1;
  double attack_frames = 1, sat_release_frames = 1;
  double release_poly[5] = {};
  double detector_average = 0, compressor_gain = 1, max_attack_diff_db = -1, envelope_rate = 1;
  double scaled_desired_gain = 1;
  std::uint64_t division_counter = 0, delay_index = 0, delay_frames = 0;
  double min_sat_release_rate = 0;
  double warped_for;
  float output_gain = 1;
};

// Allocates the look-ahead lines (6 ms); off the audio thread.
GenCompressor compressor_new(double sample_rate, double threshold_db, double knee_db, double ratio, double attack_s,
                             double release_s);
// Back to the state of a new compressor, without allocating.
void compressor_reset(GenCompressor& c);
// One frame in, the frame of 6 ms earlier out, times the current gain.
std::pair<float, float> compressor_process(GenCompressor& c, float left, float right);
// The step run on the first frame of every 32.
void compressor_gain(GenCompressor& c);
// The static curve's output level for a linear input level (tests, meters).
double compressor_curve(const GenCompressor& c, double x);

}  // namespace tonewright::genmusic

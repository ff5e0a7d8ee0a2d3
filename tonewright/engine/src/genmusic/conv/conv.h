// A stereo convolution reverb with a response synthesised from seeded noise
// (a plain response for the generative player, a hall for the classical
// one). It convolves each 128-frame quantum with no added latency through a
// two-level partitioned FFT (16 head partitions of 128, tail partitions of
// 2048) and resynthesises its response in bounded slices on the audio
// thread when the length changes. It returns the wet signal only.
//
//   GenConvReverb r = conv_reverb_new(48000, 5000, false);  // off the audio thread
//   conv_reverb_complete(r);                                 // whole response now
//   conv_reverb_process(r, in_l, in_r, out_l, out_r);        // 128 frames
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "tonewright/engine/src/genmusic/dsp/dsp.h"

namespace tonewright::genmusic {

inline constexpr std::size_t kConvQuantum = 128;

struct ImpulseGen {
  bool hall = false;
  double low_left = 0, low_right = 0, mid_left = 0, mid_right = 0;
  double sample_rate = 48000;
  std::uint32_t gate_rng = 0;
  std::uint32_t noise_rng[2] = {};
  double smooth[2] = {};
  std::uint64_t position = 0, length = 0;
};

ImpulseGen impulse_gen_new(bool hall, double sample_rate, std::uint64_t length);
// The next response sample pair; (0, 0) after `length` samples.
void impulse_response_next(ImpulseGen& g, double& left, double& right);

// Per channel the real and imaginary parts of every bin of every partition.
struct SpectrumStore {
  std::vector<float> left_re, left_im, right_re, right_im;
  std::size_t bins = 0;
};

SpectrumStore spectrum_buffers_new(std::size_t partitions, std::size_t bins);
SpectrumStore genmusic_conv_buffers_new(std::size_t bins);
// Splits a two-channel transform (left real, right imaginary) into the store.
void conv_mix_partition(const float* re, const float* im, std::size_t n, SpectrumStore& store, std::size_t slot);
// acc += input[slot] x ir[partition], per bin and channel.
void conv_accumulate(const SpectrumStore& input, std::size_t slot, const SpectrumStore& ir, std::size_t partition,
                     SpectrumStore& acc);
// Rebuilds the complex spectrum L + iR of size n from an accumulator.
void conv_to_halfcomplex(const SpectrumStore& acc, std::size_t n, float* re, float* im);

enum class SynthesisState : std::uint8_t { Measuring, Writing, Done };

struct GenConvReverb {
  double sample_rate = 48000;
  std::uint64_t max_length = 1, length = 1;
  bool hall = false, restart = true;
  // synthesis
  SynthesisState state = SynthesisState::Done;
  ImpulseGen gen;
  double sum_squares = 0;
  float gain = 1;
  std::uint64_t next_partition = 0;
  // head
  FftPlan head_plan;
  SpectrumStore head_ir, head_input, head_acc;
  std::vector<float> head_window_left, head_window_right;
  std::uint64_t head_ready = 0, head_index = 0;
  // tail
  FftPlan tail_plan;
  std::uint64_t partitions = 1;
  SpectrumStore tail_ir, tail_input, tail_acc;
  std::vector<float> tail_window_left, tail_window_right;
  std::vector<float> collect_left, collect_right;
  std::vector<float> tail_out_left, tail_out_right;
  std::uint64_t tail_ready = 0, tail_index = 0, tail_next = 0, quantum = 0;
  std::vector<float> scratch_re, scratch_im;
};

// Off the audio thread: allocates every buffer for the longest response of
// its kind (12 s plain, 10 s hall).
GenConvReverb conv_reverb_new(double sample_rate, double length_ms, bool hall);
// Synthesis work up to `budget` units.
void conv_reverb_generate(GenConvReverb& r, std::uint64_t budget);
// Runs synthesis until the response is complete.
void conv_reverb_complete(GenConvReverb& r);
// A new length (500..12000 ms); the response is rewritten in slices.
void conv_reverb_set_length(GenConvReverb& r, double length_ms);
// One quantum of 128 frames in, the wet signal out.
void conv_reverb_process(GenConvReverb& r, const float* in_left, const float* in_right, float* out_left,
                         float* out_right);

}  // namespace tonewright::genmusic

// The speaker cabinets of the guitar rig: eight responses synthesized from
// small design tables, the 512-tap convolver that plays them, and the reader
// of a user's cabinet impulse from a WAV file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace tonewright::rack {

inline constexpr int kCabinetTaps = 512;
inline constexpr std::uint8_t kUserCabinet = 8;
using CabinetResponse = std::array<float, kCabinetTaps>;

// One channel's direct convolution over a ring of the last 512 inputs.
struct CabConvolver {
  CabinetResponse response{};
  std::array<float, 2 * kCabinetTaps> history{};  // each input stored twice: no wrap in the sum
  int position = 0;

  void set_response(const CabinetResponse& r) {
    response = r;
    for (int k = 0; k < kCabinetTaps; ++k) reversed_[k] = r[kCabinetTaps - 1 - k];
  }
  float process(float x) {
    history[position] = x;
    history[position + kCabinetTaps] = x;
    // sum over j of response[j] * input[n - j], read forwards: the oldest of
    // the 512 inputs sits just after the newest in the doubled ring.
    const float* h = &history[position + 1];
    std::array<float, 8> acc{};
    for (int k = 0; k < kCabinetTaps; k += 8) {
      for (int u = 0; u < 8; ++u) acc[u] += reversed_[k + u] * h[k + u];
    }
    position = (position + 1) % kCabinetTaps;
    return ((acc[0] + acc[1]) + (acc[2] + acc[3])) + ((acc[4] + acc[5]) + (acc[6] + acc[7]));
  }
  // `count` samples of `process` (out may be in); uses AVX2 where the
  // processor has it, with the same sums in the same order.
  void process_block(const float* in, float* out, std::size_t count);
  void clear() {
    history.fill(0.0f);
    position = 0;
  }

 private:
  friend struct CabConvolverKernels;
  CabinetResponse reversed_{};
};

// The response of built-in cabinet 0..7 at `rate`, L2-normalised to 0.92.
void synth_cabinet_ir(std::uint8_t cabinet, float rate, CabinetResponse& out);

// A decoded WAV: the mean of its channels, and its sample rate.
struct CabinetWav {
  std::vector<float> samples;
  float rate = 0.0f;
};

// Frames beyond this many are never heard (512 taps at any ratio a host can
// run) and are not decoded.
inline constexpr std::size_t kMaxCabinetWavFrames = std::size_t{1} << 20;

// Decodes the bytes of a whole WAV file (integer PCM of 8, 16, 24 or 32 bits,
// 32-bit float or the extensible format, any channel count), or returns the
// sentence that tells why it cannot.
std::variant<CabinetWav, std::string> load_cabinet_wav(std::span<const std::uint8_t> bytes);

}  // namespace tonewright::rack

// The T246 converters between the host rate and the machine's internal rate.
// Each direction models one of the unit's analogue filters as a sum of modes:
// the signal is treated as band-limited and continuous, passed through the
// filter and sampled on the other clock, by a polyphase table for the recent
// samples and recursive mode states for all older ones. The clocks advance in
// exact integer steps, so they never drift apart.
//
//   T246Bridge b;  b.build(48000.0, 32);          // allocates, off the audio thread
//   int g = b.to_internal(host, 32);              // g internal samples in b.internal_in()
//   ... the machine fills b.internal_left() / internal_right() with g samples ...
//   b.to_host(g, left, right, 32);
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <vector>

namespace caverla::t246 {

// A pole p (rad/s) with residue r; m = 2 stands for a conjugate pair.
struct FilterMode {
  std::complex<double> p, r;
  int m = 1;
};

// One direction: evaluates the filtered, band-limited signal of samples of
// period T at any instant (n + phase) T.
class BridgeStage {
 public:
  static constexpr int kMaxModes = 12;

  void build(const FilterMode* modes, int count, double T, double Tb, double W, double beta, int P, double gain);

  int half_length() const { return f_; }
  int modes() const { return count_; }
  // Takes one sample older than the table's window into the mode states.
  void fold(std::complex<double>* states, double x) const {
    for (int k = 0; k < count_; ++k) states[k] = z_[k] * states[k] + x;
  }
  // `window` holds the 2f samples n - f + 1 .. n + f. The table part is read
  // at `phase`; the modal part at `modal_phase`, its coefficients multiplied
  // by `shift` (per mode) when given.
  double evaluate(const double* window, double phase, const std::complex<double>* states, double modal_phase,
                  const std::complex<double>* shift = nullptr) const;
  // The factor e^{p T x} per mode, for a fixed offset x of the evaluation instant.
  std::array<std::complex<double>, kMaxModes> shift(double x) const;

 private:
  int count_ = 0, f_ = 1, P_ = 1;
  double T_ = 1.0;
  std::array<FilterMode, kMaxModes> mode_{};
  std::vector<double> table_;  // (P + 1) phases of 2f taps
  std::array<std::vector<std::complex<double>>, kMaxModes> coef_;  // 1025 per mode
  std::array<std::complex<double>, kMaxModes> z_{}, d_{};
};

class T246Bridge {
 public:
  void build(double fs, int longest_block);
  void reset();
  void set_clip(double lo, double hi) { lo_ = lo, hi_ = hi; }
  void set_clip_enabled(bool on) { clip_ = on; }

  // Consumes `count` host samples; returns how many internal samples it wrote.
  int to_internal(const float* host, int count);
  // Consumes g internal samples of both output lists, writes `count` host samples.
  void to_host(int g, float* left, float* right, int count);

  float* internal_in() { return in_list_.data(); }
  float* internal_left() { return out_list_[0].data(); }
  float* internal_right() { return out_list_[1].data(); }
  int longest_chunk() const { return longest_chunk_; }
  int latency() const { return latency_; }
  int input_half_length() const { return in_.half_length(); }
  int output_half_length() const { return out_.half_length(); }
  std::int64_t step_numerator() const { return sn_; }

 private:
  struct Output {
    double dc_x = 0.0, dc_y = 0.0, lp = 0.0;
    std::array<double, 130> fir{};  // the 65-sample history, mirrored
    int fir_pos = 0;
    std::vector<double> ring;
    std::array<std::complex<double>, BridgeStage::kMaxModes> states{};
    std::int64_t folded = 0;
  };

  BridgeStage in_, out_;
  std::int64_t sn_ = 0, dn_ = 19200000000LL, of_ = 0;
  double lo_ = -1.0, hi_ = 1.0;
  bool clip_ = false;
  int latency_ = 0, longest_chunk_ = 1;

  std::vector<double> host_ring_;
  std::int64_t host_i_ = 0, n_ = 0, m_ = 0, in_folded_ = 0;
  std::array<std::complex<double>, BridgeStage::kMaxModes> in_states_{};

  std::vector<float> in_list_;
  std::array<std::vector<float>, 2> out_list_;
  std::array<Output, 2> ch_;
  std::int64_t internal_i_ = 0, N_ = 0, a_ = 0;
  std::array<std::complex<double>, BridgeStage::kMaxModes> shift_now_{}, shift_back_{};
};

// The 65-tap output filters (left 0, right 1) of the converter's internal
// side: flat to 12 kHz at the internal rate, steep above.
const std::array<double, 65>& bridge_output_taps(int channel);
// The least squares fit those taps come from (slow: for checking them).
std::array<double, 65> design_bridge_output_taps(int channel);

}  // namespace caverla::t246

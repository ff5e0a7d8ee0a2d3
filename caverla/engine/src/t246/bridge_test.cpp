#include "caverla/engine/src/t246/bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "caverla/engine/src/t246/core.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::t246 {
namespace {

using tonewright::fx::testing::tone_amplitude;

// Host samples through the bridge and straight back (the internal side left
// unchanged), in blocks of 32.
struct RoundTrip {
  std::vector<float> left, right;
  std::vector<int> chunks;
};
RoundTrip round_trip(T246Bridge& b, const std::vector<float>& in) {
  RoundTrip r;
  r.left.resize(in.size());
  r.right.resize(in.size());
  for (std::size_t k = 0; k < in.size(); k += 32) {
    const int n = static_cast<int>(std::min<std::size_t>(32, in.size() - k));
    const int g = b.to_internal(&in[k], n);
    r.chunks.push_back(g);
    for (int j = 0; j < g; ++j) b.internal_left()[j] = b.internal_right()[j] = b.internal_in()[j];
    b.to_host(g, &r.left[k], &r.right[k], n);
  }
  return r;
}

std::vector<float> sine(double hz, double rate, std::size_t n, double amp = 0.25) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(amp * std::sin(2.0 * M_PI * hz * i / rate));
  return x;
}

double gain_db(T246Bridge& b, double hz, double rate, int channel = 1) {
  b.reset();
  const std::size_t n = static_cast<std::size_t>(rate * 0.5);
  const RoundTrip r = round_trip(b, sine(hz, rate, n));
  const auto& y = channel ? r.right : r.left;
  return 20.0 * std::log10(tone_amplitude(y, hz, rate, n / 2, n) / 0.25);
}

TEST(T246Bridge, ClockAndLatencyFollowTheHostRate) {
  struct Case {
    double rate;
    int f_in, f_out, latency;
  };
  for (const Case& c : {Case{48000, 9, 5, 19}, Case{44100, 10, 6, 21}}) {
    T246Bridge b;
    b.build(c.rate, 32);
    EXPECT_EQ(b.input_half_length(), c.f_in) << c.rate;
    EXPECT_EQ(b.output_half_length(), c.f_out) << c.rate;
    EXPECT_EQ(b.latency(), c.latency) << c.rate;
  }
  T246Bridge b;
  b.build(44100, 32);
  EXPECT_EQ(b.step_numerator(), 32104800000LL);
  b.build(48000, 32);
  EXPECT_EQ(b.longest_chunk(), 20);
  // 32 host samples are 17 or 18 internal ones (after the first block, which
  // waits for the kernel's half length), and the clock never drifts.
  const RoundTrip r = round_trip(b, std::vector<float>(48000 * 4, 0.0f));
  long total = 0;
  for (std::size_t k = 0; k < r.chunks.size(); ++k) {
    if (k > 0) {
      EXPECT_TRUE(r.chunks[k] == 17 || r.chunks[k] == 18) << r.chunks[k];
    }
    total += r.chunks[k];
  }
  EXPECT_NEAR(total, (4 * 48000 - 9) * kInternalRate / 48000, 1.0);
}

TEST(T246Bridge, PassesTheAudioBandAndStopsAboveTheInternalNyquist) {
  T246Bridge b;
  b.build(48000, 32);
  for (double hz : {100.0, 1000.0, 4000.0, 8000.0}) {
    EXPECT_NEAR(gain_db(b, hz, 48000), 0.0, 1.0) << hz;
    EXPECT_NEAR(gain_db(b, hz, 48000, 0), 0.0, 1.0) << hz;
  }
  EXPECT_NEAR(gain_db(b, 1000.0, 48000), 0.0, 0.1);
  // Past the internal rate's Nyquist frequency (13.19 kHz) nothing aliases back.
  for (double hz : {14500.0, 16000.0, 20000.0}) EXPECT_LT(gain_db(b, hz, 48000), -45.0) << hz;
  EXPECT_LT(gain_db(b, 13000.0, 48000), -12.0);
}

TEST(T246Bridge, TheLeftChannelLagsTheRightByHalfAnInternalPeriod) {
  T246Bridge b;
  b.build(48000, 32);
  const std::size_t n = 24000;
  const RoundTrip r = round_trip(b, sine(1000, 48000, n));
  const auto phase = [&](const std::vector<float>& y) {
    double re = 0, im = 0;
    for (std::size_t i = n / 2; i < n; ++i) {
      re += y[i] * std::cos(2 * M_PI * 1000 * i / 48000.0);
      im += y[i] * std::sin(2 * M_PI * 1000 * i / 48000.0);
    }
    return std::atan2(re, im);
  };
  const double lag_s = (phase(r.right) - phase(r.left)) / (2 * M_PI * 1000);
  EXPECT_NEAR(lag_s, 0.5037 / kInternalRate, 2e-6);
}

TEST(T246Bridge, RemovesDirectCurrentAndClipsAtTheConverterFullScale) {
  T246Bridge b;
  b.build(48000, 32);
  const RoundTrip dc = round_trip(b, std::vector<float>(48000 * 3, 0.5f));
  EXPECT_LT(std::fabs(dc.right.back()), 0.005f);

  const float L = 0.35523f;
  b.set_clip(-L, L * 32767.0 / 32768.0);
  b.set_clip_enabled(true);
  b.reset();
  std::vector<float> loud = sine(1000, 48000, 4800, 2.0);
  float top = 0, bottom = 0;
  for (std::size_t k = 0; k < loud.size(); k += 32) {
    const int g = b.to_internal(&loud[k], 32);
    for (int j = 0; j < g; ++j) top = std::max(top, b.internal_in()[j]), bottom = std::min(bottom, b.internal_in()[j]);
    b.to_host(g, b.internal_left(), b.internal_right(), 0);
  }
  EXPECT_FLOAT_EQ(top, static_cast<float>(L * 32767.0 / 32768.0));
  EXPECT_FLOAT_EQ(bottom, -L);
  b.set_clip_enabled(false);
  b.reset();
  top = 0;
  for (std::size_t k = 0; k < loud.size(); k += 32) {
    const int g = b.to_internal(&loud[k], 32);
    for (int j = 0; j < g; ++j) top = std::max(top, b.internal_in()[j]);
  }
  EXPECT_GT(top, 1.5f);
}

TEST(T246Bridge, NonFiniteSamplesCountAsSilence) {
  T246Bridge b;
  b.build(48000, 32);
  std::vector<float> x(4800, 0.0f);
  x[100] = NAN;
  x[200] = INFINITY;
  const RoundTrip r = round_trip(b, x);
  for (float v : r.left) ASSERT_EQ(v, 0.0f);
}

TEST(T246Bridge, WorksAtEveryHostRate) {
  for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
    T246Bridge b;
    b.build(rate, 32);
    EXPECT_NEAR(gain_db(b, 1000.0, rate), 0.0, 0.3) << rate;
    EXPECT_LT(gain_db(b, 15000.0, rate), -40.0) << rate;
  }
}

TEST(T246Bridge, OutputFiltersAreFlatToTwelveKilohertzAndSteepAbove) {
  const auto response_db = [](const std::array<double, 65>& h, double hz) {
    std::complex<double> s = 0;
    for (int n = 0; n < 65; ++n) s += h[n] * std::polar(1.0, -2 * M_PI * hz / kInternalRate * n);
    return 20 * std::log10(std::abs(s));
  };
  const auto& l = bridge_output_taps(0);
  const auto& r = bridge_output_taps(1);
  double dc_l = 0, dc_r = 0;
  for (int n = 0; n < 65; ++n) dc_l += l[n], dc_r += r[n];
  EXPECT_NEAR(dc_l, 1.00637, 1e-3);
  EXPECT_NEAR(dc_r, 0.99551, 1e-3);
  EXPECT_EQ(l[17], 0.926394);
  EXPECT_EQ(r[17], 0.924144);
  for (int n = 0; n < 65; ++n) EXPECT_LE(std::fabs(l[n]), l[17]);
  for (double hz = 0; hz <= 12000; hz += 250) {
    if (hz == 12000) continue;  // the corner itself, below
    EXPECT_NEAR(response_db(l, hz), 0.0, 0.3) << hz;
    EXPECT_NEAR(response_db(r, hz), 0.0, 0.5) << hz;
  }
  EXPECT_NEAR(response_db(l, 12000), 0.0, 0.5);
  EXPECT_NEAR(response_db(r, 12000), 0.0, 0.5);
  EXPECT_NEAR(response_db(l, 12500), -6.8, 1.5);
  EXPECT_NEAR(response_db(r, 12500), -6.0, 1.5);
  EXPECT_LT(response_db(l, 13000), -13.0);
  EXPECT_LT(response_db(r, 13000), -13.0);
}

TEST(T246Bridge, KeptOutputFiltersAreTheFitsResult) {
  for (int channel : {0, 1}) {
    const std::array<double, 65> fit = design_bridge_output_taps(channel);
    const auto& kept = bridge_output_taps(channel);
    for (int n = 0; n < 65; ++n) EXPECT_NEAR(kept[n], fit[n], 1e-12) << channel << " " << n;
  }
}

}  // namespace
}  // namespace caverla::t246

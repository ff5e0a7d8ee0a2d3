#include "tonewright/engine/src/genmusic/conv/conv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace tonewright::genmusic {
namespace {

struct Response {
  std::vector<float> left, right;
};

// The response the reverb holds: the generator's samples times the gain.
Response response_of(const GenConvReverb& r) {
  ImpulseGen g = impulse_gen_new(r.hall, r.sample_rate, r.length);
  Response out;
  for (std::uint64_t i = 0; i < r.length; ++i) {
    double l, rr;
    impulse_response_next(g, l, rr);
    out.left.push_back(float(l * r.gain));
    out.right.push_back(float(rr * r.gain));
  }
  return out;
}

void run(GenConvReverb& r, const std::vector<float>& in_l, const std::vector<float>& in_r, std::vector<float>& out_l,
         std::vector<float>& out_r) {
  out_l.assign(in_l.size(), 0.0f);
  out_r.assign(in_r.size(), 0.0f);
  for (std::size_t q = 0; q + kConvQuantum <= in_l.size(); q += kConvQuantum)
    conv_reverb_process(r, in_l.data() + q, in_r.data() + q, out_l.data() + q, out_r.data() + q);
}

TEST(ConvReverb, ImpulseGivesTheResponseSampleForSample) {
  for (bool hall : {false, true}) {
    GenConvReverb r = conv_reverb_new(48000, 500, hall);
    conv_reverb_complete(r);
    Response h = response_of(r);
    const std::size_t n = 48000 / 2 + 4096;
    std::vector<float> in_l(n, 0.0f), in_r(n, 0.0f), out_l, out_r;
    in_l[0] = 1;
    in_r[0] = 1;
    run(r, in_l, in_r, out_l, out_r);
    float peak = 0;
    for (float v : h.left) peak = std::max(peak, std::fabs(v));
    for (std::size_t i = 0; i < n; ++i) {
      const float want_l = i < h.left.size() ? h.left[i] : 0.0f, want_r = i < h.right.size() ? h.right[i] : 0.0f;
      ASSERT_NEAR(out_l[i], want_l, 2e-4 * peak) << "hall " << hall << " sample " << i;
      ASSERT_NEAR(out_r[i], want_r, 2e-4 * peak) << "hall " << hall << " sample " << i;
    }
    if (hall) {
      for (std::size_t i = 0; i < std::size_t(0.012 * 48000); ++i) ASSERT_EQ(h.left[i], 0.0f);
    }
  }
}

TEST(ConvReverb, MatchesDirectConvolutionOfNoise) {
  GenConvReverb r = conv_reverb_new(44100, 600, false);
  conv_reverb_complete(r);
  Response h = response_of(r);
  const std::size_t n = 40 * 2048;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  std::vector<float> in_l(n), in_r(n), out_l, out_r;
  for (std::size_t i = 0; i < n; ++i) in_l[i] = d(rng), in_r[i] = d(rng);
  run(r, in_l, in_r, out_l, out_r);
  double err = 0, sig = 0;
  for (std::size_t t = n - 3000; t < n; t += 7) {
    double yl = 0, yr = 0;
    for (std::size_t k = 0; k < h.left.size() && k <= t; ++k) {
      yl += double(h.left[k]) * in_l[t - k];
      yr += double(h.right[k]) * in_r[t - k];
    }
    err += (yl - out_l[t]) * (yl - out_l[t]) + (yr - out_r[t]) * (yr - out_r[t]);
    sig += yl * yl + yr * yr;
  }
  EXPECT_LT(std::sqrt(err / sig), 1e-4);
}

TEST(ConvReverb, LengthsAndDeterminism) {
  GenConvReverb a = conv_reverb_new(48000, 100, false);
  EXPECT_EQ(a.length, 24000u);
  GenConvReverb b = conv_reverb_new(48000, 20000, false);
  EXPECT_EQ(b.length, 576000u);
  EXPECT_EQ(b.partitions, 281u);
  conv_reverb_complete(b);
  EXPECT_EQ(b.tail_ready, 281u);
  // Below 2048 samples no tail partition is used.
  GenConvReverb c = conv_reverb_new(48000, 500, false);
  c.length = 1500;
  c.restart = true;
  conv_reverb_complete(c);
  EXPECT_EQ(c.tail_ready, 0u);
  // Fixed seeds: the same rate and mode give the same response.
  GenConvReverb d1 = conv_reverb_new(48000, 700, true), d2 = conv_reverb_new(48000, 700, true);
  conv_reverb_complete(d1);
  conv_reverb_complete(d2);
  EXPECT_EQ(d1.gain, d2.gain);
  EXPECT_EQ(d1.tail_ir.left_re, d2.tail_ir.left_re);
}

TEST(ConvReverb, LengthChangeNeverStopsTheOutput) {
  GenConvReverb r = conv_reverb_new(48000, 5000, false);
  conv_reverb_complete(r);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> d(-0.3f, 0.3f);
  std::vector<float> in_l(128), in_r(128), out_l(128), out_r(128);
  auto quantum_rms = [&] {
    for (std::size_t i = 0; i < 128; ++i) in_l[i] = d(rng), in_r[i] = d(rng);
    conv_reverb_process(r, in_l.data(), in_r.data(), out_l.data(), out_r.data());
    double s = 0;
    for (float v : out_l) s += double(v) * v;
    return std::sqrt(s / 128);
  };
  for (int i = 0; i < 2000; ++i) quantum_rms();
  double steady = 0;
  for (int i = 0; i < 100; ++i) steady += quantum_rms() / 100;
  conv_reverb_set_length(r, 2000);
  int quanta = 0;
  double lowest = 1e9;
  while ((r.restart || r.state != SynthesisState::Done) && quanta < 10000) {
    lowest = std::min(lowest, quantum_rms());
    ++quanta;
  }
  EXPECT_LT(quanta, 100);  // measuring 96000 samples at 16385 a quantum, then a few writing quanta
  EXPECT_EQ(r.length, 96000u);
  EXPECT_GT(lowest, 0.3 * steady);
  EXPECT_EQ(r.tail_ready, 46u);
}

}  // namespace
}  // namespace tonewright::genmusic

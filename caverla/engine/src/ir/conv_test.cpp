#include "caverla/engine/src/ir/conv.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"

namespace caverla::ir {
namespace {

std::vector<float> noise(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::vector<float> x(n);
  for (auto& v : x) v = u(rng);
  return x;
}

std::vector<double> direct(const std::vector<float>& x, const std::vector<float>& h) {
  std::vector<double> y(x.size(), 0.0);
  for (std::size_t n = 0; n < x.size(); ++n) {
    const std::size_t top = std::min(n + 1, h.size());
    double s = 0.0;
    for (std::size_t j = 0; j < top; ++j) s += double(h[j]) * x[n - j];
    y[n] = s;
  }
  return y;
}

// The host hands samples over in blocks of any size; the convolver must not
// care where the block boundaries fall relative to its partitions.
// Sample by sample within each block, or (whole) each block in one call.
std::vector<float> run_in_blocks(Convolver& c, const std::vector<float>& x, std::size_t block, bool whole = false) {
  std::vector<float> y(x.size());
  for (std::size_t at = 0; at < x.size(); at += block) {
    const std::size_t n = std::min(x.size(), at + block) - at;
    if (whole) {
      c.process(x.data() + at, y.data() + at, n);
    } else {
      for (std::size_t i = at; i < at + n; ++i) y[i] = c.process(x[i]);
    }
  }
  return y;
}

TEST(Convolver, EqualsDirectConvolutionAcrossAllStagesAtSeveralBlockSizes) {
  // 20000 taps reach into the third stage; the decay keeps the sum's scale realistic.
  std::vector<float> h = noise(20000, 1);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] *= std::exp(-float(i) / 6000.0f) * 0.05f;
  const std::vector<float> x = noise(40000, 2);
  const std::vector<double> want = direct(x, h);
  for (bool whole : {false, true}) {
    for (std::size_t block : {1u, 63u, 64u, 100u, 1000u, 4096u}) {
      Convolver c;
      c.build(h);
      EXPECT_EQ(c.stage_count(), 3u);
      const std::vector<float> got = run_in_blocks(c, x, block, whole);
      double worst = 0.0;
      for (std::size_t n = 0; n < x.size(); ++n) worst = std::max(worst, std::fabs(got[n] - want[n]));
      EXPECT_LT(worst, 2e-4) << "block " << block << (whole ? " in one call" : " by samples");
    }
  }
}

// Long impulses fill the 4096-sample stage with many partitions; blocks of
// one call each mix whole and partial partitions, and the silence between
// bursts skips work without losing the tail.
TEST(Convolver, LongImpulsesAndSilentStretchesAgreeWithDirectConvolution) {
  std::vector<float> h = noise(70000, 9);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] *= std::exp(-float(i) / 20000.0f) * 0.02f;
  std::vector<float> x = noise(110000, 10);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if ((i / 9000) % 2 == 1) x[i] = 0.0f;
  }
  const std::vector<double> want = direct(x, h);
  for (std::size_t block : {1u, 64u, 96u, 512u}) {
    Convolver c;
    c.build(h);
    EXPECT_EQ(c.stage_count(), 3u);
    const std::vector<float> got = run_in_blocks(c, x, block, true);
    double worst = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) worst = std::max(worst, std::fabs(got[n] - want[n]));
    EXPECT_LT(worst, 2e-4) << "block " << block;
  }
}

// Past 434176 taps the 16384-sample stage takes the far end: a sparse
// impulse over every stage, against its few-term sum.
TEST(Convolver, ImpulsesPastNineSecondsTakeTheLastStage) {
  const std::size_t taps[] = {0, 5, 700, 3000, 9000, 30000, 40000, 200000, 434000, 450000, 499999};
  std::vector<float> h(500000, 0.0f);
  const std::vector<float> values = noise(std::size(taps), 11);
  for (std::size_t k = 0; k < std::size(taps); ++k) h[taps[k]] = values[k] * 0.5f;
  std::vector<float> x = noise(520000, 12);
  for (std::size_t i = 100000; i < 300000; ++i) x[i] = 0.0f;
  for (std::size_t block : {1u, 100u}) {
    Convolver c;
    c.build(h);
    EXPECT_EQ(c.stage_count(), 4u);
    const std::vector<float> got = run_in_blocks(c, x, block, true);
    double worst = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
      double want = 0.0;
      for (std::size_t at : taps)
        if (at <= n) want += double(h[at]) * x[n - at];
      worst = std::max(worst, std::fabs(got[n] - want));
    }
    EXPECT_LT(worst, 2e-4) << "block " << block;
  }
}

TEST(Convolver, AUnitImpulseDelaysByExactlyItsPositionWithNoLatency) {
  const std::vector<float> x = noise(45000, 3);
  for (std::size_t at : {0u, 63u, 64u, 300u, 1024u, 5000u, 8192u, 20000u, 33000u}) {
    std::vector<float> h(at + 1, 0.0f);
    h[at] = 1.0f;
    Convolver c;
    c.build(h);
    for (std::size_t n = 0; n < x.size(); ++n) {
      const float y = c.process(x[n]);
      const float want = n >= at ? x[n - at] : 0.0f;
      ASSERT_NEAR(y, want, 1e-5f) << "impulse at " << at << " sample " << n;
    }
  }
}

TEST(Convolver, StagesFollowTheTrimmedLength) {
  struct Case {
    std::size_t length, trailing_zeros, stages;
  } cases[] = {{1, 0, 0},       {64, 0, 0},      {65, 0, 1},        {1024, 0, 1},     {1536, 0, 1},
               {1537, 0, 2},    {8192, 0, 2},    {16384, 0, 2},     {16385, 0, 3},    {32769, 0, 3},
               {434176, 0, 3},  {434177, 0, 4},  {434177, 1, 3},    {5000, 1000, 2},  {2500, 1000, 1},
               {17000, 1000, 2}};
  for (const Case& k : cases) {
    std::vector<float> h(k.length, 0.5f);
    std::fill(h.end() - std::ptrdiff_t(k.trailing_zeros), h.end(), 0.0f);
    Convolver c;
    c.build(h);
    EXPECT_EQ(c.stage_count(), k.stages) << k.length;
  }
}

TEST(Convolver, SilentImpulsesStayInactiveAndSilent) {
  for (const std::vector<float>& h : {std::vector<float>{}, std::vector<float>(3000, 0.0f)}) {
    Convolver c;
    c.build(h);
    EXPECT_FALSE(c.active());
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(c.process(1.0f), 0.0f);
  }
  // A NaN at the end counts as content: trimming stops there.
  Convolver c;
  c.build({1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN()});
  EXPECT_TRUE(c.active());
}

TEST(Convolver, ResetForgetsEverythingBeforeIt) {
  std::vector<float> h = noise(9000, 4);
  const std::vector<float> before = noise(7000, 5), after = noise(12000, 6);
  Convolver a, b;
  a.build(h);
  b.build(h);
  for (float v : before) a.process(v);
  a.reset();
  for (float v : after) ASSERT_EQ(a.process(v), b.process(v));
}

TEST(Convolver, ProcessingAllocatesNothing) {
  Convolver c;
  c.build(noise(30000, 8));
  std::vector<float> in(256, 0.25f), out(256);
  tonewright::fx::testing::AllocationWatch watch;
  float sink = 0.0f;
  for (int i = 0; i < 40000; ++i) sink += c.process(float(i % 13) * 0.01f);
  for (int i = 0; i < 200; ++i) c.process(in.data(), out.data(), i % 3 == 0 ? 256 : 77);
  EXPECT_EQ(watch.count(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

TEST(ConvolverPair, AnEmptyRightImpulseReusesTheLeft) {
  ConvolverPair pair = make_convolver_pair({0.0f, 0.5f}, {});
  pair.left.process(1.0f);
  pair.right.process(1.0f);
  EXPECT_FLOAT_EQ(pair.left.process(0.0f), 0.5f);
  EXPECT_FLOAT_EQ(pair.right.process(0.0f), 0.5f);
}

long minor_faults() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return r.ru_minflt;
}

TEST(ConvolverPair, PlaysAsTwoConvolversBuiltAloneWithItsPagesAlreadyPresent) {
  const std::vector<float> hl = noise(48000, 11), hr = noise(30000, 12), x = noise(96000, 13);
  ConvolverPair pair = make_convolver_pair(hl, hr);
  Convolver l, r;
  l.build(hl);
  r.build(hr);
  std::vector<float> pl(x.size()), pr(x.size()), al(x.size()), ar(x.size());
  const long before = minor_faults();
  for (std::size_t at = 0; at < x.size(); at += 64) {
    pair.left.process(x.data() + at, pl.data() + at, 64);
    pair.right.process(x.data() + at, pr.data() + at, 64);
  }
  // The input spectra's rings, were they first written while playing, would
  // take over a hundred pages.
  EXPECT_LT(minor_faults() - before, 8);
  for (std::size_t at = 0; at < x.size(); at += 64) {
    l.process(x.data() + at, al.data() + at, 64);
    r.process(x.data() + at, ar.data() + at, 64);
  }
  EXPECT_EQ(pl, al);
  EXPECT_EQ(pr, ar);
}

}  // namespace
}  // namespace caverla::ir

#include "caverla/engine/src/ir/conv.h"

#include <gtest/gtest.h>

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
std::vector<float> run_in_blocks(Convolver& c, const std::vector<float>& x, std::size_t block) {
  std::vector<float> y;
  y.reserve(x.size());
  for (std::size_t at = 0; at < x.size(); at += block) {
    for (std::size_t i = at; i < std::min(x.size(), at + block); ++i) y.push_back(c.process(x[i]));
  }
  return y;
}

TEST(Convolver, EqualsDirectConvolutionAcrossAllStagesAtSeveralBlockSizes) {
  // 20000 taps reach into the third stage; the decay keeps the sum's scale realistic.
  std::vector<float> h = noise(20000, 1);
  for (std::size_t i = 0; i < h.size(); ++i) h[i] *= std::exp(-float(i) / 6000.0f) * 0.05f;
  const std::vector<float> x = noise(40000, 2);
  const std::vector<double> want = direct(x, h);
  for (std::size_t block : {1u, 64u, 1000u, 4096u}) {
    Convolver c;
    c.build(h);
    EXPECT_EQ(c.stage_count(), 3u);
    const std::vector<float> got = run_in_blocks(c, x, block);
    double worst = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) worst = std::max(worst, std::fabs(got[n] - want[n]));
    EXPECT_LT(worst, 2e-4) << "block " << block;
  }
}

TEST(Convolver, AUnitImpulseDelaysByExactlyItsPositionWithNoLatency) {
  const std::vector<float> x = noise(45000, 3);
  for (std::size_t at : {0u, 255u, 256u, 300u, 4095u, 5000u, 16384u, 20000u}) {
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
  } cases[] = {{1, 0, 0}, {256, 0, 0}, {257, 0, 1}, {4096, 0, 1}, {4097, 0, 2},
               {16384, 0, 2}, {16385, 0, 3}, {5000, 1000, 1}};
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
  tonewright::fx::testing::AllocationWatch watch;
  float sink = 0.0f;
  for (int i = 0; i < 40000; ++i) sink += c.process(float(i % 13) * 0.01f);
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

}  // namespace
}  // namespace caverla::ir

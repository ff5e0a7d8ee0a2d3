#include "caverla/engine/src/t246/core.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "caverla/engine/src/t246/e_core.h"
#include "caverla/engine/src/t246/ml_core.h"
#include "caverla/engine/src/t246/n_core.h"
#include "caverla/engine/src/t246/s_core.h"

namespace caverla::t246 {
namespace {

struct Rendered {
  std::vector<float> left, right;
};

template <class Core>
Rendered render(Core& core, const std::vector<float>& in) {
  Rendered r{std::vector<float>(in.size()), std::vector<float>(in.size())};
  const T246CoreOps& ops = core_ops<Core>();
  ops.process(&core, in.data(), r.left.data(), r.right.data(), static_cast<int>(in.size()));
  return r;
}

std::vector<float> impulse(std::size_t n, float x = 0.5f) {
  std::vector<float> v(n, 0.0f);
  v[0] = x;
  return v;
}

int first_nonzero(const std::vector<float>& v, std::size_t from = 0) {
  for (std::size_t i = from; i < v.size(); ++i)
    if (v[i] != 0.0f) return static_cast<int>(i);
  return -1;
}

CoreSettings settings(double ampl, double lf, double rt, double hf, bool sixteen = false) {
  CoreSettings s;
  s.ampl = ampl, s.lf = lf, s.rt = rt, s.hf = hf, s.sixteenBit = sixteen;
  return s;
}

TEST(T246Converter, StepsKeepEightSignificantBits) {
  EXPECT_EQ(round_step8(0.0), 0.0);
  EXPECT_TRUE(std::isinf(round_step8(INFINITY)));
  EXPECT_TRUE(std::isnan(round_step8(NAN)));
  EXPECT_EQ(round_step8(1.0 / 3.0), 171.0 / 512.0);  // 0.666.. * 2^-1, and 0.666.. * 256 rounds to 171
  EXPECT_EQ(round_step8(1.0 / 32768.0), 1.0 / 32768.0);
  EXPECT_EQ(round_q15(-0.70710678), -0.70709228515625);
}

TEST(T246Converter, QuantisesTowardZeroWithinSixteenBits) {
  CoreConverter c;
  c.set_quantizer(1.0);
  EXPECT_EQ(core_convert(c, 0.3, 0), 0.3);  // off until the core switches it on
  c.quantize_on = true;
  const double step = 1.0 / 32768.0;
  EXPECT_EQ(core_convert(c, 2.7 * step, 0), 2 * step);
  EXPECT_EQ(core_convert(c, -2.7 * step, 0), -2 * step);
  EXPECT_EQ(core_convert(c, 5.0, 0), 32767 * step);
  EXPECT_EQ(core_convert(c, -5.0, 0), -1.0);
  EXPECT_EQ(core_convert(c, NAN, 0), 0.0);
  // The step follows the calibration level and the point's headroom.
  c.set_quantizer(0.35523);
  c.set_point(1, 0.5);
  EXPECT_EQ(c.step[1], round_step8(0.35523 / (0.5 * 32768)));
  EXPECT_EQ(c.step[1] * c.inverse[1], 1.0);
}

TEST(T246Converter, SaturationPassesSmallSignalsAndBoundsLargeOnes) {
  CoreConverter c;
  c.amount = 1.0;
  c.full_scale = 0.35523;
  EXPECT_NEAR(core_convert(c, 0.0, 0), 0.0, 1e-7);
  EXPECT_NEAR(core_convert(c, 0.001, 0), 0.001, 2e-5);
  EXPECT_NEAR(core_convert(c, -0.001, 0), -0.001, 2e-5);
  const double big = core_convert(c, 100.0, 0), small = core_convert(c, -100.0, 0);
  EXPECT_LT(big, 0.35523);
  EXPECT_GT(small, -0.35523);
  EXPECT_NE(big, -small);  // the bias bends the curve unevenly
  EXPECT_TRUE(std::isfinite(core_convert(c, 1e30, 0)));
}

TEST(T246Converter, DotProductSumsEveryTerm) {
  std::vector<double> a, b;
  double expected = 0.0;
  for (int n = 0; n < 23; ++n) {
    a.push_back(n * 0.5 - 3.0);
    b.push_back(1.0 / (n + 1));
    expected += a.back() * b.back();
    EXPECT_NEAR(dot_product(a.data(), b.data(), n + 1), expected, 1e-12) << n;
  }
}

TEST(T246SCore, AnImpulseReachesTheOutputsThroughTheDirectTapAndTheCombTaps) {
  SCore core;
  core.prepare();
  core.configure(settings(80, 1.0, 1.0, 0.9));
  const Rendered r = render(core, impulse(700));
  const double A = 80.0 / 90.0;
  EXPECT_NEAR(r.left[0], A * 1.1354864367986472 * 0.5, 1e-6);
  EXPECT_NEAR(r.left[54], A * 1.135576579188382 * 0.5, 1e-6);
  EXPECT_NEAR(r.right[143], A * 1.1356925425670752 * 0.5, 1e-6);

  core.reset();
  core.configure(settings(0, 1.0, 1.0, 0.9));
  const Rendered late = render(core, impulse(700));
  EXPECT_EQ(first_nonzero(late.left), 244);
  EXPECT_NEAR(late.left[244], 0.29886218862027125 * 0.35355339 * 0.5, 1e-6);
  EXPECT_EQ(first_nonzero(late.right), 576);
}

TEST(T246SCore, TheDirectTapsReturnWithoutAReset) {
  SCore core;
  core.prepare();
  core.configure(settings(0, 1.0, 1.0, 0.9));
  std::vector<float> in(100, 0.0f);
  in[50] = 0.5f;
  render(core, std::vector<float>(50, 0.0f));
  core.configure(settings(90, 1.0, 1.0, 0.9));
  const Rendered r = render(core, in);
  EXPECT_NEAR(r.left[50], 1.1354864367986472 * 0.5, 1e-6);
}

TEST(T246SCore, DampingAndShelfStagesFollowTheLevers) {
  EXPECT_EQ(build_s_coefficients(1.0, 1.0, 1.0).comb[0].stages, 2);   // shelf and trim, no damping
  EXPECT_EQ(build_s_coefficients(1.0, 1.0, 0.95).comb[0].stages, 3);  // off grid: damped
  // A measured cell takes its damping from the calibration, a neighbour off the
  // grid computes one close to it.
  const SCoefficients on = build_s_coefficients(0.1, 0.3, 0.2);
  const SCoefficients off = build_s_coefficients(0.1, 0.3, 0.2001);
  EXPECT_DOUBLE_EQ(-on.comb[0].stage[1].a1, 0.767053);
  EXPECT_NEAR(-off.comb[0].stage[1].a1, 0.767053, 0.01);
  EXPECT_NE(-off.comb[0].stage[1].a1, 0.767053);
  // The clamp keeps rt 20 in the last class.
  EXPECT_EQ(build_s_coefficients(1.0, 50.0, 1.0).comb[0].gain, build_s_coefficients(1.0, 20.0, 1.0).comb[0].gain);
}

TEST(T246SCore, ConfiguringTwiceIsConfiguringOnce) {
  SCore a, b;
  a.prepare(), b.prepare();
  const CoreSettings s = settings(60, 0.7, 1.4, 0.5, true);
  a.configure(s);
  b.configure(s);
  b.configure(s);
  const std::vector<float> in = impulse(3000);
  const Rendered ra = render(a, in), rb = render(b, in);
  EXPECT_EQ(ra.left, rb.left);
  EXPECT_EQ(ra.right, rb.right);
}

TEST(T246MlCore, VariantLRaisesItsHighFrequencyFloorBelowTwoPointSixSeconds) {
  // At rt 2.4 the l floor is about 0.2674, above 0.48 / 2.4: lower hf levers change nothing.
  const auto damping = [](int variant, double hf) { return build_ml_coefficients(variant, 1.0, 2.4, hf).line[0].I; };
  EXPECT_EQ(damping(MlCore::kLong, 0.05), damping(MlCore::kLong, 0.26));
  EXPECT_NE(damping(MlCore::kLong, 0.05), damping(MlCore::kLong, 0.28));
  // m's floor is 0.24 / 2.4 = 0.1.
  EXPECT_EQ(damping(MlCore::kMedium, 0.05), damping(MlCore::kMedium, 0.099));
  EXPECT_NE(damping(MlCore::kMedium, 0.05), damping(MlCore::kMedium, 0.2));
  // A low band that would die too fast is lifted: G * H stays at 0.18.
  const MlLine fast = build_ml_coefficients(MlCore::kLong, 0.1, 0.3, 1.0).line[3];
  EXPECT_NEAR(fast.G * fast.H, 0.18, 1e-12);
}

TEST(T246MlCore, AnUnpreparedCoreIsSilentAndAToggleOfSixteenBitsKeepsTheTail) {
  MlCore cold(MlCore::kMedium);
  const Rendered silent = render(cold, impulse(64));
  for (float v : silent.left) ASSERT_EQ(v, 0.0f);

  MlCore core(MlCore::kMedium);
  core.prepare();
  core.configure(settings(0, 1.0, 3.0, 0.9));
  std::vector<float> noise(4000);
  std::uint32_t x = 1;
  for (float& v : noise) v = static_cast<float>(static_cast<std::int32_t>(x = x * 1664525u + 1013904223u) * 1e-10);
  render(core, noise);
  const Rendered before = render(core, std::vector<float>(200, 0.0f));
  core.configure(settings(0, 1.0, 3.0, 0.9, true));
  const Rendered after = render(core, std::vector<float>(200, 0.0f));
  double biggest_step = 0.0;
  for (int k = 1; k < 200; ++k) biggest_step = std::max(biggest_step, double(std::fabs(before.left[k] - before.left[k - 1])));
  EXPECT_LT(std::fabs(after.left[0] - before.left[199]), 2.0 * biggest_step);
}

TEST(T246MlCore, TheRotationTurnsOnceInAboutOnePointTwoSeconds) {
  // With the rotation off the mixing matrix is fixed: two cores that differ
  // only in it agree until the oscillator has moved the matrix.
  MlCore still(MlCore::kMedium), moving(MlCore::kMedium);
  for (MlCore* c : {&still, &moving}) {
    c->prepare();
    c->configure(settings(0, 1.0, 5.0, 1.0));
  }
  still.set_modulate(false);
  const std::vector<float> in = impulse(32000);
  const Rendered a = render(still, in), b = render(moving, in);
  double diff_early = 0, diff_late = 0, level = 0;
  for (int k = 3000; k < 3400; ++k) diff_early += std::fabs(a.left[k] - b.left[k]), level += std::fabs(a.left[k]);
  for (int k = 12000; k < 12400; ++k) diff_late += std::fabs(a.left[k] - b.left[k]);
  EXPECT_LT(diff_early, 0.2 * level);
  EXPECT_GT(diff_late, diff_early);
}

TEST(T246ECore, ExtraDelayMovesTheDirectTaps) {
  for (auto [extra, onset] : {std::pair{54, 10}, std::pair{0, 64}}) {
    ECore core;
    core.prepare();
    core.set_extra(extra);
    core.configure(settings(80, 1.0, 1.0, 0.9));
    const Rendered r = render(core, impulse(400));
    EXPECT_EQ(first_nonzero(r.right), onset) << extra;
    EXPECT_NEAR(r.right[onset], 0.77 * 0.5, 1e-6);
    // The first output carries the same taps 314 samples older, inverted and scaled.
    EXPECT_EQ(first_nonzero(r.left), onset + 314) << extra;
    EXPECT_NEAR(r.left[onset + 314], -1.1140091476171738 * 0.77 * 0.5, 1e-6);
  }
  ECore silent;
  silent.prepare();
  silent.set_extra(54);
  silent.configure(settings(-5, 1.0, 1.0, 0.9));
  const Rendered r = render(silent, impulse(400));
  EXPECT_EQ(r.right[10], 0.0f);  // no direct taps; the diffused path starts later
}

TEST(T246NCore, TheSpanGatesTheEarlyTapsAndTheLateLeverTheTail) {
  NCore core;
  core.prepare();
  core.set_extra(40);
  const auto n_settings = [](double span, double early, double late) {
    CoreSettings s;
    s.ampl = span, s.lf = early, s.hf = late, s.rt = 0;
    return s;
  };
  core.configure(n_settings(0.04, 10.0, 0.0));
  EXPECT_EQ(core.early_taps(), 0);
  EXPECT_FALSE(core.tail_on());
  core.configure(n_settings(0.5, 10.0, 0.0));
  EXPECT_EQ(core.early_taps(), 27);
  // Flat: the head taps pass at 0 dB, 41 samples after the input.
  core.reset();
  Rendered r = render(core, impulse(600));
  EXPECT_NEAR(r.left[41], 0.5, 0.01);
  EXPECT_NEAR(r.right[41], 0.5, 0.01);

  // With the tail off, only the side allpasses ring on after the last early tap.
  const auto after_early = [&] {
    core.reset();
    const Rendered t = render(core, impulse(20000));
    double e = 0;
    for (int k = 14000; k < 20000; ++k) e += t.left[k] * t.left[k];
    return e;
  };
  const double without = after_early();
  core.configure(n_settings(0.5, 10.0, 1.0));
  EXPECT_TRUE(core.tail_on());
  EXPECT_GT(after_early(), 100 * without);
  core.configure(n_settings(0.5, 10.0, 0.0));
  EXPECT_FALSE(core.tail_on());
}

TEST(T246NCore, TheEarlyEnvelopeDecaysOrRises) {
  const auto energy = [](double early, int from, int to) {
    NCore core;
    core.prepare();
    core.set_extra(40);
    CoreSettings s;
    s.ampl = 0.5, s.lf = early, s.hf = 0.0;
    core.configure(s);
    const Rendered r = render(core, impulse(13000));
    double e = 0;
    for (int k = from; k < to; ++k) e += r.left[k] * r.left[k];
    return e;
  };
  EXPECT_GT(energy(0.3, 500, 3000), 10 * energy(0.3, 9000, 12300));   // decaying
  EXPECT_LT(energy(-3.0, 500, 3000), energy(-3.0, 9000, 12300));      // reversed
  NCore cold;
  const Rendered r = render(cold, impulse(64));
  for (float v : r.left) ASSERT_EQ(v, 0.0f);
}

}  // namespace
}  // namespace caverla::t246

#include "tonewright/engine/src/fx/vintage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tonewright/engine/src/fx/lx224.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace tonewright::fx {
namespace {

constexpr float kRate = 48000.0f;

std::vector<float> render_burst(VintagePlateMachine& m, std::size_t samples, std::size_t burst,
                                std::vector<float>* right = nullptr) {
  std::vector<float> left;
  std::uint32_t noise = 1234567u;
  for (std::size_t i = 0; i < samples; ++i) {
    float in = 0.0f;
    if (i < burst) in = 0.5f * (static_cast<float>(xorshift32(noise)) / 4294967296.0f - 0.5f);
    StereoSample y = vintage_machine_process(m, in, 0.0f);
    left.push_back(y.left);
    if (right) right->push_back(y.right);
  }
  return left;
}

VintageMachineParams params(float time) {
  VintageMachineParams p;
  p.time = time;
  p.size = 1.0f;
  p.high_damping = 0.0f;
  p.low_damping = 0.0f;
  return p;
}

TEST(VintagePlate, DecayFollowsTheDecayTime) {
  for (float t : {0.8f, 2.0f}) {
    VintagePlateMachine m = vintage_machine_new(kRate, 1);
    vintage_machine_update(m, params(t));
    std::vector<float> out = render_burst(m, static_cast<std::size_t>((t + 0.6f) * kRate), 2400);
    double rt60 = testing::decay_time_60(out, kRate, 2400);
    EXPECT_GT(rt60, 0.6 * t) << t;
    EXPECT_LT(rt60, 1.5 * t) << t;
  }
}

TEST(VintagePlate, BothOutputsCarryTheTailAndDiffer) {
  VintagePlateMachine m = vintage_machine_new(kRate, 1);
  std::vector<float> right;
  std::vector<float> left = render_burst(m, 24000, 1200, &right);
  double l = testing::rms(left, 4800, 24000), r = testing::rms(right, 4800, 24000);
  EXPECT_GT(l, 1e-3);
  EXPECT_GT(r, 1e-3);
  double diff = 0.0;
  for (std::size_t i = 4800; i < 24000; ++i) diff += std::fabs(left[i] - right[i]);
  EXPECT_GT(diff / 19200.0, 0.1 * l);
}

TEST(VintagePlate, FreezeHoldsTheTail) {
  VintagePlateMachine m = vintage_machine_new(kRate, 1);
  VintageMachineParams p = params(1.0f);
  p.freeze = true;
  vintage_machine_update(m, p);
  std::vector<float> out = render_burst(m, static_cast<std::size_t>(3.0f * kRate), 2400);
  double early = testing::rms(out, 12000, 36000);
  double late = testing::rms(out, 120000, 144000);
  EXPECT_GT(late, 0.5 * early);
  EXPECT_LT(late, 2.0 * early);
}

TEST(VintagePlate, SilenceComesBackAndResetClears) {
  VintagePlateMachine m = vintage_machine_new(kRate, 1);
  vintage_machine_update(m, params(0.5f));
  std::vector<float> out = render_burst(m, static_cast<std::size_t>(4.0f * kRate), 2400);
  EXPECT_LT(testing::peak(out, static_cast<std::size_t>(3.5f * kRate)), 1e-5f);
  render_burst(m, 4800, 4800);
  vintage_machine_reset(m);
  EXPECT_EQ(testing::peak(render_burst(m, 4800, 0)), 0.0f);
}

TEST(VintagePlate, ASilentTailShortensItsDiffusionStepByStep) {
  VintagePlateMachine m = vintage_machine_new(kRate, 1);
  VintageMachineParams p = params(2.0f);
  vintage_machine_update(m, p);
  render_burst(m, 9600, 9600);
  EXPECT_EQ(m.count, 0u);
  render_burst(m, 48000, 0);
  // 22 dB down sets the drop flag; each 5 x 256 ticks then steps once, to 12 at most.
  EXPECT_EQ(m.count, 12u);
  EXPECT_NEAR(m.decay_diffusion, std::max(0.125f, m.decay_diffusion_base - 0.375f), 0.02f);
  render_burst(m, 9600, 9600);
  EXPECT_LT(m.count, 12u);  // a loud input again clears the flag and it recovers
}

TEST(VintagePlate, VintageModeRunsAtItsOwnRateAndQuantizes) {
  VintagePlateMachine m = vintage_machine_new(kRate, 0);
  EXPECT_EQ(m.internal_rate, 20480.0f);
  EXPECT_FALSE(m.bypass_input);
  VintageMachineParams p = params(1.5f);
  p.bits = 12;
  p.float_flag = false;
  vintage_machine_update(m, p);
  EXPECT_TRUE(m.quantize);
  EXPECT_EQ(m.lines[5].q, 1024.0f);
  std::vector<float> out = render_burst(m, 48000, 4800);
  for (float v : out) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(testing::rms(out, 4800, 24000), 1e-3);
  for (float v : m.lines[5].samples) {
    float steps = v * 1024.0f;
    ASSERT_NEAR(steps, std::round(steps), 1e-3f);
  }
}

TEST(VintagePlate, CleanModeLatencyIsOneSample) {
  // With no diffusers or tank in the way, a tap reads the newest sample: the
  // output lags the machine by one host sample.
  VintagePlateMachine m = vintage_machine_new(kRate, 1);
  StereoSample first = vintage_machine_process(m, 1.0f, 0.0f);
  EXPECT_EQ(first.left, 0.0f);
  EXPECT_EQ(m.phase, 0.0f);
}

TEST(VintagePlate, TapsReadWholeSamplesBehindTheWriteIndex) {
  std::array<VintageLine, 8> lines;
  for (auto& l : lines) l = vintage_line_new(16);
  for (int i = 1; i <= 10; ++i) vintage_line_write_plain(lines[5], float(i));  // half 1, delay 1
  TankLines tank;
  for (int i = 0; i < 8; ++i) tank[i] = &lines[i];
  // Left taps on half 1 delay 1 at 266 and 2974 reference samples; with scale
  // 1/266 the first reads the newest sample (10) and the second 11 behind (0).
  float sum = lx224_taps(1.0f / 266.0f, kLx224LeftTaps, tank);
  EXPECT_FLOAT_EQ(sum, 10.0f + 0.0f);
}

TEST(VintagePlate, ProcessAndUpdateAllocateNothing) {
  for (std::uint8_t mode : {0, 1}) {
    VintagePlateMachine m = vintage_machine_new(kRate, mode);
    VintageMachineParams p = params(3.0f);
    p.float_flag = mode == 1;
    p.bits = 10;
    testing::AllocationWatch watch;
    vintage_machine_update(m, p);
    float sum = 0.0f;
    for (int i = 0; i < 4800; ++i) sum += vintage_machine_process(m, i < 480 ? 0.3f : 0.0f, 0.0f).left;
    EXPECT_EQ(watch.count(), 0u);
    EXPECT_TRUE(std::isfinite(sum));
  }
}

}  // namespace
}  // namespace tonewright::fx

#include "caverla/engine/src/t246/unit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::t246 {
namespace {

using tonewright::fx::testing::decay_time_60;

T246Settings plain(T246Program p = T246Program::S) {
  T246Settings s;
  s.program = p;
  s.sixteenBit = false;
  return s;
}

// The kind's left output for an impulse, after the first program fade.
std::vector<float> impulse_response(const T246Settings& s, float rate, double seconds,
                                    std::vector<float>* right = nullptr) {
  T246Kind kind(rate);
  kind.update(s, 0.0f);
  for (int i = 0; i < 4800; ++i) kind.process(0.0f, 0.0f);
  const std::size_t n = static_cast<std::size_t>(rate * seconds);
  std::vector<float> out(n);
  if (right) right->resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const StereoSample w = kind.process(i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f);
    out[i] = w.left;
    if (right) (*right)[i] = w.right;
  }
  return out;
}

std::vector<float> noise(std::size_t n, float level, std::uint32_t seed = 1) {
  std::vector<float> v(n);
  for (float& x : v) x = level * static_cast<float>(static_cast<std::int32_t>(seed = seed * 1664525u + 1013904223u)) * 4.656613e-10f;
  return v;
}

TEST(T246Unit, LeversDecodeIntoMachineSettings) {
  T246Kind kind(48000.0f);
  EXPECT_NEAR(kind.unit().latency_ms(), 82 / 48.0, 1e-9);
  EXPECT_NEAR(T246Kind(44100.0f).unit().latency_ms(), 81 / 44.1, 1e-9);
  const double lat = kind.unit().latency_ms();
  const CoreSettings d = core_settings(T246Settings{}, lat);
  EXPECT_NEAR(d.delay, 8.292, 0.001);
  EXPECT_EQ(d.lowpass, 12.0);
  EXPECT_EQ(d.ampl, 80.0);
  EXPECT_EQ(d.lf, 1.0);
  EXPECT_EQ(d.rt, 1.0);
  EXPECT_DOUBLE_EQ(d.hf, 0.9);
  EXPECT_TRUE(d.sixteenBit);

  T246Settings s;
  s.delay = 0;
  s.hf = 10;
  EXPECT_EQ(core_settings(s, lat).delay, 0.0);
  EXPECT_DOUBLE_EQ(core_settings(s, lat).hf, 1.0);
  s.program = T246Program::N;
  s.lf = 15;
  s.ampl = 7;
  const CoreSettings n = core_settings(s, lat);
  EXPECT_DOUBLE_EQ(n.hf, 2.0);
  EXPECT_EQ(n.rt, 0.0);
  EXPECT_DOUBLE_EQ(n.ampl, 0.35);
  EXPECT_EQ(n.lf, 10.0);
  s.lowpass = -4, s.delay = 100000, s.rt = 99, s.program = T246Program::L;
  const CoreSettings wild = core_settings(s, lat);
  EXPECT_EQ(wild.lowpass, 2.0);
  EXPECT_NEAR(wild.delay, 999 - lat, 1e-9);
  EXPECT_EQ(wild.rt, 20.0);
}

TEST(T246Unit, CalibrationLevelIsClampedToItsRange) {
  EXPECT_NEAR(calibration_level(-18.0f), 0.35523f, 1e-5f);
  EXPECT_EQ(calibration_level(-30.0f), calibration_level(-24.0f));
  EXPECT_EQ(calibration_level(0.0f), calibration_level(-12.0f));
  EXPECT_EQ(calibration_level(NAN), calibration_level(-18.0f));
}

TEST(T246Unit, DecayFollowsTheProgramsReverbTime) {
  struct Case {
    T246Program program;
    int rt;
    double seconds;
  };
  const Case cases[] = {{T246Program::S, 0, 0.2}, {T246Program::S, 8, 1.0},  {T246Program::S, 15, 2.5},
                        {T246Program::M, 0, 0.5}, {T246Program::M, 15, 5.0}, {T246Program::L, 0, 2.0},
                        {T246Program::L, 8, 6.0}, {T246Program::E, 0, 0.4}, {T246Program::E, 15, 4.5}};
  for (const Case& c : cases) {
    T246Settings s = plain(c.program);
    s.rt = c.rt;
    s.ampl = 0;
    const std::vector<float> y = impulse_response(s, 48000.0f, std::max(1.5, 1.6 * c.seconds));
    EXPECT_NEAR(decay_time_60(y, 48000, 0), c.seconds, 0.15 * c.seconds)
        << static_cast<int>(c.program) << " rt " << c.rt;
  }
}

// The default 16-bit storage quantises the loops with a step scaled for
// their headroom (about -61 dB of the calibration level at the longest
// times), so a tail that reaches it ends early: a single click leaves too
// little in the loops. Interrupted noise at the calibration level stands well
// above that floor over the measured 30 dB and decays with the setting.
TEST(T246Unit, WithSixteenBitStorageTheDecayFollowsTheSettingAtTheCalibrationLevel) {
  struct Case {
    T246Program program;
    int rt;
    double seconds;
  };
  const Case cases[] = {{T246Program::S, 15, 2.5}, {T246Program::M, 15, 5.0}, {T246Program::L, 10, 8.0},
                        {T246Program::E, 15, 4.5}};
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (const Case& c : cases) {
      T246Settings s;  // 16-bit storage on, calibration -18 dBFS
      s.program = c.program;
      s.rt = c.rt;
      s.ampl = 0;
      T246Kind kind(rate);
      kind.update(s, 0.0f);
      // Uniform noise whose RMS is the calibration level.
      const float amplitude = std::pow(10.0f, s.calDb / 20.0f) * std::sqrt(3.0f);
      const std::vector<float> burst = noise(static_cast<std::size_t>(rate), amplitude, 5);
      for (float x : burst) kind.process(x, x);
      std::vector<float> tail(static_cast<std::size_t>(rate * 1.6 * c.seconds));
      for (float& y : tail) y = kind.process(0.0f, 0.0f).left;
      EXPECT_NEAR(decay_time_60(tail, rate, 0), c.seconds, 0.2 * c.seconds)
          << rate << " " << static_cast<int>(c.program) << " rt " << c.rt;
    }
  }
}

TEST(T246Unit, TheLowFrequencyLeverStretchesTheBassDecay) {
  const auto bass_decay = [](int lf) {
    T246Settings s = plain(T246Program::M);
    s.lf = lf;
    s.rt = 8;
    s.ampl = 0;
    std::vector<float> y = impulse_response(s, 48000.0f, 3.0);
    // A gentle low pass leaves the band below a few hundred hertz.
    float state = 0.0f;
    for (float& v : y) v = state += 0.01f * (v - state);
    return decay_time_60(y, 48000, 0);
  };
  EXPECT_GT(bass_decay(15), 1.3 * bass_decay(9));
  EXPECT_LT(bass_decay(2), 0.8 * bass_decay(9));
}

TEST(T246Unit, ThePreDelayLeverSetsTheOnsetToTheSample) {
  const auto onset = [](int delay) {
    T246Settings s = plain();
    s.delay = delay;
    const std::vector<float> y = impulse_response(s, 48000.0f, 0.5);
    float top = 0.0f;
    for (float v : y) top = std::max(top, std::fabs(v));
    int k = 0;
    while (std::fabs(y[k]) < 0.5f * top) ++k;
    return k;
  };
  const int at10 = onset(10);
  // The block, machine and converter latency is taken off the lever, leaving
  // the analogue filters' own few samples.
  EXPECT_GE(at10, 480);
  EXPECT_LE(at10, 490);
  EXPECT_NEAR(onset(110) - at10, 4800, 1);
  EXPECT_NEAR(onset(260) - at10, 12000, 1);
}

TEST(T246Unit, WidthZeroIsMonoAndWidthAboveHundredWidensTheHighsOnly) {
  T246Unit unit(48000.0, 32);
  T246Settings s = plain();
  s.width = 0;
  const std::vector<float> l = noise(9600, 0.2f, 3), r = noise(9600, 0.2f, 9);
  std::vector<float> ol(9600), orr(9600);
  unit.process(s, l.data(), r.data(), ol.data(), orr.data(), 9600);
  for (int k = 4800; k < 9600; ++k) ASSERT_EQ(ol[k], orr[k]);

  // With true stereo the side signal is real; at width 200 the highs keep a
  // side part and the lows lose theirs.
  const auto side_share = [&](float width, bool lows) {
    T246Unit u(48000.0, 32);
    T246Settings w = plain();
    w.trueStereo = true;
    w.width = width;
    const std::size_t n = 48000;
    const std::vector<float> a = noise(n, 0.2f, 5), b = noise(n, 0.2f, 11);
    std::vector<float> x(n), y(n);
    u.process(w, a.data(), b.data(), x.data(), y.data(), static_cast<int>(n));
    // Four one-poles at 40 Hz split off the lows.
    double side = 0, mid = 0;
    std::array<float, 4> sl{}, ml{};
    for (std::size_t k = 0; k < n; ++k) {
      float S = 0.5f * (x[k] - y[k]), M = 0.5f * (x[k] + y[k]);
      float s_low = S, m_low = M;
      for (int j = 0; j < 4; ++j) s_low = sl[j] += 0.0052f * (s_low - sl[j]), m_low = ml[j] += 0.0052f * (m_low - ml[j]);
      if (lows) S = s_low, M = m_low;
      else S -= s_low, M -= m_low;
      if (k > 24000) side += S * S, mid += M * M;
    }
    return side / mid;
  };
  EXPECT_LT(side_share(200, true), 0.3 * side_share(100, true));
  EXPECT_GT(side_share(200, false), 1.5 * side_share(100, false));
}

TEST(T246Unit, TrueStereoSwitchesThroughSilence) {
  T246Unit unit(48000.0, 32);
  T246Settings s = plain();
  const std::vector<float> l = noise(48000, 0.2f, 3), r = noise(48000, 0.2f, 4);
  std::vector<float> ol(48000), orr(48000);
  unit.process(s, l.data(), r.data(), ol.data(), orr.data(), 9600);
  s.trueStereo = true;
  unit.process(s, l.data() + 9600, r.data() + 9600, ol.data() + 9600, orr.data() + 9600, 4800);
  EXPECT_TRUE(unit.true_stereo());
  // The gain falls to 0 over 20 ms (960 samples) and rises again.
  int silent = -1;
  for (int k = 9600; k < 14400; ++k)
    if (ol[k] == 0.0f && orr[k] == 0.0f) silent = k;
  ASSERT_GT(silent, 9600 + 900);
  EXPECT_LT(silent, 9600 + 1000);
  EXPECT_LT(std::fabs(ol[silent - 10]), std::fabs(ol[9600]) + 0.2f);
  double after = 0;
  for (int k = 12000; k < 14400; ++k) after += ol[k] * ol[k];
  EXPECT_GT(after, 0.0);
}

TEST(T246Unit, NonFiniteInputCountsAsSilenceAndNothingPoisonsTheState) {
  const auto render = [](float first) {
    T246Unit unit(48000.0, 32);
    const T246Settings s = plain();
    std::vector<float> in(9600, 0.0f), ol(9600), orr(9600);
    in[0] = first;
    in[5000] = 0.25f;
    unit.process(s, in.data(), in.data(), ol.data(), orr.data(), 9600);
    return ol;
  };
  EXPECT_EQ(render(NAN), render(0.0f));
  // A sample far beyond any converter overflows the transformer: the unit
  // starts again from silence instead of staying silent.
  const std::vector<float> huge = render(3e38f);
  double after = 0;
  for (int k = 5000; k < 9600; ++k) after += std::fabs(huge[k]);
  EXPECT_GT(after, 0.0);
  for (float v : huge) ASSERT_TRUE(std::isfinite(v));
}

TEST(T246Unit, EveryProgramRendersFiniteBoundedOutputAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (int p = 0; p < 5; ++p) {
      T246Kind kind(rate);
      T246Settings s;
      s.program = static_cast<T246Program>(p);
      s.rt = 15, s.lf = 15, s.hf = p == 4 ? 10 : 9, s.ampl = 10;
      s.trueStereo = p % 2 == 1;
      kind.update(s, 2.5f);
      const std::vector<float> in = noise(static_cast<std::size_t>(rate / 2), 0.9f, 7 + p);
      float top = 0.0f;
      for (std::size_t i = 0; i < in.size() * 2; ++i) {
        const float x = i < in.size() ? in[i] : 0.0f;
        const StereoSample w = kind.process(x, 0.5f * x);
        ASSERT_TRUE(std::isfinite(w.left) && std::isfinite(w.right)) << rate << " " << p;
        top = std::max({top, std::fabs(w.left), std::fabs(w.right)});
      }
      EXPECT_LT(top, 8.0f) << rate << " " << p;
      EXPECT_GT(top, 0.01f) << rate << " " << p;
    }
  }
}

TEST(T246Unit, BuildsAndStaysFiniteAtTheEdgesOfTheEnginesRates) {
  for (float rate : {45.0f, 8000.0f, 768000.0f}) {
    T246Kind kind(rate);
    kind.update(T246Settings{}, 0.0f);
    bool finite = true;
    for (int i = 0; i < 256; ++i) {
      const StereoSample w = kind.process(i % 3 ? 0.3f : -0.3f, 0.1f);
      finite = finite && std::isfinite(w.left) && std::isfinite(w.right);
    }
    EXPECT_TRUE(finite) << rate;
  }
}

// At a few hundred hertz the output equaliser's corners (40 to 378 Hz) lie
// near or above the Nyquist frequency; one click must still die away.
TEST(T246Unit, AClickDiesAwayInEveryProgramAtTheLowestRates) {
  for (float rate : {45.0f, 600.0f, 700.0f}) {
    for (int p = 0; p < 5; ++p) {
      T246Kind kind(rate);
      T246Settings s;
      s.program = static_cast<T246Program>(p);
      kind.update(s, 0.0f);
      const auto n = static_cast<std::size_t>(8.0f * rate);
      std::vector<float> y(n);
      for (std::size_t i = 0; i < n; ++i) y[i] = kind.process(i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f).left;
      EXPECT_LT(tonewright::fx::testing::peak(y), 1.0f) << rate << " " << p;
      EXPECT_GT(tonewright::fx::testing::peak(y), 1e-3f) << rate << " " << p;
      // The last second holds no more than the storage hiss.
      EXPECT_LT(tonewright::fx::testing::rms(y, n - static_cast<std::size_t>(rate), n), 1e-4) << rate << " " << p;
    }
  }
}

TEST(T246Unit, TheStripsWarmFractionComesBackAsTheCoresAmount) {
  T246Kind kind(48000.0f);
  for (float w : {0.0f, 0.3f, 0.75f, 1.0f}) {
    kind.update(T246Settings{}, 0.15f + 2.35f * w * w);
    EXPECT_NEAR(kind.unit().machine(0).warm_amount(), w, 1e-6) << w;
    EXPECT_NEAR(kind.unit().machine(1).warm_amount(), w, 1e-6) << w;
  }
  kind.update(T246Settings{}, 0.0f);  // the strip's vintage switch off
  EXPECT_EQ(kind.unit().machine(0).warm_amount(), 0.0);
}

TEST(T246Unit, ProcessingAndSettingChangesAllocateNothing) {
  T246Kind kind(48000.0f);
  T246Settings s;
  tonewright::fx::testing::AllocationWatch watch;  // from the very first block on
  for (int block = 0; block < 400; ++block) {
    s.program = static_cast<T246Program>(block / 40 % 5);
    s.trueStereo = block / 25 % 2 == 1;
    s.sixteenBit = block / 15 % 2 == 0;
    s.width = block % 3 == 0 ? 150.0f : 100.0f;
    s.lowpass = block % 8;
    s.delay = block * 3;
    s.transformer = block % 5 != 0;
    kind.update(s, block % 2 ? 1.0f : 0.0f);
    for (int i = 0; i < 64; ++i) kind.process(0.1f * (i % 7), -0.05f);
  }
  kind.reset();
  EXPECT_EQ(watch.count(), 0u);
}

}  // namespace
}  // namespace caverla::t246

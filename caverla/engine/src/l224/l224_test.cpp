#include "caverla/engine/src/l224/l224.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::l224 {
namespace {

using tonewright::fx::testing::decay_time_60;
using tonewright::fx::testing::rms;

constexpr float kRate = 48000.0f;

L224Settings settings(int program, bool tank) {
  L224Settings s;
  s.program = static_cast<L224Program>(program);
  s.tank = tank;
  s.predelayMs = 0;
  s.treble = 0;
  s.bass = 0;
  return s;
}

std::vector<float> render(L224Engine& unit, std::size_t n, const std::vector<float>& input = {1.0f},
                          std::vector<float>* right = nullptr, float side = 1.0f) {
  std::vector<float> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = i < input.size() ? input[i] : 0.0f;
    const StereoSample y = unit.process(x, side * x);
    out.push_back(y.left);
    if (right) right->push_back(y.right);
  }
  return out;
}

std::vector<float> noise(std::size_t n, unsigned seed, float level = 0.3f) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-level, level);
  std::vector<float> x(n);
  for (float& v : x) v = u(rng);
  return x;
}

// Mean power of x's spectrum between lo and hi Hz (a direct transform at 40 points).
double band_power(const std::vector<float>& x, double lo, double hi) {
  double sum = 0.0;
  for (int k = 0; k < 40; ++k) {
    const double f = lo + (hi - lo) * (k + 0.5) / 40.0;
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double ph = 2.0 * M_PI * f * double(i) / kRate;
      re += x[i] * std::cos(ph);
      im += x[i] * std::sin(ph);
    }
    sum += re * re + im * im;
  }
  return sum / 40.0;
}

TEST(L224Engine, RunsAtAReducedRateWithItsConverterBand) {
  const std::tuple<float, int, float> cases[] = {
      {48000, 0, 20480}, {48000, 1, 10240}, {48000, 2, 10240}, {16000, 0, 16000}, {192000, 0, 20480}};
  for (const auto& [rate, mode, internal] : cases) {
    L224Engine unit(rate);
    L224Settings s;
    s.rate = static_cast<std::uint8_t>(mode);
    unit.update(l224_params(s, 0.0f));
    EXPECT_EQ(unit.internal_rate(), internal) << rate << " " << mode;
  }
  // The band above 6 kHz against the band below 3 kHz: the native converter
  // passes up to 9 kHz, lo-fi stops at 4.5 kHz, alias leaves its filters open
  // so the half-rate images come through.
  auto top = [](int mode) {
    L224Settings s = settings(4, false);
    s.rate = static_cast<std::uint8_t>(mode);
    s.timeS = 0.5f;
    L224Engine unit(kRate);
    unit.update(l224_params(s, 0.0f));
    const auto out = render(unit, 8192);
    return band_power(out, 6000, 8000) / band_power(out, 500, 3000);
  };
  const double native = top(0), lofi = top(1), alias = top(2);
  EXPECT_GT(native, 0.01);
  EXPECT_LT(lofi, 0.01 * native);
  EXPECT_GT(alias, 30.0 * lofi);
}

TEST(L224Engine, DecayFollowsTheTimeInBothStructures) {
  const std::tuple<int, bool, float> cases[] = {{4, false, 2.6f}, {0, false, 1.2f}, {1, false, 4.0f},
                                                {5, false, 0.8f}, {4, true, 2.0f}, {2, true, 3.5f}};
  for (const auto& [program, tank, time] : cases) {
    L224Settings s = settings(program, tank);
    s.timeS = time;
    s.sixteenBit = false;
    L224Engine unit(kRate);
    unit.update(l224_params(s, 0.0f));
    // A steady input, so the tank's level gate stays open while we measure.
    std::vector<float> in = noise(static_cast<std::size_t>(kRate * 0.5f), 1);
    const auto out = render(unit, static_cast<std::size_t>(kRate * (0.6f + 0.5f * time)), in);
    EXPECT_NEAR(decay_time_60(out, kRate, 24000, -3.0, -25.0), time, 0.2 * time)
        << program << " " << tank << " " << time;
  }
}

TEST(L224Engine, PreDelayShiftsTheResponse) {
  auto response = [](float predelay, int program) {
    L224Settings s = settings(program, false);
    s.predelayMs = predelay;
    L224Engine unit(kRate);
    unit.update(l224_params(s, 0.0f));
    return render(unit, 9600);
  };
  auto lag = [](const std::vector<float>& a, const std::vector<float>& b) {
    int best = 0;
    double top = -1e300;
    for (int k = 0; k < 1200; ++k) {
      double sum = 0.0;
      for (std::size_t i = 0; i + k < b.size(); ++i) sum += double(a[i]) * b[i + k];
      if (sum > top) top = sum, best = k;
    }
    return best;
  };
  // Read after the write: P samples of pre-delay delay by P - 1, within a
  // sample of the internal rate's grid.
  EXPECT_NEAR(lag(response(0, 1), response(10, 1)), 479, 2);
  // Program 1 carries 9.3 ms of its own.
  const auto own = response(0, 0);
  std::size_t first = 0;
  while (first < own.size() && std::fabs(own[first]) < 1e-6f) ++first;
  EXPECT_GT(first, static_cast<std::size_t>(0.0093f * kRate));
}

TEST(L224Engine, ProgramChangesAreImmediateWhenFreshAndFadeOtherwise) {
  L224Engine unit(kRate);
  L224Settings s = settings(4, false);
  unit.update(l224_params(s, 0.0f));
  s.program = L224Program::P1;
  unit.update(l224_params(s, 0.0f));
  EXPECT_EQ(unit.program(), 0);
  EXPECT_FALSE(unit.fading());
  render(unit, 24000, noise(24000, 2));
  for (auto change : {0, 1, 2}) {
    if (change == 0) s.program = L224Program::P3;
    if (change == 1) s.rate = 1;
    if (change == 2) s.tank = true;
    unit.update(l224_params(s, 0.0f));
    EXPECT_TRUE(unit.fading()) << change;
    const auto out = render(unit, 960, noise(960, 3));
    // Through silence: the last milliseconds before the switch are far below the first.
    EXPECT_LT(rms(out, 400, 480), 0.3 * rms(out, 0, 240)) << change;
    render(unit, 24000, noise(24000, 4));
  }
  EXPECT_EQ(unit.program(), 2);
  EXPECT_EQ(unit.internal_rate(), 10240.0f);
  EXPECT_TRUE(unit.tank());
}

TEST(L224Engine, ShorterWordsQuantiseCoarserAndFloatMemoryNotAtAll) {
  auto run = [](std::uint8_t bits, bool sixteen) {
    L224Settings s = settings(4, false);
    s.bits = bits;
    s.sixteenBit = sixteen;
    L224Engine unit(kRate);
    unit.update(l224_params(s, 0.0f));
    return render(unit, 24000, noise(2400, 5, 0.1f));
  };
  const auto clean = run(16, false);
  auto error = [&](const std::vector<float>& x) {
    std::vector<float> d(x.size());
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = x[i] - clean[i];
    return rms(d, 0, d.size());
  };
  const double e16 = error(run(16, true)), e12 = error(run(12, true)), e8 = error(run(8, true));
  EXPECT_GT(e16, 0.0);
  EXPECT_GT(e12, 4.0 * e16);
  EXPECT_GT(e8, 4.0 * e12);
  EXPECT_EQ(error(run(8, false)), 0.0);  // float memory ignores the word length
}

TEST(L224Engine, TrebleDarkensTheTail) {
  auto brightness = [](float treble) {
    L224Settings s = settings(4, false);
    s.treble = treble;
    s.timeS = 1.0f;
    s.sixteenBit = false;
    L224Engine unit(kRate);
    unit.update(l224_params(s, 0.0f));
    const auto out = render(unit, 36000);
    const std::vector<float> tail(out.begin() + 24000, out.end());
    return band_power(tail, 3000, 6000) / band_power(tail, 200, 1000);
  };
  const double bright = brightness(0), middle = brightness(64), dark = brightness(128);
  EXPECT_GT(bright, 3.0 * middle);
  EXPECT_GT(middle, 3.0 * dark);
}

TEST(L224Engine, FreezeHoldsBothStructures) {
  for (bool tank : {false, true}) {
    L224Settings s = settings(2, tank);
    s.timeS = 0.6f;
    L224Engine unit(kRate);
    unit.update(l224_params(s, 0.0f));
    render(unit, 9600, noise(9600, 6));
    s.freeze = true;
    unit.update(l224_params(s, 0.0f));
    render(unit, 2400);
    const auto out = render(unit, 144000, noise(144000, 7));
    const double early = rms(out, 0, 9600), late = rms(out, 134400, 144000);
    EXPECT_GT(early, 1e-3) << tank;
    EXPECT_NEAR(20.0 * std::log10(late / early), 0.0, 2.0) << tank;
  }
}

TEST(L224Engine, TheSideReachesTheTapsOnlyWithStereoInput) {
  for (bool stereo : {false, true}) {
    L224Settings s = settings(3, false);
    s.stereoIn = stereo;
    L224Engine unit(kRate);
    unit.update(l224_params(s, 0.0f));
    const auto out = render(unit, 9600, {1.0f}, nullptr, -1.0f);
    EXPECT_EQ(rms(out, 0, out.size()) > 1e-5, stereo);
  }
}

TEST(L224Engine, EveryProgramStaysFiniteAndBoundedAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (int program = 0; program < 6; ++program) {
      for (int variant = 0; variant < 3; ++variant) {
        L224Settings s = settings(program, variant == 1);
        s.timeS = 30;
        s.size = 128;
        s.diffusion = 128;
        s.stereoIn = true;
        s.rate = static_cast<std::uint8_t>(variant);
        s.bits = variant == 2 ? 8 : 16;
        L224Engine unit(rate);
        unit.update(l224_params(s, variant == 0 ? 2.5f : 0.0f));
        const auto x = noise(static_cast<std::size_t>(rate / 10), 8, 1.0f);
        float peak = 0.0f;
        bool finite = true;
        for (std::size_t i = 0; i < static_cast<std::size_t>(rate / 2); ++i) {
          const float in = i < x.size() ? x[i] : 0.0f;
          const StereoSample y = unit.process(in, 0.3f * in);
          finite = finite && std::isfinite(y.left) && std::isfinite(y.right);
          peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
        }
        EXPECT_TRUE(finite) << rate << " " << program << " " << variant;
        EXPECT_LT(peak, 16.0f) << rate << " " << program << " " << variant;
      }
    }
  }
}

TEST(L224Catalogue, ListsTheProgramsAndTheVoices) {
  const auto c = l224_catalogue();
  const auto& programs = c.find("programs")->as_array();
  ASSERT_EQ(programs.size(), 6u);
  EXPECT_EQ(programs[0].find("id")->as_string(), "1");
  EXPECT_EQ(programs[0].find("name")->as_string(), "Program 1");
  EXPECT_EQ(programs[0].find("note")->as_string(), "4 taps \xC2\xB7 0.75 s \xC2\xB7 damp 44 % \xC2\xB7 A 0x0C / B 0x10");
  EXPECT_EQ(programs[5].find("note")->as_string(), "8 taps \xC2\xB7 1.45 s \xC2\xB7 damp 36 % \xC2\xB7 A 0x00 / B 0xFF");
  const auto& presets = c.find("presets")->as_array();
  ASSERT_EQ(presets.size(), 10u);
  EXPECT_EQ(presets[0].find("name")->as_string(), "L224 Init");
  EXPECT_EQ(presets[0].find("program")->as_string(), "3");
  EXPECT_EQ(presets[9].find("name")->as_string(), "L224 Infinite");
  EXPECT_EQ(presets[9].find("program")->as_string(), "6");
  const auto* voice = presets[4].find("voice");
  EXPECT_EQ(voice->find("preset")->as_string(), "L224 Long Hall");
  EXPECT_NEAR(voice->find("timeS")->as_double(), 2.3, 1e-6);
  EXPECT_EQ(voice->find("bits")->as_double(), 16.0);
  EXPECT_EQ(voice->find("sixteenBit")->as_bool(), true);
}

}  // namespace
}  // namespace caverla::l224

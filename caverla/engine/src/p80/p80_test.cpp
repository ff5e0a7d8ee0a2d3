#include "caverla/engine/src/p80/p80.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "caverla/engine/src/p80/programs.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::p80 {
namespace {

using tonewright::fx::testing::decay_time_60;
using tonewright::fx::testing::rms;
using tonewright::fx::testing::tone_amplitude;

constexpr float kRate = 48000.0f;

P80Settings plain(std::uint8_t algorithm) {
  P80Settings s = p80_algorithm_voicing(algorithm);
  s.spin = 0;  // no modulation: the tank is time-invariant
  s.preDelayMs = 0;
  s.width = 100;
  return s;
}

std::vector<float> render(P80Engine& unit, std::size_t n, const std::vector<float>& input = {1.0f},
                          std::vector<float>* right = nullptr) {
  std::vector<float> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float x = i < input.size() ? input[i] : 0.0f;
    const StereoSample y = unit.process(x, x);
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

std::vector<float> sine(std::size_t n, float hz, float level = 0.3f) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = level * std::sin(6.2831853f * hz * static_cast<float>(i) / kRate);
  return x;
}

TEST(P80Engine, DecayFollowsTheMidTimeInThePlainAlgorithms) {
  const std::pair<std::uint8_t, float> cases[] = {{0, 1.5f}, {1, 2.5f}, {4, 3.0f}, {4, 1.0f}};
  for (const auto& [algorithm, time] : cases) {
    P80Settings s = plain(algorithm);
    s.lowRt = s.midRt = time;
    s.rtHc = 20000;
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    const auto out = render(unit, static_cast<std::size_t>(kRate * (0.4f + 0.5f * time)));
    EXPECT_NEAR(decay_time_60(out, kRate, 9600, -3.0, -25.0), time, 0.2 * time) << int(algorithm) << " " << time;
  }
  // Below the crossover the low time rules: a long low time keeps the bass.
  auto bass_share = [](float low, float mid) {
    P80Settings s = plain(4);
    s.lowRt = low;
    s.midRt = mid;
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    const auto out = render(unit, 96000);
    const std::vector<float> tail(out.begin() + 48000, out.end());
    return tone_amplitude(tail, 150, kRate, 0, tail.size()) / tone_amplitude(tail, 3000, kRate, 0, tail.size());
  };
  EXPECT_GT(bass_share(6.0f, 1.0f), 20.0 * bass_share(1.0f, 6.0f));
}

TEST(P80Engine, PreDelayShiftsTheWholeResponse) {
  auto response = [](float ms) {
    P80Settings s = plain(0);
    s.preDelayMs = ms;
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    return render(unit, 12000);
  };
  const auto a = response(0), b = response(10), c = response(5000);
  // Read after the write: D samples of pre-delay delay by D - 1.
  // (10 ms is 479.99998 samples in single precision.)
  for (std::size_t i = 0; i + 479 < b.size(); ++i) ASSERT_NEAR(b[i + 479], a[i], 1e-5f) << i;
  for (std::size_t i = 0; i < 479; ++i) ASSERT_EQ(b[i], 0.0f);
  // 1365 ms is the longest.
  const auto d = response(1365);
  EXPECT_EQ(c, d);
}

TEST(P80Engine, InfiniteWithFullFeedbackNeitherAddsNorLoses) {
  for (float size : {0.0f, 100.0f}) {
    P80Settings s = plain(0);
    s.size = size;
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    render(unit, 4800, noise(4800, 1));
    s.infinite = true;
    unit.update(s, 0.0f);
    const auto out = render(unit, 480000, noise(480000, 2));  // the input is shut
    const double first = rms(out, 48000, 96000), last = rms(out, 432000, 480000);
    EXPECT_GT(first, 1e-3) << size;
    EXPECT_NEAR(20.0 * std::log10(last / first), 0.0, 0.1) << size;
  }
}

TEST(P80Engine, SizeSetsTheLoop) {
  // Frozen at full feedback the tank's content circulates: the output's
  // autocorrelation peaks near the loop's length, t12 - t0 samples (a little
  // later, for the voices' allpasses), and the loop scales with the size.
  std::vector<int> lags;
  for (float size : {0.0f, 100.0f}) {
    P80Settings s = plain(0);
    s.size = size;
    s.diffusion = 0;
    s.infinite = true;
    P80Engine unit(kRate);
    unit.update(p80_params(p80_algorithm_voicing(0)), 0.0f);
    render(unit, 2400, noise(2400, 3));
    unit.update(s, 0.0f);
    const double period = size == 0 ? 7773 - 420 : 55520 - 3000;
    const auto out = render(unit, static_cast<std::size_t>(3.2 * period));
    int best = 0;
    double top = -1e300;
    for (int lag = static_cast<int>(0.96 * period); lag < static_cast<int>(1.1 * period); ++lag) {
      double sum = 0.0;
      for (std::size_t i = 0; i + lag < out.size(); i += 4) sum += double(out[i]) * out[i + lag];
      if (sum > top) top = sum, best = lag;
    }
    EXPECT_NEAR(best, period, 0.04 * period) << size;
    lags.push_back(best);
  }
  EXPECT_NEAR(double(lags[1]) / lags[0], 52520.0 / 7353.0, 0.01 * 52520.0 / 7353.0);
}

TEST(P80Engine, NoMasterFeedbackPassesTheInputOnce) {
  P80Settings s = plain(4);
  s.masterFbk = 0;
  P80Engine unit(kRate);
  unit.update(s, 0.0f);
  const auto out = render(unit, 96000);
  EXPECT_GT(rms(out, 0, 24000), 1e-4);
  EXPECT_LT(rms(out, 72000, 96000), 1e-9 * rms(out, 0, 24000));
}

TEST(P80Engine, TheStripsWarmFractionComesBack) {
  // The layer's warmth is 0.15 + 2.35 w^2; the unit works from w itself.
  for (float w : {0.0f, 0.1f, 0.37f, 0.5f, 0.83f, 1.0f}) {
    P80Engine unit(kRate);
    unit.update(plain(4), 0.15f + 2.35f * w * w);
    EXPECT_NEAR(unit.warm_fraction(), w, 1e-5f) << w;
  }
  P80Engine off(kRate);
  off.update(plain(4), 0.0f);
  EXPECT_EQ(off.warm_fraction(), 0.0f);
}

TEST(P80Engine, WarmthSaturatesOnlyAboveTheLowestSetting) {
  auto run = [](float warmth) {
    P80Settings s = plain(4);
    P80Engine unit(kRate);
    unit.update(s, warmth);
    return render(unit, 9600, noise(4800, 1, 0.9f));
  };
  EXPECT_EQ(run(0.0f), run(0.15f));
  EXPECT_NE(run(0.0f), run(2.5f));
}

TEST(P80Blocks, InverseTapsRiseAcrossTheGateSpan) {
  auto run = [](float gate_ms, float attack) {
    P80Settings s = plain(3);
    s.attack = attack;
    s.gateMs = gate_ms;
    s.infinite = true;  // the tank shuts; the taps after it are all that sounds
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    return render(unit, 40000);
  };
  // Where 99 % of the energy has arrived: just after the last tap.
  auto end_of = [](const std::vector<float>& x) {
    double total = 0.0, sum = 0.0;
    for (float v : x) total += double(v) * v;
    for (std::size_t i = 0; i < x.size(); ++i) {
      sum += double(x[i]) * x[i];
      if (sum >= 0.99 * total) return static_cast<double>(i);
    }
    return static_cast<double>(x.size());
  };
  // The last tap sits at 0.99287 of the span: the sound ends there, plus the
  // diffusers' ring.
  for (float gate : {250.0f, 500.0f, 700.0f}) {
    const double span = gate * 48.0, end = end_of(run(gate, 0));
    EXPECT_GT(end, 0.93 * span) << gate;
    EXPECT_LT(end, span + 2000.0) << gate;
  }
  // Gains rise steeply at attack 0 (third power of the tap number), gently at 100.
  auto rise = [&](float attack) {
    const auto x = run(500, attack);
    return rms(x, 18000, 24000) / rms(x, 0, 6000);
  };
  EXPECT_GT(rise(0), 30.0 * rise(100));
  EXPECT_GT(rise(100), 1.0);
}

TEST(P80Blocks, TheEchoNetworkRepeatsWithItsFeedback) {
  P80Settings s = plain(5);
  s.depth = 0;  // no wobble
  s.echoMs = 100;
  s.modFbk = 50;
  s.toneHz = 20000;
  s.spread = 50;
  P80Engine unit(kRate);
  unit.update(s, 0.0f);
  std::vector<float> right;
  const auto out = render(unit, 24000, {1.0f}, &right);
  auto area = [](const std::vector<float>& x, std::size_t a, std::size_t b) {
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) sum += x[i];
    return sum;
  };
  const double gain = 1.2302688;
  EXPECT_NEAR(out[0], 0.15 * gain, 1e-6);  // the dry share
  EXPECT_NEAR(area(out, 4790, 4810) / gain, 1.0, 1e-3);
  EXPECT_NEAR(area(out, 9590, 9620) / gain, 0.5, 1e-3);
  EXPECT_NEAR(area(out, 14390, 14430) / gain, 0.25, 1e-3);
  EXPECT_NEAR(area(out, 100, 4790), 0.0, 1e-6);
}

TEST(P80Blocks, TheGlideShiftsThePitch) {
  for (float semitones : {12.0f, 7.0f}) {
    P80Settings s = plain(6);
    s.pitch = semitones;
    s.depth = 100;  // the tank hears only the shifted signal
    s.modFbk = 0;
    s.masterFbk = 0;
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    const auto out = render(unit, 48000, sine(48000, 400.0f));
    const double up = 400.0 * std::pow(2.0, semitones / 12.0);
    EXPECT_GT(tone_amplitude(out, up, kRate, 24000, 48000), 5.0 * tone_amplitude(out, 400, kRate, 24000, 48000))
        << semitones;
  }
}

TEST(P80Blocks, TheChorusMovesWithItsDepth) {
  // A steady tone through the chorus: with depth its voices' delays sweep and
  // the level beats; without, it stays put.
  auto swing_db = [](float depth) {
    P80Settings s = plain(7);
    s.depth = depth;
    s.rateHz = 3;
    s.modFbk = 0;
    s.masterFbk = 0;
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    const auto out = render(unit, 96000, sine(96000, 4000.0f));
    double lo = 1e9, hi = 0;
    for (std::size_t i = 24000; i + 480 <= out.size(); i += 480) {
      const double r = rms(out, i, i + 480);
      lo = std::min(lo, r), hi = std::max(hi, r);
    }
    return 20.0 * std::log10(hi / lo);
  };
  EXPECT_LT(swing_db(0), 1.0);
  EXPECT_GT(swing_db(100), 3.0);
}

TEST(P80Blocks, ResonatorsRingAtTheirTunings) {
  // Res1 tunes harmonics of 110 Hz; Res2 a chord on it (1, 5/4, 3/2, 2, 3, 4).
  const std::pair<std::uint8_t, std::vector<double>> cases[] = {{8, {110, 220, 330}}, {9, {110, 137.5, 165}}};
  for (const auto& [algorithm, peaks] : cases) {
    P80Settings s = plain(algorithm);
    s.depth = 100;
    s.resonance = 99;
    s.toneHz = 20000;
    s.masterFbk = 0;
    P80Engine unit(kRate);
    unit.update(s, 0.0f);
    const auto out = render(unit, 48000, noise(48000, 2));
    for (double f : peaks) {
      const double on = tone_amplitude(out, f, kRate, 12000, 48000);
      const double off =
          0.5 * (tone_amplitude(out, f * 0.96, kRate, 12000, 48000) + tone_amplitude(out, f * 1.04, kRate, 12000, 48000));
      EXPECT_GT(on, 3.0 * off) << int(algorithm) << " " << f;
    }
  }
}

TEST(P80Engine, EveryAlgorithmStaysFiniteAndBoundedAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (std::uint8_t algorithm = 0; algorithm < 10; ++algorithm) {
      P80Settings s = p80_algorithm_voicing(algorithm);
      s.size = 100;
      s.lowRt = s.midRt = 60;
      s.modFbk = 100;
      s.resonance = 100;
      s.depth = 100;
      s.spin = 100;
      s.pitch = -12;
      P80Engine unit(rate);
      unit.update(s, 2.5f);
      const auto x = noise(static_cast<std::size_t>(rate / 10), 3, 1.0f);
      float peak = 0.0f;
      bool finite = true;
      for (std::size_t i = 0; i < static_cast<std::size_t>(rate / 2); ++i) {
        const float in = i < x.size() ? x[i] : 0.0f;
        const StereoSample y = unit.process(in, -in);
        finite = finite && std::isfinite(y.left) && std::isfinite(y.right);
        peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
      }
      EXPECT_TRUE(finite) << rate << " " << int(algorithm);
      EXPECT_LT(peak, 40.0f) << rate << " " << int(algorithm);
    }
  }
}

TEST(P80Programs, RebuildEachProgramFromItsAlgorithmNameAndLabel) {
  const auto concert = p80_program_settings("Concert Hall");
  ASSERT_TRUE(concert);
  P80Settings want = p80_algorithm_voicing(4);
  want.lowRt = 5.0f;
  want.midRt = 4.0f;
  want.preset = "Concert Hall";
  EXPECT_EQ(*concert, want);

  const auto room = p80_program_settings("Small Room");
  ASSERT_TRUE(room);
  EXPECT_EQ(room->size, 30);
  EXPECT_EQ(room->lowRt, 0.8f);
  EXPECT_EQ(room->midRt, 0.7f);
  EXPECT_EQ(room->preDelayMs, 10);
  EXPECT_EQ(room->rtHc, 7000);
  EXPECT_EQ(room->diffusion, 70);
  EXPECT_EQ(room->spin, 12);
  EXPECT_EQ(room->algorithm, 1);

  const auto freeze = p80_program_settings("Freez 2 of 8");
  ASSERT_TRUE(freeze);
  EXPECT_TRUE(freeze->infinite);
  EXPECT_EQ(freeze->lowRt, 6.0f);
  EXPECT_EQ(freeze->midRt, 5.0f);
  EXPECT_EQ(freeze->spin, 90);
  EXPECT_EQ(freeze->modFbk, 55);
  EXPECT_EQ(freeze->algorithm, 6);

  const auto tunnel = p80_program_settings("IntoTunnel");
  ASSERT_TRUE(tunnel);
  EXPECT_EQ(tunnel->resonance, 70);
  EXPECT_EQ(tunnel->toneHz, 4500);
  EXPECT_EQ(tunnel->rateHz, 1.8f);
  EXPECT_EQ(tunnel->depth, 70);
  EXPECT_EQ(tunnel->spin, 80);
  EXPECT_GE(tunnel->midRt, 3.0f);
  EXPECT_GE(tunnel->size, 60.0f);

  const auto vox = p80_program_settings("Vox Plate");
  ASSERT_TRUE(vox);
  EXPECT_EQ(vox->size, 32);
  EXPECT_EQ(vox->lowRt, 2.0f);
  EXPECT_EQ(vox->midRt, 2.5f);
  EXPECT_EQ(vox->crossover, 300);
  EXPECT_EQ(vox->rtHc, 9000);
  EXPECT_EQ(vox->diffusion, 72);
  EXPECT_EQ(vox->preDelayMs, 6);
  EXPECT_EQ(vox->spread, 85);
  EXPECT_EQ(vox->spin, 8);

  EXPECT_FALSE(p80_program_settings("small room"));
  EXPECT_FALSE(p80_program_settings("Small Room "));
  EXPECT_FALSE(p80_program_settings(""));
  for (const P80Program& row : p80_programs()) ASSERT_TRUE(p80_program_settings(row.name)) << row.name;
}

TEST(P80Catalogue, ListsTheAlgorithmsAndEveryProgram) {
  const auto c = p80_catalogue();
  const auto& algorithms = c.find("algorithms")->as_array();
  ASSERT_EQ(algorithms.size(), 10u);
  const unsigned counts[10] = {25, 38, 1, 7, 16, 50, 18, 35, 6, 4};
  for (unsigned a = 0; a < 10; ++a) {
    EXPECT_EQ(algorithms[a].find("index")->as_unsigned(), a);
    EXPECT_EQ(algorithms[a].find("programs")->as_unsigned(), counts[a]) << a;
    EXPECT_EQ(algorithms[a].find("short")->as_string(), algorithms[a].find("name")->as_string());
  }
  EXPECT_EQ(algorithms[6].find("name")->as_string(), "Glide>Hall");
  EXPECT_EQ(algorithms[2].find("voicing")->find("infinite")->as_bool(), true);
  const auto& programs = c.find("programs")->as_array();
  ASSERT_EQ(programs.size(), 200u);
  const auto& p = programs[169];
  EXPECT_EQ(p.find("name")->as_string(), "Concert Hall");
  EXPECT_EQ(p.find("alg")->as_unsigned(), 4u);
  EXPECT_EQ(p.find("algName")->as_string(), "Concert Hall");
  EXPECT_EQ(p.find("parks")->as_string(), "Decay");
  EXPECT_EQ(p.find("bank")->as_unsigned(), 4u);
  EXPECT_EQ(p.find("program")->as_unsigned(), 20u);
  EXPECT_EQ(p.find("voice")->find("midRt")->as_double(), 4.0);
  EXPECT_EQ(programs[0].find("name")->as_string(), "Prime Blue");
  EXPECT_EQ(programs[199].find("program")->as_unsigned(), 50u);
  EXPECT_EQ(programs[107].find("name")->as_string(), "Env  Notches");
}

}  // namespace
}  // namespace caverla::p80

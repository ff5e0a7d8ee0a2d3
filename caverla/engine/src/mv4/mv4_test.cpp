#include "caverla/engine/src/mv4/mv4.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "caverla/engine/src/mv4/programs.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::mv4 {
namespace {

using tonewright::fx::testing::decay_time_60;
using tonewright::fx::testing::rms;

constexpr float kRate = 48000.0f;
using Bytes = std::array<std::uint8_t, 17>;

Mv4Params params(std::uint8_t algorithm, Bytes p, std::uint8_t bits = 16) {
  Mv4Params m;
  m.algorithm = algorithm;
  m.p = p;
  m.bits = bits;
  return m;
}

std::vector<float> render(Mv4Engine& unit, std::size_t n, const std::vector<float>& input = {0.5f},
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

// The reverb bytes: decay, input low-pass (127: open), pre-delay 0, pre-delay
// mix 100, density, diffusion, no damping, no gate, no swirl, mix 100.
Bytes reverb_bytes(std::uint8_t decay, std::uint8_t density = 80, std::uint8_t diffusion = 80) {
  return {decay, 127, 0, 100, density, diffusion, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0};
}

TEST(Mv4Engine, DecayFollowsTheDecayByteInEveryTankAlgorithm) {
  // The ring loses 60 dB when the decay gain has acted 3 / -log10(d) times
  // per mean stage time (at the unit's own rate).
  const double mean_loop[4] = {60569.0 / 7, 54651.0 / 5, 16619.0 / 7, 28089.0 / 5};
  for (int a = 2; a <= 5; ++a) {
    for (std::uint8_t v : {50, 77}) {
      Mv4Engine unit(kRate);
      unit.update(params(static_cast<std::uint8_t>(a), reverb_bytes(v), 32));
      const double d = (((std::min<int>(v, 99) * 328) >> 7) & 254) / 256.0;
      const double t60 = 3.0 * mean_loop[a - 2] / 46875.0 / -std::log10(d);
      const auto out = render(unit, static_cast<std::size_t>(kRate * (0.5 + 0.5 * t60)));
      EXPECT_NEAR(decay_time_60(out, kRate, 9600, -3.0, -25.0), t60, 0.2 * t60) << a << " " << int(v);
    }
  }
}

TEST(Mv4Engine, PreDelayDelaysTheReverbByItsSamplesAndMixesTheDry) {
  auto onset = [](std::uint8_t ms, std::uint8_t mix) {
    Bytes p = reverb_bytes(50);
    p[2] = ms;
    p[3] = mix;
    Mv4Engine unit(kRate);
    unit.update(params(3, p, 32));
    const auto out = render(unit, 24000);
    for (std::size_t i = 0; i < out.size(); ++i)
      if (out[i] != 0.0f) return static_cast<long>(i);
    return -1L;
  };
  // Read before the write: 0 ms still delays by one sample; 10 ms is 469
  // samples at the unit's rate, 480 at the host's.
  EXPECT_EQ(onset(0, 100), 1);
  EXPECT_EQ(onset(10, 100), 480);
  EXPECT_EQ(onset(255, 100), 12240);
  // With the mix at 0 the reverb hears the input at once.
  EXPECT_EQ(onset(10, 0), 0);
}

TEST(Mv4Engine, WithoutDensityAndDiffusionTheAllpassesAreDelays) {
  Bytes p{};
  p[0] = 50;
  Mv4Engine unit(kRate);
  unit.update(params(3, p, 32));
  const auto out = render(unit, 9600);
  std::size_t first = 0;
  while (first < out.size() && out[first] == 0.0f) ++first;
  // The shortest way out (the pre-delay mix at 0 sends the input on at once):
  // the four input diffusers, then the last stage's two diffusers, whose
  // written value is heard at once.
  auto at = [](std::uint32_t d) { return mv4_scaled(d, kRate); };
  EXPECT_EQ(first, at(142) + at(354) + at(602) + at(1242) + at(2145) + at(1664));
}

TEST(Mv4Engine, TheGateIsKeyedByTheInputAndHoldsAndReleasesAsSet) {
  auto gain = [](std::uint8_t gate, std::uint8_t hold, std::uint8_t release) {
    auto run = [&](std::uint8_t g) {
      Bytes p = reverb_bytes(90);
      p[9] = g;
      p[10] = hold;
      p[11] = release;
      Mv4Engine unit(kRate);
      unit.update(params(2, p, 32));
      return render(unit, 96000, noise(9600, 1, 0.05f));
    };
    const auto gated = run(gate), open = run(0);
    std::vector<float> g(gated.size(), -1.0f);
    for (std::size_t i = 0; i < g.size(); ++i)
      if (std::fabs(open[i]) > 1e-5f) g[i] = gated[i] / open[i];
    return g;
  };
  auto closing = [](const std::vector<float>& g, float level) {
    for (std::size_t i = 9600; i < g.size(); ++i)
      if (g[i] >= 0.0f && g[i] <= level) return static_cast<double>(i);
    return static_cast<double>(g.size());
  };
  const auto quick = gain(50, 0, 0), held = gain(50, 25, 0), slow = gain(50, 0, 7);
  // While the input plays the gate is open.
  for (std::size_t i = 2000; i < 9600; i += 37) ASSERT_NEAR(quick[i], 1.0f, 1e-5f) << i;
  // A hold of 25 is half a second longer.
  EXPECT_NEAR(closing(held, 0.5f) - closing(quick, 0.5f), 0.5 * kRate, 0.005 * kRate);
  // Release 0 falls from full to nothing in 0.128 s, release 7 in 0.280 s.
  EXPECT_NEAR(closing(quick, 0.01f) - closing(quick, 0.99f), 0.98 * 0.128 * kRate, 0.004 * kRate);
  EXPECT_NEAR(closing(slow, 0.01f) - closing(slow, 0.99f), 0.98 * 0.280 * kRate, 0.004 * kRate);
}

TEST(Mv4Engine, TheSwirlMovesAtItsRateAndDepth) {
  // A steady tone into the ring: the swirled read of the last stage makes the
  // level of the tail beat at the swirl's rate, and the more the deeper.
  auto envelope = [](std::uint8_t swirl) {
    Bytes p = reverb_bytes(50);
    p[13] = swirl;
    Mv4Engine unit(kRate);
    unit.update(params(3, p, 32));
    std::vector<float> tone(192000);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.2f * std::sin(6.2831853f * 2000.0f * i / kRate);
    const auto out = render(unit, tone.size(), tone);
    std::vector<double> env;
    for (std::size_t i = 96000; i + 480 <= out.size(); i += 480) env.push_back(rms(out, i, i + 480));
    return env;
  };
  auto swing = [](const std::vector<double>& e) {
    const auto [lo, hi] = std::minmax_element(e.begin(), e.end());
    return 20.0 * std::log10(*hi / *lo);
  };
  const auto off = envelope(0), shallow = envelope(1), deep = envelope(99);
  EXPECT_LT(swing(off), 0.5);
  EXPECT_GT(swing(deep), swing(shallow) + 3.0);
  // The deep swirl's envelope repeats every 1 / 2.7743 s (0.36 s, 36 windows of 10 ms).
  double best = -1e300;
  int lag_at = 0;
  double mean = 0.0;
  for (double v : deep) mean += v / deep.size();
  for (int lag = 20; lag < 60; ++lag) {
    double s = 0.0;
    for (std::size_t i = 0; i + lag < deep.size(); ++i) s += (deep[i] - mean) * (deep[i + lag] - mean);
    if (s > best) best = s, lag_at = lag;
  }
  EXPECT_NEAR(lag_at, 36, 2);
}

TEST(Mv4Engine, WordLengthsQuantiseAsSetAndTheTailEndsInSilence) {
  auto run = [](std::uint8_t bits, std::size_t n) {
    Mv4Engine unit(kRate);
    unit.update(params(4, reverb_bytes(50), bits));
    tonewright::fx::ScopedFlushDenormals flush;
    return render(unit, n, noise(4800, 2, 0.05f));
  };
  const auto clean = run(32, 48000);
  auto error = [&](std::uint8_t bits) {
    const auto x = run(bits, 48000);
    double e = 0.0;
    for (std::size_t i = 0; i < 24000; ++i) e += double(x[i] - clean[i]) * (x[i] - clean[i]);
    return std::sqrt(e / 24000);
  };
  const double e16 = error(16), e12 = error(12), e8 = error(8);
  EXPECT_GT(e16, 0.0);
  EXPECT_NEAR(20.0 * std::log10(e12 / e16), 24.0, 4.0);  // 16 times coarser
  EXPECT_NEAR(20.0 * std::log10(e8 / e12), 24.0, 4.0);
  EXPECT_EQ(error(24), error(28));  // 24 to 31 bits all give 2^22 steps
  // Ambience at decay 50: a tail of 2 x 1.1 + 1 s, after which writes truncate to silence.
  const auto tail = run(16, 4800 + 48000 * 5);
  bool silent = true;
  for (std::size_t i = 4800 + 48000 * 4; i < tail.size(); ++i) silent = silent && tail[i] == 0.0f;
  EXPECT_TRUE(silent);
}

TEST(Mv4Engine, TheBurstReadsItsTapsFlatOrRising) {
  auto run = [](std::uint8_t direction, std::uint8_t reverse_time) {
    // Reverse time, open low-pass, no pre-delay, all wet, direction, no density or diffusion.
    const Bytes p = {reverse_time, 127, 0, 100, direction, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Mv4Engine unit(kRate);
    unit.update(params(6, p, 32));
    return render(unit, 36000, {0.1f});
  };
  // Without density and diffusion each allpass is a plain delay; tap k arrives
  // after its delay, the burst diffusers and the left diffusers.
  const std::uint64_t burst = mv4_scaled(129, kRate) + mv4_scaled(249, kRate) + mv4_scaled(331, kRate);
  const std::uint64_t left = mv4_scaled(146, kRate) + mv4_scaled(112, kRate) + mv4_scaled(52, kRate);
  const auto flat = run(0, 100), rising = run(1, 100);
  const double out_gain = 0.71 * std::pow(10.0, -1.7 / 20.0) * 0.1;
  auto at = [](std::uint32_t d) { return mv4_scaled(d, kRate); };
  // The pre-delay's one sample; the taps read after the write, so a tap of d
  // samples is heard d - 1 after the input reaches the line.
  EXPECT_NEAR(flat[1 + burst + left], 0.0625 * out_gain, 1e-6);
  EXPECT_NEAR(flat[at(1257) + burst + left], 0.2265625 * out_gain, 1e-6);
  EXPECT_NEAR(rising[at(1257) + burst + left], 1.0 / 128.0 * out_gain, 1e-6);
  EXPECT_NEAR(rising[at(27457) + burst + left], 80.0 / 128.0 * out_gain, 1e-6);
  EXPECT_NEAR(rising[at(28346) + left], 90.0 / 128.0 * out_gain, 1e-6);  // the last tap skips the burst diffusers
  // A reverse time of 0 shrinks the taps to 27/127 of their length.
  const auto short_burst = run(1, 0);
  const auto shrunk = static_cast<std::uint32_t>(28346.0f * 27.0f / 127.0f);
  EXPECT_NEAR(short_burst[at(shrunk) + left], 90.0 / 128.0 * out_gain, 1e-6);
}

TEST(Mv4Engine, AnInfiniteInputGivesSilenceAndAClearedEngine) {
  Mv4Engine unit(kRate);
  unit.update(params(3, reverb_bytes(90), 32));  // float memory: no dither noise after the reset
  render(unit, 4800, noise(4800, 3));
  const StereoSample y = unit.process(INFINITY, INFINITY);
  EXPECT_EQ(y.left, 0.0f);
  EXPECT_EQ(y.right, 0.0f);
  const auto after = render(unit, 4800, {0.0f});
  EXPECT_EQ(rms(after, 0, after.size()), 0.0);
}

TEST(Mv4Engine, TheSideReachesTheRingOnlyWithStereoInput) {
  for (bool stereo : {false, true}) {
    Mv4Params m = params(3, reverb_bytes(77), 32);
    m.stereoIn = stereo;
    Mv4Engine unit(kRate);
    unit.update(m);
    double e = 0.0;
    for (int i = 0; i < 24000; ++i) {
      const StereoSample y = unit.process(i == 0 ? 0.5f : 0.0f, i == 0 ? -0.5f : 0.0f);
      e += double(y.left) * y.left;
    }
    EXPECT_EQ(e > 1e-9, stereo);
  }
}

TEST(Mv4Engine, AnAlgorithmChangeResetsAndAnUnknownOneRunsTheHall) {
  Mv4Engine unit(kRate);
  unit.update(params(3, reverb_bytes(90)));
  render(unit, 4800, noise(4800, 4));
  unit.update(params(9, reverb_bytes(90)));  // runs 3: nothing changes, nothing is cleared
  EXPECT_EQ(unit.algorithm(), 3);
  EXPECT_GT(std::fabs(unit.process(0.0f, 0.0f).left), 0.0f);
  // While it sounds, the old algorithm fades out over 10 ms before the reset.
  unit.update(params(5, reverb_bytes(90)));
  EXPECT_EQ(unit.algorithm(), 3);
  render(unit, static_cast<std::size_t>(0.01f * kRate) + 1);
  EXPECT_EQ(unit.algorithm(), 5);
  EXPECT_EQ(unit.process(0.0f, 0.0f).left, 0.0f);  // cleared
  // Right after a reset the change is at once.
  unit.reset();
  unit.update(params(2, reverb_bytes(90)));
  EXPECT_EQ(unit.algorithm(), 2);
}

TEST(Mv4Engine, EveryAlgorithmStaysFiniteAndBoundedAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (std::uint8_t a = 2; a <= 6; ++a) {
      for (std::uint8_t bits : {8, 16, 32}) {
        const Bytes p = {99, 0, 255, 50, 127, 127, 127, 127, 0, 100, 25, 7, 0, 99, 0, 100, 0};
        Mv4Params m = params(a, p, bits);
        m.stereoIn = true;
        m.warmth = 2.5f;
        Mv4Engine unit(rate);
        unit.update(m);
        const auto x = noise(static_cast<std::size_t>(rate / 10), 5, 1.0f);
        bool finite = true;
        float peak = 0.0f;
        for (std::size_t i = 0; i < static_cast<std::size_t>(rate / 2); ++i) {
          const float in = i < x.size() ? x[i] : 0.0f;
          const StereoSample y = unit.process(in, -in);
          finite = finite && std::isfinite(y.left) && std::isfinite(y.right);
          peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
        }
        EXPECT_TRUE(finite) << rate << " " << int(a);
        EXPECT_LE(peak, 1.0f) << rate << " " << int(a);  // the output knee
      }
    }
  }
}

TEST(Mv4Programs, LookUpByNameFirstMatchDecides) {
  Mv4Settings current;
  current.bits = 12;
  current.rate = 2;
  current.stereoIn = true;
  const auto large = mv4_program_by_name(" large hl ", current);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->algorithm, 3);
  EXPECT_EQ(large->preset, "Large Hl");
  EXPECT_EQ(large->p, (Bytes{77, 32, 175, 34, 100, 83, 0, 20, 0, 0, 0, 0, 0, 3, 0, 50, 5}));
  EXPECT_TRUE(large->bits == 12 && large->rate == 2 && large->stereoIn);
  EXPECT_EQ(mv4_slot_by_label(large->algorithm, large->p), std::optional<std::uint8_t>(50));
  EXPECT_FALSE(mv4_program_by_name("Bypass", current));  // slot 0, a pitch program
  EXPECT_FALSE(mv4_program_by_name("nothing", current));
  EXPECT_FALSE(mv4_program_by_name(" \t", current));
  const auto blank = mv4_program_by_name("BLANKPRG", current);
  ASSERT_TRUE(blank);
  EXPECT_EQ(blank->preset, "BlankPrg");
  EXPECT_EQ(mv4_factory_programs()[239].name, "BlankPrg");
}

TEST(Mv4Programs, SlotLabelsAndMaxima) {
  const Bytes p = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  EXPECT_EQ(mv4_slot_by_label(6, p), std::optional<std::uint8_t>(7));
  EXPECT_EQ(mv4_slot_by_label(0, p), std::optional<std::uint8_t>(15));  // not the chorus or delay mix
  EXPECT_EQ(mv4_slot_by_label(2, p), std::optional<std::uint8_t>(15));
  EXPECT_FALSE(mv4_slot_by_label(32, p));
  EXPECT_EQ(mv4_short_label("REVERB GATE HOLD TIME"), std::optional<std::uint8_t>(25));
  EXPECT_EQ(mv4_short_label(" REVERB DIRECTION "), std::optional<std::uint8_t>(1));
  EXPECT_FALSE(mv4_short_label("reverb gate"));
  EXPECT_FALSE(mv4_short_label(""));
  EXPECT_EQ(mv4_slot_max(2, 0), 99);
  EXPECT_EQ(mv4_slot_max(2, 8), 1);    // an empty slot: the table's maximum
  EXPECT_EQ(mv4_slot_max(3, 16), 255);
  EXPECT_EQ(mv4_slot_max(11, 0), 255);  // "TAP 1 DELAY TIME" has no maximum of its own
}

TEST(Mv4Catalogue, OffersTheFiveReverbAlgorithmsAndTheirPrograms) {
  const auto c = mv4_catalogue();
  const auto& algorithms = c.find("algorithms")->as_array();
  ASSERT_EQ(algorithms.size(), 5u);
  const char* shorts[] = {"Plate Reverb", "Concert Hall", "Ambience", "Real Room", "Nonlinear"};
  const unsigned programs[] = {17, 41, 9, 17, 5};
  const unsigned params[] = {13, 13, 13, 13, 8};
  for (int k = 0; k < 5; ++k) {
    const auto& a = algorithms[k];
    EXPECT_EQ(a.find("index")->as_unsigned(), static_cast<unsigned>(k + 2));
    EXPECT_EQ(a.find("short")->as_string(), shorts[k]);
    EXPECT_EQ(a.find("programs")->as_unsigned(), programs[k]);
    EXPECT_EQ(a.find("params")->as_array().size(), params[k]);
  }
  const auto& plate = algorithms[0].find("params")->as_array();
  const unsigned want[][3] = {{0, 99, 0}, {1, 127, 0}, {2, 255, 0}, {3, 100, 0}, {4, 100, 1}, {5, 100, 1}, {6, 127, 1},
                              {7, 127, 1}, {9, 100, 2}, {10, 25, 2}, {11, 7, 2}, {13, 99, 3}, {15, 100, 3}};
  for (std::size_t k = 0; k < 13; ++k) {
    EXPECT_EQ(plate[k].find("i")->as_unsigned(), want[k][0]);
    EXPECT_EQ(plate[k].find("max")->as_unsigned(), want[k][1]);
    EXPECT_EQ(plate[k].find("page")->as_unsigned(), want[k][2]);
  }
  const auto& nonlinear = algorithms[4].find("params")->as_array();
  EXPECT_EQ(nonlinear[4].find("label")->as_string(), "REVERB DIRECTION");
  EXPECT_EQ(nonlinear[4].find("max")->as_unsigned(), 1u);
  const auto& list = c.find("programs")->as_array();
  ASSERT_EQ(list.size(), 89u);
  EXPECT_EQ(list[0].find("slot")->as_unsigned(), 1u);
  EXPECT_EQ(list[0].find("name")->as_string(), "Classicl");
  EXPECT_EQ(list[0].find("algName")->as_string(), "CONCERT HALL");
  EXPECT_EQ(list[0].find("params")->as_array().size(), 17u);
  int blanks = 0;
  for (const auto& p : list) blanks += p.find("name")->as_string() == "BlankPrg";
  EXPECT_EQ(blanks, 17);
  // Members in byte order of their keys.
  std::vector<std::string> keys;
  for (const auto& [k, v] : list[0].as_object()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"alg", "algName", "name", "params", "slot"}));
}

}  // namespace
}  // namespace caverla::mv4

#include "caverla/engine/src/l480/l480.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::l480 {
namespace {

using tonewright::fx::testing::decay_time_60;
using tonewright::fx::testing::rms;

constexpr float kRate = 48000.0f;

L480Params plain(L480Family family, float time) {
  L480Settings s;
  s.family = family;
  s.timeS = time;
  s.hiDamp = 0;
  s.loDamp = 0;
  s.predelayMs = 0;
  return l480_params(s, 0.0f);
}

struct Render {
  std::vector<float> left, right;
};

Render render(L480Engine& unit, std::size_t n, const std::vector<float>& input = {1.0f}, float right_sign = 1.0f) {
  Render out;
  for (std::size_t i = 0; i < n; ++i) {
    const float x = i < input.size() ? input[i] : 0.0f;
    const StereoSample y = unit.process(x, right_sign * x);
    out.left.push_back(y.left);
    out.right.push_back(y.right);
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

TEST(L480Engine, DecayTimeFollowsTheSettingInEveryFamily) {
  const std::pair<L480Family, float> cases[] = {
      {L480Family::Hall, 2.6f}, {L480Family::Hall, 1.2f}, {L480Family::Room, 0.8f}, {L480Family::Plate, 1.8f},
      {L480Family::Space, 5.0f}, {L480Family::Ambience, 0.6f}, {L480Family::Effect, 2.0f}, {L480Family::Hall, 45.0f}};
  for (const auto& [family, time] : cases) {
    L480Engine unit(kRate);
    L480Params p = plain(family, time);
    p.erLevel = 0.0f;  // the tank alone
    unit.update(p);
    const float expected = std::min(time, 30.0f);
    const Render out = render(unit, static_cast<std::size_t>(kRate * (0.3f + expected * 0.5f)));
    // A 60 dB decay extrapolated from 25 dB of it, once the space has filled.
    EXPECT_NEAR(decay_time_60(out.left, kRate, 12000, -3.0, -25.0), expected, 0.15 * expected)
        << int(family) << " " << time;
  }
}

TEST(L480Engine, DampingShortensTheHighAndLowBands) {
  // With damping the loops lose 60 dB faster above the high corner and below
  // the low one; the mid band keeps the set time.
  auto tail_energy = [](float hi, float lo, int band) {
    L480Settings s;
    s.timeS = 3.0f;
    s.hiDamp = hi;
    s.loDamp = lo;
    L480Engine unit(kRate);
    unit.update(l480_params(s, 0.0f));
    const Render out = render(unit, 96000);
    // A crude band split: first difference for the top, a long average for the bottom.
    double e = 0.0;
    for (std::size_t i = 48000; i + 64 < out.left.size(); ++i) {
      double v = band > 0 ? out.left[i] - out.left[i - 1] : 0.0;
      if (band < 0) for (int k = 0; k < 64; ++k) v += out.left[i + k] / 64.0;
      e += v * v;
    }
    return e;
  };
  EXPECT_LT(tail_energy(128, 0, 1), 0.2 * tail_energy(0, 0, 1));
  EXPECT_LT(tail_energy(0, 128, -1), 0.5 * tail_energy(0, 0, -1));
}

// The lag that best lines b up with a, searched up to `max_lag`.
int best_lag(const std::vector<float>& a, const std::vector<float>& b, int max_lag) {
  int best = 0;
  double best_sum = -1e300;
  for (int lag = 0; lag <= max_lag; ++lag) {
    double sum = 0.0;
    for (std::size_t i = 0; i + lag < b.size() && i < a.size(); ++i) sum += double(a[i]) * b[i + lag];
    if (sum > best_sum) best_sum = sum, best = lag;
  }
  return best;
}

TEST(L480Engine, PreDelayMovesTheTankAndNotTheEarlyReflections) {
  auto response = [](float predelay_ms, float er) {
    L480Settings s;
    s.predelayMs = predelay_ms;
    s.erLevel = er;
    L480Engine unit(kRate);
    unit.update(l480_params(s, 0.0f));
    return render(unit, 9600).left;
  };
  // The read follows the write, so a pre-delay of P samples delays by P - 1.
  EXPECT_EQ(best_lag(response(0, 0), response(10, 0), 800), 479);
  EXPECT_EQ(best_lag(response(0, 0), response(2.5f, 0), 800), 119);
  // Early reflections only: the first tap of the hall (13.7 ms at size 92) arrives
  // at the same moment whatever the pre-delay.
  L480Settings s;
  s.erLevel = 128;
  auto first = [&](float predelay) {
    s.predelayMs = predelay;
    L480Engine unit(kRate);
    unit.update(l480_params(s, 0.0f));
    const Render out = render(unit, 4800);
    for (std::size_t i = 0; i < out.left.size(); ++i)
      if (std::fabs(out.left[i]) > 1e-3f) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(first(0), first(80));
  EXPECT_GT(first(0), 0);
}

TEST(L480Engine, AFamilyChangeFadesThroughSilenceUnlessTheUnitIsFresh) {
  L480Engine unit(kRate);
  L480Params p = plain(L480Family::Hall, 2.0f);
  unit.update(p);
  p.family = 1;
  unit.update(p);  // nothing processed since the reset: at once
  EXPECT_EQ(unit.family(), L480Family::Room);
  EXPECT_FALSE(unit.fading());

  const auto x = noise(48000, 1);
  render(unit, 24000, x);
  p.family = 3;
  unit.update(p);
  EXPECT_EQ(unit.family(), L480Family::Room);  // still fading out
  std::vector<float> out;
  std::size_t switched = 0;
  for (std::size_t i = 0; i < 960; ++i) {
    const StereoSample y = unit.process(x[i], x[i]);
    if (!switched && unit.family() == L480Family::Space) {
      switched = i + 1;
      EXPECT_EQ(y.left, 0.0f);  // the new family starts from silence
    }
    out.push_back(y.left);
  }
  EXPECT_EQ(switched, 480u);  // 10 ms at 48 kHz
  EXPECT_FALSE(unit.fading());
  // The level falls along the fade: the last millisecond before the switch
  // and the first after it are far below the first millisecond of the fade.
  const double start = rms(out, 0, 48);
  EXPECT_LT(rms(out, 432, 480), 0.15 * start);
  EXPECT_LT(rms(out, 480, 528), 0.15 * start);
}

TEST(L480Engine, ASecondChangeDuringTheFadeGoesStraightToTheNewest) {
  L480Engine unit(kRate);
  L480Params p = plain(L480Family::Hall, 2.0f);
  unit.update(p);
  const auto x = noise(4800, 2);
  render(unit, 4800, x);
  p.family = 1;
  unit.update(p);
  render(unit, 100);
  p.family = 4;
  unit.update(p);  // does not replace the pending room
  EXPECT_EQ(unit.family(), L480Family::Hall);
  for (int i = 0; i < 380; ++i) unit.process(0.0f, 0.0f);
  EXPECT_EQ(unit.family(), L480Family::Ambience);
  EXPECT_FALSE(unit.fading());  // no fade-in: the newest family came at once
}

TEST(L480Engine, FreezeHoldsTheTailAndShutsTheInput) {
  L480Engine frozen(kRate), fed(kRate);
  L480Params p = plain(L480Family::Hall, 1.0f);
  frozen.update(p);
  fed.update(p);
  const auto x = noise(24000, 3);
  render(frozen, 24000, x);
  render(fed, 24000, x);
  p.freeze = true;
  frozen.update(p);
  fed.update(p);
  // The input ramps out over 20 ms and the loop gains glide to 1 over 200 ms.
  render(frozen, 12000);
  render(fed, 12000);
  const Render a = render(frozen, 96000);
  const Render b = render(fed, 96000, noise(96000, 4));  // input while frozen is not heard
  EXPECT_EQ(a.left, b.left);
  const double early = rms(a.left, 0, 9600), late = rms(a.left, 86400, 96000);
  EXPECT_NEAR(20.0 * std::log10(late / early), 0.0, 1.0);  // a 1 s hall would have lost 120 dB
  p.freeze = false;
  frozen.update(p);
  const Render c = render(frozen, 48000);
  EXPECT_LT(rms(c.left, 38400, 48000), 0.01 * early);  // decaying again
}

TEST(L480Engine, MotionSetsHowFarTheTailDriftsAndTheDriftIsSlow) {
  // The tank's delays wander by a sample or so at fractions of a hertz: an
  // impulse answered 0.5 s later than another differs from it by an amount
  // that grows with the motion (roughly as the depth squared) while two
  // answers 1 ms apart hardly differ at all.
  auto drift = [](float motion, std::size_t later) {
    L480Params p = plain(L480Family::Hall, 1.0f);
    p.erLevel = 0.0f;
    p.motion = motion;
    L480Engine first(kRate), second(kRate);
    first.update(p);
    second.update(p);
    render(first, 24000, {0.0f});
    render(second, 24000 + later, {0.0f});
    const Render a = render(first, 19200), b = render(second, 19200);
    double d = 0.0, e = 0.0;
    for (std::size_t i = 0; i < a.left.size(); ++i) {
      d += (double(a.left[i]) - b.left[i]) * (double(a.left[i]) - b.left[i]);
      e += double(a.left[i]) * a.left[i];
    }
    return d / e;
  };
  const double least = drift(0.0f, 24000), most = drift(1.0f, 24000);
  // Depths 0.2475 and 0.7975 of 1.6 samples: a ratio of 3.2, about 10 in energy.
  EXPECT_GT(least, 1e-4);
  EXPECT_GT(most / least, 5.0);
  EXPECT_LT(most / least, 20.0);
  EXPECT_LT(drift(1.0f, 48), 0.02 * most);
}

TEST(L480Engine, TheSideReachesTheTankOnlyWithStereoInput) {
  for (bool stereo : {false, true}) {
    L480Params p = plain(L480Family::Hall, 2.0f);
    p.erLevel = 0.0f;
    p.stereoIn = stereo;
    L480Engine unit(kRate);
    unit.update(p);
    const Render out = render(unit, 9600, {1.0f}, -1.0f);  // pure side input
    EXPECT_EQ(rms(out.left, 0, out.left.size()) > 1e-4, stereo);
  }
}

TEST(L480Engine, TheLeftEarlyReflectionsAlternateInSign) {
  L480Params p = plain(L480Family::Room, 2.0f);
  p.erLevel = 1.0f;
  p.size = 0.0f;  // the shortest taps, well before the tank answers
  L480Engine unit(kRate);
  unit.update(p);
  // Left input only: the left taps read xL, the right ones 0.25 xL.
  Render out;
  for (int i = 0; i < 480; ++i) {
    const StereoSample y = unit.process(i == 0 ? 1.0f : 0.0f, 0.0f);
    out.left.push_back(y.left);
    out.right.push_back(y.right);
  }
  // Width 0.75 mixes the channels; undo the mid/side to see each side.
  auto side_at = [&](float ms) {
    const auto i = static_cast<std::size_t>(ms * 0.45f * kRate / 1000.0f);
    float l = 0.0f, r = 0.0f;
    for (std::size_t k = i - 2; k <= i + 6; ++k) {
      const float mid = 0.5f * (out.left[k] + out.right[k]), side = 0.5f * (out.left[k] - out.right[k]) / 0.75f;
      if (std::fabs(mid + side) > std::fabs(l)) l = mid + side;
      if (std::fabs(mid - side) > std::fabs(r)) r = mid - side;
    }
    return std::pair{l, r};
  };
  const auto t0 = side_at(3.1f), t1 = side_at(5.7f), t2 = side_at(8.3f);
  EXPECT_GT(t0.first, 0.0f);
  EXPECT_LT(t1.first, 0.0f);
  EXPECT_GT(t2.first, 0.0f);
}

TEST(L480Engine, WarmthSaturatesTheLoopAndZeroWarmthLeavesItLinear) {
  auto run = [](float warmth, float level) {
    L480Settings s;
    s.timeS = 4.0f;
    L480Engine unit(kRate);
    unit.update(l480_params(s, warmth));
    return render(unit, 24000, std::vector<float>(4800, level)).left;
  };
  // Without warmth the loop is linear: ten times the input, ten times the output.
  const auto a = run(0.0f, 0.05f), b = run(0.0f, 0.5f);
  for (std::size_t i = 0; i < a.size(); i += 97) EXPECT_NEAR(b[i], 10.0f * a[i], 1e-4f + 1e-4f * std::fabs(b[i]));
  EXPECT_NE(run(2.5f, 0.5f), b);
}

TEST(L480Engine, OutOfRangeTimesAndTheFirstSampleAfterAResetBehave) {
  auto tail = [](float time) {
    L480Engine unit(kRate);
    unit.update(plain(L480Family::Hall, time));
    return render(unit, 4800).left;
  };
  EXPECT_EQ(tail(0.01f), tail(0.12f));
  EXPECT_EQ(tail(100.0f), tail(30.0f));
  EXPECT_EQ(tail(NAN), tail(2.6f));
}

TEST(L480Engine, EveryFamilyStaysFiniteAndBoundedAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    for (int family = 0; family < 6; ++family) {
      for (float warmth : {0.0f, 2.5f}) {
        L480Settings s;
        s.family = static_cast<L480Family>(family);
        s.timeS = 30.0f;
        s.size = 128;
        s.motion = 128;
        s.stereoIn = true;
        L480Engine unit(rate);
        unit.update(l480_params(s, warmth));
        const auto x = noise(static_cast<std::size_t>(rate / 10), 9, 1.0f);
        float peak = 0.0f;
        bool finite = true;
        for (std::size_t i = 0; i < static_cast<std::size_t>(rate); ++i) {
          const float in = i < x.size() ? x[i] : 0.0f;
          const StereoSample y = unit.process(in, -in);
          finite = finite && std::isfinite(y.left) && std::isfinite(y.right);
          peak = std::max({peak, std::fabs(y.left), std::fabs(y.right)});
        }
        EXPECT_TRUE(finite) << rate << " " << family;
        EXPECT_LT(peak, 8.0f) << rate << " " << family;
      }
    }
  }
}

TEST(L480Catalogue, ListsFamiliesEveryRomPresetAndTheBanks) {
  const auto c = l480_catalogue();
  const auto& families = c.find("families")->as_array();
  ASSERT_EQ(families.size(), 6u);
  EXPECT_EQ(families[3].find("id")->as_string(), "space");
  EXPECT_EQ(families[4].find("name")->as_string(), "Ambience");
  const auto& categories = c.find("categories")->as_array();
  ASSERT_EQ(categories.size(), 22u);
  EXPECT_EQ(categories[0].as_string(), "BANK 0");
  EXPECT_EQ(categories[8].as_string(), "PITCH, DOPLR");
  EXPECT_EQ(categories[21].as_string(), "MULTI BAND");
  const auto& presets = c.find("presets")->as_array();
  ASSERT_EQ(presets.size(), 207u);
  const auto& first = presets[0];
  EXPECT_EQ(first.find("name")->as_string(), "LARGE HALL");
  EXPECT_EQ(first.find("key")->as_string(), "HALLS/LARGE HALL");
  EXPECT_EQ(first.find("category")->as_string(), "HALLS");
  EXPECT_EQ(first.find("family")->as_string(), "hall");
  EXPECT_NEAR(first.find("voice")->find("timeS")->as_double(), 3.155, 0.002);
  EXPECT_EQ(first.find("voice")->find("preset")->as_string(), "HALLS/LARGE HALL");
  const auto& chamb = presets[18];
  EXPECT_EQ(chamb.find("name")->as_string(), "SMALL CHAMB.");
  EXPECT_EQ(chamb.find("family")->as_string(), "ambience");
  EXPECT_EQ(presets[35].find("category")->as_string(), "BANK 0");
  EXPECT_EQ(presets[206].find("key")->as_string(), "MULTI BAND/MEM");
  EXPECT_EQ(c, l480_catalogue());
}

}  // namespace
}  // namespace caverla::l480

#include <gtest/gtest.h>

#include <cmath>

#include "tonewright/engine/src/rack/rack_test_support.h"

namespace tonewright::rack {
namespace {

using namespace testing;

FxSettings reverb_only(std::uint8_t type) {
  FxSettings s = only(kReverb);
  s.reverbType = type;
  s.reverbMix = 100;
  return s;
}

// A burst of `in`, then silence, rendered; returns the wet part alone.
Stereo wet_of(const FxSettings& s, const Stereo& burst, std::size_t total) {
  Stereo x = silence(total);
  std::copy(burst.left.begin(), burst.left.end(), x.left.begin());
  std::copy(burst.right.begin(), burst.right.end(), x.right.begin());
  Stereo out = render_new(s, x);
  for (std::size_t i = 0; i < total; ++i) out.left[i] -= x.left[i], out.right[i] -= x.right[i];
  return out;
}

TEST(Reverb, DecayTimesFollowEachTypesScaleOfTheTime) {
  const float factors[] = {0.45f, 1.0f, 0.8f, 0.65f, 1.05f, 1.15f, 1.0f};
  for (std::uint8_t type = 0; type < 7; ++type) {
    FxSettings s = reverb_only(type);
    s.reverbTime = 2.0f;
    s.reverbHiDamp = 0;
    s.reverbErLevel = 0;
    s.reverbDensity = 128;
    Stereo out = wet_of(s, noise(4800), 3 * 48000);
    const double expected = 2.0 * factors[type];
    const double rt60 = decay_time_60(out.left, kRate, 4800);
    EXPECT_GT(rt60, 0.6 * expected) << int(type);
    EXPECT_LT(rt60, 1.2 * expected) << int(type);
  }
}

// Decay time of the tail between 300 and 1500 Hz: the level of 25 tones
// there, in half-second windows from `begin`, fitted with a line.
double mid_band_decay_time(const std::vector<float>& x, std::size_t begin, std::size_t windows) {
  const std::size_t w = static_cast<std::size_t>(kRate / 2);
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (std::size_t k = 0; k < windows; ++k) {
    double power = 0.0;
    for (int i = 0; i < 25; ++i) {
      const double a = tone_amplitude(x, 300.0 * std::pow(5.0, i / 24.0), kRate, begin + k * w, begin + (k + 1) * w);
      power += a * a;
    }
    const double t = 0.5 * double(k), db = 10.0 * std::log10(power);
    sx += t, sy += db, sxx += t * t, sxy += t * db;
  }
  const double n = double(windows);
  return -60.0 / ((n * sxy - sx * sy) / (n * sxx - sx * sx));
}

TEST(Reverb, LowCutStaysLowSoLongHallsKeepTheirTime) {
  // The low-cut setting moves the in-loop cut only between 60 and about 65 Hz:
  // an 80 Hz tail hardly changes across its range.
  auto low_tail = [](float cut) {
    FxSettings s = reverb_only(1);
    s.reverbLoDamp = cut;
    s.reverbErLevel = 0;
    Stereo out = wet_of(s, sine(9600, 80.0, 0.5f), 48000);
    return tone_amplitude(out.left, 80.0, kRate, 12000, 36000);
  };
  const double open = low_tail(0), full = low_tail(128);
  EXPECT_NEAR(full / open, 1.0, 0.1);

  // With the default low cut (and at the top of its range) a hall set to 8 s
  // rings for about 8 s in the middle of the band; a cut of a few hundred
  // hertz inside the loop would take a third of that away.
  for (float cut : {32.0f, 128.0f}) {
    FxSettings s = reverb_only(1);
    s.reverbTime = 8.0f;
    s.reverbErLevel = 0;
    s.reverbLoDamp = cut;
    Stereo out = wet_of(s, noise(24000), 24000 + 5 * 48000);
    const double rt60 = mid_band_decay_time(out.left, 48000, 8);
    EXPECT_GT(rt60, 0.75 * 8.0) << cut;
    EXPECT_LT(rt60, 1.15 * 8.0) << cut;
  }
}

TEST(Reverb, ShimmerFeedsBackAnOctaveUp) {
  auto octave_share = [](std::uint8_t type, float pitch) {
    FxSettings s = reverb_only(type);
    s.reverbShimmerPitch = pitch;
    s.reverbTime = 4.0f;
    s.reverbErLevel = 0;
    Stereo out = wet_of(s, sine(24000, 300.0, 0.5f), 96000);
    return tone_amplitude(out.left, 600.0, kRate, 48000, 96000) /
           tone_amplitude(out.left, 300.0, kRate, 48000, 96000);
  };
  const double hall = octave_share(1, 12.0f);
  const double shimmer = octave_share(5, 12.0f);
  EXPECT_GT(shimmer, 5.0 * hall);
  EXPECT_GT(shimmer, 0.01);
}

TEST(Reverb, MixZeroLeavesThePairAndDensityZeroLeavesOnlyEarlyReflections) {
  FxSettings s = reverb_only(1);
  s.reverbMix = 0;
  Stereo in = noise(9600);
  Stereo out = render_new(s, in);
  EXPECT_EQ(out.left, in.left);
  s.reverbMix = 100;
  s.reverbDensity = 0;
  s.reverbErLevel = 0;
  out = render_new(s, in);
  EXPECT_EQ(out.left, in.left);
  s.reverbErLevel = 128;
  Stereo early = wet_of(s, impulse(1), 19200);
  // The hall's last reflection lies at 71.7 ms times the size factor 1.15.
  EXPECT_GT(peak(early.left, 0, 4800), 0.01f);
  EXPECT_EQ(peak(early.left, 4800), 0.0f);
}

TEST(Reverb, WidthZeroGivesTheSameWetOnBothSides) {
  for (std::uint8_t type = 0; type < 7; ++type) {
    FxSettings s = reverb_only(type);
    s.reverbWidth = 0;
    Stereo out = wet_of(s, noise(2400), 9600);
    for (std::size_t i = 0; i < out.left.size(); ++i) ASSERT_NEAR(out.left[i], out.right[i], 1e-6f) << int(type);
  }
}

TEST(Reverb, TypeChangeClearsTheTail) {
  FxRack rack = fx_rack_new(kRate);
  FxSettings s = reverb_only(1);
  render(rack, noise(9600), s);
  s.reverbType = 0;
  Stereo after = render(rack, silence(4800), s);
  EXPECT_EQ(peak(after.left), 0.0f);
  EXPECT_EQ(rack.reverb.type, 0);
}

TEST(Reverb, LongTimesHoldTheNetworkButCombsStayBelowUnity) {
  FxRack rack = fx_rack_new(kRate);
  FxSettings s = reverb_only(2);
  s.reverbTime = 90.0f;
  Stereo out = render(rack, noise(48000, 1.0f), s);
  for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
  s.reverbType = 1;
  out = render(rack, noise(48000, 1.0f), s);
  for (float v : out.left) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 4.0f);

  // The output clamp keeps those samples finite whatever happens, so the
  // tails are measured: how much of the level at 1 s after a burst is left
  // at 2.5 s. From 60 s on the network's lines stop losing level to their
  // gains, while the combs' gains stay at their cap below unity.
  auto kept = [](std::uint8_t type, float time) {
    FxSettings t = reverb_only(type);
    t.reverbTime = time;
    t.reverbHiDamp = 0;
    t.reverbErLevel = 0;
    Stereo tail = wet_of(t, noise(4800, 1.0f), 3 * 48000);
    return rms(tail.left, 120000, 144000) / rms(tail.left, 48000, 72000);
  };
  EXPECT_GT(kept(1, 90.0f), 1.1 * kept(1, 59.0f));
  const double plate_long = kept(2, 90.0f);
  EXPECT_LT(plate_long, 1.1 * kept(2, 59.0f));
  EXPECT_LT(plate_long, 1.0);
}

TEST(Reverb, ToneTiltsTheWet) {
  auto brightness = [](float tone) {
    FxSettings s = reverb_only(1);
    s.reverbTone = tone;
    Stereo out = wet_of(s, noise(4800), 24000);
    return tone_amplitude(out.left, 5000.0, kRate, 4800, 24000) / tone_amplitude(out.left, 300.0, kRate, 4800, 24000);
  };
  const double dark = brightness(-64), flat = brightness(0), thin = brightness(64);
  EXPECT_LT(dark, 0.5 * flat);
  EXPECT_GT(thin, 2.0 * flat);
}

}  // namespace
}  // namespace tonewright::rack

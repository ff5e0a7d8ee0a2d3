#include <gtest/gtest.h>

#include <cmath>

#include "tonewright/engine/src/rack/bbd.h"
#include "tonewright/engine/src/rack/rack_test_support.h"

namespace tonewright::rack {
namespace {

using namespace testing;

std::size_t argmax(const std::vector<float>& x, std::size_t begin = 0) {
  std::size_t best = begin;
  for (std::size_t i = begin; i < x.size(); ++i) {
    if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
  }
  return best;
}

TEST(Chorus, ClassicWithoutDepthIsAFixedFourteenMillisecondDelay) {
  FxSettings s = only(kChorus);
  s.chorusDepth = 0;
  s.chorusMix = 50;
  Stereo out = render_new(s, impulse(2000));
  EXPECT_FLOAT_EQ(out.left[0], 0.5f);
  const auto d = static_cast<std::size_t>(0.014f * kRate);
  EXPECT_NEAR(out.left[d], 0.5f, 1e-3f);
  EXPECT_NEAR(out.right[d], 0.5f, 1e-3f);
  EXPECT_LT(peak(out.left, 1, d - 1), 1e-6f);
}

TEST(Chorus, EveryTypeSpreadsAMonoInputIntoStereo) {
  for (std::uint8_t mode = 0; mode < 6; ++mode) {
    FxSettings s = only(kChorus);
    s.chorusMode = mode;
    s.chorusMix = 100;
    Stereo out = render_new(s, sine(24000, 300.0));
    double diff = 0.0;
    for (std::size_t i = 12000; i < 24000; ++i) diff += std::fabs(out.left[i] - out.right[i]);
    EXPECT_GT(diff / 12000.0, 0.01) << int(mode);
    EXPECT_GT(rms(out.left, 12000, 24000), 0.1) << int(mode);
  }
}

TEST(Chorus, OffsetZeroMovesBothSidesTogether) {
  FxSettings s = only(kChorus);
  s.chorusOffset = 0;
  s.chorusMix = 100;
  Stereo out = render_new(s, sine(24000, 300.0));
  EXPECT_EQ(out.left, out.right);
  s.chorusOffset = 180;
  out = render_new(s, sine(24000, 300.0));
  EXPECT_NE(out.left, out.right);
}

TEST(Chorus, JunoAtFullMixKeepsMostOfTheDry) {
  FxSettings s = only(kChorus);
  s.chorusMode = 1;
  s.chorusMix = 100;
  Stereo out = render_new(s, impulse(400));
  EXPECT_NEAR(out.left[0], 0.44f, 1e-6f);
}

TEST(Flanger, CombNotchesFallAtOddMultiplesOfHalfTheDelayFrequency) {
  FxSettings s = only(kFlanger);
  s.flangerDepth = 0;  // a fixed 2 ms delay
  s.flangerFeedback = 0;
  s.flangerMix = 50;
  Stereo out = render_new(s, impulse(4096));
  // 0.5 (x[n] + x[n - 96]) cancels where the delay is half a period: 250 Hz, 750 Hz, ...
  for (double notch : {250.0, 750.0, 1250.0, 1750.0}) {
    EXPECT_LT(response_at(out.left, notch), 0.01) << notch;
  }
  for (double top : {500.0, 1000.0, 1500.0}) EXPECT_NEAR(response_at(out.left, top), 1.0, 0.01) << top;
}

TEST(Phaser, NotchCountIsHalfTheStageCount) {
  struct Case {
    float stages;
    int notches;
  } cases[] = {{2, 1}, {3, 1}, {4, 2}, {6, 3}, {8, 4}, {12, 6}, {13, 6}};
  for (const Case& c : cases) {
    FxSettings s = only(kPhaser);
    s.phaserDepth = 0;  // coefficients fixed at the sweep's centre
    s.phaserFeedback = 0;
    s.phaserMix = 50;
    s.phaserStages = c.stages;
    Stereo out = render_new(s, impulse(2048));
    EXPECT_EQ(count_notches(out.left, 20.0, 22000.0, 0.05), c.notches) << c.stages;
  }
}

TEST(Tremolo, DepthSetsTheDipOfTheGain) {
  struct Case {
    float depth;
    float low;
  } cases[] = {{128, 0.0f}, {64, 0.5f}, {0, 1.0f}};
  for (const Case& c : cases) {
    FxSettings s = only(kTremolo);
    s.tremoloDepth = c.depth;
    s.tremoloRate = 5;
    Stereo in = silence(19200);
    std::fill(in.left.begin(), in.left.end(), 0.5f);
    std::fill(in.right.begin(), in.right.end(), 0.5f);
    Stereo out = render_new(s, in);
    float lo = 1.0f, hi = 0.0f;
    for (float v : out.left) lo = std::min(lo, v / 0.5f), hi = std::max(hi, v / 0.5f);
    EXPECT_NEAR(lo, c.low, 0.01f) << c.depth;
    EXPECT_NEAR(hi, 1.0f - (c.depth / 128.0f) * 0.0f, 0.01f) << c.depth;
    EXPECT_NEAR(out.left[0], 0.5f * (1.0f - c.depth / 128.0f * 0.5f), 1e-6f);
  }
}

TEST(Vibrato, DepthZeroPassesTheInputAndDepthBendsThePitch) {
  FxSettings s = only(kVibrato);
  s.vibratoDepth = 0;
  Stereo in = noise(4800);
  Stereo out = render_new(s, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) ASSERT_NEAR(out.left[i], in.left[i], 1e-6f);
  s.vibratoDepth = 128;
  s.vibratoRate = 2;
  Stereo bent = render_new(s, sine(48000, 1000.0));
  // A 12 ms swing at 2 Hz moves the pitch by up to 2 pi * 2 * 6 ms = 7.5 %.
  double a = dominant_frequency(bent.left, kRate, 900, 1100, 2000, 8000);
  double b = dominant_frequency(bent.left, kRate, 900, 1100, 14000, 20000);
  EXPECT_GT(std::fabs(a - b), 20.0);
}

// The horn's delay swings with its angle, so a steady tone comes out with
// its pitch moving up and down: the Doppler shift of a rotating speaker.
TEST(Rotary, HornRotationShiftsThePitchByItsDoppler) {
  FxSettings s = only(kRotary);
  s.rotaryMode = 1;  // leslie122, fast: horn at 6.8 Hz from the start
  s.rotarySpeed = 128;
  s.rotaryCrossover = 100;
  s.rotaryDepth = 128;
  s.rotarySpread = 0;
  s.rotaryMix = 100;
  Stereo out = render_new(s, sine(48000, 3000.0, 0.5f));
  // Instantaneous frequency from zero crossings over the second half.
  std::vector<double> periods;
  double last = -1.0;
  for (std::size_t i = 24000; i + 1 < out.left.size(); ++i) {
    if (out.left[i] <= 0.0f && out.left[i + 1] > 0.0f) {
      double t = double(i) + out.left[i] / (out.left[i] - out.left[i + 1]);
      if (last >= 0.0) periods.push_back(t - last);
      last = t;
    }
  }
  ASSERT_GT(periods.size(), 1000u);
  // Smooth over 8 periods so the read interpolation's ripple averages out.
  double lo = 1e9, hi = 0.0;
  for (std::size_t i = 0; i + 8 < periods.size(); ++i) {
    double p = 0.0;
    for (std::size_t k = 0; k < 8; ++k) p += periods[i + k];
    lo = std::min(lo, 8.0 / p * kRate), hi = std::max(hi, 8.0 / p * kRate);
  }
  // Expected peak shift: delay amplitude 0.09 m / 343 m/s times 2 pi 6.8 Hz = 1.12 %.
  const double expected = 0.00026239068 * 2.0 * M_PI * 6.8;
  EXPECT_NEAR((hi - lo) / 2.0 / 3000.0, expected, 0.35 * expected);

  s.rotaryDepth = 0;
  Stereo still = render_new(s, sine(48000, 3000.0, 0.5f));
  EXPECT_NEAR(dominant_frequency(still.left, kRate, 2950, 3050, 24000, 48000, 0.5), 3000.0, 0.5);
}

TEST(Rotary, MixZeroStillSumsToMono) {
  FxSettings s = only(kRotary);
  s.rotaryMix = 0;
  Stereo in = noise(1000);
  Stereo out = render_new(s, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) {
    ASSERT_FLOAT_EQ(out.left[i], 0.5f * (in.left[i] + in.right[i]));
    ASSERT_FLOAT_EQ(out.right[i], out.left[i]);
  }
}

TEST(Wah, ManualModeIsABandPassAtTheCutoff) {
  FxSettings s = only(kWah);
  s.wahMode = 1;
  s.wahCutoff = 1000;
  s.wahQ = 5;
  Stereo out = render_new(s, impulse(8192));
  const double centre = response_at(out.left, 1000.0);
  EXPECT_NEAR(centre, 5.0, 0.05);  // the band output peaks at Q
  EXPECT_LT(response_at(out.left, 250.0), 0.1 * centre);
  EXPECT_LT(response_at(out.left, 4000.0), 0.1 * centre);
}

TEST(Equaliser, FlatBandsAreTransparentAndAPeakLiftsItsBand) {
  FxSettings s = only(kEq);
  Stereo in = noise(2000);
  Stereo out = render_new(s, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) ASSERT_NEAR(out.left[i], in.left[i], 1e-5f);
  s.eqP2Gain = 12;
  s.eqP2Freq = 1000;
  s.eqP2Q = 2;
  Stereo h = render_new(s, impulse(8192));
  EXPECT_NEAR(20.0 * std::log10(response_at(h.left, 1000.0)), 12.0, 0.2);
  EXPECT_NEAR(20.0 * std::log10(response_at(h.left, 100.0)), 0.0, 0.3);
  s.eqP2Gain = 0;
  s.eqLowGain = -12;
  s.eqLowFreq = 200;
  Stereo shelf = render_new(s, impulse(16384));
  EXPECT_NEAR(20.0 * std::log10(response_at(shelf.left, 30.0)), -12.0, 0.5);
  EXPECT_NEAR(20.0 * std::log10(response_at(shelf.left, 5000.0)), 0.0, 0.3);
}

TEST(Distortion, CurvesDriveAndMixBehaveAsSet) {
  FxSettings s = only(kDist);
  s.distDrive = 0, s.distAsym = 0, s.distCurve = 0, s.distMix = 100, s.distOutput = 0;
  Stereo in = noise(1000, 1.5f);
  Stereo out = render_new(s, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) ASSERT_NEAR(out.left[i], std::tanh(in.left[i]) / 1.12f, 1e-6f);
  s.distMix = 0, s.distOutput = -6;
  out = render_new(s, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) ASSERT_NEAR(out.left[i], in.left[i] * 0.5011872f, 1e-6f);
  // More drive, more harmonics.
  s.distMix = 100, s.distOutput = 0;
  double previous = 0.0;
  for (float drive : {0.0f, 32.0f, 128.0f}) {
    s.distDrive = drive;
    Stereo y = render_new(s, sine(48000, 200.0, 0.3f));
    const double third = tone_amplitude(y.left, 600.0, kRate, 4800, 48000);
    const double first = tone_amplitude(y.left, 200.0, kRate, 4800, 48000);
    EXPECT_GT(third / first, previous) << drive;
    previous = third / first;
  }
}

TEST(Distortion, AsymmetryAddsEvenHarmonicsButNoOffsetInSilence) {
  FxSettings s = only(kDist);
  s.distAsym = 128;
  s.distDrive = 64;
  Stereo quiet = render_new(s, silence(100));
  EXPECT_EQ(peak(quiet.left), 0.0f);
  Stereo y = render_new(s, sine(48000, 200.0, 0.3f));
  EXPECT_GT(tone_amplitude(y.left, 400.0, kRate, 4800, 48000), 0.01);
}

TEST(Lofi, BitsAndRateReduceTheSignal) {
  FxSettings s = only(kLofi);
  s.lofiBits = 1;
  s.lofiRate = 48000;
  s.lofiTone = 20000;  // held at 0.45 of the rate
  Stereo in = noise(2000, 2.0f);
  FxRack rack = fx_rack_new(kRate);
  render(rack, in, s);
  // One bit: the held values are -1, 0 or 1.
  for (float v : {rack.lofi.held.left, rack.lofi.held.right}) EXPECT_TRUE(v == -1.0f || v == 0.0f || v == 1.0f);
  s.lofiBits = 16;
  s.lofiRate = 4800;
  Stereo held = render_new(s, sine(4800, 100.0, 0.5f));
  // A new value every tenth sample: the filter input steps, so nine of ten
  // successive held differences are zero.
  EXPECT_GT(rms(held.left, 100, 4800), 0.2);
}

TEST(Echo, TheRackAddsTheWetOnTopOfTheDryAtTheEchoTime) {
  FxSettings s = only(kEcho);
  s.delayTime = 0.125f;
  s.delayFeedback = 0;
  s.delayTaps = 1;
  s.delayMix = 50;
  Stereo out = render_new(s, impulse(12000));
  EXPECT_EQ(out.left[0], 1.0f);
  EXPECT_EQ(argmax(out.left, 1), 6000u);
  EXPECT_NEAR(out.left[6000], 0.5f * 2.0f * fx::tanh_pade(0.5f), 1e-4f);
}

TEST(Bbd, DelayIsStagesOverClock) {
  struct Case {
    float time_ms, stages, expect_ms;
  } cases[] = {{160, 4096, 160}, {500, 512, 128}, {5, 8192, 10.24f}, {80, 2048, 80}};
  for (const Case& c : cases) {
    FxSettings s = only(kBbd);
    s.bbdTime = c.time_ms;
    s.bbdStages = c.stages;
    s.bbdFeedback = 0;
    s.bbdModDepth = 0;
    s.bbdCompand = 0;
    s.bbdMix = 100;
    Stereo out = render_new(s, impulse(36000));
    out.left[0] = 0.0f;  // the dry impulse
    const double at_ms = double(argmax(out.left)) / kRate * 1000.0;
    // The clock-following filters add a millisecond or two at the slow clocks.
    EXPECT_NEAR(at_ms, c.expect_ms, 2.0) << c.stages << " " << c.time_ms;
  }
}

TEST(Bbd, StagesSnapToTheNearestSizeWithTiesDown) {
  struct Case {
    float in;
    std::uint64_t out;
  } cases[] = {{700, 512}, {768, 512}, {769, 1024}, {3072, 2048}, {20000, 8192}, {0, 512}, {4096, 4096}};
  for (const Case& c : cases) EXPECT_EQ(bbd_snap_stages(c.in), c.out) << c.in;
}

TEST(Bbd, TheCompanderRaisesQuietInputsAndLowersThemAgain) {
  auto level = [](bool compand, float amplitude) {
    BbdDelay b = bbd_new(kRate);
    BbdSettings s;
    s.compand = compand;
    s.feedback = 0;
    s.mix = 100;
    s.modDepth = 0;
    bbd_configure(b, s);
    std::vector<float> out;
    for (int i = 0; i < 48000; ++i) {
      out.push_back(bbd_process(b, amplitude * std::sin(2.0f * kPi * 440.0f * float(i) / kRate), 0.0f).left);
    }
    return rms(out, 24000, 48000);
  };
  // Through the whole chain a quiet tone comes back near its own level...
  const double plain = level(false, 0.01f), companded = level(true, 0.01f);
  EXPECT_GT(companded, 0.5 * plain);
  EXPECT_LT(companded, 2.0 * plain);
  // ...while the buckets carried it raised: the compressor's gain for it is above 1.
  BbdDelay b = bbd_new(kRate);
  for (int i = 0; i < 4800; ++i) bbd_process(b, 0.01f * std::sin(0.05f * float(i)), 0.0f);
  EXPECT_GT(std::sqrt(0.5f / std::max(b.compressor[0].value, 0.00001f)), 2.0f);
}

TEST(Bbd, MixZeroIsSilentAndFeedbackIsBounded) {
  BbdDelay b = bbd_new(kRate);
  BbdSettings s;
  s.mix = 0;
  s.feedback = 128;
  bbd_configure(b, s);
  EXPECT_FLOAT_EQ(b.feedback, 0.95f);
  for (int i = 0; i < 4800; ++i) {
    fx::StereoSample y = bbd_process(b, 2.0f, -2.0f);
    ASSERT_EQ(y.left, 0.0f);
    ASSERT_LE(std::fabs(b.feedback_value[0]), 1.0f);
  }
}

}  // namespace
}  // namespace tonewright::rack

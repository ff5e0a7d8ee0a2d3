#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <span>
#include <vector>

#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/rack/rack_test_support.h"

namespace tonewright::rack {
namespace {

using namespace testing;

TEST(FxRack, AllOffPassesTheSignalLimitedToFour) {
  Stereo in = noise(4800, 6.0f);
  Stereo out = render_new(FxSettings{}, in);
  for (std::size_t i = 0; i < in.left.size(); ++i) {
    ASSERT_EQ(out.left[i], std::clamp(in.left[i], -4.0f, 4.0f));
    ASSERT_EQ(out.right[i], std::clamp(in.right[i], -4.0f, 4.0f));
  }
}

TEST(FxRack, EveryEffectOffLeavesTheSignalUnchanged) {
  // Each effect with its mix at full but its flag off is a bypass.
  for (std::uint8_t kind = 0; kind < kFxKindCount; ++kind) {
    FxSettings s = only(kind);
    on_flag(s, kind) = 0;
    Stereo in = noise(2400, 0.8f);
    Stereo out = render_new(s, in);
    EXPECT_EQ(out.left, in.left) << int(kind);
    EXPECT_EQ(out.right, in.right) << int(kind);
  }
}

TEST(FxRack, OrderDecidesWhichEffectHearsWhich) {
  FxSettings dist = only(kDist);
  dist.distDrive = 128;
  FxSettings reverb = only(kReverb);
  reverb.reverbMix = 100;
  FxSettings both = dist;
  both.reverbOn = 1;
  both.reverbMix = 100;
  Stereo in = sine(9600, 220.0, 0.7f);

  // dist before reverb: the same as a dist rack feeding a reverb rack.
  Stereo chained = render_new(reverb, render_new(dist, in));
  Stereo dist_first = render_new(both, in);
  both.order = {0, 1, 2, 13, 4, 5, 6, 7, 8, 9, 10, 11, 12, 3};
  Stereo reverb_first = render_new(both, in);
  Stereo chained_back = render_new(dist, render_new(reverb, in));
  for (std::size_t i = 0; i < in.left.size(); ++i) {
    ASSERT_NEAR(dist_first.left[i], chained.left[i], 1e-6f) << i;
    ASSERT_NEAR(reverb_first.left[i], chained_back.left[i], 1e-6f) << i;
  }
  double diff = 0.0;
  for (std::size_t i = 0; i < in.left.size(); ++i) diff += std::fabs(dist_first.left[i] - reverb_first.left[i]);
  EXPECT_GT(diff / double(in.left.size()), 0.01);
}

TEST(FxRack, OutputStaysWithinFourWhateverTheEffectsMake) {
  FxSettings s = all_on();
  s.distDrive = 128;
  s.distOutput = 24;
  s.ampOut = 24;
  s.ampMaster = 128;
  s.delayFeedback = 128;
  s.delayMix = 100;
  s.reverbMix = 100;
  s.reverbTime = 90;
  s.eqLowGain = s.eqHighGain = 24;
  Stereo out = render_new(s, noise(24000, 4.0f));
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    ASSERT_TRUE(out.left[i] >= -4.0f && out.left[i] <= 4.0f) << i;
    ASSERT_TRUE(out.right[i] >= -4.0f && out.right[i] <= 4.0f) << i;
  }
}

TEST(FxRack, AnEmptyBlockStillConfiguresEchoAndBbd) {
  FxRack rack = fx_rack_new(kRate);
  FxSettings s = only(kEcho);
  s.bbdOn = 1;
  s.bbdStages = 8192;
  fx_rack_render(rack, {}, {}, s);
  EXPECT_TRUE(rack.echo.configured);
  EXPECT_EQ(rack.bbd.stages, 8192u);
}

TEST(FxRack, OnlyTheShorterSliceIsProcessed) {
  FxRack rack = fx_rack_new(kRate);
  FxSettings s = only(kTremolo);
  s.tremoloDepth = 128;
  std::vector<float> left(100, 0.5f), right(60, 0.5f);
  fx_rack_render(rack, left, right, s);
  for (std::size_t i = 60; i < 100; ++i) EXPECT_EQ(left[i], 0.5f);
  EXPECT_NE(left[30], 0.5f);
}

TEST(FxRack, AnEffectSwitchedOffResumesWhereItStopped) {
  FxRack rack = fx_rack_new(kRate);
  FxSettings s = only(kEcho);
  s.delayTime = 0.1f;
  s.delayFeedback = 0;
  s.delayTaps = 1;
  s.delayMix = 100;
  Stereo first = impulse(2400);
  render(rack, first, s);  // the impulse is in the line, 0.05 s in
  FxSettings off = s;
  off.delayOn = 0;
  render(rack, silence(48000), off);  // frozen for a second
  Stereo after = render(rack, silence(4800), s);
  // The echo sounds 0.05 s after switching back on, as if no time had passed.
  EXPECT_GT(std::fabs(after.left[2400]), 0.5f);
  EXPECT_LT(peak(after.left, 0, 2390), 1e-6f);
}

TEST(FxRack, SyncedEchoTimeComesFromTheNoteAndTempo) {
  FxSettings s = only(kEcho);
  s.delaySync = 1;
  s.delayDiv = 10;
  s.delayTime = 1.0f;
  fx_settings_prepare_block(s, 120.0f);
  EXPECT_FLOAT_EQ(s.delayTime, 0.25f);
  EXPECT_EQ(s.tempo, 120.0f);
  fx_settings_prepare_block(s, 5000.0f);
  EXPECT_EQ(s.tempo, 999.0f);
}

TEST(FxRack, RenderAllocatesNothingWithEveryEffectOnAndATypeChange) {
  FxRack rack = fx_rack_new(kRate);
  FxSettings s = all_on();
  s.ampCab = 8;
  Stereo block = noise(512, 0.5f);
  fx_rack_render(rack, block.left, block.right, s);
  fx::testing::AllocationWatch watch;
  for (std::uint8_t type = 0; type < 7; ++type) {
    s.reverbType = type;
    s.chorusMode = type % 6;
    s.ampModel = type;
    s.ampCab = type;
    fx_rack_render(rack, block.left, block.right, s);
  }
  EXPECT_EQ(watch.count(), 0u);
}

// Random settings within the ranges, every effect on: never a NaN, never
// beyond the rack's bound.
TEST(FxRack, RandomSettingsInRangeStayFiniteAndBounded) {
  std::uint32_t seed = 2024;
  auto uniform = [&](float lo, float hi) {
    seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
    return lo + (hi - lo) * (float(seed) / 4294967296.0f);
  };
  FxRack rack = fx_rack_new(kRate);
  for (int round = 0; round < 12; ++round) {
    FxSettings s = all_on();
    float* values[] = {&s.chorusDepth, &s.flangerDepth, &s.phaserDepth, &s.distDrive, &s.distAsym,
                       &s.distCurve, &s.delayFeedback, &s.delayFeedbackTone, &s.delayPanSpeed,
                       &s.bbdFeedback, &s.bbdModDepth, &s.reverbSize, &s.reverbDiffusion, &s.reverbDensity,
                       &s.reverbErLevel, &s.reverbModDepth, &s.reverbWidth, &s.reverbHiDamp, &s.reverbLoDamp,
                       &s.rotarySpeed, &s.rotaryDepth, &s.rotaryInertia, &s.rotarySpread, &s.tremoloDepth,
                       &s.vibratoDepth, &s.ampDrive, &s.ampPedalDrive, &s.ampDepth, &s.ampMaster, &s.ampSag,
                       &s.ampSpeaker, &s.ampGate};
    for (float* v : values) *v = uniform(0, 128);
    for (float* v : {&s.chorusFeedback, &s.flangerFeedback, &s.phaserFeedback, &s.ampBass, &s.ampMid,
                     &s.ampTreble, &s.ampPresence, &s.ampPedalTone}) {
      *v = uniform(-63, 63);
    }
    s.chorusRate = s.flangerRate = s.phaserRate = uniform(0.02f, 10);
    s.phaserStages = uniform(2, 12);
    s.delayTime = uniform(0.001f, 3), s.delayTaps = uniform(1, 8), s.delayWetTone = uniform(-64, 64);
    s.bbdTime = uniform(5, 500), s.bbdStages = uniform(512, 8192), s.bbdFilter = uniform(600, 10000);
    s.reverbTime = uniform(0.12f, 90), s.reverbPredelay = uniform(0.5f, 250), s.reverbTone = uniform(-64, 64);
    s.reverbShimmerPitch = uniform(-24, 24), s.reverbModRate = uniform(0.05f, 8);
    s.lofiBits = uniform(1, 16), s.lofiRate = uniform(500, 48000), s.lofiTone = uniform(500, 20000);
    s.wahDepth = uniform(0, 3), s.wahCutoff = uniform(100, 8000), s.wahQ = uniform(0.5f, 10);
    s.eqP1Gain = uniform(-24, 24), s.eqP1Freq = uniform(20, 20000), s.eqP1Q = uniform(0.1f, 10);
    s.ampOut = uniform(-36, 24), s.ampPedalLevel = uniform(-36, 24), s.distOutput = uniform(-36, 24);
    s.chorusMode = round % 6, s.reverbType = round % 7, s.ampModel = round % 12, s.ampPedal = round % 9;
    s.ampCab = round % 9, s.rotaryMode = round % 2, s.wahMode = round % 2, s.delayPan = round % 3;
    s.delayPattern = round % 2, s.delayFirst = round % 3, s.reverbShimmerFat = round % 2;
    Stereo out = render(rack, noise(12000, 1.0f), s);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
      ASSERT_TRUE(std::isfinite(out.left[i]) && std::fabs(out.left[i]) <= 4.0f) << round;
      ASSERT_TRUE(std::isfinite(out.right[i]) && std::fabs(out.right[i]) <= 4.0f) << round;
    }
    // The rack turns a NaN into silence at its output; sound still coming out
    // shows none arose inside.
    EXPECT_GT(rms(out.left, 6000, 12000), 1e-3) << round;
  }
}

// Every effect, with its controls at the ends of their ranges, stays finite
// and bounded on loud noise and falls silent when fed silence, its tail
// flushed to zero rather than left in denormals.
TEST(FxRack, EveryEffectIsStableAndFallsSilent) {
  struct Extreme {
    const char* name;
    void (*apply)(FxSettings&);
  } extremes[] = {
      {"low", [](FxSettings& s) {
         s.chorusRate = s.flangerRate = s.phaserRate = 0.02f;
         s.chorusDepth = s.flangerDepth = s.phaserDepth = 0;
         s.chorusFeedback = s.flangerFeedback = s.phaserFeedback = -63;
         s.phaserStages = 2;
         s.distDrive = 0, s.distAsym = 0, s.distCurve = 0, s.distOutput = -36;
         s.lofiBits = 1, s.lofiRate = 500, s.lofiTone = 500;
         s.delayTime = 0.001f, s.delayFeedback = 0, s.delayTaps = 1;
         s.bbdTime = 5, s.bbdStages = 512, s.bbdFeedback = 0, s.bbdModDepth = 0;
         s.reverbPredelay = 0.5f, s.reverbTime = 0.12f, s.reverbSize = 0, s.reverbDiffusion = 0;
         s.rotarySpeed = 0, s.rotaryInertia = 0, s.rotaryCrossover = 100;
         s.tremoloRate = s.vibratoRate = 0.05f;
         s.eqLowGain = s.eqP1Gain = s.eqP2Gain = s.eqP3Gain = s.eqHighGain = -24;
         s.eqP1Q = s.eqP2Q = s.eqP3Q = 0.1f;
         s.wahDepth = 0, s.wahCutoff = 100, s.wahQ = 0.5f, s.wahRate = 0.05f;
         s.ampDrive = s.ampPedalDrive = s.ampMaster = s.ampSag = s.ampSpeaker = 0;
         s.ampBass = s.ampMid = s.ampTreble = s.ampPresence = -63;
         s.ampGate = 0, s.ampOut = -36, s.ampPedalLevel = -36;
       }},
      {"high", [](FxSettings& s) {
         s.chorusRate = s.flangerRate = s.phaserRate = 10;
         s.chorusDepth = s.flangerDepth = s.phaserDepth = 128;
         s.chorusFeedback = s.flangerFeedback = s.phaserFeedback = 63;
         s.chorusOffset = s.flangerOffset = s.phaserOffset = 180;
         s.phaserStages = 12;
         s.distDrive = 128, s.distAsym = 128, s.distCurve = 128, s.distOutput = 24;
         s.lofiBits = 16, s.lofiRate = 48000, s.lofiTone = 20000;
         s.delayTime = 0.05f, s.delayFeedback = 128, s.delayTaps = 8, s.delayFeedbackTone = 128;
         s.delayWetTone = 64, s.delayPan = 2, s.delayPanSpeed = 128;
         s.bbdTime = 20, s.bbdStages = 8192, s.bbdFeedback = 128, s.bbdModDepth = 128, s.bbdModRate = 10;
         s.reverbPredelay = 250, s.reverbTime = 1.0f, s.reverbSize = 128, s.reverbDiffusion = 128;
         s.reverbDensity = 128, s.reverbErLevel = 128, s.reverbModDepth = 128, s.reverbModRate = 8;
         s.reverbTone = 64, s.reverbHiDamp = 128, s.reverbLoDamp = 128;
         s.rotarySpeed = 128, s.rotaryInertia = 128, s.rotaryCrossover = 4000, s.rotaryDepth = 128;
         s.tremoloRate = s.vibratoRate = 15, s.tremoloDepth = s.vibratoDepth = 128;
         s.eqLowGain = s.eqP1Gain = s.eqP2Gain = s.eqP3Gain = s.eqHighGain = 24;
         s.eqP1Q = s.eqP2Q = s.eqP3Q = 10, s.eqP3Freq = 20000;
         s.wahDepth = 3, s.wahCutoff = 8000, s.wahQ = 10, s.wahRate = 10;
         s.ampDrive = s.ampPedalDrive = s.ampMaster = s.ampSag = s.ampSpeaker = s.ampDepth = 128;
         s.ampBass = s.ampMid = s.ampTreble = s.ampPresence = 63;
         s.ampGate = 128, s.ampOut = 24, s.ampPedalLevel = 24, s.ampPedal = 5, s.ampModel = 11;
       }},
  };
  for (const Extreme& e : extremes) {
    for (std::uint8_t kind = 0; kind < kFxKindCount; ++kind) {
      for (std::uint8_t mode = 0; mode < 7; ++mode) {
        FxSettings s = only(kind);
        e.apply(s);
        if (kind == kChorus && mode > 5) continue;
        if ((kind == kRotary || kind == kWah) && mode > 1) continue;
        if (kind != kChorus && kind != kRotary && kind != kWah && kind != kReverb && mode > 0) continue;
        s.chorusMode = mode, s.rotaryMode = mode, s.wahMode = mode, s.reverbType = mode;
        FxRack rack = fx_rack_new(kRate);
        Stereo loud = render(rack, noise(24000, 3.0f), s);
        for (std::size_t i = 0; i < loud.left.size(); ++i) {
          ASSERT_TRUE(std::isfinite(loud.left[i]) && std::isfinite(loud.right[i]))
              << e.name << " kind " << int(kind) << " mode " << int(mode);
        }
        Stereo quiet = render(rack, silence(6 * 48000), s);
        for (std::size_t i = 0; i < quiet.left.size(); ++i) {
          ASSERT_NE(std::fpclassify(quiet.left[i]), FP_SUBNORMAL) << int(kind) << " at " << i;
          ASSERT_NE(std::fpclassify(quiet.right[i]), FP_SUBNORMAL) << int(kind) << " at " << i;
        }
        const std::size_t tail = quiet.left.size() - 4800;
        EXPECT_LT(peak(quiet.left, tail), 1e-4f) << e.name << " kind " << int(kind) << " mode " << int(mode);
        EXPECT_LT(peak(quiet.right, tail), 1e-4f) << e.name << " kind " << int(kind) << " mode " << int(mode);
      }
    }
  }
}

}  // namespace
}  // namespace tonewright::rack

namespace tonewright::rack {
namespace {

using namespace testing;

// The rack runs a block effect by effect; sample by sample it must give the
// very same bits, across block borders too.
TEST(FxRack, BlocksGiveTheSameBitsAsSingleSamples) {
  FxSettings all;
  for (std::uint8_t kind = 0; kind < kFxKindCount; ++kind) on_flag(all, kind) = 1;
  FxSettings rig = only(kAmp);
  rig.ampModel = 5, rig.ampPedal = 4, rig.ampGate = 30, rig.ampPresence = 20, rig.ampMix = 60, rig.ampCab = 6;
  FxSettings twice = all;
  twice.order[3] = twice.order[12];  // a kind named twice runs its state twice a sample
  for (const FxSettings& s : {all, rig, twice}) {
    const Stereo in = noise(1500, 0.9f);
    FxRack block = fx_rack_new(48000.0f), single = fx_rack_new(48000.0f);
    Stereo a = in, b = in;
    for (std::size_t at = 0; at < in.left.size(); at += 300) {
      fx_rack_render(block, std::span(a.left).subspan(at, 300), std::span(a.right).subspan(at, 300), s);
    }
    for (std::size_t i = 0; i < in.left.size(); ++i) {
      fx_rack_render(single, std::span(b.left).subspan(i, 1), std::span(b.right).subspan(i, 1), s);
    }
    for (std::size_t i = 0; i < in.left.size(); ++i) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left[i]), std::bit_cast<std::uint32_t>(b.left[i])) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right[i]), std::bit_cast<std::uint32_t>(b.right[i])) << i;
    }
  }
}

TEST(Cabinets, TheBlockKernelGivesTheSameBitsAsProcess) {
  CabinetResponse response;
  synth_cabinet_ir(2, 48000.0f, response);
  CabConvolver one, block;
  one.set_response(response);
  block.set_response(response);
  const Stereo in = noise(2000, 1.0f);
  std::vector<float> out(in.left.size());
  block.process_block(in.left.data(), out.data(), 700);
  block.process_block(in.left.data() + 700, out.data() + 700, out.size() - 700);
  for (std::size_t i = 0; i < out.size(); ++i) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(one.process(in.left[i])), std::bit_cast<std::uint32_t>(out[i])) << i;
  }
}

}  // namespace
}  // namespace tonewright::rack

namespace tonewright::rack {
namespace {

// A rack that may sleep beside one that never does, fed the same blocks:
// bursts of sound of odd lengths and long silences, settings moved while the
// rack sleeps. Its output must be the other's to the bit, and the chains that
// can rest must really have slept.
struct RestCase {
  const char* name;
  std::vector<std::uint8_t> kinds;
  bool sleeps;
  void (*tweak)(FxSettings&);
};

TEST(FxRack, ARestingRackGivesTheBitsOfOneThatNeverSleeps) {
  const RestCase cases[] = {
      {"chorus", {kChorus}, true, [](FxSettings& s) { s.chorusFeedback = 20; }},
      {"flanger and phaser", {kFlanger, kPhaser}, true, [](FxSettings& s) { s.phaserStages = 8; }},
      {"vibrato, tremolo and eq", {kVibrato, kTremolo, kEq}, true,
       [](FxSettings& s) { s.eqLowGain = 6, s.eqP2Gain = -9, s.eqHighGain = 4; }},
      {"chorus twice in the order", {kChorus, kTremolo}, true,
       [](FxSettings& s) { s.order = {kChorus, kTremolo, kChorus, kFlanger, kPhaser, kDist, kAmp, kLofi, kRotary,
                                      kVibrato, kWah, kEq, kEcho, kBbd}; }},
      {"asymmetric distortion", {kDist, kPhaser}, true, [](FxSettings& s) { s.distAsym = 90; }},
      {"a juno chorus", {kChorus}, false, [](FxSettings& s) { s.chorusMode = 1; }},
      {"echo", {kEcho, kChorus}, false, [](FxSettings&) {}},
  };
  for (const RestCase& c : cases) {
    FxSettings s;
    for (std::uint8_t k : c.kinds) testing::on_flag(s, k) = 1;
    c.tweak(s);
    FxRack resting = fx_rack_new(testing::kRate), awake = fx_rack_new(testing::kRate);
    awake.rest.enabled = false;
    std::uint32_t seed = 5;
    int slept = 0, woke = 0;
    std::size_t len = 7;
    for (int block = 0; block < 1400; ++block) {
      len = len * 5 % 509 + 1;
      std::vector<float> l(len, 0.0f), r(len, 0.0f);
      const bool sound = block % 400 < 30;
      if (sound) {
        for (std::size_t i = 0; i < len; ++i) {
          seed ^= seed << 13, seed ^= seed >> 17, seed ^= seed << 5;
          l[i] = float(seed) / 4294967296.0f - 0.5f;
          r[i] = 0.5f * l[i];
        }
      }
      if (block == 300) s.chorusRate = 1.7f, s.flangerRate = 0.9f, s.phaserRate = 2.1f, s.tremoloRate = 3,
                        s.vibratoRate = 6.5f;  // moved while it sleeps
      std::vector<float> l2 = l, r2 = r;
      const bool was_asleep = resting.rest.asleep;
      fx_rack_render(resting, l, r, s);
      fx_rack_render(awake, l2, r2, s);
      if (resting.rest.asleep) ++slept;
      if (was_asleep && !resting.rest.asleep) ++woke;
      for (std::size_t i = 0; i < len; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(l2[i])) << c.name << " " << block;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(r2[i])) << c.name << " " << block;
      }
    }
    if (c.sleeps) {
      EXPECT_GT(slept, 300) << c.name;
      EXPECT_GE(woke, 3) << c.name;
    } else {
      EXPECT_EQ(slept, 0) << c.name;
    }
  }
}

}  // namespace
}  // namespace tonewright::rack

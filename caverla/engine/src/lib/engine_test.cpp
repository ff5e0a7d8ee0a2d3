#include "caverla/engine/src/lib/engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

#include "caverla/engine/src/dsp/dsp.h"
#include "caverla/engine/src/ir/impulse.h"
#include "caverla/engine/src/preset/preset_json.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla {
namespace {

constexpr float kRate = 48000.0f;

Preset all_off(float mix) {
  Preset p;
  for (auto& l : p.layers) l.on = false;
  p.global.mix = mix;
  return p;
}

// An echo layer at 100 % with no feedback: its wet part is its input, later.
LayerParams echo_layer(float time_s) {
  LayerParams l;
  l.kind = LayerKind::Echo;
  l.echo.mix = 100;
  l.echo.timeS = time_s;
  l.echo.feedback = 0;
  l.echo.taps = 1;
  l.echo.wetTone = 0;
  return l;
}

struct Stereo {
  std::vector<float> left, right;
};

Stereo run(Engine& e, const Preset& p, std::vector<float> left, std::vector<float> right, std::size_t block = 256) {
  for (std::size_t at = 0; at < left.size(); at += block) {
    const std::size_t n = std::min(block, left.size() - at);
    e.process_block({left.data() + at, n}, {right.data() + at, n}, p, 120.0f);
  }
  return {std::move(left), std::move(right)};
}

std::vector<float> sine(std::size_t n, float hz, float amplitude) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = amplitude * std::sin(2.0f * float(M_PI) * hz * float(i) / kRate);
  return x;
}

TEST(Engine, MixZeroIsTheGainedInputWhateverTheLayersDo) {
  Engine e(kRate);
  Preset p;  // default layers on
  p.global.mix = 0;
  p.global.inputDb = 6;
  p.global.outputDb = -12;
  const auto x = sine(4800, 440, 0.3f);
  const Stereo out = run(e, p, x, x);
  const float g = std::pow(10.0f, -6.0f / 20.0f);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(out.left[i], x[i] * g, 1e-6f);
}

TEST(Engine, EveryLayerOffPassesTheInputAtHalfMix) {
  Engine e(kRate);
  const auto x = sine(4800, 300, 0.5f);
  const Stereo out = run(e, all_off(50), x, x);
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_FLOAT_EQ(out.left[i], x[i]);
}

TEST(Engine, AFullyWetImpulseLayerIsWetOnlyNotWetMinusDry) {
  Engine e(kRate);
  e.install_ir(0, "factory:unit", ir::prepare_ir({{1.0f}}, kRate, kRate));
  Preset p = all_off(100);
  p.layers[0].on = true;
  p.layers[0].kind = LayerKind::Ir;
  p.layers[0].ir.mix = 100;
  p.layers[0].ir.lowCut = 1;
  const auto x = sine(9600, 1000, 0.5f);
  const Stereo out = run(e, p, x, x);
  // The impulse scales by 0.92: the wet output is 0.46 in phase with the
  // input, not 0.46 - 0.5 (a weak copy in opposite phase).
  EXPECT_NEAR(tonewright::fx::testing::tone_amplitude(out.left, 1000, kRate, 4800, 9600), 0.46, 0.01);
  EXPECT_GT(out.left[4800 + 12] * x[4800 + 12], 0.0f);
}

TEST(Engine, StripGainPanMuteAndSolo) {
  auto wet_level = [](const std::array<ChannelStrip, 4>& strips, int layer_index) {
    Engine e(kRate);
    Preset p = all_off(100);
    p.layers[layer_index] = echo_layer(0.002f);
    p.layers[layer_index].route = Route::Parallel;
    p.strips = strips;
    std::vector<float> x(9600, 0.25f);
    const Stereo out = run(e, p, x, x);
    return std::pair{out.left.back() / 0.25f, out.right.back() / 0.25f};
  };
  std::array<ChannelStrip, 4> strips{};
  const auto unity = wet_level(strips, 0);
  ASSERT_GT(unity.first, 0.5f);
  strips[0].volumeDb = -6;
  EXPECT_NEAR(wet_level(strips, 0).first / unity.first, std::pow(10.0f, -6.0f / 20.0f), 1e-3f);
  strips[0].volumeDb = -59.9f;
  EXPECT_NEAR(wet_level(strips, 0).first / unity.first, 0.00101f, 2e-5f);
  strips[0].volumeDb = -60;
  EXPECT_EQ(wet_level(strips, 0).first, 0.0f);
  strips[0] = ChannelStrip{};
  strips[0].pan = 1;
  const auto right = wet_level(strips, 0);
  EXPECT_EQ(right.first, 0.0f);
  EXPECT_NEAR(right.second, unity.second, 1e-5f);
  strips[0] = ChannelStrip{};
  strips[2].solo = true;
  strips[2].mute = true;  // a muted strip's solo still silences the others
  EXPECT_EQ(wet_level(strips, 0).first, 0.0f);
  EXPECT_EQ(wet_level(strips, 2).first, 0.0f);
  strips[2].mute = false;
  EXPECT_NEAR(wet_level(strips, 2).first, unity.first, 1e-5f);
}

TEST(Engine, SerialLayersFeedEachOtherAndParallelLayersTheInput) {
  auto echo_of_echo = [](Route route) {
    Engine e(kRate);
    Preset p = all_off(100);
    p.layers[0] = echo_layer(0.05f);
    p.layers[1] = echo_layer(0.05f);
    p.layers[1].route = route;
    std::vector<float> x(9600, 0.0f);
    x[0] = 1.0f;
    const Stereo out = run(e, p, x, x);
    return tonewright::fx::testing::peak(out.left, 4700, 4900);  // around twice the echo time
  };
  EXPECT_GT(echo_of_echo(Route::Serial), 0.1f);
  EXPECT_LT(echo_of_echo(Route::Parallel), 1e-4f);
}

TEST(Engine, AParallelLayerTakesNoMoreDryThanIsLeft) {
  // Layer 1 at 75 % keeps half the dry, serial layer 2 at 100 % takes the
  // rest, parallel layer 3 at 100 % finds none left: the dry share R stays 0,
  // so at mix 0 % ... 100 % the output holds no negative copy of the input.
  Engine e(kRate);
  Preset p = all_off(50);
  for (int k = 0; k < 3; ++k) p.layers[k] = echo_layer(0.5f);
  p.layers[0].echo.mix = 75;
  p.layers[2].route = Route::Parallel;
  std::vector<float> x(4800, 0.4f);
  const Stereo out = run(e, p, x, x);
  // Within the first half second no echo has arrived: all that is left is dry,
  // and none of it, since layers 1 and 2 consumed it all.
  EXPECT_NEAR(out.left[4000], 0.0f, 1e-4f);
}

TEST(Engine, KindChangesAndSwitchingAreFreeOfClicks) {
  Engine e(kRate);
  Preset p = all_off(50);
  p.layers[0].on = true;
  p.layers[0].kind = LayerKind::Reverb;
  p.layers[0].reverbMix = 50;
  p.layers[0].echo = echo_layer(0.2f).echo;
  p.layers[0].echo.mix = 50;
  std::vector<float> sample_jumps;
  float last = 0.0f, worst = 0.0f;
  auto play = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      std::vector<float> l = sine(256, 220, 0.5f), r = l;
      e.process_block(l, r, p, 120.0f);
      for (float v : l) worst = std::max(worst, std::fabs(v - last)), last = v;
    }
  };
  play(40);
  const float steady = worst;
  p.layers[0].kind = LayerKind::Echo;
  play(20);
  p.layers[0].on = false;
  play(20);
  // A 220 Hz sine of 0.5 moves at most 0.0144 a sample; a click is a jump far beyond.
  EXPECT_LT(worst, std::max(steady, 0.0144f) * 2.5f);
}

TEST(Engine, ANanInputSampleDoesNotPoisonTheTail) {
  Engine e(kRate);
  Preset p = Preset::default_preset();
  p.layers[1].on = true;
  p.layers[1].kind = LayerKind::Ir;
  e.install_ir(1, "a", ir::prepare_ir({std::vector<float>(30000, 0.01f)}, kRate, kRate));
  std::vector<float> x = sine(48000, 330, 0.5f);
  x[100] = std::numeric_limits<float>::quiet_NaN();
  x[200] = std::numeric_limits<float>::infinity();
  x[300] = 3e38f;
  const Stereo out = run(e, p, x, x);
  for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GT(tonewright::fx::testing::rms(out.left, 40000, 48000), 1e-3);
}

// Every number of a document drawn afresh: mostly from the ends of the usual
// ranges and far beyond them, else anywhere between; flags and small
// integers at random.
void scramble(tramsel::base::json::Value& v, std::mt19937& rng) {
  using tramsel::base::json::Kind;
  using tramsel::base::json::Value;
  static constexpr double kPicks[] = {0,   -1,  0.05, 1,    63.9, 64,  127,   128,   129,  100,  -64,
                                      -128, 90, 1000, 3e4, -3e4, 1e9, -1e9, 3e38, -3e38, 1e-30};
  switch (v.kind()) {
    case Kind::Object:
      for (auto& [key, member] : v.as_object()) scramble(member, rng);
      break;
    case Kind::Array:
      for (auto& element : v.as_array()) scramble(element, rng);
      break;
    case Kind::Float: {
      const unsigned way = rng() % 8;
      if (way < 4) v = Value(kPicks[rng() % std::size(kPicks)]);
      else if (way < 6) v = Value(std::uniform_real_distribution<double>(-300, 300)(rng));
      else if (way < 7) v = Value(v.as_float() * std::uniform_real_distribution<double>(0, 2)(rng));
      break;
    }
    case Kind::Unsigned: v = Value(unsigned(rng() % 256)); break;
    case Kind::Bool: v = Value(rng() % 2 == 0); break;
    default: break;  // names and enumerations are set by the caller
  }
}

// A whole document at random, every layer of `kind` with its algorithm,
// family, program or mode `variant`.
Preset random_preset(std::mt19937& rng, LayerKind kind, int variant) {
  auto value = tramsel::base::json::to_value(Preset::default_preset());
  scramble(value, rng);
  auto read = tramsel::base::json::read_value<Preset>(value);
  EXPECT_TRUE(bool(read));
  Preset p = read ? *read : Preset::default_preset();
  p.version = kPresetVersion;
  for (LayerParams& l : p.layers) {
    l.kind = kind;
    l.route = static_cast<Route>(rng() % 2);
    l.reverb.kind = static_cast<ReverbType>(variant % 7);
    l.echo.pan = static_cast<EchoPan>(rng() % 3);
    l.echo.first = static_cast<EchoFirst>(rng() % 3);
    l.t246.program = static_cast<T246Program>(variant % 5);
    l.l480.family = static_cast<L480Family>(variant % 6);
    l.l224.program = static_cast<L224Program>(variant % 6);
    l.rev7.mode = static_cast<Rev7Mode>(variant % 15);
  }
  return p;
}

// Random documents for every kind and each of its algorithms, changed while
// they sound, at the rates hosts use: every output sample stays finite.
TEST(Engine, ARandomSoakOverEveryKindAndSettingStaysFinite) {
  struct Kind {
    LayerKind kind;
    int variants;
  } kinds[] = {{LayerKind::Reverb, 7}, {LayerKind::Echo, 1}, {LayerKind::Ir, 1},  {LayerKind::T246, 5}, {LayerKind::L480, 6},
               {LayerKind::L224, 6},   {LayerKind::Rev7, 15}, {LayerKind::P80, 1}, {LayerKind::Mv4, 1}};
  const float rates[] = {48000.0f, 192000.0f, 44100.0f};
  std::vector<std::unique_ptr<Engine>> engines;
  for (float rate : rates) {
    engines.push_back(std::make_unique<Engine>(rate));
    for (int layer = 0; layer < 4; ++layer)
      engines.back()->install_ir(layer, "a", ir::prepare_ir({std::vector<float>(4000, 0.02f)}, rate, rate));
  }
  std::mt19937 rng(20261216);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  int round = 0;
  for (const Kind& k : kinds) {
    for (int variant = 0; variant < k.variants; ++variant, ++round) {
      const float rate = rates[round % 3];
      Engine& e = *engines[round % 3];
      Preset p = random_preset(rng, k.kind, variant);
      const std::size_t block = 32 + rng() % 480;
      std::vector<float> l(block), r(block);
      const auto blocks = static_cast<std::size_t>(0.2f * rate) / block;
      for (std::size_t b = 0; b < blocks; ++b) {
        if (rng() % 4 == 0) p = random_preset(rng, k.kind, variant);  // automation and preset changes mid-sound
        const float level = b < blocks / 2 ? 1.0f : 0.0f;
        for (std::size_t i = 0; i < block; ++i) l[i] = level * noise(rng), r[i] = level * noise(rng);
        e.process_block(l, r, p, 120.0f);
        for (std::size_t i = 0; i < block; ++i)
          ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]))
              << "rate " << rate << " kind " << int(k.kind) << " variant " << variant << " block " << b << "\n"
              << p.to_json();
      }
    }
  }
}

// Told that the preset did not change, the engine skips comparing its
// records and sounds exactly as when it compares them, through preset
// changes, layers switched off and on, and tempo changes.
TEST(Engine, AnUnchangedPresetSoundsAsOneComparedEveryBlock) {
  Engine compared(kRate), told(kRate);
  for (int layer = 0; layer < 4; ++layer) {
    compared.install_ir(layer, "a", ir::prepare_ir({std::vector<float>(3000, 0.02f)}, kRate, kRate));
    told.install_ir(layer, "a", ir::prepare_ir({std::vector<float>(3000, 0.02f)}, kRate, kRate));
  }
  std::mt19937 rng(20261217);
  std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
  const LayerKind kinds[] = {LayerKind::Ir, LayerKind::Reverb, LayerKind::Echo, LayerKind::L480};
  Preset p = random_preset(rng, LayerKind::Ir, 0);
  float tempo = 120.0f;
  bool changed = true;
  std::vector<float> l(256), r(256), l2(256), r2(256);
  for (int b = 0; b < 400; ++b) {
    if (b % 37 == 5) p = random_preset(rng, kinds[(b / 37) % 4], 0), changed = true;
    if (b % 53 == 20) p.layers[b % 4].on = !p.layers[b % 4].on, changed = true;
    if (b % 71 == 30) tempo = tempo == 120.0f ? 93.0f : 120.0f;
    const std::size_t n = 32 + rng() % 200;
    for (std::size_t i = 0; i < n; ++i) l[i] = l2[i] = noise(rng), r[i] = r2[i] = noise(rng);
    compared.process_block({l.data(), n}, {r.data(), n}, p, tempo);
    told.process_block({l2.data(), n}, {r2.data(), n}, p, tempo, !changed);
    changed = false;
    ASSERT_EQ(0, std::memcmp(l.data(), l2.data(), n * sizeof(float))) << "block " << b;
    ASSERT_EQ(0, std::memcmp(r.data(), r2.data(), n * sizeof(float))) << "block " << b;
  }
}

TEST(Engine, GainsSnapOnTheFirstBlockAndGlideLater) {
  Engine e(kRate);
  Preset p = all_off(50);
  p.global.inputDb = -6;
  std::vector<float> x(480, 1.0f);
  Stereo out = run(e, p, x, x);
  EXPECT_NEAR(out.left[0], 0.501f, 1e-3f);
  p.global.inputDb = 0;
  out = run(e, p, std::vector<float>(4800, 1.0f), std::vector<float>(4800, 1.0f));
  EXPECT_LT(out.left[0], 0.51f);
  EXPECT_NEAR(out.left[480], 1.0f - 0.499f * std::exp(-1.0f), 0.01f);  // one 10 ms time constant
  EXPECT_NEAR(out.left[4799], 1.0f, 1e-3f);
}

TEST(Engine, MetersAndResetAndRetiredImpulses) {
  Engine e(kRate);
  Preset p = all_off(50);
  p.layers[1] = echo_layer(0.001f);
  run(e, p, std::vector<float>(960, 0.5f), std::vector<float>(960, 0.25f));
  auto m = e.meters();
  EXPECT_NEAR(m[0], 0.5f, 0.02f);
  EXPECT_NEAR(m[1], 0.25f, 0.01f);
  EXPECT_GT(m[4], 0.1f);  // layer 2 left
  EXPECT_EQ(m[2], 0.0f);  // layer 1 is off
  e.reset();
  m = e.meters();
  for (int k = 2; k < 10; ++k) EXPECT_EQ(m[k], 0.0f);
  EXPECT_GT(m[0], 0.4f);  // input and output meters keep their decaying values

  e.install_ir(3, "a", ir::prepare_ir({{1.0f}}, kRate, kRate));
  e.install_ir(3, "b", ir::prepare_ir({{0.5f}}, kRate, kRate));
  p.layers[3].on = true;
  p.layers[3].kind = LayerKind::Ir;
  run(e, p, std::vector<float>(1200, 0.1f), std::vector<float>(1200, 0.1f));
  auto retired = e.take_retired_irs();
  EXPECT_EQ(retired[0], nullptr);
  EXPECT_NE(retired[3], nullptr);
  EXPECT_EQ(e.take_retired_irs()[3], nullptr);
}

// The meters take a block at once: at every block size they read what one
// sample at a time gives, within the last places, and fall at their rates
// (the input's by e in 20 ms, a layer's by 20 dB a second).
TEST(Engine, MetersReadAlikeAtEveryBlockSizeAndFallAtTheirRates) {
  Preset p = all_off(50);
  p.layers[1] = echo_layer(0.001f);
  p.layers[1].on = true;
  const std::vector<float> x = sine(4800, 300, 0.5f);
  std::vector<float> quiet = x;
  quiet.resize(4800 + 960, 0.0f);
  std::array<float, 12> one{};
  for (std::size_t block : {1u, 7u, 64u, 256u, 2048u}) {
    Engine e(kRate);
    run(e, p, quiet, quiet, block);
    const auto m = e.meters();
    if (block == 1) one = m;
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(m[k], one[k], 1e-5f * one[k]) << block << " " << k;
  }
  Engine e(kRate);
  run(e, p, x, x, 64);
  const auto loud = e.meters();
  EXPECT_NEAR(one[0] / loud[0], std::exp(-1.0f), 1e-4f);
  // Layer 2's echo went silent 48 samples into the quiet.
  EXPECT_NEAR(20.0f * std::log10(one[4] / loud[4]), -20.0f * 912.0f / 48000.0f, 0.03f);
}

TEST(Engine, OnlyTheCommonLengthIsProcessed) {
  Engine e(kRate);
  Preset p = all_off(0);
  p.global.outputDb = -6;
  std::vector<float> l(10, 1.0f), r(6, 1.0f);
  e.process_block(l, r, p, 120.0f);
  EXPECT_LT(l[5], 0.6f);
  EXPECT_EQ(l[6], 1.0f);
}

TEST(Engine, ProcessingAllocatesNothing) {
  Engine e(kRate);
  e.install_ir(2, "a", ir::prepare_ir({std::vector<float>(20000, 0.01f)}, kRate, kRate));
  Preset p = Preset::default_preset();
  p.layers[1] = echo_layer(0.3f);
  p.layers[2].on = true;
  p.layers[2].kind = LayerKind::Ir;
  p.layers[2].route = Route::Parallel;
  p.strips[0].vintage = true;
  std::vector<float> l = sine(512, 200, 0.3f), r = l;
  tonewright::fx::testing::AllocationWatch watch;
  for (int b = 0; b < 100; ++b) e.process_block(l, r, p, 120.0f);
  EXPECT_EQ(watch.count(), 0u);
}

// A render whose preset changes at fixed samples, whatever the block size:
// blocks are cut where a change falls.
struct Change {
  std::size_t at;
  Preset preset;
};

Stereo render_changes(Engine& e, const std::vector<Change>& changes, std::vector<float> left,
                      std::vector<float> right, std::size_t block) {
  std::size_t next = 0;
  for (std::size_t at = 0; at < left.size();) {
    while (next + 1 < changes.size() && changes[next + 1].at <= at) ++next;
    std::size_t end = std::min(left.size(), at + block);
    if (next + 1 < changes.size()) end = std::min(end, changes[next + 1].at);
    const float tempo = at >= left.size() / 2 ? 97.0f : 120.0f;
    e.process_block({left.data() + at, end - at}, {right.data() + at, end - at}, changes[next].preset, tempo);
    at = end;
  }
  return {std::move(left), std::move(right)};
}

std::vector<float> bursts(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  std::vector<float> x(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i)
    if (i % 9000 < 5000) x[i] = u(rng);
  for (std::size_t i = 7000; i < 7100 && i < n; ++i) x[i] = -0.0f;
  return x;
}

// Kind fades, switching off and on, solo and mute, gains, pan, mix, routes,
// ducking, vintage, every layer off for a while, the tempo under an echo.
std::vector<Change> changing_presets(bool with_ir) {
  std::vector<Change> out;
  Preset p = Preset::default_preset();
  for (auto& l : p.layers) l.on = true;
  p.layers[1] = echo_layer(0.05f);
  p.layers[1].echo.sync = true;
  p.layers[2].kind = with_ir ? LayerKind::Ir : LayerKind::L224;
  p.layers[2].route = Route::Parallel;
  p.layers[3].kind = LayerKind::T246;
  // Its 16-bit converters would turn the impulse path's last-place rounding
  // into a whole quantiser step; without an impulse they stay in.
  p.layers[3].t246.sixteenBit = !with_ir;
  p.strips[2].vintage = true;
  p.global.mix = 60;
  out.push_back({0, p});
  auto step = [&](std::size_t at, auto&& change) {
    change(p);
    out.push_back({at, p});
  };
  step(2000, [](Preset& q) { q.layers[0].kind = LayerKind::Mv4; });
  step(3333, [](Preset& q) { q.layers[1].on = false, q.strips[3].solo = true; });
  step(5000, [](Preset& q) { q.strips[3].solo = false, q.strips[0].mute = true, q.strips[1].pan = -0.6f; });
  step(6100, [](Preset& q) { q.global.mix = 100, q.global.inputDb = 5, q.global.outputDb = -4; });
  step(7777, [](Preset& q) { q.layers[1].on = true, q.layers[2].route = Route::Serial, q.layers[3].duck = 40; });
  step(9001, [](Preset& q) { q.layers[0].kind = LayerKind::Reverb, q.strips[0].mute = false; });
  step(11000, [](Preset& q) {
    for (auto& l : q.layers) l.on = false;
  });
  step(13500, [](Preset& q) {
    for (auto& l : q.layers) l.on = true;
    q.global.mix = 30, q.strips[1].volumeDb = -9, q.strips[0].vintage = true;
    q.layers[2].ir.delay = 12, q.layers[2].ir.width = 100, q.layers[2].ir.lowCut = 150;
  });
  step(16000, [](Preset& q) { q.layers[3].kind = LayerKind::L480, q.layers[0].reverbMix = 80; });
  return out;
}

// Each stage runs over the whole block now; at every block size the output
// is what one sample at a time gives, bit for bit without an impulse and
// within the convolver's rounding (1e-6 of the peak) with one.
TEST(Engine, EveryBlockSizeSoundsLikeOneSampleAtATime) {
  const auto in_l = bursts(20000, 1), in_r = bursts(20000, 2);
  for (bool with_ir : {false, true}) {
    const std::vector<Change> changes = changing_presets(with_ir);
    auto fresh = [&] {
      auto e = std::make_unique<Engine>(kRate);
      if (with_ir) e->install_ir(2, "a", ir::prepare_ir({std::vector<float>(3000, 0.02f)}, kRate, kRate));
      return e;
    };
    const Stereo one = render_changes(*fresh(), changes, in_l, in_r, 1);
    float peak = 0.0f;
    for (float v : one.left) peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 0.01f);
    for (std::size_t block : {7u, 64u, 100u, 257u, 2048u}) {
      const Stereo out = render_changes(*fresh(), changes, in_l, in_r, block);
      for (std::size_t i = 0; i < in_l.size(); ++i) {
        if (!with_ir) {
          ASSERT_EQ(std::memcmp(&out.left[i], &one.left[i], 4), 0) << "block " << block << " at " << i;
          ASSERT_EQ(std::memcmp(&out.right[i], &one.right[i], 4), 0) << "block " << block << " at " << i;
        } else {
          ASSERT_NEAR(out.left[i], one.left[i], 1e-6f * peak) << "block " << block << " at " << i;
          ASSERT_NEAR(out.right[i], one.right[i], 1e-6f * peak) << "block " << block << " at " << i;
        }
      }
    }
  }
}

// Blocks of every size, the preset changing between them and an impulse
// arriving mid-way: nothing allocates.
TEST(Engine, BlocksOfEverySizeAllocateNothing) {
  Engine e(kRate);
  e.install_ir(2, "a", ir::prepare_ir({std::vector<float>(20000, 0.01f)}, kRate, kRate));
  std::unique_ptr<ir::PreparedIr> next = ir::prepare_ir({std::vector<float>(9000, 0.01f)}, kRate, kRate);
  const std::vector<Change> changes = changing_presets(true);
  std::vector<float> l = bursts(4096, 3), r = bursts(4096, 4);
  std::unique_ptr<ir::PreparedIr> given_back;
  tonewright::fx::testing::AllocationWatch watch;
  std::size_t k = 0;
  for (std::size_t block : {1u, 7u, 64u, 100u, 2048u, 4096u}) {
    for (int b = 0; b < 12; ++b, ++k) {
      const std::size_t n = std::min<std::size_t>(block, l.size());
      e.process_block({l.data(), n}, {r.data(), n}, changes[k % changes.size()].preset, 120.0f);
      if (k == 20) given_back = e.install_ir(2, "b", std::move(next)).impulse;
    }
  }
  EXPECT_EQ(watch.count(), 0u);
}

TEST(Engine, RefusesRatesItCannotServe) {
  for (float rate : {0.0f, 44.0f, -48000.0f, std::nanf(""), 1e9f}) EXPECT_THROW(Engine e(rate), std::invalid_argument);
  EXPECT_NO_THROW(Engine e(45.0f));
}

TEST(SoftClip, IsTheIdentityToNineTenthsAndNeverReachesOne) {
  EXPECT_EQ(dsp::soft_clip(0.9f), 0.9f);
  EXPECT_EQ(dsp::soft_clip(-0.5f), -0.5f);
  EXPECT_LE(dsp::soft_clip(5.0f), 1.0f);
  EXPECT_GT(dsp::soft_clip(5.0f), 0.999f);
  EXPECT_EQ(dsp::soft_clip(-2.0f), -dsp::soft_clip(2.0f));
  EXPECT_NEAR(dsp::soft_clip(0.9001f), 0.9001f, 1e-5f);
  EXPECT_EQ(dsp::soft_clip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
  EXPECT_LE(dsp::soft_clip(std::numeric_limits<float>::infinity()), 1.0f);
}

}  // namespace
}  // namespace caverla

#include "caverla/engine/src/layer/layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "caverla/engine/src/factory_machines/l224_voices.h"
#include "caverla/engine/src/factory_machines/l480_rom.h"
#include "caverla/engine/src/factory_machines/rev7_rom.h"
#include "caverla/engine/src/mv4/programs.h"
#include "caverla/engine/src/p80/programs.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::layer {
namespace {

constexpr float kRate = 48000.0f;

LayerSettings settings(float mix) {
  LayerSettings s;
  s.mixPercent.fill(mix);
  s.echo.mix = mix;
  s.echo.timeS = 0.01f;
  s.echo.feedback = 0.0f;
  return s;
}

TEST(Layer, AnInactiveLayerIsTransparent) {
  Layer layer(kRate);
  layer.apply(settings(50));
  const LayerOutput o = layer.process(0.3f, -0.4f, false, LayerKind::Reverb);
  EXPECT_EQ(o.dry_left, 0.3f);
  EXPECT_EQ(o.dry_right, -0.4f);
  EXPECT_EQ(o.wet_left, 0.0f);
  EXPECT_EQ(o.dry_keep, 1.0f);
  EXPECT_FALSE(layer.active());
}

TEST(Layer, TheKeptDryFollowsTheMixLaw) {
  const std::pair<float, float> cases[] = {{0, 1}, {30, 1}, {50, 1}, {75, 0.5f}, {100, 0}};
  for (const auto& [mix, keep] : cases) {
    Layer layer(kRate);
    layer.apply(settings(mix));
    LayerOutput o{};
    for (int i = 0; i < 600; ++i) o = layer.process(0.1f, 0.1f, true, LayerKind::Reverb);  // past the 10 ms fade-in
    EXPECT_NEAR(o.dry_keep, keep, 1e-5f) << mix;
  }
}

TEST(Layer, FadesInOverTenMillisecondsAndCutsTheTailWhenSwitchedOff) {
  Layer layer(kRate);
  layer.apply(settings(100));
  for (int i = 0; i < 480; ++i) layer.process(0.5f, 0.5f, true, LayerKind::Echo);
  EXPECT_FLOAT_EQ(layer.fade(), 1.0f);
  for (int i = 0; i < 4800; ++i) layer.process(0.5f, 0.5f, true, LayerKind::Echo);
  float previous = 1e9f;
  for (int i = 0; i < 480; ++i) {
    const LayerOutput o = layer.process(0.0f, 0.0f, false, LayerKind::Echo);
    EXPECT_LE(std::fabs(o.wet_left), previous + 1e-6f);
    previous = std::fabs(o.wet_left) + 0.02f;
  }
  EXPECT_FALSE(layer.active());
  // Switched on again: the echo was reset, so nothing of the old input rings on.
  for (int i = 0; i < 960; ++i) ASSERT_EQ(layer.process(0.0f, 0.0f, true, LayerKind::Echo).wet_left, 0.0f);
}

TEST(Layer, AKindChangeFadesOutResetsAndFadesInAndTurnsAroundWhenUndone) {
  Layer layer(kRate);
  layer.apply(settings(50));
  for (int i = 0; i < 4800; ++i) layer.process(0.2f, 0.2f, true, LayerKind::Reverb);
  for (int i = 0; i < 240; ++i) layer.process(0.2f, 0.2f, true, LayerKind::Echo);
  EXPECT_EQ(layer.current_kind(), LayerKind::Reverb);
  EXPECT_NEAR(layer.fade(), 0.5f, 1e-3f);
  // Changing back turns the fade around without a reset.
  for (int i = 0; i < 240; ++i) layer.process(0.2f, 0.2f, true, LayerKind::Reverb);
  EXPECT_NEAR(layer.fade(), 1.0f, 1e-3f);
  for (int i = 0; i < 480; ++i) layer.process(0.2f, 0.2f, true, LayerKind::Echo);
  EXPECT_EQ(layer.current_kind(), LayerKind::Echo);
  EXPECT_LT(layer.fade(), 0.01f);
}

TEST(Layer, KindChangesAreFreeOfClicks) {
  // A 220 Hz sine through one kind, then another: the fades have level ends
  // and the new kind's input rises from nothing, so the energy above 4 kHz
  // stays within a few dB of the steady state's (it used to rise to about
  // 40 dB under the peak as the new kind rang out the sine's onset).
  const std::pair<LayerKind, LayerKind> changes[] = {
      {LayerKind::Reverb, LayerKind::Echo}, {LayerKind::Echo, LayerKind::Reverb}, {LayerKind::Reverb, LayerKind::L480}};
  for (auto [from, to] : changes) {
    Layer layer(kRate);
    LayerSettings s;
    s.mixPercent.fill(50);
    s.echo.mix = 50;
    layer.apply(s);
    const std::size_t window = 480, at = 150 * window, n = 250 * window;
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      const float x = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * double(i) / kRate));
      out[i] = layer.process(x, x, true, i < at ? from : to).wet_left;
    }
    EXPECT_LT(tonewright::fx::testing::click_rise(out, kRate, at, window).over_steady, 6.0)
        << int(from) << " -> " << int(to);
    EXPECT_EQ(layer.current_kind(), to);
  }
}

TEST(Layer, DuckingAttenuatesTheWetByTheInputLevel) {
  // Constant input holds the envelope still; the ratio of a ducked to an
  // unducked layer is the duck gain.
  const std::pair<float, float> cases[] = {{-20, -24}, {-24, -24}, {-32, -12}, {-40, 0}, {-50, 0}};
  for (const auto& [input_db, want_db] : cases) {
    const float x = std::pow(10.0f, input_db / 20.0f);
    Layer plain(kRate), ducked(kRate);
    LayerSettings s = settings(100);
    plain.apply(s);
    s.duck = 100.0f;
    ducked.apply(s);
    LayerOutput a{}, b{};
    for (int i = 0; i < 48000; ++i) {
      a = plain.process(x, x, true, LayerKind::Echo);
      b = ducked.process(x, x, true, LayerKind::Echo);
    }
    EXPECT_NEAR(20.0f * std::log10(std::fabs(b.wet_left) / std::fabs(a.wet_left)), want_db, 0.2f) << input_db;
  }
}

TEST(Layer, DuckingAttacksInMillisecondsAndReleasesAsSet) {
  // Gain of a ducked layer relative to an unducked twin, in dB, at given
  // times after a loud input (-20 dBFS) starts and after it drops to -50 dBFS.
  auto duck_db = [](float release_ms, std::vector<int> at) {
    Layer plain(kRate), ducked(kRate);
    LayerSettings s = settings(100);
    plain.apply(s);
    s.duck = 100.0f;
    s.duckReleaseMs = release_ms;
    ducked.apply(s);
    std::vector<float> out;
    const int loud = 24000, total = 72000;
    std::size_t next = 0;
    for (int i = 0; i < total && next < at.size(); ++i) {
      const float x = i < loud ? 0.1f : 0.00316f;
      const float a = plain.process(x, x, true, LayerKind::Echo).wet_left;
      const float b = ducked.process(x, x, true, LayerKind::Echo).wet_left;
      if (i == at[next]) out.push_back(20.0f * std::log10(std::fabs(b / a))), ++next;
    }
    return out;
  };
  // The loud input starts at sample 0; the echo's wet arrives 10 ms later.
  const auto fast = duck_db(100.0f, {600, 1440, 24000 + 19200});
  EXPECT_LT(fast[0], -6.0f);    // 12.5 ms after the onset the wet is well down
  EXPECT_LT(fast[1], -22.0f);   // 30 ms: close to the full 24 dB
  EXPECT_GT(fast[2], -0.5f);    // 400 ms after the drop, a 100 ms release has let go
  const auto slow = duck_db(1000.0f, {24000 + 19200});
  EXPECT_LT(slow[0], -10.0f);   // a 1 s release still holds the wet down
}

TEST(VintageColour, KeepsAQuarterBendsTheRestAndVanishesAtTheLowestWarmth) {
  for (float w : {0.0f, 0.3f, 0.7f, 1.0f}) {
    const float warmth = 0.15f + 2.35f * w * w;
    EXPECT_NEAR(vintage_colour(0.25f, warmth), 0.25f, 1e-6f) << w;
    EXPECT_NEAR(vintage_colour(0.0f, warmth), 0.0f, 1e-7f) << w;
  }
  EXPECT_EQ(vintage_colour(0.7f, 0.15f), 0.7f);  // warm 0 %: no colouring
  EXPECT_EQ(vintage_colour(0.7f, 0.0f), 0.7f);
  // Warm 100 % (drive 9, bias 0.3): compressed above a quarter, and unevenly so.
  EXPECT_LT(vintage_colour(0.7f, 2.5f), 0.5f);
  EXPECT_NE(vintage_colour(-0.1f, 2.5f), -vintage_colour(0.1f, 2.5f));
}

TEST(Layer, TheVintageStageColoursTheReverbButNeverTheEcho) {
  auto render = [](LayerKind kind, float warmth) {
    Layer layer(kRate);
    layer.set_warmth(warmth);
    layer.apply(settings(100));
    std::vector<float> out;
    for (int i = 0; i < 4800; ++i) out.push_back(layer.process(i < 480 ? 0.8f : 0.0f, 0.0f, true, kind).wet_left);
    return out;
  };
  EXPECT_EQ(render(LayerKind::Echo, 0.0f), render(LayerKind::Echo, 2.5f));
  EXPECT_NE(render(LayerKind::Reverb, 0.0f), render(LayerKind::Reverb, 2.5f));
}

TEST(Layer, InstallsImpulsesOfItsRateAndGivesBackOthers) {
  Layer layer(kRate);
  auto refused = layer.install_ir("factory:x", ir::prepare_ir({{1.0f}}, 48000, 44100));
  EXPECT_TRUE(refused.given_back);
  EXPECT_EQ(refused.reference, "factory:x");
  EXPECT_NE(refused.impulse, nullptr);
  auto first = layer.install_ir("factory:1", ir::prepare_ir({{1.0f}}, 48000, 48000));
  EXPECT_FALSE(first.given_back);
  EXPECT_EQ(first.reference, "");
  EXPECT_EQ(layer.ir_reference(), "factory:1");
  LayerSettings s = settings(30);
  s.ir.mix = 100.0f;
  s.ir.lowCut = 1.0f;  // keep the steady input from draining through the low cut
  layer.apply(s);
  LayerOutput o{};
  for (int i = 0; i < 600; ++i) o = layer.process(0.5f, 0.5f, true, LayerKind::Ir);
  // Fully wet impulse: nothing of the dry remains, the wet is the convolved input.
  EXPECT_NEAR(o.dry_keep, 0.0f, 1e-3f);
  EXPECT_NEAR(o.wet_left, 0.46f, 0.05f);  // 0.92 x 0.5, less what the 1 Hz cut took in 600 samples
}

// A layer holds the engines of the kinds it was built with, and the IR player.
TEST(Layer, HoldsOnlyTheKindsItWasBuiltWithAndTakesOthersOnce) {
  Layer layer(kRate, kind_bit(LayerKind::Reverb));
  EXPECT_EQ(layer.kinds(), kind_bit(LayerKind::Reverb) | kind_bit(LayerKind::Ir));
  EXPECT_EQ(Layer(kRate).kinds(), kAllKinds);
  // Another rate's engine, and a kind it holds already, come back whole.
  KindUnit other_rate = layer.install_kind(KindUnit(LayerKind::Echo, 44100.0f));
  EXPECT_FALSE(other_rate.empty());
  EXPECT_FALSE(layer.holds(LayerKind::Echo));
  EXPECT_FALSE(layer.install_kind(KindUnit(LayerKind::Reverb, kRate)).empty());
  KindUnit taken = layer.install_kind(KindUnit(LayerKind::Echo, kRate));
  EXPECT_TRUE(taken.empty());
  EXPECT_TRUE(layer.holds(LayerKind::Echo));
  EXPECT_TRUE(KindUnit(LayerKind::Ir, kRate).empty());
}

TEST(Layer, AKindNotHeldYetIsWaitedForAndThenFadedInWithoutAllocating) {
  // Off, asked for a kind it lacks: it stays transparent and inactive.
  {
    Layer layer(kRate, kind_bit(LayerKind::Reverb));
    layer.apply(settings(50));
    const LayerOutput o = layer.process(0.3f, 0.3f, true, LayerKind::Echo);
    EXPECT_EQ(o.wet_left, 0.0f);
    EXPECT_EQ(o.dry_keep, 1.0f);
    EXPECT_FALSE(layer.active());
  }
  // Playing, asked for a kind it lacks: it plays on, sample for sample as
  // if nothing had been asked, until the engine arrives; then it changes
  // over as between any two kinds.
  Layer lean(kRate, kind_bit(LayerKind::Reverb)), full(kRate);
  for (Layer* l : {&lean, &full}) l->apply(settings(50));
  int t = 0;
  auto tone = [&] { return 0.3f * std::sin(6.2831853f * 150.0f * static_cast<float>(t++) / kRate); };
  float previous = 0.0f;
  // The largest step between samples over n samples of the lean layer.
  auto largest_step = [&](LayerKind kind, int n, LayerKind full_kind) {
    float jump = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float x = tone();
      const float w = lean.process(x, x, true, kind).wet_left;
      EXPECT_EQ(w, full.process(x, x, true, full_kind).wet_left);
      jump = std::max(jump, std::fabs(w - previous));
      previous = w;
    }
    return jump;
  };
  largest_step(LayerKind::Reverb, 24000, LayerKind::Reverb);
  const float steady_reverb = largest_step(LayerKind::Reverb, 4800, LayerKind::Reverb);
  largest_step(LayerKind::Echo, 960, LayerKind::Reverb);
  EXPECT_EQ(lean.current_kind(), LayerKind::Reverb);
  EXPECT_FLOAT_EQ(lean.fade(), 1.0f);
  KindUnit echo(LayerKind::Echo, kRate);
  tonewright::fx::testing::AllocationWatch watch;
  KindUnit back = lean.install_kind(std::move(echo));
  lean.apply(settings(50));
  full.apply(settings(50));
  // From here the full layer changes over too, one kind request later.
  const float change = largest_step(LayerKind::Echo, 960, LayerKind::Echo);
  largest_step(LayerKind::Echo, 24000, LayerKind::Echo);
  const float steady_echo = largest_step(LayerKind::Echo, 4800, LayerKind::Echo);
  EXPECT_EQ(watch.count(), 0u);
  EXPECT_TRUE(back.empty());
  EXPECT_EQ(lean.current_kind(), LayerKind::Echo);
  EXPECT_LE(change, 1.5f * std::max(steady_reverb, steady_echo));
}

// An engine handed over after its kind was asked for (the document arrived
// first) sounds exactly like one the layer held from the start, kept
// configured all along, and switched to when the lean layer's engine came.
TEST(Layer, AKindHandedOverSoundsLikeOneHeldFromTheStart) {
  for (int k = 0; k < kKindCount; ++k) {
    const LayerKind kind = static_cast<LayerKind>(k);
    Layer lean(kRate, kind_bit(LayerKind::Reverb)), full(kRate);
    LayerParams p;
    p.l480.timeS = 1.1f, p.p80.size = 40, p.echo.timeS = 0.05f;
    std::vector<float> in(64), a(64 * 3), b(64 * 3);
    std::uint32_t seed = 9;
    for (int block = 0; block < 600; ++block) {
      p.kind = block < 150 ? LayerKind::Reverb : kind;
      // The IR player and the reverb the lean layer holds from the start.
      const bool handed = kind != LayerKind::Reverb && kind != LayerKind::Ir;
      const LayerKind full_kind = handed && block < 200 ? LayerKind::Reverb : p.kind;
      if (block == 200 && handed) {
        EXPECT_TRUE(lean.install_kind(KindUnit(kind, kRate)).empty());
      }
      for (float& x : in) {
        seed = seed * 1664525u + 1013904223u;
        x = 0.3f * (float(int(seed >> 9) - (1 << 22)) / float(1 << 23));
      }
      lean.update(p, 120.0f);
      full.update(p, 120.0f);
      lean.process(in.data(), in.data(), a.data(), a.data() + 64, a.data() + 128, 64, true, p.kind);
      full.process(in.data(), in.data(), b.data(), b.data() + 64, b.data() + 128, 64, true, full_kind);
      ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "kind " << k << " block " << block;
    }
  }
}

TEST(Layer, ProcessingAndUpdatesAllocateNothing) {
  Layer layer(kRate);
  layer.install_ir("a", ir::prepare_ir({std::vector<float>(5000, 0.01f)}, 48000, 48000));
  LayerSettings s = settings(60);
  s.duck = 50.0f;
  tonewright::fx::testing::AllocationWatch watch;
  for (int kind = 0; kind < kKindCount; ++kind) {
    layer.set_warmth(1.0f);
    layer.apply(s);
    for (int i = 0; i < 3000; ++i) layer.process(0.1f, -0.1f, true, static_cast<LayerKind>(kind));
  }
  EXPECT_EQ(watch.count(), 0u);
}

// The emulated units this engine builds, with the document's settings.
constexpr LayerKind kUnits[] = {LayerKind::T246, LayerKind::L480, LayerKind::L224, LayerKind::Rev7, LayerKind::P80, LayerKind::Mv4};

TEST(Layer, EveryUnitAndProgramProcessesAndUpdatesWithoutAllocating) {
  // Through the document's own records, as the engine hands them over: every
  // family, mode, program, structure, converter and word length of the units.
  std::vector<LayerParams> cases;
  auto add = [&](LayerKind kind, auto&& set) {
    LayerParams p;
    p.kind = kind;
    p.l480.preset = p.l224.preset = p.rev7.preset = p.p80.preset = p.mv4.preset =
        "a preset name far too long for any short-string buffer";
    set(p);
    cases.push_back(p);
  };
  for (int f = 0; f < 6; ++f) add(LayerKind::L480, [&](LayerParams& p) { p.l480.family = static_cast<L480Family>(f); });
  for (int m = 0; m < 15; ++m) {
    add(LayerKind::Rev7, [&](LayerParams& p) {
      p.rev7.mode = static_cast<Rev7Mode>(m);
      p.rev7.rate = static_cast<std::uint8_t>(m % 3);
      p.rev7.bits = m % 2 ? 32 : 12;
    });
  }
  for (int g = 0; g < 6; ++g) {
    add(LayerKind::L224, [&](LayerParams& p) {
      p.l224.program = static_cast<L224Program>(g);
      p.l224.tank = g % 2 == 1;
      p.l224.rate = static_cast<std::uint8_t>(g % 3);
    });
  }
  for (int a = 0; a < 10; ++a) add(LayerKind::P80, [&](LayerParams& p) { p.p80.algorithm = static_cast<std::uint8_t>(a); });
  for (int a = 2; a <= 6; ++a) add(LayerKind::Mv4, [&](LayerParams& p) { p.mv4.algorithm = static_cast<std::uint8_t>(a); });
  for (int t = 0; t < 5; ++t) add(LayerKind::T246, [&](LayerParams& p) { p.t246.program = static_cast<T246Program>(t); });

  Layer layer(kRate);
  layer.set_warmth(1.2f);
  layer.update(cases.front(), 120.0f);
  tonewright::fx::testing::AllocationWatch watch;
  for (const LayerParams& p : cases) {
    for (int block = 0; block < 8; ++block) {
      layer.update(p, 120.0f);
      for (int i = 0; i < 256; ++i) layer.process(0.1f * std::sin(0.01f * i), -0.05f, true, p.kind);
    }
  }
  layer.reset();
  EXPECT_EQ(watch.count(), 0u);
}

TEST(Layer, EveryStoredProgramOfEveryUnitRendersFiniteAndBoundedAtEveryRate) {
  // The units' own program tables as the document loads them: the 480L's and
  // the REV7's ROM presets, the L224's voices, the P80's programs and the
  // MV4's reverb programs. Nothing allocates once the layer is built.
  std::vector<LayerParams> cases;
  for (const L480RomPreset& row : l480_rom_table()) {
    LayerParams p;
    p.kind = LayerKind::L480;
    p.l480 = l480_rom_preset(row);
    cases.push_back(p);
  }
  for (const Rev7RomPreset& row : rev7_rom_table()) {
    LayerParams p;
    p.kind = LayerKind::Rev7;
    p.rev7 = rev7_rom_presets(row, p.rev7);
    cases.push_back(p);
  }
  for (const L224Voice& voice : l224_voices()) {
    LayerParams p;
    p.kind = LayerKind::L224;
    EXPECT_FALSE(find_l224_voice(p.l224, voice.name).has_value()) << voice.name;
    cases.push_back(p);
  }
  for (const p80::P80Program& program : p80::p80_programs()) {
    LayerParams p;
    p.kind = LayerKind::P80;
    p.p80 = *p80::p80_program_settings(program.name);
    cases.push_back(p);
  }
  for (const mv4::Mv4Program& program : mv4::mv4_factory_programs()) {
    LayerParams p;
    p.kind = LayerKind::Mv4;
    if (auto s = mv4::mv4_program_by_name(program.name, p.mv4); s && program.algorithm >= 2 && program.algorithm <= 6) {
      p.mv4 = *s;
      cases.push_back(p);
    }
  }
  ASSERT_EQ(cases.size(), 207u + 30u + 10u + 200u + 89u);
  for (LayerParams& p : cases) p.l480Mix = p.rev7Mix = p.l224Mix = p.p80Mix = p.mv4Mix = 100;

  for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
    Layer layer(rate);
    layer.set_warmth(1.2f);
    layer.update(cases.front(), 120.0f);
    tonewright::fx::testing::AllocationWatch watch;
    int bad = 0;
    for (const LayerParams& p : cases) {
      layer.reset();
      float top = 0.0f;
      bool finite = true;
      for (int block = 0; block < 8; ++block) {
        layer.update(p, 120.0f);
        for (int i = 0; i < 256; ++i) {
          const int t = block * 256 + i;
          const float x = (t == 64 ? 0.9f : 0.0f) + 0.05f * std::sin(0.011f * static_cast<float>(t));
          const LayerOutput o = layer.process(x, 0.5f * x, true, p.kind);
          finite = finite && std::isfinite(o.wet_left) && std::isfinite(o.wet_right);
          top = std::max({top, std::fabs(o.wet_left), std::fabs(o.wet_right)});
        }
      }
      if (!finite || !(top < 16.0f)) {
        ADD_FAILURE() << rate << " " << int(p.kind) << " " << p.l480.preset << p.rev7.preset << p.l224.preset
                      << p.p80.preset << p.mv4.preset << " peak " << top;
        if (++bad > 10) return;
      }
    }
    EXPECT_EQ(watch.count(), 0u) << rate;
  }
}

TEST(Layer, EveryUnitSoundsAndIsScaledByItsMix) {
  for (LayerKind kind : kUnits) {
    auto wet_energy = [&](float mix) {
      Layer layer(kRate);
      layer.apply(settings(mix));
      double e = 0.0;
      for (int i = 0; i < 9600; ++i) {
        const LayerOutput o = layer.process(i < 48 ? 0.5f : 0.0f, i < 48 ? 0.5f : 0.0f, true, kind);
        e += double(o.wet_left) * o.wet_left;
      }
      return e;
    };
    const double half = wet_energy(50), full = wet_energy(100);
    EXPECT_GT(half, 1e-6) << int(kind);
    EXPECT_NEAR(full / half, 4.0, 0.05) << int(kind);
  }
}

TEST(Layer, AKindWhoseOutputTurnsNonFiniteStartsAgainFromSilence) {
  std::vector<LayerKind> kinds = {LayerKind::Reverb, LayerKind::Echo, LayerKind::Ir};
  kinds.insert(kinds.end(), std::begin(kUnits), std::end(kUnits));
  for (LayerKind kind : kinds) {
    for (float bad : {NAN, INFINITY, 3.4e38f}) {
      Layer layer(kRate);
      layer.install_ir("a", ir::prepare_ir({std::vector<float>(2000, 0.01f)}, 48000, 48000));
      LayerSettings s = settings(100);
      s.echo.feedback = 80.0f;  // the echo's own loop holds what it is given
      s.ir.on = true;
      layer.apply(s);
      for (int i = 0; i < 600; ++i) layer.process(0.1f, 0.1f, true, kind);
      layer.process(bad, bad, true, kind);
      bool finite = true;
      for (int i = 0; i < 48000; ++i) {
        const LayerOutput o = layer.process(0.0f, 0.0f, true, kind);
        finite = finite && std::isfinite(o.wet_left) && std::isfinite(o.wet_right);
      }
      EXPECT_TRUE(finite) << int(kind) << " " << bad;
      // Still working: a new impulse is answered.
      double e = 0.0;
      for (int i = 0; i < 9600; ++i) {
        const LayerOutput o = layer.process(i == 0 ? 0.5f : 0.0f, i == 0 ? 0.5f : 0.0f, true, kind);
        e += double(o.wet_left) * o.wet_left;
      }
      EXPECT_GT(e, 1e-8) << int(kind) << " " << bad;
      EXPECT_TRUE(std::isfinite(e)) << int(kind) << " " << bad;
    }
  }
}

// Runs `unit`, reset, with `settings` through noise and an impulse; false
// when any output sample is not finite or beyond any level the unit can reach.
template <class Engine, class Settings, class Apply>
bool runs_finite(Engine& unit, const Settings& settings, Apply apply) {
  unit.reset();
  apply(unit, settings);
  std::uint32_t seed = 7;
  for (int i = 0; i < 4096; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float x = (i == 100 ? 0.9f : 0.0f) + 0.2f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
    const auto y = unit.process(x, -x);
    if (!(std::fabs(y.left) < 1e4f) || !(std::fabs(y.right) < 1e4f)) return false;
  }
  return true;
}

// Every time, size, rate, depth, level and feedback of a unit set to a
// value no control can give, one at a time and at every choice of the unit's
// families, modes, programs or algorithms (out-of-range choices included).
template <class Engine, class Settings, class Choose, class Apply>
void expect_unit_survives(const char* name, std::initializer_list<float Settings::*> members, int choices,
                          Choose choose, Apply apply) {
  const float bad[] = {NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f};
  Engine unit(kRate);
  for (int c = 0; c < choices; ++c) {
    Settings base;
    choose(base, c);
    EXPECT_TRUE((runs_finite(unit, base, apply))) << name << " choice " << c;
    int m = 0;
    for (float Settings::*member : members) {
      for (float v : bad) {
        Settings s = base;
        s.*member = v;
        EXPECT_TRUE((runs_finite(unit, s, apply))) << name << " choice " << c << " member " << m << " = " << v;
      }
      ++m;
    }
  }
}

TEST(Layer, NoSettingOfAnyUnitBecomesANonFiniteDelayIndexOrRate) {
  using S4 = L480Settings;
  expect_unit_survives<l480::L480Engine, S4>(
      "l480", {&S4::timeS, &S4::size, &S4::diffusion, &S4::motion, &S4::predelayMs, &S4::erLevel, &S4::hiDamp,
               &S4::loDamp, &S4::width},
      7, [](S4& s, int c) { s.family = static_cast<L480Family>(c == 6 ? 200 : c); s.stereoIn = c % 2; },
      [](auto& u, const S4& s) { u.update(l480::l480_params(s, 2.5f)); });

  using S2 = L224Settings;
  expect_unit_survives<l224::L224Engine, S2>(
      "l224", {&S2::timeS, &S2::size, &S2::predelayMs, &S2::diffusion, &S2::bass, &S2::treble, &S2::width}, 14,
      [](S2& s, int c) {
        s.program = static_cast<L224Program>(c >= 12 ? 99 : c % 6);
        s.tank = c % 2 == 1;
        s.rate = static_cast<std::uint8_t>(c == 13 ? 255 : c % 3);
        s.bits = static_cast<std::uint8_t>(c == 12 ? 0 : c == 13 ? 255 : 16);
        s.stereoIn = true;
      },
      [](auto& u, const S2& s) { u.update(l224::l224_params(s, 2.5f)); });

  using S7 = Rev7Settings;
  expect_unit_survives<rev7::Rev7Engine, S7>(
      "rev7",
      {&S7::timeS, &S7::high, &S7::low, &S7::diffusion, &S7::liveness, &S7::size, &S7::predelayMs, &S7::delayAMs,
       &S7::delayBMs, &S7::feedback, &S7::modHz, &S7::modDepth, &S7::amDepth, &S7::erLevel, &S7::erDelayMs,
       &S7::width},
      16,
      [](S7& s, int c) {
        s.mode = static_cast<Rev7Mode>(c == 15 ? 77 : c);
        s.rate = static_cast<std::uint8_t>(c == 15 ? 255 : c % 3);
        s.bits = static_cast<std::uint8_t>(c == 15 ? 0 : c % 2 ? 32 : 8);
        s.stereoIn = true;
      },
      [](auto& u, const S7& s) { u.update(rev7::rev7_params(s, 2.5f)); });

  using S8 = P80Settings;
  expect_unit_survives<p80::P80Engine, S8>(
      "p80",
      {&S8::size, &S8::lowRt, &S8::midRt, &S8::crossover, &S8::rtHc, &S8::diffusion, &S8::preDelayMs, &S8::spread,
       &S8::attack, &S8::spin, &S8::width, &S8::masterFbk, &S8::xFbk, &S8::rateHz, &S8::depth, &S8::modFbk,
       &S8::echoMs, &S8::glideMs, &S8::pitch, &S8::resonance, &S8::toneHz, &S8::gateMs},
      11, [](S8& s, int c) { s.algorithm = static_cast<std::uint8_t>(c == 10 ? 255 : c); s.infinite = c == 2; },
      [](auto& u, const S8& s) { u.update(s, 2.5f); });
  // The six voice feedbacks, which the member list above cannot name.
  p80::P80Engine p80_unit(kRate);
  for (float v : {NAN, INFINITY, -INFINITY}) {
    P80Settings s;
    s.voiceFbk.fill(v);
    EXPECT_TRUE((runs_finite(p80_unit, s, [](auto& u, const S8& x) { u.update(x, 2.5f); }))) << v;
  }

  // The MV4's settings are bytes: every slot at its largest and smallest in
  // every algorithm, an unknown algorithm and odd word lengths and rates.
  mv4::Mv4Engine mv4_unit(kRate);
  for (int a : {2, 3, 4, 5, 6, 0, 31, 255}) {
    for (std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{255}}) {
      Mv4Settings s;
      s.algorithm = static_cast<std::uint8_t>(a);
      s.p.fill(fill);
      s.bits = fill == 0 ? 0 : 255;
      s.rate = fill;
      s.stereoIn = true;
      EXPECT_TRUE((runs_finite(mv4_unit, s, [](auto& u, const Mv4Settings& x) { u.update(mv4::mv4_params(x, 2.5f)); })))
          << "mv4 algorithm " << a << " bytes " << int(fill);
    }
  }
}

// The energy of the difference between `unit` run warm and run at warmth 0,
// against the energy of the latter, for a loud burst and its tail.
template <class Engine, class Apply>
double warm_change(Apply apply) {
  auto run = [&](float warmth) {
    Engine unit(kRate);
    apply(unit, warmth);
    std::vector<float> out;
    std::uint32_t seed = 11;
    for (int i = 0; i < 24000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float x = i < 4800 ? 1.6f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) : 0.0f;
      out.push_back(unit.process(x, x).left);
    }
    return out;
  };
  const auto cold = run(0.0f), warm = run(2.5f), again = run(0.0f);
  double d = 0.0, e = 0.0;
  for (std::size_t i = 0; i < cold.size(); ++i) {
    d += (double(warm[i]) - cold[i]) * (double(warm[i]) - cold[i]);
    e += double(cold[i]) * cold[i];
    if (again[i] != cold[i]) return -1.0;  // not even repeatable
  }
  return d / e;
}

TEST(Layer, EveryUnitTakesTheLayersWarmthIntoItsOwnLoop) {
  // Without it the units would be linear whatever the strip's warm setting.
  EXPECT_GT((warm_change<l480::L480Engine>([](auto& u, float w) { u.update(l480::l480_params(L480Settings{}, w)); })),
            1e-3);
  EXPECT_GT((warm_change<l224::L224Engine>([](auto& u, float w) { u.update(l224::l224_params(L224Settings{}, w)); })),
            1e-3);
  EXPECT_GT((warm_change<rev7::Rev7Engine>([](auto& u, float w) { u.update(rev7::rev7_params(Rev7Settings{}, w)); })),
            1e-3);
  EXPECT_GT((warm_change<p80::P80Engine>([](auto& u, float w) { u.update(P80Settings{}, w); })), 1e-3);
  EXPECT_GT((warm_change<mv4::Mv4Engine>([](auto& u, float w) { u.update(mv4::mv4_params(Mv4Settings{}, w)); })),
            1e-3);
}

TEST(Layer, EveryUnitBuildsAndStaysFiniteAtTheEnginesOutermostRates) {
  // The engine takes 45 Hz to 768 kHz; far outside where the units were
  // voiced they need not sound right, but they must build and stay finite
  // (and, but for the T246 whose converters resample 45 Hz by a factor of
  // almost 600, within any level they can reach).
  for (float rate : {45.0f, 8000.0f, 768000.0f}) {
    Layer layer(rate);
    layer.apply(settings(100));
    for (LayerKind kind : kUnits) {
      bool finite = true;
      float top = 0.0f;
      for (int i = 0; i < 4096; ++i) {
        const float x = i == 10 ? 0.9f : 0.05f * std::sin(0.37f * static_cast<float>(i));
        const LayerOutput o = layer.process(x, -x, true, kind);
        finite = finite && std::isfinite(o.wet_left) && std::isfinite(o.wet_right);
        top = std::max({top, std::fabs(o.wet_left), std::fabs(o.wet_right)});
      }
      EXPECT_TRUE(finite) << rate << " " << int(kind);
      if (kind != LayerKind::T246) {
        EXPECT_LT(top, 100.0f) << rate << " " << int(kind);
      }
    }
  }
}

TEST(Layer, ChangingBetweenUnitsMidStreamDoesNotClick) {
  // A steady low tone through one kind, then a change to another: the wet
  // fades out and in over 10 ms, so no step between samples during the
  // change is much larger than the steps of either kind's own steady output
  // (a hard switch would step by the whole amplitude).
  for (LayerKind from : {LayerKind::Reverb, LayerKind::L480}) {
    for (LayerKind to : kUnits) {
      if (from == to) continue;
      Layer layer(kRate);
      layer.apply(settings(100));
      int t = 0;
      float previous = 0.0f;
      auto largest_step = [&](LayerKind kind, int n) {
        float jump = 0.0f;
        for (int i = 0; i < n; ++i) {
          const float x = 0.3f * std::sin(6.2831853f * 150.0f * static_cast<float>(t++) / kRate);
          const LayerOutput o = layer.process(x, x, true, kind);
          jump = std::max(jump, std::fabs(o.wet_left - previous));
          previous = o.wet_left;
        }
        return jump;
      };
      largest_step(from, 24000);
      const float steady_from = largest_step(from, 4800);
      const float change = largest_step(to, 960);
      largest_step(to, 24000);
      const float steady_to = largest_step(to, 4800);
      EXPECT_LE(change, 1.5f * std::max(steady_from, steady_to)) << int(from) << " -> " << int(to);
      EXPECT_EQ(layer.current_kind(), to);
    }
  }
}

}  // namespace
}  // namespace caverla::layer

namespace caverla::layer {
namespace {

// A layer converts the document's record only when it changed and hands the
// settings again only to kinds that ran or were reset since; a layer handed
// everything every block, as before, must sound the same bit for bit. The
// schedule moves settings under kinds that wait, switches through every
// kind, moves the tempo under a synced echo and the warmth, resets, and
// installs an impulse.
TEST(Layer, UnchangedSettingsHandedOnlyToKindsThatRanSoundTheSame) {
  Layer cached(kRate), every_block(kRate);
  for (Layer* l : {&cached, &every_block})
    l->install_ir("a", ir::prepare_ir({std::vector<float>(3000, 0.01f)}, kRate, kRate));
  const LayerKind order[] = {LayerKind::L480, LayerKind::Reverb, LayerKind::Echo, LayerKind::Ir,   LayerKind::T246,
                             LayerKind::L224, LayerKind::Rev7,   LayerKind::P80,  LayerKind::Mv4, LayerKind::Reverb};
  std::vector<float> in(64), a(64 * 3), b(64 * 3);
  std::uint32_t seed = 5;
  for (int block = 0; block < 1500; ++block) {
    LayerParams p;
    p.kind = order[(block / 150) % 10];
    p.echo.sync = true;
    p.duck = block > 700 ? 30.0f : 0.0f;
    if (block > 100) p.reverb.kind = ReverbType::Plate, p.reverb.timeS = 1.2f;  // queued under the L480
    if (block > 320) p.l480.timeS = 0.7f, p.p80.size = 30, p.mv4.p[0] = 40;  // under the reverb and echo
    if (block > 900) p.reverb.kind = ReverbType::Room;
    if (block == 1100) p.on = false;
    const float tempo = block > 400 ? 96.0f : 120.0f;
    const float warmth = block > 600 ? 1.5f : 0.0f;
    if (block == 1200) cached.reset(), every_block.reset();
    for (float& x : in) {
      seed = seed * 1664525u + 1013904223u;
      x = block % 300 < 200 ? 0.3f * (float(int(seed >> 9) - (1 << 22)) / float(1 << 23)) : 0.0f;
    }
    cached.set_warmth(warmth);
    every_block.set_warmth(warmth);
    cached.update(p, tempo);
    if (p.on || every_block.active()) every_block.apply(layer_settings(p, tempo));
    cached.process(in.data(), in.data(), a.data(), a.data() + 64, a.data() + 128, 64, p.on, p.kind);
    every_block.process(in.data(), in.data(), b.data(), b.data() + 64, b.data() + 128, 64, p.on, p.kind);
    ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "block " << block;
  }
}

}  // namespace
}  // namespace caverla::layer

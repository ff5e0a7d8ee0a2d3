// Setting changes of the emulated units, and of the layer's own mix and
// echo, while a tone plays through them: none may click.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "caverla/engine/src/layer/layer.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::layer {
namespace {

using tonewright::fx::testing::ClickRise;
using tonewright::fx::testing::click_rise;

using Change = std::function<void(LayerParams&)>;

// A 220 Hz sine of `level`, faded in, through one layer of `kind` (its mix
// at 100 % unless `start` says otherwise), `change` applied to the layer's
// record between two 5 ms blocks after a second. Measures what the layer
// leaves in the chain: its wet pair plus the dry it keeps, left and right.
ClickRise layer_click(float rate, LayerKind kind, const Change& start, const Change& change, float level) {
  Layer layer(rate);
  LayerParams p;
  p.kind = kind;
  p.l480Mix = p.l224Mix = p.rev7Mix = p.p80Mix = p.mv4Mix = p.reverbMix = 100;
  p.echo.mix = 100;
  if (start) start(p);
  const std::size_t block = static_cast<std::size_t>(rate / 200.0f);
  const std::size_t at = 200 * block, n = 320 * block;
  std::vector<float> in(block), wl(block), wr(block), keep(block);
  std::vector<float> left(n), right(n);
  for (std::size_t b = 0; b < n; b += block) {
    if (b == at) change(p);
    layer.update(p, 120.0f);
    for (std::size_t i = 0; i < block; ++i) {
      // The tone rises over 50 ms, so that its onset leaves nothing above 4 kHz.
      const double t = double(b + i) / rate, rise = t < 0.05 ? 0.5 - 0.5 * std::cos(M_PI * t / 0.05) : 1.0;
      in[i] = static_cast<float>(level * rise * std::sin(2.0 * M_PI * 220.0 * t));
    }
    layer.process(in.data(), in.data(), wl.data(), wr.data(), keep.data(), block, true, kind);
    for (std::size_t i = 0; i < block; ++i) {
      left[b + i] = wl[i] + in[i] * keep[i];
      right[b + i] = wr[i] + in[i] * keep[i];
    }
  }
  const ClickRise l = click_rise(left, rate, at, 2 * block), r = click_rise(right, rate, at, 2 * block);
  return l.over_steady > r.over_steady ? l : r;
}

struct Case {
  const char* name;
  LayerKind kind;
  Change start;  // settings before the change, besides the full mix
  Change change;
};

// Half scale, but less into the MV4, whose output knee would bend a louder
// setting's tail and fill the band with its harmonics.
float level_for(LayerKind kind) { return kind == LayerKind::Mv4 ? 0.2f : 0.5f; }

Change rev7_mode(Rev7Mode mode) {
  return [mode](LayerParams& p) { p.rev7.mode = mode; };
}

std::vector<Case> cases() {
  using K = LayerKind;
  const Change none;
  // MV4 concert hall slots: 0 decay, 1 input low-pass, 2 pre-delay time,
  // 3 pre-delay mix, 4 density, 5 diffusion, 6 and 7 damping, 13 swirl.
  return {
      {"L480 size", K::L480, none, [](LayerParams& p) { p.l480.size = 40; }},
      {"L480 size up", K::L480, none, [](LayerParams& p) { p.l480.size = 128; }},
      {"L480 freeze", K::L480, none, [](LayerParams& p) { p.l480.freeze = true; }},
      {"L480 thaw", K::L480, [](LayerParams& p) { p.l480.freeze = true; }, [](LayerParams& p) { p.l480.freeze = false; }},
      {"L480 time", K::L480, none, [](LayerParams& p) { p.l480.timeS = 0.6f; }},
      {"L480 pre-delay", K::L480, none, [](LayerParams& p) { p.l480.predelayMs = 75; }},
      {"L480 diffusion", K::L480, none, [](LayerParams& p) { p.l480.diffusion = 10; }},
      {"L480 damping", K::L480, none, [](LayerParams& p) { p.l480.hiDamp = 128, p.l480.loDamp = 128; }},
      {"L480 motion", K::L480, none, [](LayerParams& p) { p.l480.motion = 128; }},
      {"L480 early level", K::L480, none, [](LayerParams& p) { p.l480.erLevel = 128; }},
      {"L480 width", K::L480, none, [](LayerParams& p) { p.l480.width = 0; }},
      {"L480 stereo in", K::L480, none, [](LayerParams& p) { p.l480.stereoIn = true; }},
      {"L480 family", K::L480, none, [](LayerParams& p) { p.l480.family = L480Family::Plate; }},
      {"L224 size", K::L224, none, [](LayerParams& p) { p.l224.size = 120; }},
      {"L224 time", K::L224, none, [](LayerParams& p) { p.l224.timeS = 0.5f; }},
      {"L224 pre-delay", K::L224, none, [](LayerParams& p) { p.l224.predelayMs = 45; }},
      {"L224 diffusion", K::L224, none, [](LayerParams& p) { p.l224.diffusion = 128; }},
      {"L224 bass and treble", K::L224, none, [](LayerParams& p) { p.l224.bass = 128, p.l224.treble = 0; }},
      {"L224 width", K::L224, none, [](LayerParams& p) { p.l224.width = 0; }},
      {"L224 freeze", K::L224, none, [](LayerParams& p) { p.l224.freeze = true; }},
      {"L224 program", K::L224, none, [](LayerParams& p) { p.l224.program = L224Program::P2; }},
      {"L224 tank", K::L224, none, [](LayerParams& p) { p.l224.tank = true; }},
      {"L224 tank size", K::L224, [](LayerParams& p) { p.l224.tank = true; }, [](LayerParams& p) { p.l224.size = 120; }},
      {"REV7 size", K::Rev7, none, [](LayerParams& p) { p.rev7.size = 20; }},
      {"REV7 time", K::Rev7, none, [](LayerParams& p) { p.rev7.timeS = 0.4f; }},
      {"REV7 pre-delay", K::Rev7, none, [](LayerParams& p) { p.rev7.predelayMs = 40; }},
      {"REV7 diffusion", K::Rev7, none, [](LayerParams& p) { p.rev7.diffusion = 0; }},
      {"REV7 high and low", K::Rev7, none, [](LayerParams& p) { p.rev7.high = 0, p.rev7.low = 100; }},
      {"REV7 liveness", K::Rev7, none, [](LayerParams& p) { p.rev7.liveness = 128; }},
      {"REV7 early", K::Rev7, none, [](LayerParams& p) { p.rev7.erDelayMs = 40, p.rev7.erLevel = 128; }},
      {"REV7 width", K::Rev7, none, [](LayerParams& p) { p.rev7.width = 0; }},
      {"REV7 freeze", K::Rev7, none, [](LayerParams& p) { p.rev7.freeze = true; }},
      {"REV7 mode", K::Rev7, none, rev7_mode(Rev7Mode::Plate)},
      {"REV7 spring size", K::Rev7, rev7_mode(Rev7Mode::Spring), [](LayerParams& p) { p.rev7.size = 20; }},
      {"REV7 delay A", K::Rev7, rev7_mode(Rev7Mode::Delay), [](LayerParams& p) { p.rev7.delayAMs = 250; }},
      {"REV7 delay B", K::Rev7, rev7_mode(Rev7Mode::Delay), [](LayerParams& p) { p.rev7.delayBMs = 8; }},
      {"REV7 chorus depth", K::Rev7, rev7_mode(Rev7Mode::Chorus), [](LayerParams& p) { p.rev7.modDepth = 128; }},
      {"P80 size", K::P80, none, [](LayerParams& p) { p.p80.size = 80; }},
      {"P80 size down", K::P80, none, [](LayerParams& p) { p.p80.size = 10; }},
      {"P80 algorithm", K::P80, none, [](LayerParams& p) { p.p80.algorithm = 0; }},
      {"P80 times", K::P80, none, [](LayerParams& p) { p.p80.lowRt = 0.5f, p.p80.midRt = 0.4f; }},
      {"P80 pre-delay", K::P80, none, [](LayerParams& p) { p.p80.preDelayMs = 60; }},
      {"P80 diffusion", K::P80, none, [](LayerParams& p) { p.p80.diffusion = 100; }},
      {"P80 damping", K::P80, none, [](LayerParams& p) { p.p80.crossover = 2000, p.p80.rtHc = 1000; }},
      {"P80 attack", K::P80, none, [](LayerParams& p) { p.p80.attack = 100; }},
      {"P80 spin", K::P80, none, [](LayerParams& p) { p.p80.spin = 100; }},
      {"P80 spread and width", K::P80, none, [](LayerParams& p) { p.p80.spread = 0, p.p80.width = 0; }},
      {"P80 infinite", K::P80, none, [](LayerParams& p) { p.p80.infinite = true; }},
      {"MV4 algorithm", K::Mv4, none, [](LayerParams& p) { p.mv4.algorithm = 2; }},
      {"MV4 pre-delay", K::Mv4, none, [](LayerParams& p) { p.mv4.p[2] = 90; }},
      {"MV4 pre-delay mix", K::Mv4, none, [](LayerParams& p) { p.mv4.p[3] = 100; }},
      {"MV4 decay", K::Mv4, none, [](LayerParams& p) { p.mv4.p[0] = 20; }},
      {"MV4 density and diffusion", K::Mv4, none, [](LayerParams& p) { p.mv4.p[4] = 0, p.mv4.p[5] = 127; }},
      {"MV4 damping", K::Mv4, none, [](LayerParams& p) { p.mv4.p[6] = 100, p.mv4.p[7] = 120; }},
      {"MV4 swirl", K::Mv4, none, [](LayerParams& p) { p.mv4.p[13] = 99; }},
      {"layer mix", K::Reverb, [](LayerParams& p) { p.reverbMix = 30; }, [](LayerParams& p) { p.reverbMix = 100; }},
      {"echo time", K::Echo, none, [](LayerParams& p) { p.echo.timeS = 0.5f; }},
      {"echo time down", K::Echo, none, [](LayerParams& p) { p.echo.timeS = 0.2f; }},
      {"echo time, one plain tap", K::Echo, [](LayerParams& p) { p.echo.feedback = 0, p.echo.taps = 1; },
       [](LayerParams& p) { p.echo.timeS = 0.5f; }},
  };
}

TEST(UnitChanges, NoSettingChangeOfAUnitOrOfTheLayerClicks) {
  // Energy above 4 kHz after the change stays within a few dB of the steady
  // state before it, at the common host rates.
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    for (const Case& c : cases()) {
      const ClickRise rise = layer_click(rate, c.kind, c.start, c.change, level_for(c.kind));
      if (std::getenv("TRAMSEL_PRINT_CLICKS")) {
        std::printf("%-28s %6.0f Hz  %+7.1f dB over steady  %+7.1f dB under peak\n", c.name, rate,
                    rise.over_steady, rise.under_peak);
      }
      EXPECT_LT(rise.over_steady, 6.0) << c.name << " at " << rate << " Hz";
    }
  }
}

}  // namespace
}  // namespace caverla::layer

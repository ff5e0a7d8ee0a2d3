#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "caverla/engine/src/preset/details.h"
#include "caverla/engine/src/preset/preset_json.h"

using namespace caverla;

namespace {

LayerParams on(LayerKind kind) {
  LayerParams l;
  l.kind = kind;
  return l;
}

// The settings items of a layer as "Label=Value" joined by "; ".
std::string items_of(const LayerParams& layer) {
  Preset p;
  p.layers[0] = layer;
  json::Value d = preset_details(p);
  std::string out;
  for (const json::Value& item : d.find("layers")->as_array()[0].find("settings")->as_array()) {
    if (!out.empty()) out += "; ";
    out += std::string(item.as_array()[0].as_string()) + "=" + std::string(item.as_array()[1].as_string());
  }
  return out;
}

}  // namespace

TEST(PresetDescribe, OneLinePerLayer) {
  struct Case {
    LayerParams layer;
    const char* text;
  };
  std::vector<Case> cases;
  auto add = [&](LayerParams l, const char* text) { cases.push_back({std::move(l), text}); };
  LayerParams off = on(LayerKind::Ir);
  off.on = false;
  add(off, "Bypassed");
  add(on(LayerKind::Reverb), "Reverb · Hall");
  LayerParams lush = on(LayerKind::Reverb);
  lush.reverb.kind = ReverbType::Lx224;
  add(lush, "Tramsel Lush");
  LayerParams echo = on(LayerKind::Echo);
  echo.echo.taps = 2.5f;
  echo.echo.sync = true;
  add(echo, "Echo · 3 taps, synced");
  echo.echo.taps = 2.4f;
  echo.echo.sync = false;
  add(echo, "Echo · 2 taps");
  echo.echo.taps = std::numeric_limits<float>::quiet_NaN();
  add(echo, "Echo · 0 taps");
  echo.echo.pattern = true;
  echo.echo.leftCount = 3;
  echo.echo.rightCount = 4;
  add(echo, "Echo · 3-4");
  echo.echo.pingPong = true;
  add(echo, "Echo · ping-pong");
  LayerParams ir = on(LayerKind::Ir);
  ir.irRef = "factory:1. Hall";
  add(ir, "IR · 1. Hall");
  ir.irRef = "user:a/b.qelir";
  add(ir, "IR · a/b.qelir");
  ir.irRef = "factory:";
  add(ir, "IR · no response");
  LayerParams t246 = on(LayerKind::T246);
  t246.t246.program = T246Program::N;
  t246.t246.ampl = 14;
  add(t246, "T246 · N 0.50 s");
  t246.t246.program = T246Program::L;
  t246.t246.rt = 20;
  add(t246, "T246 · L 20.0 s");
  t246.t246.program = T246Program::S;
  t246.t246.rt = -3;
  add(t246, "T246 · S 0.2 s");
  LayerParams l480 = on(LayerKind::L480);
  add(l480, "480L · Hall");
  l480.l480.preset = "HALLS/Large Hall";
  add(l480, "480L · Large Hall");
  l480.l480.preset = "HALLS/";
  add(l480, "480L · ");
  LayerParams l224 = on(LayerKind::L224);
  l224.l224.program = L224Program::P3;
  l224.l224.timeS = 2.5f;
  add(l224, "L224 · P3 2.50 s");
  LayerParams rev7 = on(LayerKind::Rev7);
  rev7.rev7.mode = Rev7Mode::ReverbFlange;
  add(rev7, "REV7 · Reverb Flange");
  rev7.rev7.preset = "Vocal Plate";
  add(rev7, "REV7 · Vocal Plate");
  LayerParams p80 = on(LayerKind::P80);
  p80.p80.algorithm = 14;
  add(p80, "P80 · Concert Hall");
  LayerParams mv4 = on(LayerKind::Mv4);
  add(mv4, "MV4 · Large Hl");
  mv4.mv4.preset.clear();
  add(mv4, "MV4 · CONCERT HALL");
  mv4.mv4.algorithm = 40;
  add(mv4, "MV4 · ");
  for (const auto& c : cases) EXPECT_EQ(describe_layer(c.layer), c.text);
}

TEST(PresetDetails, ItemsPerKind) {
  LayerParams reverb = on(LayerKind::Reverb);
  reverb.reverb.timeS = 2.5f;
  reverb.reverb.diffusion = 96;
  reverb.reverb.width = 128;
  EXPECT_EQ(items_of(reverb),
            "Time=2.5 s; Size=50 %; Pre-delay=20 ms; Diffusion=75 %; Hi Damp=50 %; Mod=25 %; Width=100 %");
  reverb.reverb.freeze = true;
  reverb.duck = 30;
  EXPECT_EQ(items_of(reverb),
            "Time=2.5 s; Size=50 %; Pre-delay=20 ms; Diffusion=75 %; Hi Damp=50 %; Mod=25 %; Width=100 %; "
            "Freeze=on; Duck=30 %");

  struct Time {
    float s;
    const char* text;
  } times[] = {{9.94f, "9.9 s"}, {9.96f, "10.0 s"}, {10, "10 s"}, {12.5f, "12 s"}, {0.35f, "0.3 s"}, {0.25f, "0.2 s"}};
  for (const auto& t : times) {
    LayerParams l = on(LayerKind::L480);
    l.l480.timeS = t.s;
    EXPECT_EQ(items_of(l).substr(0, items_of(l).find(';')), std::string("Time=") + t.text);
  }

  LayerParams echo = on(LayerKind::Echo);
  echo.echo.sync = true;
  EXPECT_EQ(items_of(echo), "Time=synced; Feedback=50 %; Taps=3");
  echo.echo.sync = false;
  echo.echo.timeS = 0.375f;
  echo.echo.pan = EchoPan::Bounce;
  EXPECT_EQ(items_of(echo), "Time=375 ms; Feedback=50 %; Taps=3; Pan=bounce");

  LayerParams ir = on(LayerKind::Ir);
  ir.ir.lowCut = 999.4f;
  ir.ir.highCut = 999.6f;
  EXPECT_EQ(items_of(ir), "Pre-delay=0 ms; Low cut=999 Hz; High cut=1000 Hz; Length=100 %");
  ir.ir.lowCut = 1000;
  ir.ir.highCut = 12000;
  ir.ir.length = std::numeric_limits<float>::infinity();
  ir.ir.delay = std::numeric_limits<float>::quiet_NaN();
  ir.ir.reverse = true;
  EXPECT_EQ(items_of(ir), "Pre-delay=0 ms; Low cut=1.0 kHz; High cut=12.0 kHz; Length=100 %; Reverse=on");

  LayerParams t246 = on(LayerKind::T246);
  t246.t246.program = T246Program::E;
  EXPECT_EQ(items_of(t246), "Program=E; Decay=8; Delay=10; Low-pass=7; LF / HF=9 / 8");

  LayerParams l224 = on(LayerKind::L224);
  EXPECT_EQ(items_of(l224), "Time=2.6 s; Size=50 %; Pre-delay=10 ms; Structure=Taps; Bits=16-bit");
  l224.l224.tank = true;
  l224.l224.bits = 32;
  EXPECT_EQ(items_of(l224), "Time=2.6 s; Size=50 %; Pre-delay=10 ms; Structure=Tank; Bits=Float");
  l224.l224.bits = 12;
  EXPECT_NE(items_of(l224).find("Bits=12-bit"), std::string::npos);

  LayerParams rev7 = on(LayerKind::Rev7);
  rev7.rev7.size = 64;
  EXPECT_EQ(items_of(rev7), "Mode=Hall; Time=2.0 s; Room=50 %; Pre-delay=2 ms; Diffusion=69 %");

  LayerParams p80 = on(LayerKind::P80);
  p80.p80.algorithm = 13;
  p80.p80.size = 40;
  EXPECT_EQ(items_of(p80), "Algorithm=Inverse; Mid Rt=2.4 s; Low Rt=3.2 s; Size=40 %; Pre-delay=20 ms; Rt HC=6.0 kHz");

  LayerParams mv4 = on(LayerKind::Mv4);
  mv4.mv4.algorithm = 2;
  EXPECT_EQ(items_of(mv4), "Algorithm=PLATE REVERB; Decay=77; LPF=32; Pre-delay=175; Pre mix=34; Density=100");
  mv4.mv4.algorithm = 0;
  EXPECT_EQ(items_of(mv4),
            "Algorithm=CHORUS~DLY~ROOM; Chorus Rate=77; Chorus Depth=32; Chorus Feedback=175; "
            "Chorus Wet/dry Mix=34; Tap To Set Delay Time=100");
  mv4.mv4.algorithm = 40;
  EXPECT_EQ(items_of(mv4).substr(0, 30), "Algorithm=; Tap To Set Delay T");
  mv4.mv4.algorithm = 6;
  EXPECT_EQ(items_of(mv4), "Algorithm=NONLINEAR; Reverse=77; LPF=32; Pre-delay=175; Pre mix=34; Direction=100");
}

TEST(PresetDetails, SlotsAndGlobalLine) {
  Preset p = Preset::default_preset();
  p.layers[0].route = Route::Parallel;
  p.layers[2].route = Route::Parallel;
  p.layers[1].kind = LayerKind::Echo;
  p.layers[1].echo.mix = 45;
  p.strips[0].vintage = true;
  p.strips[1].warm = 80;
  p.global.inputDb = -6.25f;
  p.global.outputDb = -0.04f;
  json::Value d = preset_details(p);
  EXPECT_EQ(json::write_compact(*d.find("global")), R"({"input":"-6.2 dB","mix":"50 %","output":"-0.0 dB"})");
  const auto& layers = d.find("layers")->as_array();
  ASSERT_EQ(layers.size(), 4u);
  std::string first = json::write_compact(layers[0]);
  EXPECT_EQ(first.substr(0, first.find("\"settings\"")), R"({"mix":"63 %","on":true,"route":"input",)");
  EXPECT_EQ(first.substr(first.find("\"slot\"")), R"("slot":1,"title":"Tramsel Lush","vintage":"Warm 50 %"})");
  EXPECT_EQ(json::write_compact(layers[1]),
            R"({"mix":"45 %","on":false,"route":"serial","settings":[],"slot":2,"title":"Bypassed","vintage":null})");
  EXPECT_EQ(layers[2].find("route")->as_string(), "parallel");
  EXPECT_EQ(layers[3].find("mix")->as_string(), "30 %");
  EXPECT_EQ(json::write_compact(*preset_details(Preset()).find("global")),
            R"({"input":"+0.0 dB","mix":"50 %","output":"+0.0 dB"})");
}

TEST(PresetSummaries, SummariesUsesAndKeys) {
  Preset p;
  for (auto& l : p.layers) l.on = false;
  EXPECT_TRUE(preset_uses(p).empty());
  for (const auto& s : layer_summaries(p)) EXPECT_EQ(s, "Bypassed");

  p.layers[0] = on(LayerKind::Reverb);
  p.layers[1] = on(LayerKind::Reverb);
  p.layers[2] = on(LayerKind::Echo);
  EXPECT_EQ(preset_uses(p), (std::vector<std::string>{"reverb:hall", "echo"}));
  std::swap(p.layers[0], p.layers[2]);
  EXPECT_EQ(preset_uses(p), (std::vector<std::string>{"echo", "reverb:hall"}));
  EXPECT_EQ(layer_summaries(p)[0], "Echo · 3 taps");

  Preset irs;
  irs.layers[0] = on(LayerKind::Ir);
  irs.layers[0].irRef = "factory:1. Hall";
  irs.layers[1] = on(LayerKind::Ir);
  irs.layers[1].irRef = "user:1. Hall";
  irs.layers[2] = on(LayerKind::Ir);
  irs.layers[2].irRef = "user:";
  irs.layers[3] = on(LayerKind::Reverb);
  irs.layers[3].reverb.kind = ReverbType::Lx224;
  EXPECT_EQ(preset_uses(irs), (std::vector<std::string>{"ir:1. Hall", "ir", "lush"}));
  irs.layers[0].irRef = "a:b:c";
  EXPECT_EQ(preset_uses(irs)[0], "ir:b:c");
}

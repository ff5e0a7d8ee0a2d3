#include "caverla/engine/src/paths/param_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace caverla::paths {
namespace {

using Answer = std::optional<std::string>;

TEST(ParamPaths, NumbersAreClampedOrRefusedByTheirPath) {
  struct Case {
    const char* path;
    float value;
    Answer answer;
  };
  const Case cases[] = {
      {"layer.4.on", 1, "no layer 4 (there are 4)"},
      {"layer.x.bogus", 1, "bad layer index in layer.x.bogus"},
      {"layer.-1.on", 1, "bad layer index in layer.-1.on"},
      {"layer.99999999999999999999.on", 1, "bad layer index in layer.99999999999999999999.on"},
      {"layer.0.bogus", 1, "unknown layer field in layer.0.bogus"},
      {"layer.0", 1, "unknown layer field in layer.0"},
      {"layer.0.reverb.time.x", 1, "unknown layer field in layer.0.reverb.time.x"},
      {"layer.0.space.time", 1, "unknown layer field in layer.0.space.time"},
      {"layer.0.reverb.bogus", 1, "unknown reverb field bogus"},
      {"layer.0.ir.on", 1, "unknown IR field on"},
      {"layer.0.l480.bogus", 1, "unknown 480L field bogus"},
      {"layer.0.mv4.algorithm", 7.4f, "the MV4 layer models its reverbs only; algorithm 7 is not available"},
      {"layer.0.mv4.p17", 1, "MV4 has 17 parameter slots, not 17"},
      {"layer.0.mv4.preset", 1, "bad MV4 parameter slot in preset"},
      {"layer.0.mv4.p", 1, "unknown MV4 field p"},
      {"layer.0.mv4.zap", 1, "unknown MV4 field zap"},
      {"strip.4.mute", 1, "no strip 4"},
      {"strip.a.mute", 1, "bad strip index in strip.a.mute"},
      {"strip.0.bogus", 1, "unknown strip field in strip.0.bogus"},
      {"strip.0", 1, "unknown path strip.0"},
      {"global.bogus", 1, "unknown global field in global.bogus"},
      {"bogus", 1, "unknown path bogus"},
      {"", 1, "unknown path "},
      {"bogus.mix", 1, "unknown path bogus.mix"},
  };
  for (const Case& c : cases) {
    Preset doc = Preset::default_preset();
    Preset before = doc;
    EXPECT_EQ(set_number(doc, c.path, c.value), c.answer) << c.path;
    EXPECT_EQ(doc, before) << c.path;
  }

  Preset doc = Preset::default_preset();
  doc.layers[1].on = false;
  EXPECT_EQ(set_number(doc, "layer.+1.on", 1), std::nullopt);
  EXPECT_TRUE(doc.layers[1].on);
  EXPECT_EQ(set_number(doc, "layer.03.on", 1), std::nullopt);
  EXPECT_TRUE(doc.layers[3].on);
  set_number(doc, "layer.0.reverb.time", 500);
  EXPECT_FLOAT_EQ(doc.layers[0].reverb.timeS, 90);
  set_number(doc, "layer.0.reverb.time", 0);
  EXPECT_FLOAT_EQ(doc.layers[0].reverb.timeS, 0.12f);
  set_number(doc, "layer.0.echo.div", 30);
  EXPECT_EQ(doc.layers[0].echo.div, 23);
  set_number(doc, "layer.0.echo.leftCount", 2.5f);
  EXPECT_FLOAT_EQ(doc.layers[0].echo.leftCount, 3);
  set_number(doc, "layer.0.echo.taps", 2.5f);
  EXPECT_FLOAT_EQ(doc.layers[0].echo.taps, 2.5f);
  set_number(doc, "order", -3.9f);
  EXPECT_EQ(doc.order, -3);
  set_number(doc, "order", 1e20f);
  EXPECT_EQ(doc.order, 2147483647);
  set_number(doc, "layer.0.l224.bits", 40);
  EXPECT_FALSE(doc.layers[0].l224.sixteenBit);
  EXPECT_EQ(doc.layers[0].l224.bits, 16);
  set_number(doc, "layer.0.l224.bits", 2);
  EXPECT_TRUE(doc.layers[0].l224.sixteenBit);
  EXPECT_EQ(doc.layers[0].l224.bits, 4);
  set_number(doc, "strip.2.volume", -100);
  EXPECT_FLOAT_EQ(doc.strips[2].volumeDb, -60);
  set_number(doc, "global.mix", std::nanf(""));
  EXPECT_FLOAT_EQ(doc.global.mix, 0);
  set_number(doc, "layer.2.t246.delay", 1200.4f);
  EXPECT_EQ(doc.layers[2].t246.delay, 999);
  set_number(doc, "layer.1.p80.v3Fbk", 150);
  EXPECT_FLOAT_EQ(doc.layers[1].p80.voiceFbk[2], 100);

  // A new MV4 algorithm empties the preset name and loads its first program's slots.
  Mv4Settings mv4 = doc.layers[0].mv4;
  EXPECT_EQ(set_number(doc, "layer.0.mv4.algorithm", mv4.algorithm), std::nullopt);
  EXPECT_EQ(doc.layers[0].mv4, mv4);
  EXPECT_EQ(set_number(doc, "layer.0.mv4.algorithm", mv4.algorithm == 2 ? 4 : 2), std::nullopt);
  EXPECT_TRUE(doc.layers[0].mv4.preset.empty());
  EXPECT_EQ(set_number(doc, "layer.0.mv4.p0", 1000), std::nullopt);
  EXPECT_GE(doc.layers[0].mv4.p[0], 1);
}

TEST(ParamPaths, TextsByName) {
  struct Case {
    const char* path;
    const char* text;
    Answer answer;
  };
  const Case refused[] = {
      {"layer.4.kind", "echo", "no layer 4"},
      {"layer.x.bogus", "echo", "unknown text path layer.x.bogus"},
      {"layer.x.kind", "echo", "bad layer index in layer.x.kind"},
      {"layer.0.kind", "Echo ", "unknown kind Echo "},
      {"layer.0.reverb.type", " hall", "unknown reverb  hall"},
      {"layer.0.route", "both", "unknown route both"},
      {"layer.0.l224.program", "P7", "unknown L224 program P7"},
      {"layer.0.t246.program", "x", "unknown T246 programme x"},
      {"layer.0.p80.preset", "No Such Program", "unknown P80 program No Such Program"},
      {"layer.0.mv4.preset", "nothing here", "unknown MV4 program nothing here"},
      {"layer.0", "x", "unknown text path layer.0"},
      {"global.mix", "x", "unknown text path global.mix"},
  };
  for (const Case& c : refused) {
    Preset doc = Preset::default_preset();
    Preset before = doc;
    EXPECT_EQ(set_text(doc, c.path, c.text), c.answer) << c.path;
    EXPECT_EQ(doc, before) << c.path;
  }
  Preset doc = Preset::default_preset();
  EXPECT_EQ(set_text(doc, "layer.0.kind", "ECHO"), std::nullopt);
  EXPECT_EQ(doc.layers[0].kind, LayerKind::Echo);
  set_text(doc, "layer.0.reverb.type", "LUSH");
  EXPECT_EQ(doc.layers[0].reverb.kind, ReverbType::Lx224);
  doc.layers[0].l224.preset = "something";
  EXPECT_EQ(set_text(doc, "layer.0.l224.program", " p3 "), std::nullopt);
  EXPECT_EQ(doc.layers[0].l224.program, L224Program::P3);
  EXPECT_TRUE(doc.layers[0].l224.preset.empty());
  set_text(doc, "name", std::string(70, 'n') + "\u00e9");
  EXPECT_EQ(doc.name, std::string(64, 'n'));
  set_text(doc, "name", std::string(63, 'n') + "\u00e9\u00e9");
  EXPECT_EQ(doc.name, std::string(63, 'n') + "\u00e9");
  set_text(doc, "category", std::string(500, 'c'));
  EXPECT_EQ(doc.category.size(), 500u);
  set_text(doc, "layer.2.ir.ref", "  anything at all ");
  EXPECT_EQ(doc.layers[2].irRef, "  anything at all ");
  P80Settings p80 = doc.layers[1].p80;
  p80.preset = "Named";
  doc.layers[1].p80 = p80;
  EXPECT_EQ(set_text(doc, "layer.1.p80.preset", ""), std::nullopt);
  p80.preset.clear();
  EXPECT_EQ(doc.layers[1].p80, p80);
}

}  // namespace
}  // namespace caverla::paths

#include "tonewright/app/patch/machine_reverb.h"

#include <gtest/gtest.h>

#include "base/json/reader.h"
#include "base/json/writer.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

json::Value mapped(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << v.error().text();
  json::Value fx = *v;
  map_machine_reverb(fx);
  return fx;
}

double num(const json::Value& fx, std::string_view key) {
  const json::Value* v = fx.find(key);
  EXPECT_TRUE(v && v->is_number()) << key;
  return v && v->is_number() ? v->as_double() : -1;
}

std::string text(const json::Value& fx, std::string_view key) {
  const json::Value* v = fx.find(key);
  return v && v->is_string() ? std::string(v->as_string()) : "<none>";
}

TEST(MachineReverb, L224InAnyCaseBecomesLushWithItsKeysCopiedAndDropped) {
  auto fx = mapped(R"({"reverbType":"L224","reverbL224Time":200,"reverbL224Size":40,
                      "reverbL224Predelay":0,"reverbL224Treble":100,"reverbMix":30})");
  EXPECT_EQ(text(fx, "reverbType"), "lx224");
  EXPECT_EQ(num(fx, "reverbTime"), 90);
  EXPECT_EQ(num(fx, "reverbSize"), 40);
  EXPECT_EQ(num(fx, "reverbPredelay"), 0.5);
  EXPECT_EQ(num(fx, "reverbHiDamp"), 28);
  EXPECT_EQ(fx.find("reverbL224Time"), nullptr);
  EXPECT_EQ(num(fx, "reverbMix"), 30);
}

TEST(MachineReverb, LongerWordIsNoUnitButItsKeysStillGo) {
  auto fx = mapped(R"({"reverbType":"l2245","reverbL224Time":3,"reverbBits":12,"reverbRate":2,"irx":1})");
  EXPECT_EQ(text(fx, "reverbType"), "l2245");
  EXPECT_EQ(fx.find("reverbL224Time"), nullptr);
  EXPECT_EQ(fx.find("reverbBits"), nullptr);
  EXPECT_EQ(fx.find("reverbRate"), nullptr);
  EXPECT_NE(fx.find("irx"), nullptr);  // "ir" and a small letter stays
}

TEST(MachineReverb, L480FamilyChoosesTheType) {
  struct Case {
    const char* family;
    const char* type;
  } cases[] = {{"room", "room"}, {"PLATE", "plate"}, {"space", "lx224"},
               {"ambience", "chamber"}, {"effect", "hall"}, {"", "hall"}};
  for (const Case& c : cases) {
    auto fx = mapped(std::string(R"({"reverbType":"l480","reverbL480Motion":300,"reverbL480Family":")") +
                     c.family + "\"}");
    EXPECT_EQ(text(fx, "reverbType"), c.type) << c.family;
    EXPECT_EQ(num(fx, "reverbModDepth"), 128);
  }
}

TEST(MachineReverb, Rev7EffectModesSwapTheReverbForAnEffect) {
  auto fx = mapped(R"({"reverbType":"rev7","reverbRev7Mode":"PHASER","reverbMix":30,"reverbOn":true})");
  EXPECT_EQ(text(fx, "reverbType"), "room");
  EXPECT_FALSE(fx.find("reverbOn")->as_bool());
  EXPECT_TRUE(fx.find("phaserOn")->as_bool());
  EXPECT_EQ(num(fx, "phaserMix"), 30);

  fx = mapped(R"({"reverbType":"rev7","reverbRev7Mode":"phaser","reverbMix":30,"phaserOn":true,"phaserMix":70})");
  EXPECT_EQ(num(fx, "phaserMix"), 70);

  fx = mapped(R"({"reverbType":"rev7","reverbRev7Mode":"chorus"})");
  EXPECT_EQ(num(fx, "chorusMix"), 25);

  fx = mapped(R"({"reverbType":"rev7","reverbRev7Mode":"ensemble"})");
  EXPECT_EQ(text(fx, "chorusMode"), "ensemble");

  fx = mapped(R"({"reverbType":"rev7","reverbRev7Mode":"echo","reverbRev7DelayA":5000,"reverbRev7Feedback":-3})");
  EXPECT_TRUE(fx.find("delayOn")->as_bool());
  EXPECT_EQ(num(fx, "delayTime"), 3);
  EXPECT_EQ(num(fx, "delayFeedback"), 0);

  fx = mapped(R"({"reverbType":"rev7","reverbRev7Mode":"reverbflange","reverbRev7High":50})");
  EXPECT_EQ(text(fx, "reverbType"), "hall");
  EXPECT_TRUE(fx.find("flangerOn")->as_bool());
  EXPECT_EQ(num(fx, "flangerMix"), 40);
  EXPECT_EQ(num(fx, "reverbHiDamp"), 72);

  fx = mapped(R"({"reverbType":"rev7","reverbRev7Mode":"spring"})");
  EXPECT_EQ(text(fx, "reverbType"), "plate");
}

TEST(MachineReverb, T246ProgramsAndTimeTables) {
  struct Case {
    const char* fx;
    const char* type;
    double time;
  } cases[] = {
      {R"({"reverbType":"t246","reverbT246Program":"n","reverbT246Rt":15})", "room", 0.6},
      {R"({"reverbType":"t246","reverbT246Program":"L"})", "lx224", 6.0},
      {R"({"reverbType":"t246","reverbT246Program":"l","reverbT246Rt":99})", "lx224", 20.0},
      {R"({"reverbType":"t246","reverbT246Program":"s","reverbT246Rt":2.5})", "room", 0.5},
      {R"({"reverbType":"t246","reverbT246Program":"m","reverbT246Rt":-4})", "hall", 0.5},
      {R"({"reverbType":"t246","reverbT246Program":"long"})", "room", 1.0},
  };
  for (const Case& c : cases) {
    auto fx = mapped(c.fx);
    EXPECT_EQ(text(fx, "reverbType"), c.type) << c.fx;
    EXPECT_NEAR(num(fx, "reverbTime"), c.time, 1e-12) << c.fx;
  }
  EXPECT_EQ(num(mapped(R"({"reverbType":"t246","reverbT246Lowpass":7})"), "reverbHiDamp"), 48);
  EXPECT_EQ(num(mapped(R"({"reverbType":"t246","reverbT246Lowpass":0})"), "reverbHiDamp"), 112);
  EXPECT_EQ(num(mapped(R"({"reverbType":"t246","reverbT246Width":200})"), "reverbWidth"), 128);
}

TEST(MachineReverb, ImpulseChainBecomesCabinetAndReverb) {
  auto fx = mapped(R"({"irOn":true,"irChain":["Mesa 4x12 SM57","St. Mary Church Hall","plate"],
                      "ampOn":true,"ampCab":"off","reverbOn":false,"irMix":200,"irDelay":900,
                      "irWidth":10,"order":["ir","chorus","ir"]})");
  EXPECT_EQ(text(fx, "ampCab"), "v30");
  EXPECT_TRUE(fx.find("reverbOn")->as_bool());
  EXPECT_EQ(text(fx, "reverbType"), "lx224");
  EXPECT_EQ(num(fx, "reverbTime"), 4.5);
  EXPECT_EQ(num(fx, "reverbMix"), 45);
  EXPECT_EQ(num(fx, "reverbPredelay"), 250);
  EXPECT_EQ(num(fx, "reverbWidth"), 15);
  for (const char* key : {"irOn", "irChain", "irMix", "irDelay", "irWidth"}) EXPECT_EQ(fx.find(key), nullptr) << key;
  ASSERT_EQ(fx.find("order")->size(), 1u);
  EXPECT_EQ(fx.find("order")->as_array()[0].as_string(), "chorus");

  fx = mapped(R"({"irOn":true,"irChain":["  ","small room","plate"]})");
  EXPECT_EQ(text(fx, "reverbType"), "room");
  EXPECT_EQ(num(fx, "reverbTime"), 1.2);
  EXPECT_EQ(num(fx, "reverbMix"), 35);

  fx = mapped(R"({"irOn":true,"irName":"Vintage Spring","irHighCut":2000})");
  EXPECT_EQ(text(fx, "reverbType"), "plate");
  EXPECT_EQ(num(fx, "reverbHiDamp"), 112);

  // Switched off: nothing applied, but the chain's keys still go.
  fx = mapped(R"({"irOn":false,"irChain":["hall"],"order":["ir"]})");
  EXPECT_EQ(fx.find("reverbOn"), nullptr);
  EXPECT_EQ(fx.find("irChain"), nullptr);
  EXPECT_EQ(fx.find("order")->size(), 0u);
}

TEST(MachineReverb, NonObjectsPassUnchanged) {
  for (const char* text : {"[1,2]", "3", "\"l224\"", "null"}) {
    auto v = *json::parse(text);
    json::Value copy = v;
    map_machine_reverb(copy);
    EXPECT_EQ(copy, v) << text;
  }
}

}  // namespace
}  // namespace tonewright

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "caverla/engine/src/factory/banks.h"
#include "caverla/engine/src/factory/library.h"
#include "caverla/engine/src/ir/pack.h"
#include "caverla/engine/src/preset/details.h"

namespace caverla {
namespace {

const std::vector<Preset>& library() {
  static const std::vector<Preset> built = [] {
    FactoryProblems problems;
    std::vector<Preset> list = build_factory_library(&problems);
    EXPECT_TRUE(problems.empty()) << problems.front();
    return list;
  }();
  return built;
}

std::string sha256_hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha256(), nullptr);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

// Every value a factory preset holds must be one the panel and the parameter
// paths can show and set.
class Ranges {
 public:
  explicit Ranges(const Preset& p) : name_(p.category + "/" + p.name) {}
  void check(const char* what, double v, double lo, double hi) {
    if (!(v >= lo && v <= hi)) bad_.push_back(name_ + ": " + what + " " + std::to_string(v));
  }
  const std::vector<std::string>& bad() const { return bad_; }

 private:
  std::string name_;
  std::vector<std::string> bad_;
};

std::vector<std::string> out_of_range(const Preset& p) {
  Ranges r(p);
  for (const LayerParams& l : p.layers) {
    const ReverbSettings& v = l.reverb;
    r.check("reverb.predelayMs", v.predelayMs, 0.5, 250);
    r.check("reverb.timeS", v.timeS, 0.12, 90);
    for (float x : {v.size, v.diffusion, v.density, v.erLevel, v.modDepth, v.width, v.hiDamp, v.loDamp})
      r.check("reverb amount", x, 0, 128);
    r.check("reverb.modRate", v.modRate, 0.05, 8);
    r.check("reverb.tone", v.tone, -64, 64);
    r.check("reverb.shimmerPitch", v.shimmerPitch, -24, 24);
    r.check("reverb.lxBits", v.lxBits, 4, 32);
    const EchoSettings& e = l.echo;
    r.check("echo.timeS", e.timeS, 0.001, 3);
    for (float x : {e.feedback, e.feedbackTone, e.panSpeed}) r.check("echo amount", x, 0, 128);
    r.check("echo.wetTone", e.wetTone, -64, 64);
    r.check("echo.taps", e.taps, 1, 8);
    r.check("echo.mix", e.mix, 0, 100);
    for (int d : {e.div, e.leftDiv, e.rightDiv}) r.check("echo division", d, 0, 23);
    for (float c : {e.leftCount, e.rightCount}) r.check("echo count", c, 0, 8);
    const IrSettings& i = l.ir;
    r.check("ir.mix", i.mix, 0, 100);
    r.check("ir.fade", i.fade, 0, 100);
    r.check("ir.level", i.level, -24, 24);
    r.check("ir.lowCut", i.lowCut, 20, 500);
    r.check("ir.highCut", i.highCut, 1000, 20000);
    r.check("ir.delay", i.delay, 0, 200);
    r.check("ir.width", i.width, 0, 128);
    r.check("ir.start", i.start, 0, 2000);
    r.check("ir.length", i.length, 1, 100);
    const T246Settings& t = l.t246;
    r.check("t246.lowpass", t.lowpass, 0, 7);
    r.check("t246.delay", t.delay, 0, 999);
    r.check("t246.ampl", t.ampl, 0, 10);
    r.check("t246.lf", t.lf, 0, 15);
    r.check("t246.rt", t.rt, 0, 15);
    r.check("t246.hf", t.hf, 0, 10);
    r.check("t246.width", t.width, 0, 200);
    r.check("t246.calDb", t.calDb, -24, -12);
    const L480Settings& a = l.l480;
    r.check("l480.timeS", a.timeS, 0.12, 30);
    for (float x : {a.size, a.diffusion, a.motion, a.erLevel, a.hiDamp, a.loDamp, a.width}) r.check("l480", x, 0, 128);
    r.check("l480.predelayMs", a.predelayMs, 0, 250);
    const L224Settings& b = l.l224;
    r.check("l224.timeS", b.timeS, 0.2, 30);
    for (float x : {b.size, b.diffusion, b.bass, b.treble, b.width}) r.check("l224", x, 0, 128);
    r.check("l224.predelayMs", b.predelayMs, 0, 250);
    r.check("l224.bits", b.bits, 4, 16);
    r.check("l224.rate", b.rate, 0, 2);
    const Rev7Settings& c = l.rev7;
    r.check("rev7.timeS", c.timeS, 0.05, 10);
    r.check("rev7.high", c.high, 0, 100);
    r.check("rev7.low", c.low, 0, 100);
    for (float x : {c.size, c.diffusion, c.liveness, c.feedback, c.modDepth, c.amDepth, c.erLevel, c.width})
      r.check("rev7", x, 0, 128);
    r.check("rev7.predelayMs", c.predelayMs, 0, 200);
    r.check("rev7.erDelayMs", c.erDelayMs, 0, 200);
    r.check("rev7.delayAMs", c.delayAMs, 0.5, 2000);
    r.check("rev7.delayBMs", c.delayBMs, 0.5, 2000);
    r.check("rev7.modHz", c.modHz, 0.02, 12);
    r.check("rev7.bits", c.bits, 4, 32);
    r.check("rev7.rate", c.rate, 0, 2);
    for (float m : {l.reverbMix, l.t246Mix, l.l480Mix, l.l224Mix, l.rev7Mix, l.p80Mix, l.mv4Mix, l.duck})
      r.check("mix", m, 0, 100);
    r.check("duckReleaseMs", l.duckReleaseMs, 20, 3000);
  }
  for (const ChannelStrip& s : p.strips) {
    r.check("strip volumeDb", s.volumeDb, -60, 6);
    r.check("strip pan", s.pan, -1, 1);
    r.check("strip warm", s.warm, 0, 100);
  }
  r.check("global.mix", p.global.mix, 0, 100);
  r.check("global.inputDb", p.global.inputDb, -24, 24);
  r.check("global.outputDb", p.global.outputDb, -24, 24);
  return r.bad();
}

TEST(FactoryLibrary, HoldsEveryFolderInItsPlace) {
  const std::vector<Preset>& lib = library();
  ASSERT_EQ(lib.size(), kFactoryPresetCount);
  EXPECT_EQ(lib[0].name, "Default");
  EXPECT_EQ(lib[0].category, "Large Spaces");
  // Runs of presets that share their first folder segment, in library order.
  std::vector<std::pair<std::string, int>> runs;
  for (std::size_t i = 1; i < lib.size(); ++i) {
    const std::string top = lib[i].category.substr(0, lib[i].category.find('/'));
    if (runs.empty() || runs.back().first != top) runs.emplace_back(top, 0);
    ++runs.back().second;
  }
  const std::vector<std::pair<std::string, int>> expected = {
      {"Drums", 50},       {"Reverse", 50}, {"Large Spaces", 50}, {"Small Rooms", 50},
      {"Ambient", 50},     {"Pads", 50},    {"Plate", 50},        {"Experimental", 50},
      {"Vocals", 50},      {"Synths", 50},  {"Lush", 80},         {"T246 Vintage", 33},
      {"480L", 8},         {"L224", 8},     {"REV7", 8},          {"480L", 50},
      {"L224", 50},        {"REV7", 50},    {"Complex", 50}};
  EXPECT_EQ(runs, expected);
  EXPECT_EQ(lib[788].name, "Everything at Once");
  EXPECT_EQ(lib[788].category, "Complex/Kitchens");
  const std::pair<std::size_t, const char*> marks[] = {
      {1, "Tight Kit"},        {51, "Reverse Swell"},   {101, "Concert Hall"}, {151, "Studio Room"},
      {183, "Tight Echo 3"},   {201, "Cloud Wash"},     {251, "Soft Pad"},     {301, "EMT Style"},
      {328, "Plate Slam 3"},   {351, "Runaway"},        {401, "Lead Vocal"},   {451, "Vintage 224 Hall"},
      {488, "Synth Echo 3"},   {500, "Synth Cathedral 5"}, {501, "Concert Hall 224"}, {580, "Haze"},
      {581, "S Drum Room"},    {613, "L Very Large"},   {614, "LARGE HALL"},   {622, "L224 Init"},
      {630, "LARGE HALL"},     {638, "Hall Long Tail"}, {687, "Warehouse"},    {688, "Taps Studio A"},
      {738, "Big Hall 7"},     {787, "Broken Spring"},  {789, "The Kitchen Sink"}, {798, "Hall into Echo"},
      {808, "480L and Lush"},  {818, "Cascade One"},    {828, "Bounce Hall"},  {837, "Motion Stack"},
  };
  for (const auto& [pos, name] : marks) EXPECT_EQ(lib[pos].name, name) << pos;
  std::map<std::string, int> complex;
  for (std::size_t i = 788; i < lib.size(); ++i) ++complex[lib[i].category];
  EXPECT_EQ(complex, (std::map<std::string, int>{{"Complex/Kitchens", 10},
                                                  {"Complex/Chains", 10},
                                                  {"Complex/Machines", 10},
                                                  {"Complex/Cascades", 10},
                                                  {"Complex/Kinetic", 10}}));
}

TEST(FactoryLibrary, KeysAreUniqueAndEveryPresetReadsBackFromItsText) {
  std::set<std::string> keys;
  for (const Preset& p : library()) {
    EXPECT_TRUE(keys.insert(preset_key_of(p, false)).second) << p.category << "/" << p.name;
    EXPECT_EQ(p.order, 0);
    EXPECT_EQ(p.layers.size(), 4u);
    auto back = Preset::from_json(p.to_json());
    ASSERT_TRUE(back) << back.error;
    EXPECT_EQ(*back.preset, p) << p.name;
  }
}

TEST(FactoryLibrary, EveryValueLiesInsideItsRecordsRange) {
  std::vector<std::string> bad;
  for (const Preset& p : library())
    for (std::string& b : out_of_range(p)) bad.push_back(std::move(b));
  EXPECT_TRUE(bad.empty()) << bad.size() << " values, the first " << bad.front();
}

TEST(FactoryLibrary, EveryImpulseIsAnEntryOfTheBuiltInPack) {
  const ir::IrPack* pack = ir::factory_pack();
  ASSERT_NE(pack, nullptr);
  std::set<std::string> names;
  for (const Preset& p : library())
    for (const LayerParams& l : p.layers)
      if (!l.irRef.empty()) {
        ASSERT_TRUE(l.irRef.starts_with("factory:")) << l.irRef;
        names.insert(l.irRef.substr(8));
      }
  EXPECT_EQ(names.size(), 20u);
  for (const std::string& name : names) {
    auto index = pack->find(name);
    ASSERT_TRUE(index) << name;
    EXPECT_EQ(pack->entry(*index)->name, name);
  }
}

TEST(FactoryLibrary, OutputTrimsSetTheListedPresetsAndZeroTheRest) {
  int trimmed = 0;
  for (const Preset& p : library())
    if (p.global.outputDb != 0) ++trimmed;
  EXPECT_EQ(trimmed, 86);
  auto trim = [](std::string_view category, std::string_view name) {
    for (const Preset& p : library())
      if (p.category == category && p.name == name) return p.global.outputDb;
    return -99.0f;
  };
  EXPECT_EQ(trim("Experimental/Feedback", "Runaway 3"), -2.5f);
  EXPECT_EQ(trim("Reverse/Gate", "Reverse Gate 2"), 4.5f);
  EXPECT_EQ(trim("Large Spaces", "Default"), 0);
  EXPECT_EQ(trim("Complex/Kitchens", "Everything at Once"), 0);
  EXPECT_EQ(trim("Experimental/Feedback", "Runaway 4"), 0);
  // The REV7 set's "Reverse Swell" is not the Reverse bank's.
  EXPECT_EQ(trim("REV7/Reverse", "Reverse Swell"), 0);
  EXPECT_EQ(trim("Reverse/Swell", "Reverse Swell"), 1.5f);
}

TEST(FactoryLibrary, EverythingAtOnceRunsAllFourLayers) {
  const Preset& p = library()[788];
  EXPECT_EQ(p.tags, (std::vector<std::string>{"Showcase", "Shimmer", "Echo", "Huge"}));
  EXPECT_EQ(p.layers[0].kind, LayerKind::Echo);
  EXPECT_TRUE(p.layers[0].echo.pingPong);
  EXPECT_EQ(p.layers[1].reverb.kind, ReverbType::Hall);
  EXPECT_EQ(p.layers[2].reverb.kind, ReverbType::Shimmer);
  EXPECT_EQ(p.layers[2].reverbMix, 30);
  EXPECT_EQ(p.layers[3].reverb.kind, ReverbType::Plate);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(p.layers[static_cast<std::size_t>(i)].route, Route::Serial);
  EXPECT_EQ(p.layers[3].route, Route::Parallel);
  for (const LayerParams& l : p.layers) EXPECT_TRUE(l.on);
}

TEST(FactoryLibrary, TwoBuildsAreEqual) {
  EXPECT_EQ(build_factory_library(), library());
}

TEST(FactoryLibrary, TheFirstEntryAloneIsTheLibrarysFirst) {
  EXPECT_EQ(build_first_factory_preset(), library().front());
}

// Any change to any factory preset changes this digest of the library as
// the store writes it. When a change is meant, replace the value.
TEST(FactoryLibrary, GoldenDigestOfTheWrittenLibrary) {
  std::string all;
  for (const Preset& p : library()) {
    all += p.to_json();
    all += '\n';
  }
  EXPECT_EQ(sha256_hex(all), "856e590771a8e9a189c3cb7ec1ed3520de374bf7b9cab98496c8b4ceb128c118");
}

}  // namespace
}  // namespace caverla

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "caverla/engine/src/preset/preset_json.h"

using namespace caverla;

namespace {

template <class T>
T read_ok(std::string_view text) {
  auto r = json::read_text<T>(text, json::kReverbPolicy);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().text());
  return r ? *r : T{};
}

template <class T>
std::string read_error(std::string_view text) {
  auto r = json::read_text<T>(text, json::kReverbPolicy);
  return r ? "(read)" : r.error().text();
}

std::string preset_error(std::string_view text) {
  auto r = Preset::from_json(text);
  return r ? "(read)" : r.error;
}

// A whole document around the given members (which may override these).
std::string doc(const std::string& members = "", const std::string& version = "2") {
  std::string layers = R"("layers":[{},{},{},{}],"strips":[{},{},{},{}])";
  return "{\"format\":\"caverla-preset\",\"version\":" + version + ",\"name\":\"n\",\"category\":\"c\"," + layers +
         (members.empty() ? "" : "," + members) + "}";
}

}  // namespace

TEST(PresetRecords, EmptyObjectsAndArraysGiveTheDefaults) {
  EXPECT_EQ(read_ok<ReverbSettings>("{}"), ReverbSettings{});
  EXPECT_EQ(read_ok<ReverbSettings>("[]"), ReverbSettings{});
  EXPECT_EQ(read_ok<EchoSettings>("{}"), EchoSettings{});
  EXPECT_EQ(read_ok<EchoSettings>("[]"), EchoSettings{});
  EXPECT_EQ(read_ok<IrSettings>("[]"), IrSettings{});
  EXPECT_EQ(read_ok<T246Settings>("[]"), T246Settings{});
  EXPECT_EQ(read_ok<L480Settings>("[]"), L480Settings{});
  EXPECT_EQ(read_ok<L224Settings>("[]"), L224Settings{});
  EXPECT_EQ(read_ok<Rev7Settings>("[]"), Rev7Settings{});
  EXPECT_EQ(read_ok<P80Settings>("[]"), P80Settings{});
  EXPECT_EQ(read_ok<Mv4Settings>("[]"), Mv4Settings{});
  EXPECT_EQ(read_ok<LayerParams>("{}"), LayerParams{});
  EXPECT_EQ(read_ok<LayerParams>("[]"), LayerParams{});
  EXPECT_EQ(read_ok<ChannelStrip>("{}"), ChannelStrip{});
  EXPECT_EQ(read_ok<GlobalParams>("[]"), GlobalParams{});
}

TEST(PresetDocument, DefaultPresetWritesAndReadsBack) {
  Preset p = Preset::default_preset();
  std::string text = p.to_json();
  auto back = Preset::from_json(text);
  ASSERT_TRUE(back) << back.error;
  EXPECT_EQ(*back.preset, p);
  EXPECT_EQ(text.rfind("{\n  \"format\": \"caverla-preset\",\n  \"version\": 2,\n  \"name\": \"Default\",\n"
                       "  \"category\": \"Large Spaces\",", 0),
            0u);
  EXPECT_EQ(preset_error(""), "EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(preset_error(doc()), "(read)");
}

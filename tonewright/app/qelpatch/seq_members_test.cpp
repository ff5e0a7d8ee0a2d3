#include "tonewright/app/qelpatch/seq_members.h"

#include <gtest/gtest.h>

#include "base/json/json.h"

namespace tonewright {
namespace {

namespace json = tramsel::base::json;

json::Value parse(std::string_view s) { return *json::parse(s); }

TEST(SequenceRecord, LeavesTextWithoutASequenceAlone) {
  for (std::string_view t : {"{\"b\": 1, \"a\": 2}", "not json", "[1]", "{\"seq\":\"x\"}", "{\"seq\":{\"swing\":\"x\"}}"})
    EXPECT_EQ(sequence_record(std::string(t)), t);
}

TEST(SequenceRecord, FillsAndSorts) {
  const std::string out = sequence_record("{\"seq\": {\"enabled\": true, \"extra\": 1, \"tracks\": [{\"steps\": [{\"velocity\": 0.8}]}]},"
                                          " \"ringOn\": false, \"arp\": {}, \"algorithm\": 3}");
  auto v = json::parse(out);
  ASSERT_TRUE(v);
  const json::Value& seq = *v->find("seq");
  EXPECT_EQ(seq.find("swing")->as_double(), 50.0);
  EXPECT_EQ(seq.find("extra"), nullptr);
  EXPECT_TRUE(seq.find("enabled")->as_bool());
  ASSERT_EQ(seq.find("tracks")->size(), 8u);
  for (const json::Value& t : seq.find("tracks")->as_array()) EXPECT_EQ(t.find("steps")->size(), 64u);
  EXPECT_NE(out.find("\"velocity\":0.800000011920929"), std::string::npos);
  EXPECT_LT(out.find("\"algorithm\""), out.find("\"arp\""));
  EXPECT_LT(out.find("\"ringOn\""), out.find("\"seq\""));
  EXPECT_EQ(out.find(' '), std::string::npos);
  // An array-form sequence becomes an object.
  auto arr = json::parse(sequence_record("{\"seq\":[true]}"));
  EXPECT_TRUE(arr->find("seq")->is_object());
}

TEST(StripEqualMembers, RemovesOnlyEqualValues) {
  json::Value a = parse("{\"on\":false,\"gate\":60.0}");
  strip_equal_members(a, parse("{\"on\":false,\"gate\":50.0}"));
  EXPECT_EQ(json::write_compact(a), "{\"gate\":60.0}");
  a = parse("{\"on\":false,\"gate\":60.0,\"l\":[1,{\"x\":2}]}");
  strip_equal_members(a, parse("{\"l\":[1,{\"x\":2}],\"gate\":60.0,\"on\":false,\"more\":1}"));
  EXPECT_EQ(a.size(), 0u);
  a = parse("{\"n\":1}");
  strip_equal_members(a, parse("{\"n\":1.0}"));
  EXPECT_EQ(a.size(), 1u);  // an integer never equals a float
  json::Value not_object = parse("[1]");
  strip_equal_members(not_object, parse("{\"0\":1}"));
  EXPECT_EQ(json::write_compact(not_object), "[1]");
}

}  // namespace
}  // namespace tonewright

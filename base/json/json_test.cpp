#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <limits>
#include <string>
#include <vector>

#include "base/json/json.h"

namespace json = tramsel::base::json;
using json::Kind;
using json::Value;

namespace {

std::string parse_error(std::string_view text) {
  auto v = json::parse(text);
  return v ? std::string("(parsed)") : v.error().text();
}

std::string nested(int depth, char open, char close) {
  return std::string(depth, open) + std::string(depth, close);
}

}  // namespace

TEST(JsonParse, FaultsGiveTheirMessageAndPosition) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"\f{}", "expected value at line 1 column 1"},
      {"\xC2\xA0{}", "expected value at line 1 column 1"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{}x", "trailing characters at line 1 column 3"},
      {"{}\n  x", "trailing characters at line 2 column 3"},
      {"{} {}", "trailing characters at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"[tru]", "expected ident at line 1 column 5"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[x]", "expected value at line 1 column 2"},
      {"01", "invalid number at line 1 column 2"},
      {"-", "EOF while parsing a value at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "EOF while parsing a value at line 1 column 2"},
      {"1e+x", "invalid number at line 1 column 4"},
      {"1e400", "number out of range at line 1 column 5"},
      {"-1e400", "number out of range at line 1 column 6"},
      {"[NaN]", "expected value at line 1 column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 7"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"\\uD800\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC0\xAF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"/* c */ {}", "expected value at line 1 column 1"},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

TEST(JsonParse, NestingStopsAt128OpenContainers) {
  EXPECT_TRUE(json::parse(nested(127, '[', ']')));
  EXPECT_EQ(parse_error(nested(128, '[', ']')), "recursion limit exceeded at line 1 column 128");
  std::string objects;
  for (int i = 0; i < 128; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse_error(objects), "recursion limit exceeded at line 1 column 636");
  // Hostile depth is refused without exhausting the stack.
  EXPECT_EQ(parse_error(std::string(1'000'000, '[')), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonParse, NumbersKeepTheirKind) {
  struct Case {
    const char* text;
    Value expected;
  } cases[] = {
      {"0", Value(0u)},
      {"255", Value(255u)},
      {"18446744073709551615", Value(18446744073709551615ull)},
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-1", Value(-1)},
      {"-9223372036854775808", Value(std::numeric_limits<long long>::min())},
      {"-9223372036854775809", Value(-9223372036854775809.0)},
      {"2.0", Value(2.0)},
      {"1e2", Value(100.0)},
      {"1E-2", Value(0.01)},
      {"-0.5", Value(-0.5)},
      {"1e-400", Value(0.0)},
      {"4.9e-324", Value(4.9e-324)},
      {"1.7976931348623157e308", Value(1.7976931348623157e308)},
  };
  for (const auto& c : cases) {
    auto v = json::parse(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error().text();
    EXPECT_EQ(v->kind(), c.expected.kind()) << c.text;
    EXPECT_EQ(*v, c.expected) << c.text;
  }
  // A literal without fraction and exponent that fits 64 bits is an integer.
  EXPECT_EQ(json::parse("-0")->kind(), Kind::Unsigned);
  auto negative_zero = json::parse("-0.0");
  ASSERT_EQ(negative_zero->kind(), Kind::Float);
  EXPECT_TRUE(std::signbit(negative_zero->as_float()));
}

TEST(JsonParse, WhitespaceIsExactlyFourCharacters) {
  EXPECT_TRUE(json::parse(" \t\r\n{ \"a\" :\t[ 1 , 2 ]\r\n}\n "));
  for (const char* bad : {"\v{}", "{}\f", "\x1c{}", "{}\xE3\x80\x80"}) EXPECT_FALSE(json::parse(bad)) << bad;
}

TEST(JsonParse, StringsDecodeEscapesAndKeepUtf8) {
  auto v = json::parse(R"(["a\"b\\c\/d\b\f\n\r\t", "\u00e9\u20AC\uD83D\uDE00", "é€😀", "\u0000"])");
  ASSERT_TRUE(v) << v.error().text();
  const auto& a = v->as_array();
  EXPECT_EQ(a[0].as_string(), "a\"b\\c/d\b\f\n\r\t");
  EXPECT_EQ(a[1].as_string(), "é€😀");
  EXPECT_EQ(a[2].as_string(), "é€😀");
  EXPECT_EQ(a[3].as_string(), std::string(1, '\0'));
}

TEST(JsonParse, RepeatedKeysFollowTheOption) {
  auto last = json::parse(R"({"b":1,"a":2,"b":3})");
  ASSERT_TRUE(last);
  EXPECT_EQ(json::write_compact(*last), R"({"a":2,"b":3})");
  auto refused = json::parse(R"({"a":1,"a":2})", {json::DuplicateKeys::Refuse});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "duplicate field `a` at line 1 column 10");
}

// Members out of key order, repeated ones among them, and arrays of every
// length: the tree is the same whatever order the text gives.
TEST(JsonParse, MembersInAnyOrderMakeTheSameTree) {
  auto v = json::parse(R"({"m":[],"c":[1],"x":{"b":2,"a":1},"a":[1,[2,[3]],{}],"c":[1,2,3],"b":"s","m":{"z":0,"y":null}})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::write_compact(*v), R"({"a":[1,[2,[3]],{}],"b":"s","c":[1,2,3],"m":{"y":null,"z":0},"x":{"a":1,"b":2}})");
  auto refused = json::parse(R"({"b":1,"c":2,"a":3,"b":4})", {json::DuplicateKeys::Refuse});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "duplicate field `b` at line 1 column 22");
}

// Past the first key out of order an object keeps its members through an
// index; a long one must come out sorted with the last of each repeated key.
TEST(JsonParse, LongObjectsOutOfOrderKeepTheLastOfEachKey) {
  std::string text = "{";
  for (int i = 3000; i > 0; --i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k1500\":-1,\"k0\":0,\"k3000\":-2}";
  auto v = json::parse(text);
  ASSERT_TRUE(v) << v.error().text();
  ASSERT_EQ(v->size(), 3001u);
  const json::Object& o = v->as_object();
  for (auto it = o.begin(); std::next(it) != o.end(); ++it) ASSERT_LT(it->first, std::next(it)->first);
  EXPECT_EQ(*v->find("k1500"), Value(-1));
  EXPECT_EQ(*v->find("k3000"), Value(-2));
  EXPECT_EQ(*v->find("k0"), Value(0));
  EXPECT_EQ(*v->find("k2999"), Value(2999));
  auto refused = json::parse(text, {json::DuplicateKeys::Refuse});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "duplicate field `k1500`");
  EXPECT_EQ(refused.error().offset, text.find("\"k1500\":-1") + 7);
}

// Strings are read sixteen or eight bytes at a time: every kind of byte at
// every place in and around those runs, plain and escaped.
TEST(JsonParse, EveryByteAtEveryPlaceOfAStringReadsBack) {
  const std::string valid[] = {"\"", "\\", "\x01", "\x1f", "\x7f", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB9"};
  const std::string invalid[] = {"\xFF", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\xAF"};
  for (std::size_t before = 0; before < 35; ++before) {
    for (std::size_t after : {0u, 1u, 7u, 8u, 15u, 16u, 17u}) {
      for (const std::string& piece : valid) {
        const std::string s = std::string(before, 'a') + piece + std::string(after, 'b');
        std::string quoted;
        json::append_quoted(quoted, s);
        auto v = json::parse(quoted);
        ASSERT_TRUE(v && v->is_string()) << before << " " << after;
        ASSERT_EQ(v->as_string(), s);
      }
      for (const std::string& piece : invalid) {
        auto v = json::parse("\"" + std::string(before, 'a') + piece + std::string(after, 'b') + "\"");
        ASSERT_FALSE(v) << before << " " << after;
        ASSERT_EQ(v.error().message, "invalid unicode code point");
        ASSERT_EQ(v.error().offset, before + 2);
      }
    }
  }
}

// Runs of characters of one to four bytes, checked many at a time, across
// every alignment to the blocks they are read in: a run reads back whole,
// and one invalid form anywhere in it is refused at exactly its first byte.
TEST(JsonParse, RunsOfCharactersAreCheckedAtEveryPlace) {
  const std::string chars[] = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB9", "\xD0\x96", "\xE6\x9D\xB1", "\xE0\xA0\x80",
                               "\xED\x9F\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBF\xBD"};
  const std::string invalid[] = {"\xFF", "\x80", "\xC3", "\xC0\xAF", "\xE2\x82", "\xED\xA0\x80", "\xE0\x9F\xBF",
                                 "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF0\x9F\x8E"};
  for (std::size_t shift = 0; shift < 16; ++shift) {
    for (std::size_t start = 0; start < std::size(chars); ++start) {
      std::vector<std::size_t> places;  // where each character starts
      std::string run(shift, ' ');
      for (std::size_t k = 0; k < 24; ++k) {
        places.push_back(run.size());
        run += chars[(start + k * 7) % std::size(chars)];
      }
      places.push_back(run.size());
      auto v = json::parse("\"" + run + "\"");
      ASSERT_TRUE(v && v->is_string()) << shift << " " << start;
      ASSERT_EQ(v->as_string(), run);
      for (std::size_t at : places) {
        const std::string& bad = invalid[(at + start) % std::size(invalid)];
        const std::string text = "\"" + run.substr(0, at) + bad + run.substr(at) + "\"";
        auto r = json::parse(text);
        ASSERT_FALSE(r) << shift << " " << start << " " << at;
        ASSERT_EQ(r.error().message, "invalid unicode code point");
        ASSERT_EQ(r.error().offset, at + 2) << shift << " " << start << " " << at;
        // The same as a key.
        auto k = json::parse("{" + text + ":1}");
        ASSERT_FALSE(k);
        ASSERT_EQ(k.error().offset, at + 3);
      }
    }
  }
}

// A string of up to 30 bytes sits in the value itself, a longer one in an
// allocation of its own: both, and the edge between them, through every way
// a value is made, copied, moved, assigned and compared.
TEST(JsonValue, StringsOfEveryLengthSurviveCopiesAndMoves) {
  for (std::size_t n = 0; n <= 70; ++n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += char(i * 37 + n);  // any byte, NUL included
    const Value v(s);
    ASSERT_TRUE(v.is_string());
    ASSERT_EQ(v.as_string(), s);
    Value copy = v;
    Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_null());
    EXPECT_EQ(moved.as_string(), s);
    Value assigned(1);
    assigned = moved;
    EXPECT_EQ(assigned, v);
    Value reassigned("a string long enough to be held apart from the value");
    reassigned = std::move(moved);
    EXPECT_EQ(reassigned, v);
    EXPECT_FALSE(Value(s + "x") == v);
    if (n > 0) {
      std::string other = s;
      other.back() = char(other.back() ^ 1);
      EXPECT_FALSE(Value(other) == v);
    }
    Value list = Value::array();
    for (int i = 0; i < 40; ++i) list.push_back(v);  // grows, moving every element
    EXPECT_EQ(list.as_array().front().as_string(), s);
    EXPECT_EQ(list.as_array().back().as_string(), s);
  }
  EXPECT_FALSE(Value("") == Value());
  EXPECT_FALSE(Value(0) == Value(0.0));

  // A value may be given one of its own parts, copied or moved.
  const std::string heap = "a string longer than thirty bytes, held apart";
  auto tree = json::parse(R"([{"k":")" + heap + R"(","j":[1,"short"]},2])");
  ASSERT_TRUE(tree);
  Value v = std::move(*tree);
  v = v.as_array()[0];
  EXPECT_EQ(json::write_compact(v), R"({"j":[1,"short"],"k":")" + heap + R"("})");
  Value& same = v;
  v = same;
  v = std::move(same);
  EXPECT_EQ(v.size(), 2u);
  v = std::move(v.as_object().find("k")->second);
  EXPECT_EQ(v.as_string(), heap);
}

TEST(JsonValue, ObjectMembersStaySortedThroughEveryChange) {
  json::Object o;
  EXPECT_TRUE(o.insert_or_assign("m", Value(1)).second);
  EXPECT_TRUE(o.insert_or_assign("a", Value(2)).second);
  EXPECT_TRUE(o.try_emplace("z", Value(3)).second);
  EXPECT_FALSE(o.try_emplace("a", Value(9)).second);  // kept
  EXPECT_FALSE(o.insert_or_assign("m", Value(4)).second);  // replaced
  EXPECT_EQ(o.erase("nothing"), 0u);
  std::string seen;
  for (const auto& [k, v] : o) seen += k + "=" + std::to_string(v.as_unsigned()) + " ";
  EXPECT_EQ(seen, "a=2 m=4 z=3 ");
  EXPECT_EQ(o.lower_bound("b")->first, "m");
  EXPECT_TRUE(o.contains("z"));
  EXPECT_EQ(o.count("y"), 0u);
  EXPECT_EQ(o.erase("m"), 1u);
  EXPECT_EQ(o.erase(o.find("a"))->first, "z");
  EXPECT_EQ(o.size(), 1u);
  EXPECT_EQ(o.rbegin()->first, "z");
  EXPECT_EQ(o.find("a"), o.end());
  Value tree(std::move(o));
  tree.set("b", Value("x"));
  EXPECT_EQ(json::write_compact(tree), R"({"b":"x","z":3})");
  EXPECT_EQ(tree, *json::parse(R"({"z":3,"b":"x"})"));
  EXPECT_FALSE(tree == *json::parse(R"({"z":3,"b":"y"})"));
  // Made at once from members in any order, the last of a repeated key kept.
  std::vector<json::Object::value_type> members;
  for (const char* k : {"q", "b", "q", "a", "b", "q"}) members.emplace_back(k, Value(members.size()));
  EXPECT_EQ(json::write_compact(Value(json::Object::from_members(std::move(members)))), R"({"a":3,"b":4,"q":5})");
}

// Strings are passed sixteen or eight bytes at a time, and their last few
// bytes as one word: every kind of byte at every place in and around those.
TEST(JsonWrite, EveryByteAtEveryPlaceMatchesTheGeneralForm) {
  const std::string pieces[] = {"\"", "\\", "\x01", "\x1f", "\x7f", " ", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x8E\xB9",
                                "\xFF", "\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE0\x80\xAF"};
  for (const std::string& piece : pieces) {
    for (std::size_t before = 0; before < 34; ++before) {
      for (std::size_t after : {0u, 1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u, 15u, 16u, 17u}) {
        const std::string s = std::string(before, 'a') + piece + std::string(after, 'b');
        std::string quoted;
        json::append_quoted(quoted, s);
        Value o = Value::object();
        o.set(s, Value(s));
        ASSERT_EQ(json::write_compact(o), "{" + quoted + ":" + quoted + "}") << before << " " << after;
      }
    }
  }
}

TEST(JsonWrite, FloatsTakeTheShortestDigits) {
  struct Case {
    float f;
    const char* text;
  } cases[] = {
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f, "1.0"},
      {0.1f, "0.1"},
      {0.000001f, "0.000001"},
      {0.00000015f, "1.5e-7"},
      {1e-7f, "1e-7"},
      {1e13f, "1e+13"},
      {1.5e13f, "1.5e+13"},
      {1e12f, "1000000000000.0"},
      {440.5f, "440.5"},
      {20000.0f, "20000.0"},
      {12.25f, "12.25"},
      {83.7f, "83.7"},
      {3.72f, "3.72"},
      {-5.0f, "-5.0"},
      {1234567.0f, "1234567.0"},
      {std::numeric_limits<float>::max(), "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      // JSON has no literal for these; the nearest finite number keeps the
      // text readable.
      {std::numeric_limits<float>::infinity(), "3.4028235e+38"},
      {-std::numeric_limits<float>::infinity(), "-3.4028235e+38"},
      {std::numeric_limits<float>::quiet_NaN(), "0.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_f32(c.f), c.text) << c.text;
}

TEST(JsonWrite, DoublesTakeTheShortestDigits) {
  struct Case {
    double d;
    const char* text;
  } cases[] = {
      {0.1f, "0.10000000149011612"},
      {0.8f, "0.800000011920929"},
      {0.01f, "0.009999999776482582"},
      {2.6f, "2.5999999046325684"},
      {0.1, "0.1"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::infinity(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) EXPECT_EQ(json::format_f64(c.d), c.text) << c.text;
  EXPECT_EQ(json::write_compact(Value::from_f32(0.1f)), "0.10000000149011612");
}

// The digits of doubles and floats are made here, not by to_chars: over
// random bit patterns, widened floats, decimals and the edges of every
// binary exponent, they are to_chars's shortest digits with the same
// exponent.
TEST(JsonWrite, DigitsAreThoseOfToChars) {
  auto digits_of_text = [](const std::string& text) {
    std::string digits;
    int exponent = 0, point = -1;
    std::size_t at = 0;
    for (; at < text.size() && text[at] != 'e'; ++at) {
      if (text[at] == '.') point = static_cast<int>(digits.size());
      else if (text[at] != '-') digits += text[at];
    }
    if (at < text.size()) exponent = std::stoi(text.substr(at + 1));
    if (point < 0) point = static_cast<int>(digits.size());
    // As leading digit and power of ten: "0.00123" and "1.23e-3" alike.
    std::size_t first = digits.find_first_not_of('0');
    exponent += point - 1 - static_cast<int>(first);
    digits = digits.substr(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    return digits + "e" + std::to_string(exponent);
  };
  auto expected = [&](double d) {
    char buf[64];
    char* end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
    return digits_of_text(std::string(buf, end));
  };
  std::mt19937_64 bits(35);
  std::vector<double> values;
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t b = bits();
    double d;
    std::memcpy(&d, &b, sizeof d);
    if (std::isfinite(d)) values.push_back(d);
    float f;
    const auto fb = static_cast<std::uint32_t>(b >> 17);
    std::memcpy(&f, &fb, sizeof f);
    if (std::isfinite(f)) values.push_back(f);
  }
  for (int e = -1074; e <= 1023; ++e) {
    const double p = std::ldexp(1.0, e);
    for (double d : {p, std::nextafter(p, 0.0), std::nextafter(p, 2 * p)}) values.push_back(d);
  }
  for (int e = -300; e <= 300; e += 7)
    for (int m = 1; m < 100; m += 3) values.push_back(m * std::pow(10.0, e));
  values.push_back(std::numeric_limits<double>::max());
  values.push_back(std::numeric_limits<double>::min());
  values.push_back(std::numeric_limits<double>::denorm_min());
  for (double d : values) {
    if (d == 0) continue;
    const std::string text = json::format_f64(d);
    ASSERT_EQ(digits_of_text(text), expected(d)) << text;
    ASSERT_EQ(std::strtod(text.c_str(), nullptr), d) << text;
  }
  // Floats the same way, with their own shortest digits.
  auto expected_f = [&](float f) {
    char buf[64];
    char* end = std::to_chars(buf, buf + sizeof buf, f, std::chars_format::scientific).ptr;
    return digits_of_text(std::string(buf, end));
  };
  std::vector<float> floats;
  for (int i = 0; i < 200000; ++i) {
    const auto b = static_cast<std::uint32_t>(bits());
    float f;
    std::memcpy(&f, &b, sizeof f);
    if (std::isfinite(f)) floats.push_back(f);
  }
  for (int e = -149; e <= 127; ++e) {
    const float p = std::ldexp(1.0f, e);
    for (float f : {p, std::nextafter(p, 0.0f), std::nextafter(p, 2 * p)}) floats.push_back(f);
  }
  for (float f : floats) {
    if (f == 0 || std::isinf(f)) continue;
    const std::string text = json::format_f32(f);
    ASSERT_EQ(digits_of_text(text), expected_f(f)) << text;
    ASSERT_EQ(std::strtof(text.c_str(), nullptr), f) << text;
  }
}

TEST(JsonWrite, IntegersAtEveryLength) {
  std::vector<std::uint64_t> cases = {0, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint64_t p = 1; p <= 1000000000000000000u; p *= 10)
    for (std::uint64_t d : {p - 1, p, p + 1, 9 * p, 2 * p - 1}) cases.push_back(d);
  for (std::uint64_t u : cases) {
    EXPECT_EQ(json::write_compact(Value(u)), std::to_string(u));
    if (u <= std::uint64_t{1} << 63) {
      const auto i = static_cast<std::int64_t>(~u + 1);  // -u, down to the lowest int64
      EXPECT_EQ(json::write_compact(Value(static_cast<long long>(i))), std::to_string(i));
    }
  }
  EXPECT_EQ(json::write_compact(Value(std::numeric_limits<long long>::min())), "-9223372036854775808");
  EXPECT_EQ(json::write_compact(Value::from_f64(9007199254740992.0)), "9007199254740992.0");
  EXPECT_EQ(json::write_compact(Value::from_f64(4503599627370497.0)), "4503599627370497.0");
}

// Past a few MiB the text moves to larger blocks (with large pages where
// the system has them): nothing is lost or moved wrongly on the way.
TEST(JsonWrite, ALargeTextGrowsIntact) {
  Value a = Value::array();
  std::string expected = "[";
  for (int i = 0; i < 400000; ++i) {
    const std::string s = "item " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 23), 'x') + "\t\xC3\xA9";
    a.push_back(Value(s));
    a.push_back(Value(i));
    if (i) expected += ',';
    json::append_quoted(expected, s);
    expected += "," + std::to_string(i);
  }
  expected += "]";
  const std::string text = json::write_compact(a);
  ASSERT_GT(text.size(), std::size_t{12} << 20);
  EXPECT_TRUE(text == expected);
}

TEST(JsonWrite, StringsEscapeOnlyWhatTheyMust) {
  std::string out;
  json::append_quoted(out, "q\"b\\t\t\x1f\x1b\b\f\n\r/\x7f\xC3\xA9");
  EXPECT_EQ(out, "\"q\\\"b\\\\t\\t\\u001f\\u001b\\b\\f\\n\\r/\x7f\xC3\xA9\"");
  EXPECT_EQ(json::write_compact(Value("")), "\"\"");
}

// A file name from the disk may be any bytes: what the writer emits always
// reads back, each invalid run shown as U+FFFD.
TEST(JsonWrite, InvalidUtf8IsWrittenRepaired) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"caf\xE9.txt", "\"caf\xEF\xBF\xBD.txt\""},
      {"\xC3\xA9\xFF\xFE\"x", "\"\xC3\xA9\xEF\xBF\xBD\xEF\xBF\xBD\\\"x\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // an encoded surrogate
      {"ok \xE2\x82", "\"ok \xEF\xBF\xBD\""},                     // a cut character
  };
  for (const auto& c : cases) {
    std::string out;
    json::append_quoted(out, c.in);
    EXPECT_EQ(out, c.out);
    EXPECT_TRUE(json::parse(out)) << out;
  }
  Value v = Value::object();
  v.set("n\xFF" "ame", Value("v\x80"));
  const std::string text = json::write_compact(v);
  EXPECT_EQ(text, "{\"n\xEF\xBF\xBD" "ame\":\"v\xEF\xBF\xBD\"}");
  EXPECT_TRUE(json::parse(text));
}

// The writer puts most strings in place and sizes a value's compact text
// before writing it; every way must give what append_quoted gives.
TEST(JsonWrite, StringsInPlaceAndSizedTextsMatchTheGeneralForm) {
  const std::string long_plain(70000, 'x');
  std::string long_escaped;
  for (int i = 0; i < 20000; ++i) long_escaped += "a\"\n\x01\xC3\xA9";
  const std::string strings[] = {"",      "plain",        "q\"b\\t\t\x1f\b\f\n\r/\x7f", "\xC3\xA9t\xC3\xA9 \xE6\x9D\xB1",
                                 "\xF0\x9F\x8E\xB9", "caf\xE9", "\xC3\xA9\xFF\xFE\"x",  "ok \xE2\x82",
                                 long_plain, long_escaped, long_escaped + "\xFF"};
  Value all = Value::array();
  std::string expected = "[";
  for (const auto& s : strings) {
    std::string quoted;
    json::append_quoted(quoted, s);
    json::Writer w;
    w.string(s);
    EXPECT_EQ(w.take(), quoted);
    expected += (expected.size() > 1 ? "," : "") + quoted;
    all.push_back(Value(s));
    Value o = Value::object();
    o.set(s, Value(s));
    EXPECT_EQ(json::write_compact(o), "{" + quoted + ":" + quoted + "}");
  }
  EXPECT_EQ(json::write_compact(all), expected + "]");
  // Whole numbers up to the last exactly held one, either side of it.
  json::Writer w;
  w.begin_array();
  for (double d : {9007199254740991.0, 9007199254740992.0, 1e15, 123456789.0, -4096.0}) w.f64(d);
  for (float f : {16777215.0f, 16777216.0f, 16777218.0f, 1e12f, 1e13f}) w.f32(f);
  w.end_array();
  EXPECT_EQ(w.text(), "[9007199254740991.0,9007199254740992.0,1000000000000000.0,123456789.0,-4096.0,"
                      "16777215.0,16777216.0,16777218.0,1000000000000.0,1e+13]");
  w.begin_array();  // writing on after text() was read
  w.end_array();
  EXPECT_EQ(w.take(), "[9007199254740991.0,9007199254740992.0,1000000000000000.0,123456789.0,-4096.0,"
                      "16777215.0,16777216.0,16777218.0,1000000000000.0,1e+13][]");
}

TEST(JsonWrite, CompactAndPrettyLayouts) {
  auto v = json::parse(R"({"c":[],"a":[1,-2,{"x":null}],"b":{}, "d":"s", "e":true})");
  ASSERT_TRUE(v);
  EXPECT_EQ(json::write_compact(*v), R"({"a":[1,-2,{"x":null}],"b":{},"c":[],"d":"s","e":true})");
  EXPECT_EQ(json::write_pretty(*v),
            "{\n"
            "  \"a\": [\n"
            "    1,\n"
            "    -2,\n"
            "    {\n"
            "      \"x\": null\n"
            "    }\n"
            "  ],\n"
            "  \"b\": {},\n"
            "  \"c\": [],\n"
            "  \"d\": \"s\",\n"
            "  \"e\": true\n"
            "}");
}

TEST(JsonValue, ObjectsIterateInByteOrderOfKeys) {
  Value v = Value::object();
  for (const char* k : {"steps", "stepValues", "attackCurve", "attack", "Zed", "\xC3\xA9", "a1"}) v.set(k, Value(1u));
  std::string order;
  for (const auto& [k, _] : v.as_object()) order += k + " ";
  EXPECT_EQ(order, "Zed a1 attack attackCurve stepValues steps \xC3\xA9 ");
}

TEST(JsonValue, WrittenTextReadsBackEqual) {
  for (const char* text : {
           R"({"a":[1,2.5,-3,1e-7,1.7976931348623157e308,-0.0],"b":"\u0001\"\\é","c":{"":null,"t":true}})",
           R"([[[]],{},"",0,18446744073709551615,-9223372036854775808,5e-324])",
       }) {
    auto v = json::parse(text);
    ASSERT_TRUE(v) << v.error().text();
    for (const auto& out : {json::write_compact(*v), json::write_pretty(*v)}) {
      auto back = json::parse(out);
      ASSERT_TRUE(back) << out;
      EXPECT_EQ(*back, *v) << out;
    }
  }
}

// A message quotes a bounded prefix of a long value, whole characters only.
TEST(JsonMessages, LongValuesAreQuotedInPart) {
  const std::string big(1 << 20, 'x');
  EXPECT_EQ(json::describe(Value(big)), "string \"" + std::string(64, 'x') + "\" (and 1048512 more bytes)");
  std::string accents;
  for (int i = 0; i < 70; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(json::quote_prefix_for_message(accents), json::quote_for_message(accents.substr(0, 128)) + " (and 12 more bytes)");
  EXPECT_EQ(json::quote_prefix_for_message(std::string(64, 'y')), "\"" + std::string(64, 'y') + "\"");
  // Straight from text and on the tree-first road alike.
  const std::string text = "\"" + big + "\"";
  for (const json::Policy& policy : {json::kSynthPolicy, json::kReverbPolicy}) {
    auto r = json::read_text<float>(text, policy);
    ASSERT_FALSE(r);
    EXPECT_LT(r.error().text().size(), 200u) << r.error().text().substr(0, 200);
  }
}

// On the tree-first road a generic value is the parsed tree itself.
TEST(JsonRead, GenericValuesOnBothRoadsEqualTheParse) {
  const std::string text = R"({"b":[1,{"x":"y"},null],"a":-2.5,"c":{"d":{}}})";
  auto parsed = json::parse(text);
  ASSERT_TRUE(parsed);
  for (const json::Policy& policy : {json::kSynthPolicy, json::kReverbPolicy}) {
    auto v = json::read_text<Value>(text, policy);
    ASSERT_TRUE(v) << v.error().text();
    EXPECT_EQ(*v, *parsed);
  }
  EXPECT_EQ(json::read_text<Value>("[1,", json::kReverbPolicy).error().text(), "EOF while parsing a value at line 1 column 3");
}

TEST(JsonMessages, ValuesAreDescribedAsTheUserSeesThem) {
  EXPECT_EQ(json::describe(Value()), "null");
  EXPECT_EQ(json::describe(Value(true)), "boolean `true`");
  EXPECT_EQ(json::describe(Value(300u)), "integer `300`");
  EXPECT_EQ(json::describe(Value(-1)), "integer `-1`");
  EXPECT_EQ(json::describe(Value(8.0)), "floating point `8.0`");
  EXPECT_EQ(json::describe(Value(1e-7)), "floating point `0.0000001`");
  EXPECT_EQ(json::describe(Value(1e20)), "floating point `100000000000000000000.0`");
  EXPECT_EQ(json::describe(Value(-0.0)), "floating point `-0.0`");
  EXPECT_EQ(json::describe(Value("a\"b\\\t\r\n")), "string \"a\\\"b\\\\\\t\\r\\n\"");
  EXPECT_EQ(json::describe(Value(std::string("\0\x01\xC2\x85\xC3\xA9", 6))), "string \"\\0\\u{1}\\u{85}\xC3\xA9\"");
  EXPECT_EQ(json::describe(Value::array()), "sequence");
  EXPECT_EQ(json::describe(Value::object()), "map");
}

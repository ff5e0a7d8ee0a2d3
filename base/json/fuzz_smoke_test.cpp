// The fuzzed property over seeds and a fixed stream of their mutations, so
// that every test run covers it without the fuzzer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/json/fuzz_check.h"

namespace {

const std::vector<std::string> kSeeds = {
    R"({"f":1.5,"d":-2e-300,"u8":255,"i32":-7,"u64":18446744073709551615,"b":true,"s":"a\u00e9\n","list":[1,2.5e10],"opt":null,"any":{"x":[null,{"y":"z"}]},"children":[{"f":1},[0.5,1e-7,3]]})",
    R"([1,2,3,4,5,true,"s",[],"o",[[[[1]]]],[[],{}]])",
    R"({"any":"\uD83D\uDE00","s":"\\\"\/\b\f\r\t","f":340282356779733661637539395458142568448})",
    R"({"u8":256,"f":"x","unknown":[{"deep":[[[[[]]]]]}],"f":2})",
    "  [ ]  ",
    "{\"a\":1e400}",
    std::string(130, '[') + std::string(130, ']'),
    R"({"children":[{"children":[{"children":[{"any":-0}]}]}]})",
};

std::uint32_t next(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

}  // namespace

TEST(JsonFuzzSmoke, SeedsAndTheirMutationsKeepTheProperty) {
  static const char kAlphabet[] = "{}[],:\"\\ -0123456789.eEtrufalsn\t\n\xC3\xA9\xFF\x01";
  std::uint32_t s = 0x9E3779B9u;
  for (const auto& seed : kSeeds) {
    ASSERT_EQ(tramsel::base::json::check_reader_on(seed), "") << seed;
    for (int round = 0; round < 400; ++round) {
      std::string m = seed;
      int edits = 1 + next(s) % 4;
      for (int e = 0; e < edits; ++e) {
        std::size_t at = m.empty() ? 0 : next(s) % m.size();
        char c = kAlphabet[next(s) % (sizeof kAlphabet - 1)];
        switch (next(s) % 4) {
          case 0: if (!m.empty()) m[at] = c; break;
          case 1: m.insert(m.begin() + static_cast<long>(at), c); break;
          case 2: if (!m.empty()) m.erase(at, 1); break;
          default: m.resize(at); break;
        }
      }
      ASSERT_EQ(tramsel::base::json::check_reader_on(m), "") << m;
    }
  }
}

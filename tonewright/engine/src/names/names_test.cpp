#include "tonewright/engine/src/names/names.h"

#include <gtest/gtest.h>

#include <array>

#include "base/text/text.h"

namespace tonewright {
namespace {

TEST(Names, Matching) {
  static constexpr std::array<std::string_view, 3> kNames = {"up", "Down", "ping-pong"};
  EXPECT_EQ(match_name("UP", kNames), 0);
  EXPECT_EQ(match_name("down", kNames), 1);
  EXPECT_EQ(match_name("Ping-Pong", kNames), 2);
  EXPECT_EQ(match_name("up ", kNames), kNameNone);
  EXPECT_EQ(match_name("", kNames), kNameNone);
  // The parsers trim and fold with the shared ASCII rules.
  EXPECT_EQ(tramsel::base::text::trim_ascii(" \t x y \n"), "x y");
  EXPECT_EQ(tramsel::base::text::trim_ascii("   "), "");
  EXPECT_TRUE(tramsel::base::text::equals_ascii_nocase("\xC3\xA9", "\xC3\xA9"));
}

}  // namespace
}  // namespace tonewright

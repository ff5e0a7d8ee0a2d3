#include "tonewright/engine/src/names/names.h"

#include <gtest/gtest.h>

#include <array>

namespace tonewright {
namespace {

TEST(Names, Matching) {
  static constexpr std::array<std::string_view, 3> kNames = {"up", "Down", "ping-pong"};
  EXPECT_EQ(match_name("UP", kNames), 0);
  EXPECT_EQ(match_name("down", kNames), 1);
  EXPECT_EQ(match_name("Ping-Pong", kNames), 2);
  EXPECT_EQ(match_name("up ", kNames), kNameNone);
  EXPECT_EQ(match_name("", kNames), kNameNone);
  EXPECT_EQ(trim_ascii_space(" \t x y \n"), "x y");
  EXPECT_EQ(trim_ascii_space("   "), "");
  EXPECT_TRUE(equals_ignoring_ascii_case("\xC3\xA9", "\xC3\xA9"));
}

}  // namespace
}  // namespace tonewright

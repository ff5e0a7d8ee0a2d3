#include "tonewright/app/fxorder/fx_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonewright {
namespace {

std::vector<std::string> resolve(std::vector<std::string_view> pieces) {
  return fx_chain_names(parse_fx_order(pieces));
}

std::vector<std::string> names(std::initializer_list<const char*> list) {
  return std::vector<std::string>(list.begin(), list.end());
}

TEST(FxKindParse, NamesAliasesSpaceAndCase) {
  struct Case {
    std::string_view text;
    std::uint8_t kind;
  } cases[] = {
      {"chorus", 0},          {"  Reverb ", 13},       {"DELAY", 11},
      {"BbD_DeLaY", 12},      {"guitar", 4},           {"rig", 4},
      {"distortion", 3},      {"\t echo\n", 11},       {"bucketbrigade", 12},
      {"\xc2\xa0wah\xe3\x80\x80", 9},  // no-break space and ideographic space
      {"bbd delay", kNoFxKind}, {"bucket brigade", kNoFxKind}, {"", kNoFxKind},
      {"ir", kNoFxKind},      {"ch orus", kNoFxKind},  {"\xc3\x89q", kNoFxKind},
  };
  for (const Case& c : cases) EXPECT_EQ(fx_kind_parse(c.text), c.kind) << c.text;
}

TEST(FxOrder, ResolutionTable) {
  const auto kinds = names({"chorus", "flanger", "phaser", "dist", "amp", "lofi", "rotary",
                            "tremolo", "vibrato", "wah", "eq", "echo", "bbd", "reverb"});
  EXPECT_EQ(resolve({}), kinds);
  EXPECT_EQ(resolve({"nothing", "ir"}), kinds);
  EXPECT_EQ(resolve({"reverb", "chorus"}),
            names({"reverb", "chorus", "flanger", "phaser", "dist", "amp", "lofi", "rotary",
                   "tremolo", "vibrato", "wah", "eq", "echo", "bbd"}));
  EXPECT_EQ(resolve({"reverb", "reverb", "chorus"}), resolve({"reverb", "chorus"}));
  EXPECT_EQ(resolve({"reverb", "chorus", "reverb"}), resolve({"reverb", "chorus"}));
  // A missing kind lands behind its nearest predecessor, not at the end.
  EXPECT_EQ(resolve({"bbd", "chorus"}),
            names({"bbd", "reverb", "chorus", "flanger", "phaser", "dist", "amp", "lofi",
                   "rotary", "tremolo", "vibrato", "wah", "eq", "echo"}));
  EXPECT_EQ(resolve({"amp", "dist"}),
            names({"chorus", "flanger", "phaser", "amp", "lofi", "rotary", "tremolo", "vibrato",
                   "wah", "eq", "echo", "bbd", "reverb", "dist"}));
  EXPECT_EQ(resolve({"Delay", "  RIG  ", "nonsense"}),
            names({"chorus", "flanger", "phaser", "dist", "echo", "bbd", "reverb", "amp", "lofi",
                   "rotary", "tremolo", "vibrato", "wah", "eq"}));
  // Empty pieces from a comma-separated text name no kind.
  EXPECT_EQ(resolve({"", "", "reverb", "", ""}), kinds);
}

TEST(FxOrder, FourteenDistinctNamesKeepTheirOrder) {
  std::vector<std::string> reversed = default_fx_order();
  std::reverse(reversed.begin(), reversed.end());
  EXPECT_EQ(fx_chain_names(parse_fx_order(std::span<const std::string>(reversed))), reversed);
}

TEST(FxOrder, EveryResolvedChainHoldsEachKindOnce) {
  std::vector<std::string_view> pieces = {"wah", "eq", "wah", "x", "analog", "rig", "lofi"};
  for (std::size_t n = 0; n <= pieces.size(); ++n) {
    FxChain chain = parse_fx_order(std::span(pieces.data(), n));
    std::array<int, kFxKindCount> seen{};
    for (std::uint8_t kind : chain) {
      ASSERT_LT(kind, kFxKindCount);
      ++seen[kind];
    }
    for (int count : seen) EXPECT_EQ(count, 1);
  }
}

}  // namespace
}  // namespace tonewright

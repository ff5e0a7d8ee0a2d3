#include "caverla/engine/src/preset/key.h"

#include <gtest/gtest.h>

#include <vector>

namespace caverla {
namespace {

TEST(PresetKey, JoinsRootCategoryAndName) {
  const std::tuple<const char*, const char*, bool, const char*> cases[] = {
      {"Warm Room", "Small Rooms", true, "Users/Small Rooms/Warm Room"},
      {"Concert Hall", "Large Spaces/Halls", false, "factory/Large Spaces/Halls/Concert Hall"},
      {"Concert Hall", "", false, "factory//Concert Hall"},
      {"", "", true, "Users//"},
      {"B/C", "A", false, "factory/A/B\\/C"},
      {"a\\b", "x\\y", true, "Users/x\\\\y/a\\\\b"},
  };
  for (const auto& [name, category, user, key] : cases) {
    EXPECT_EQ(preset_key(Preset::named(name, category), user), key) << name;
  }
}

TEST(PresetKey, NoTwoPresetsShareAKey) {
  const Preset ab_c = Preset::named("C", "A/B"), a_bc = Preset::named("B/C", "A");
  EXPECT_NE(preset_key(ab_c, false), preset_key(a_bc, false));
  const Preset slash_end = Preset::named("C", "A\\"), slash_name = Preset::named("\\/C", "A");
  EXPECT_NE(preset_key(slash_end, true), preset_key(slash_name, true));
  EXPECT_NE(preset_key(ab_c, true), preset_key(ab_c, false));
}

TEST(PresetKey, ResolvesKeysOfBothFormsPreferringTheExactOne) {
  const Preset ab_c = Preset::named("C", "A/B"), a_bc = Preset::named("B/C", "A");
  const Preset warm = Preset::named("Warm Room", "Small Rooms");
  // The escaped entry listed first: a plain key that both once had goes to the
  // one whose key it still is.
  const std::vector<StoredPreset> entries = {{&a_bc, false}, {&ab_c, false}, {&warm, true}};
  EXPECT_EQ(resolve_preset_key("factory/A/B/C", entries), &entries[1]);
  EXPECT_EQ(resolve_preset_key("factory/A/B\\/C", entries), &entries[0]);
  EXPECT_EQ(resolve_preset_key("Users/Small Rooms/Warm Room", entries), &entries[2]);
  EXPECT_EQ(resolve_preset_key("factory/Small Rooms/Warm Room", entries), nullptr);
  EXPECT_EQ(resolve_preset_key("Users/Small Rooms/Warm", entries), nullptr);
  // A stored key of a name with "/" from before the escaping still finds it.
  const std::vector<StoredPreset> only = {{&a_bc, false}};
  EXPECT_EQ(resolve_preset_key("factory/A/B/C", only), &only[0]);
  const Preset back = Preset::named("x\\y", "");
  const std::vector<StoredPreset> with_backslash = {{&back, true}};
  EXPECT_EQ(resolve_preset_key("Users//x\\y", with_backslash), &with_backslash[0]);
  EXPECT_EQ(resolve_preset_key("Users//x\\\\y", with_backslash), &with_backslash[0]);
}

}  // namespace
}  // namespace caverla

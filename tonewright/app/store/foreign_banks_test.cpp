#include "tonewright/app/store/foreign_banks.h"

#include <gtest/gtest.h>

#include "tonewright/app/store/hydra_fixture.h"
#include "tonewright/app/store/test_folder.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using testing::hydra_patch;
using testing::make_hydra;

TEST(ForeignBanks, TheFolderIsFoundUpToFiveLevelsAboveAStart) {
  testing::DataFolder d;
  const fs::path banks = d.root() / "Info" / "patches";
  fs::create_directories(banks);
  std::ofstream(banks / "x.HYDRA") << "";
  std::ofstream(banks / "notes.txt") << "";
  fs::path deep = d.root();
  for (int i = 1; i <= 6; ++i) fs::create_directories(deep /= "l" + std::to_string(i));
  EXPECT_FALSE(find_patch_banks_dir_from({d.root()}));  // upper-case extension does not count
  std::ofstream(banks / "a.hydra") << "";
  EXPECT_EQ(find_patch_banks_dir_from({d.root()}), banks);
  EXPECT_EQ(find_patch_banks_dir_from({deep.parent_path()}), banks);  // five levels up
  EXPECT_FALSE(find_patch_banks_dir_from({deep}));                     // six
  EXPECT_EQ(find_patch_banks_dir_from({deep, d.root() / "l1"}), banks);
}

TEST(ForeignBanks, ListingsNameBanksAndPatches) {
  testing::DataFolder d;
  const fs::path banks = d.root() / "Info" / "patches";
  fs::create_directories(banks);
  ASSERT_TRUE(make_hydra(banks / "My_Best_Bank.hydra",
                         {{"001.patch", hydra_patch(3, "Glass Pad RK", {1})}, {"000.patch", hydra_patch(200, "Glass Pads", {})},
                          {"list.xml", "<patch id=\"1\" name=\"Named &amp; Listed\"/>\n"}}));
  ASSERT_TRUE(make_hydra(banks / "b.hydra", {{"a.patch", hydra_patch(0, "XY", {})}}));
  ASSERT_TRUE(make_hydra(banks / "B.hydra", {{"a.patch", hydra_patch(11, "Pad R2", {})}}));
  auto listed = list_patch_banks_in(banks);
  ASSERT_TRUE(listed) << listed.error;
  ASSERT_EQ(listed.value->size(), 3u);
  EXPECT_EQ((*listed.value)[0].name, "B");
  EXPECT_EQ((*listed.value)[1].name, "My Best Bank");
  EXPECT_EQ((*listed.value)[2].name, "b");
  ASSERT_EQ((*listed.value)[1].patches.size(), 2u);
  EXPECT_EQ((*listed.value)[1].patches[0].name, "Glass Pads");
  EXPECT_EQ((*listed.value)[1].patches[1].index, 1u);
  EXPECT_EQ((*listed.value)[1].patches[1].name, "Named & Listed");

  auto rows = list_patches_in(banks);
  ASSERT_TRUE(rows) << rows.error;
  ASSERT_EQ(rows.value->size(), 4u);
  const ForeignPatchRow& r = (*rows.value)[1];
  EXPECT_EQ(r.bank, "My Best Bank");
  EXPECT_EQ(r.slot, 0u);
  EXPECT_EQ(r.category, "Other");
  EXPECT_EQ(r.mood, "");
  EXPECT_EQ((*rows.value)[0].category, "Lead");
  EXPECT_EQ((*rows.value)[2].category, "Bass");
  EXPECT_EQ((*rows.value)[3].designer, "XY");

  std::ofstream(banks / "c.hydra") << "not a zip";
  auto broken = list_patches_in(banks);
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error.starts_with((banks / "c.hydra").string() + ": zip error: ")) << broken.error;
  EXPECT_EQ(list_patch_banks_in(d.root() / "none").error.rfind("cannot read ", 0), 0u);
}

TEST(ForeignBanks, CategoriesAndDesigners) {
  EXPECT_EQ(hydra_category_name(3), "Bass");
  EXPECT_EQ(hydra_category_name(13), "Pad");
  EXPECT_EQ(hydra_category_name(18), "Vocal");
  EXPECT_EQ(hydra_category_name(19), "Other");
  EXPECT_EQ(hydra_category_name(255), "Other");
  const std::pair<const char*, const char*> names[] = {{"Glass Pad RK", "RK"}, {"Glass Pads", ""}, {"Pad R2", ""},
                                                       {"Glass Pad", "Pad"},  {"XY", "XY"},      {"Pad ", ""}};
  for (const auto& [name, want] : names) EXPECT_EQ(designer_initials(name), want) << name;
}

}  // namespace
}  // namespace tonewright

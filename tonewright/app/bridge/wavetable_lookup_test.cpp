#include "tonewright/app/bridge/wavetable_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/text/text.h"
#include "tonewright/app/patch/defaults.h"

namespace tonewright {
namespace {

WavetableSource user_file(std::string name, std::string path = "/nowhere/x.wav") {
  return WavetableSource{WavetableKind::UserFile, std::nullopt, std::move(name), std::filesystem::path(path),
                         std::nullopt};
}

TEST(WavetableLookup, GroupedListing) {
  WavetableCatalog catalog = builtin_wavetable_list();
  catalog.push_back(user_file("bells_1"));
  catalog.push_back(user_file("Bells_2"));
  catalog.push_back(user_file("bells_3"));
  const auto groups = list_wavetable_groups(catalog);

  std::set<std::uint64_t> seen;
  std::string last_folder, last_name;
  for (const WavetableGroup& g : groups) {
    ASSERT_FALSE(g.entries.empty());
    for (std::size_t i = 0; i < g.entries.size(); ++i) {
      const WavetableEntry& e = g.entries[i];
      EXPECT_TRUE(seen.insert(e.index).second);
      EXPECT_EQ(e.name, catalog[e.index].name);
      EXPECT_EQ(e.note, wavetable_source_family_name(catalog[e.index]));
      EXPECT_EQ(g.folder, wavetable_source_short_name(catalog[e.index]));
      EXPECT_EQ(g.name, wavetable_source_sort_key(catalog[e.index]));
      if (i > 0) {
        EXPECT_LT(g.entries[i - 1].index, e.index);  // catalogue order within a group
      }
    }
    // Sorted by folder, then group, both lower-cased.
    std::string folder = tramsel::base::text::ascii_lower(g.folder), name = tramsel::base::text::ascii_lower(g.name);
    EXPECT_LE(std::tie(last_folder, last_name), std::tie(folder, name)) << g.folder << "/" << g.name;
    last_folder = folder, last_name = name;
  }
  EXPECT_EQ(seen.size(), catalog.size());

  auto group_of = [&](std::uint64_t index) -> const WavetableGroup& {
    for (const WavetableGroup& g : groups)
      for (const WavetableEntry& e : g.entries)
        if (e.index == index) return g;
    return groups.front();
  };
  auto expected_origin = [](const WavetableSource& e) -> std::string {
    switch (e.kind) {
      case WavetableKind::Factory:
        return "Hydra";
      case WavetableKind::Sq80:
        return *e.index < 32 ? "ESQ1" : "SQ8";
      case WavetableKind::Waldorf:
        return "Wave";
      case WavetableKind::Ppg:
        return "PPG";
      default:
        return "Other";
    }
  };
  bool boundary = false;
  for (std::uint64_t i = 0; i < catalog.size(); ++i) {
    EXPECT_EQ(group_of(i).origin, expected_origin(catalog[i])) << i;
    boundary |= catalog[i].kind == WavetableKind::Sq80 && catalog[i].index == 32u;
  }
  EXPECT_TRUE(boundary);
  // "bells" and "Bells" are two groups that sort as equals: first seen first.
  const std::size_t n = catalog.size();
  const WavetableGroup& small = group_of(n - 3);
  const WavetableGroup& capital = group_of(n - 2);
  EXPECT_EQ(small.name, "bells");
  EXPECT_EQ(capital.name, "Bells");
  EXPECT_EQ(small.entries.size(), 2u);
  EXPECT_LT(&small, &capital);
}

TEST(WavetableLookup, Info) {
  WavetableCatalog catalog = builtin_wavetable_list();
  catalog.push_back(user_file("gone", "/nowhere/gone.wav"));
  WavetableInfo info = wavetable_info(catalog, 12);
  EXPECT_EQ(info.error, "");
  EXPECT_EQ(info.name, catalog[12].name);
  EXPECT_EQ(info.index, 12u);
  ASSERT_TRUE(info.table);
  EXPECT_FALSE(info.table->levels.empty());

  info = wavetable_info(catalog, catalog.size());
  EXPECT_EQ(info.error, "wavetable " + std::to_string(catalog.size()) + " is out of range");
  EXPECT_FALSE(info.table);
  info = wavetable_info(catalog, catalog.size() - 1);
  EXPECT_FALSE(info.table);
  EXPECT_EQ(info.error, catalog_wavetable(catalog, catalog.size() - 1).error);
  EXPECT_FALSE(info.error.empty());
}

TEST(WavetableLookup, RandomPick) {
  const WavetableCatalog catalog = builtin_wavetable_list();
  for (int i = 0; i < 20; ++i) {
    WavetablePick pick = random_wavetable_entry(catalog);
    ASSERT_LT(pick.index, catalog.size());
    EXPECT_EQ(pick.name, catalog[pick.index].name);
  }
  WavetablePick none = random_wavetable_entry(WavetableCatalog{});
  EXPECT_EQ(none.index, 0u);
  EXPECT_EQ(none.name, "");
  EXPECT_GE(wavetable_catalog().size(), kBuiltinWavetableCount);
  EXPECT_EQ(wavetable_name(3), wavetable_catalog()[3].name);
  EXPECT_EQ(wavetable_name(wavetable_catalog().size()), std::nullopt);
}

// The process-wide catalogue is built once, so a fresh process of this test
// program builds it: the patch-banks folder's "Wavetables" first, then the
// data folder's. The child runs only the second test below.
TEST(WavetableLookup, CatalogueTakesBothCandidateFolders) {
  namespace fs = std::filesystem;
  if (::getenv("TW_CATALOGUE_CHILD")) GTEST_SKIP();
  std::string pattern = (fs::temp_directory_path() / "tw-catalogue-XXXXXX").string();
  const fs::path root = ::mkdtemp(pattern.data());
  fs::create_directories(root / "Info" / "patches" / "Wavetables");
  std::ofstream(root / "Info" / "patches" / "bank.hydra") << "x";
  std::ofstream(root / "Info" / "patches" / "Wavetables" / "from banks.wav") << "x";
  fs::create_directories(root / "data" / "wavetables");
  std::ofstream(root / "data" / "wavetables" / "from data.wav") << "x";
  const pid_t child = ::fork();
  if (child == 0) {
    ::setenv("TONEWRIGHT_DATA_DIR", (root / "data").c_str(), 1);
    ::setenv("TW_CATALOGUE_CHILD", "1", 1);
    if (::chdir(root.c_str()) != 0) ::_exit(2);
    ::execl("/proc/self/exe", "child", "--gtest_filter=WavetableLookup.CatalogueInAFreshProcess", nullptr);
    ::_exit(3);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  fs::remove_all(root);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(WavetableLookup, CatalogueInAFreshProcess) {
  if (!::getenv("TW_CATALOGUE_CHILD")) GTEST_SKIP();
  const WavetableCatalog& c = wavetable_catalog();
  ASSERT_EQ(c.size(), kBuiltinWavetableCount + 2);
  ASSERT_TRUE(c[kBuiltinWavetableCount].path && c[kBuiltinWavetableCount + 1].path);
  EXPECT_EQ(c[kBuiltinWavetableCount].path->filename(), "from banks.wav");
  EXPECT_EQ(c[kBuiltinWavetableCount + 1].path->filename(), "from data.wav");
}

TEST(WavetableLookup, ReferencesFollowTheirNames) {
  WavetableCatalog catalog;
  for (int i = 0; i < 12; ++i) catalog.push_back(user_file("t" + std::to_string(i)));
  catalog[7].name = "Choir";
  catalog[9].name = "Bells";
  auto osc = [](std::string source, std::string name) {
    OscDto o = osc_default();
    o.source = std::move(source);
    o.wtName = std::move(name);
    return o;
  };
  std::vector<OscDto> oscs = {osc("wt:7", "Bells"), osc("wt:7", ""),        osc("wt:+7", "Choir"),
                              osc("wt:40", "Bells"), osc("wt:40", ""),      osc("wt:7", "Gone"),
                              osc("wt:", "Bells"),   osc("saw", "Bells"),   osc("wt:-7", "Bells")};
  resolve_wavetable_refs(oscs, catalog);
  EXPECT_EQ(oscs[0].source, "wt:9");
  EXPECT_EQ(oscs[0].wtName, "Bells");
  EXPECT_EQ(oscs[1].source, "wt:7");
  EXPECT_EQ(oscs[1].wtName, "Choir");
  EXPECT_EQ(oscs[2].source, "wt:+7");  // already right
  EXPECT_EQ(oscs[3].source, "wt:9");   // past the end, found by name
  EXPECT_EQ(oscs[4].source, "wt:40");
  EXPECT_EQ(oscs[4].wtName, "");
  EXPECT_EQ(oscs[5].source, "wt:7");  // the name is nowhere: left alone
  EXPECT_EQ(oscs[6].source, "wt:");
  EXPECT_EQ(oscs[7].source, "saw");
  EXPECT_EQ(oscs[8].source, "wt:-7");
}

}  // namespace
}  // namespace tonewright

#include "tonewright/app/store/listing.h"

#include <gtest/gtest.h>

#include <tuple>

#include "tonewright/app/bridge/wavetable_lookup.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/test_folder.h"
#include "tonewright/engine/src/osc/fm_routing.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

struct Report {
  std::string stage;
  std::uint64_t done, total;
  bool operator==(const Report&) const = default;
};

std::vector<PatchListEntry> list(std::vector<Report>* reports = nullptr) {
  return list_qelpatches([&](std::string_view s, std::uint64_t d, std::uint64_t t) {
    if (reports) reports->push_back({std::string(s), d, t});
  });
}

void put(const testing::DataFolder& data, const fs::path& rel, std::string_view name, std::string params = "{}",
         std::optional<std::uint64_t> slot = std::nullopt) {
  PatchFileRecord r = patch_meta_defaults(std::string(name), std::move(params));
  r.slot = slot;
  r.bank = "B";
  ASSERT_EQ(write_patch_file(data.root() / "patches" / rel, r), "");
}

TEST(PatchListing, EmptyLibrary) {
  testing::DataFolder data;
  std::vector<Report> reports;
  EXPECT_TRUE(list(&reports).empty());
  EXPECT_EQ(reports, (std::vector<Report>{{"listing", 0, 0}, {"listing", 0, 0}, {"listing", 0, 0},
                                          {"listing", 0, 0}, {"done", 1, 1}}));
}

TEST(PatchListing, TreesInOrderWithFoldersAndOwnership) {
  testing::DataFolder data;
  put(data, "Users/b/c/Deep.tonewright", "Deep", "{}", 12);
  put(data, "Users/Top.tonewright", "Top");
  put(data, "factory/Bass/F2.tonewright", "F2");
  put(data, "factory/Bass/F1.tonewright", "F1");
  put(data, "converted/Bank A/C1.tonewright", "C1");
  data.write("patches/Users/CAPS.TONEWRIGHT", "format = tonewright-patch\nversion = 1\nparams = {}\n");
  data.write("patches/Users/broken.tonewright", "format = tonewright-seq\n");
  fs::create_directories(data.root() / "patches" / "Users" / "dir.tonewright");
  std::vector<Report> reports;
  auto entries = list(&reports);
  std::vector<std::tuple<std::string, std::string, bool, std::uint64_t>> got;
  for (const auto& e : entries) got.emplace_back(e.name, e.folder, e.owned, e.slot);
  EXPECT_EQ(got, (std::vector<std::tuple<std::string, std::string, bool, std::uint64_t>>{
                     {"C1", "", false, 0}, {"F1", "", false, 0}, {"F2", "", false, 0}, {"Top", "", true, 0},
                     {"Deep", "b/c", true, 12}}));  // byte order: "Top..." before "b"
  EXPECT_EQ(entries[4].path, (data.root() / "patches" / "Users" / "b" / "c" / "Deep.tonewright").string());
  EXPECT_EQ(entries[0].bank, "B");
  ASSERT_FALSE(reports.empty());
  // 1 + 2 + 3 patch files counted (the broken one too); the Users tree starts at offset 3.
  EXPECT_EQ(reports.front(), (Report{"listing", 0, 6}));
  EXPECT_EQ(reports.back(), (Report{"done", 1, 1}));
  EXPECT_NE(std::find(reports.begin(), reports.end(), Report{"listing", 3 + 3, 6}), reports.end());
}

TEST(PatchListing, ProgressIsThrottled) {
  testing::DataFolder data;
  for (int i = 0; i < 250; ++i) put(data, "Users/p" + std::to_string(i) + ".tonewright", "p");
  std::vector<Report> reports;
  EXPECT_EQ(list(&reports).size(), 250u);
  // Start, one every 2 files of 250, the tree's end, the other two trees' ends, done.
  EXPECT_EQ(reports.size(), 1u + 125u + 1u + 2u + 1u);
}

std::uint64_t first_entry(WavetableKind kind, std::optional<std::uint64_t> min_index = std::nullopt) {
  const WavetableCatalog& c = wavetable_catalog();
  for (std::uint64_t i = 0; i < c.size(); ++i)
    if (c[i].kind == kind && (!min_index || (c[i].index && *c[i].index >= *min_index))) return i;
  ADD_FAILURE() << "no catalogue entry of that kind";
  return 0;
}

std::string osc(int slot, std::string extra) {
  std::string oscs;
  for (int i = 1; i <= 8; ++i) {
    if (i > 1) oscs += ',';
    oscs += i == slot ? "{" + extra + "}" : "{\"level\":0}";
  }
  return "[" + oscs + "]";
}

TEST(PatchListing, FeatureFlags) {
  // An FM algorithm in which some slot is a carrier and some slot a modulator.
  std::uint32_t algo = 0;
  std::size_t carrier = 0, modulator = 0;
  for (; algo < 70; ++algo) {
    const OscFmRouting r = osc_fm_routing_build(algo);
    bool c = false, m = false;
    for (std::size_t i = 0; i < 8; ++i) {
      if (r.carrierMask[i] && !c) carrier = i, c = true;
      if (!r.carrierMask[i] && !m) modulator = i, m = true;
    }
    if (c && m) break;
  }
  ASSERT_LT(algo, 70u);
  std::string fm_oscs = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i) fm_oscs += ',';
    fm_oscs += (i == carrier || i == modulator) ? "{\"level\":1}" : "{\"level\":0}";
  }
  fm_oscs += "]";
  std::string carriers_only = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i) carriers_only += ',';
    carriers_only += i == carrier ? "{\"level\":1}" : "{\"level\":0}";
  }
  carriers_only += "]";
  const std::string afoff = "\"afilter\":{\"on\":false}";
  // The bits a sounding slot sets by itself (slots 4-6, 7 and 8).
  auto slot_bits = [](std::size_t i) -> std::uint32_t { return i >= 3 && i <= 5 ? 4u : i == 6 ? 16u : i == 7 ? 64u : 0u; };
  auto fm = [&](double index, const std::string& oscs, const std::string& more) {
    return "{" + afoff + ",\"modIndex\":" + std::to_string(index) + ",\"algorithm\":" + std::to_string(algo) +
           ",\"oscs\":" + oscs + more + "}";
  };
  const std::string wt = [](std::uint64_t n) { return "\"wt:+" + std::to_string(n) + "\""; }(first_entry(WavetableKind::Ppg));
  struct Case {
    std::string params;
    std::uint32_t flags;
  } cases[] = {
      {"{}", 1},
      {"[]", 1},
      {" {} ", 1},
      {"{} x", 0},
      {"{\"afilter\":{\"on\":true},\"afilter\":{}}", 0},  // a repeated member is an error
      {"[[],[],{\"on\":false}]", 0},
      {"{" + afoff + ",\"oscs\":" + osc(4, "\"level\":0.5") + "}", 4},
      {"{" + afoff + ",\"oscs\":" + osc(4, "\"level\":0.5,\"on\":false") + "}", 0},
      {"{" + afoff + ",\"oscs\":" + osc(7, "\"level\":1") + "}", 16},
      {"{" + afoff + ",\"oscs\":" + osc(8, "\"level\":1") + "}", 64},
      {"{" + afoff + ",\"noise\":[{\"level\":0.8}]}", 0},
      {"{" + afoff + ",\"noise\":[{\"level\":0.8,\"on\":true}]}", 8},
      {"{" + afoff + ",\"fx\":{\"reverbOn\":true,\"reverbType\":\"Shimmer\"}}", 2},
      {"{" + afoff + ",\"fx\":{\"reverbType\":\"shimmer\"}}", 0},
      {"{" + afoff + ",\"arp\":{\"enabled\":true}}", 32},
      {"{" + afoff + ",\"seq\":{\"on\":true}}", 0},
      {"{" + afoff + ",\"particle\":{\"on\":true}}", 256},
      {fm(0.3, fm_oscs, ""), 128 | slot_bits(carrier) | slot_bits(modulator)},
      {fm(0, fm_oscs, ""), slot_bits(carrier) | slot_bits(modulator)},
      {fm(0.3, fm_oscs, ",\"fmOn\":false"), slot_bits(carrier) | slot_bits(modulator)},
      {fm(0.3, carriers_only, ""), slot_bits(carrier)},
      {"{" + afoff + ",\"oscs\":[{\"level\":1,\"source\":" + wt + "}]}", 8192},
      {"{" + afoff + ",\"oscs\":[{\"level\":1,\"source\":\"wt:\"},{\"level\":1,\"source\":\"wt:+\"},"
                     "{\"level\":1,\"source\":\"wt:-1\"},{\"level\":1,\"source\":\"wt:1x\"},"
                     "{\"level\":1,\"source\":\"wt:99999999\"}]}",
       4},  // slots 4 and 5 sound: only the supersaw bit
  };
  for (const Case& c : cases) EXPECT_EQ(patch_flags(c.params), c.flags) << c.params;

  struct Family {
    std::uint64_t entry;
    std::uint32_t flag;
  } families[] = {
      {first_entry(WavetableKind::Factory), 512},      {first_entry(WavetableKind::Sq80), 1024},
      {first_entry(WavetableKind::Sq80, 32), 2048},    {first_entry(WavetableKind::Waldorf), 4096},
      {first_entry(WavetableKind::Ppg), 8192},         {first_entry(WavetableKind::ClassicShape), 16384},
  };
  for (const Family& f : families)
    EXPECT_EQ(patch_flags("{" + afoff + ",\"oscs\":[{\"level\":1,\"source\":\"wt:" + std::to_string(f.entry) + "\"}]}"),
              f.flag)
        << f.entry;
}

}  // namespace
}  // namespace tonewright

#include "tonewright/app/qelpatch/hydra.h"

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/hydra_fixture.h"
#include "tonewright/app/store/test_folder.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;
using testing::hydra_patch;
using testing::make_hydra;

TEST(HydraMap, LenientPiecesAndValues) {
  testing::DataFolder d;
  d.write("b/hydra_map.json", R"([{"word": 3, "param": "cutoff", "scale": 0.5, "confidence": "low"}, {"param": "x"},
    {"word": "7", "param": "a"}, {"word": "+7", "param": "b", "scale": "x", "offset": -2.5},
    {"word": -1, "param": "c"}, {"word": 1.5, "param": "d"}, {"word": "", "param": "e"}])");
  const auto map = read_hydra_map(d.root() / "b");
  ASSERT_EQ(map.size(), 3u);
  EXPECT_EQ(map[0].word, 3u);
  EXPECT_EQ(map[0].param, "cutoff");
  EXPECT_EQ(map[0].scale, 0.5f);
  EXPECT_EQ(map[0].offset, 0.0f);
  EXPECT_EQ(map[1].word, 7u);
  EXPECT_EQ(map[2].word, 7u);
  EXPECT_EQ(map[2].scale, 1.0f);
  EXPECT_EQ(map[2].offset, -2.5f);
  EXPECT_TRUE(read_hydra_map(d.root() / "missing").empty());

  EXPECT_EQ(map_entry_value(R"("k":  "a\"b")", "k"), "a\\");
  EXPECT_EQ(map_entry_value(R"("k": 12e3,)", "k"), "12e3");
  EXPECT_EQ(map_entry_value(R"("k": true)", "k"), "");
  EXPECT_EQ(map_entry_value(R"("k":   )", "k"), "");
  EXPECT_FALSE(map_entry_value(R"("k" 1)", "k"));
  EXPECT_FALSE(map_entry_value(R"("k": "open)", "k"));
}

TEST(HydraMap, MembersAreSetByKeyPathAndKeepTheirKind) {
  auto doc = *json::parse(R"({"cutoff":0.25,"voices":8,"name":"x","oscs":[{"level":1.0},{"level":0.5}],"on":true})");
  EXPECT_TRUE(substitute_member(doc, "cutoff", -2.0f * 0.5f + 1.0f));
  EXPECT_TRUE(substitute_member(doc, "voices", 12.6f));
  EXPECT_TRUE(substitute_member(doc, "oscs.1.level", 0.123456f));
  EXPECT_FALSE(substitute_member(doc, "name", 1.0f));
  EXPECT_FALSE(substitute_member(doc, "on", 1.0f));
  EXPECT_FALSE(substitute_member(doc, "oscs.2.level", 1.0f));
  EXPECT_FALSE(substitute_member(doc, "level", 1.0f));
  EXPECT_FALSE(substitute_member(doc, "cutoff", std::numeric_limits<float>::infinity()));
  EXPECT_FALSE(substitute_member(doc, "voices", std::numeric_limits<float>::quiet_NaN()));
  EXPECT_EQ(json::write_compact(doc), R"({"cutoff":0.0,"name":"x","on":true,"oscs":[{"level":1.0},{"level":0.1235}],"voices":13})");
}

TEST(HydraImport, ConvertsEveryBankIntoTheConvertedTree) {
  testing::DataFolder d;
  const fs::path banks = d.root() / "Info" / "patches", out = d.root() / "converted";
  fs::create_directories(banks);
  ASSERT_TRUE(make_hydra(banks / "Factory_A.hydra",
                         {{"a.patch", hydra_patch(2, "Deep Bass JD", {100, -2, 7})},
                          {"b.patch", std::string(23, 'x').replace(4, 2, std::string("\x01\0", 2))},
                          {"c.patch", hydra_patch(11, "Br\xC3\xA4ss/Lead?", {0, 0, 0})},
                          {"d.patch", hydra_patch(0, "   ", {5})}}));
  ASSERT_TRUE(make_hydra(banks / "...hydra", {{"a.patch", hydra_patch(1, "Up", {1, 2, 3})}}));
  const std::string defaults = R"({"cutoff": 0.25, "voices": 8, "name": "init"})";

  // Without a map nothing is written.
  auto unmapped = import_hydra_banks(banks, out, defaults);
  ASSERT_FALSE(unmapped);
  EXPECT_TRUE(unmapped.error.starts_with((banks / "...hydra").string() + ": the Hydra format is not mapped yet"));
  EXPECT_FALSE(fs::exists(out));

  d.write("Info/patches/hydra_map.json", R"([{"word":1,"param":"cutoff","scale":0.5,"offset":1},{"word":2,"param":"voices"}])");
  auto r = import_hydra_banks(banks, out, defaults);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.report->banks, 2u);
  EXPECT_EQ(r.report->written, 4u);
  ASSERT_EQ(r.report->errors.size(), 1u);
  EXPECT_EQ(r.report->errors[0], "Factory A / b.patch: body too short");
  EXPECT_EQ(r.report->mappedPerPatch, 2u);
  EXPECT_EQ(r.report->outDir, out.string());

  // "...hydra" has the stem "..", which the folder rule turns into "Untitled".
  EXPECT_TRUE(fs::exists(out / "Untitled" / "000_Up.tonewright"));
  const fs::path bank = out / "Factory A";
  EXPECT_TRUE(fs::exists(bank / "002_Br_ss_Lead_.tonewright"));
  EXPECT_TRUE(fs::exists(bank / "003_.tonewright"));
  EXPECT_FALSE(fs::exists(bank / "001_x.tonewright"));
  auto read = read_patch_file(bank / "000_Deep Bass JD.tonewright");
  ASSERT_TRUE(read) << read.error;
  const PatchFileRecord& p = read.record;
  EXPECT_EQ(p.name, "Deep Bass JD");
  EXPECT_EQ(p.category, "Bass");
  EXPECT_EQ(p.designer, "JD");
  EXPECT_EQ(p.author, "Factory A");
  EXPECT_EQ(p.bank, "Factory A");
  EXPECT_EQ(p.origin, "hydra");
  EXPECT_EQ(p.slot, 0u);
  EXPECT_EQ(p.categoryCode, 2);
  EXPECT_EQ(p.words, (std::vector<std::uint16_t>{100, 65534, 7}));
  EXPECT_EQ(p.params, R"({"cutoff":0.0,"name":"init","voices":7})");

  // A corrupt archive after the first: the call fails, the first bank's files stay.
  std::ofstream(banks / "Z.hydra") << "broken";
  auto failed = import_hydra_banks(banks, out, defaults);
  EXPECT_TRUE(failed.error.starts_with((banks / "Z.hydra").string() + ": zip error: ")) << failed.error;
  EXPECT_TRUE(fs::exists(bank / "002_Br_ss_Lead_.tonewright"));

  EXPECT_EQ(import_hydra_banks(banks, out, "{").error.rfind("defaultParams: ", 0), 0u);
  EXPECT_EQ(import_hydra_banks(d.root(), out, defaults).error, "no .hydra banks in " + d.root().string());
}

TEST(HydraImport, FileNames) {
  EXPECT_EQ(hydra_patch_file_name(7, "   "), "007_.tonewright");
  EXPECT_EQ(hydra_patch_file_name(1024, "Br\xC3\xA4ss/Lead?"), "1024_Br_ss_Lead_.tonewright");
  EXPECT_EQ(hydra_patch_file_name(2, "A-b 1"), "002_A-b 1.tonewright");
}

}  // namespace
}  // namespace tonewright

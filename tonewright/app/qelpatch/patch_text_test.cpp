#include "tonewright/app/qelpatch/patch_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/json/json.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpatch/seq_members.h"
#include "tonewright/app/store/test_folder.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;

constexpr std::string_view kHead = "# Tonewright patch \xE2\x80\x94 do not edit the `params` line by hand.\n";

TEST(PatchText, WritesTheExactLines) {
  PatchFileRecord r = patch_meta_defaults("Pad", "{}");
  r.author.clear();
  r.origin = "user";
  EXPECT_EQ(patch_file_text(r), std::string(kHead) +
                                    "format = tonewright-patch\nversion = 1\nname = Pad\norigin = user\nparams = {}\n");

  PatchFileRecord full = patch_meta_defaults("Lead\n\tX", "{\"a\":1}");
  full.category = "Leads";
  full.mood = "Dark";
  full.designer = "AB";
  full.origin = "";
  full.bank = "Users/Leads";
  full.slot = 7;
  full.categoryCode = 3;
  full.words = std::vector<std::uint16_t>{1, 65535};
  EXPECT_EQ(patch_file_text(full), std::string(kHead) +
                                       "format = tonewright-patch\nversion = 1\nname = Lead  X\ncategory = Leads\n"
                                       "mood = Dark\ndesigner = AB\nauthor = Tonewright\norigin = \nbank = Users/Leads\n"
                                       "slot = 7\ncategoryCode = 3\nparams = {\"a\":1}\nwords = 1,65535\n");
  full.words = std::vector<std::uint16_t>{};
  EXPECT_NE(patch_file_text(full).find("\nwords = \n"), std::string::npos);
}

TEST(PatchText, RoundTripsThroughAFile) {
  testing::DataFolder data;
  const fs::path p = data.root() / "patches" / "Users" / "deep" / "er" / "x.tonewright";
  PatchFileRecord r = patch_meta_defaults("Name\twith tab", "{\"level\":1.5}");
  r.slot = 3;
  r.words = std::vector<std::uint16_t>{};
  ASSERT_EQ(write_patch_file(p, r), "");
  auto back = read_patch_file(p);
  ASSERT_TRUE(back) << back.error;
  EXPECT_EQ(back.record.name, "Name with tab");
  EXPECT_EQ(back.record.slot, 3u);
  EXPECT_EQ(back.record.words, std::vector<std::uint16_t>{});
  EXPECT_EQ(back.record.params, "{\"level\":1.5}");
  EXPECT_EQ(back.record.author, "Tonewright");
  // Replacing keeps one file and leaves no temporary behind.
  r.name = "Second";
  ASSERT_EQ(write_patch_file(p, r), "");
  EXPECT_EQ(read_patch_file(p).record.name, "Second");
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

TEST(PatchText, ReadsLooseFiles) {
  testing::DataFolder data;
  const fs::path p = data.write("a.tonewright",
                                "\r\n# comment\r\n   params =  {\"x\" : 1}  \r\nname=  A = B # c \r\n"
                                "unknown = 1\n=5\nno equals here\nformat = tonewright-patch\r\n  version = +1\n"
                                "name = Second\nslot = -1\ncategoryCode = 300\nwords = 1,,2,\n");
  auto r = read_patch_file(p);
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.record.name, "Second");
  EXPECT_EQ(r.record.params, "{\"x\" : 1}");
  EXPECT_EQ(r.record.origin, "tonewright");  // no origin line
  EXPECT_EQ(r.record.author, "");
  EXPECT_FALSE(r.record.slot);
  EXPECT_FALSE(r.record.categoryCode);
  EXPECT_EQ(r.record.words, (std::vector<std::uint16_t>{1, 2}));

  struct Case {
    std::string_view body;
    std::optional<std::uint64_t> slot;
    std::optional<std::uint8_t> code;
    std::optional<std::vector<std::uint16_t>> words;
  } cases[] = {
      {"slot = x\nwords = 1, 2\n", std::nullopt, std::nullopt, std::nullopt},
      {"slot = 18446744073709551615\ncategoryCode = 255\nwords =\n", UINT64_MAX, 255, std::vector<std::uint16_t>{}},
      {"slot = 18446744073709551616\ncategoryCode = +7\nwords = 65536\n", std::nullopt, 7, std::nullopt},
  };
  for (const Case& c : cases) {
    auto x = read_patch_file(data.write("c.tonewright", "format = tonewright-patch\nversion = 1\nparams = {}\n" +
                                                            std::string(c.body)));
    ASSERT_TRUE(x) << x.error;
    EXPECT_EQ(x.record.slot, c.slot) << c.body;
    EXPECT_EQ(x.record.categoryCode, c.code) << c.body;
    EXPECT_EQ(x.record.words, c.words) << c.body;
  }
}

TEST(PatchText, RefusesWithTheReason) {
  testing::DataFolder data;
  struct Case {
    std::string_view body, why;
  } cases[] = {
      {"format = tonewright-seq\nversion = 1\nparams = {}\n", "not a Tonewright patch (format: \"tonewright-seq\")"},
      {"version = 1\nparams = {}\n", "not a Tonewright patch (format: \"\")"},
      {"format = a\"b\\c\rd\nversion = 1\nparams = {}\n", "not a Tonewright patch (format: \"a\\\"b\\\\c\\rd\")"},
      {"format = tonewright-patch\nversion = 2\nparams = {}\n", "unsupported patch version 2"},
      {"format = tonewright-patch\nversion = one\nparams = {}\n", "unsupported patch version 0"},
      {"format = tonewright-patch\nparams = {}\n", "unsupported patch version 0"},
      {"format = tonewright-patch\nversion = 1\nparams =\n", "the patch has no parameter block"},
      {"format = tonewright-patch\nversion = 1\n", "the patch has no parameter block"},
      {"format = tonewright-patch\nversion = 1\nparams = {}\xFF\n", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    const fs::path p = data.write("bad.tonewright", c.body);
    EXPECT_EQ(read_patch_file(p).error, p.string() + ": " + std::string(c.why)) << c.body;
  }
  const fs::path missing = data.root() / "none.tonewright";
  EXPECT_EQ(read_patch_file(missing).error, missing.string() + ": No such file or directory");
}

TEST(PatchText, WriterFailuresNameTheirPath) {
  testing::DataFolder data;
  const fs::path blocker = data.write("file", "x");
  PatchFileRecord r = patch_meta_defaults("A", "{}");
  EXPECT_EQ(write_patch_file(blocker / "sub" / "a.tonewright", r), (blocker / "sub").string() + ": Not a directory");
  const fs::path ro = data.root() / "ro";
  fs::create_directories(ro);
  ::chmod(ro.c_str(), 0555);
  if (::geteuid() != 0) {
    EXPECT_EQ(write_patch_file(ro / "a.tonewright", r), (ro / "a.tonewright").string() + ": Permission denied");
  }
}

TEST(PatchText, ParamsWithoutSequenceAreKept) {
  for (std::string_view p : {"not json", "{\"b\":1,  \"a\":2}", "[1,2]", "{\"seq\":\"text\"}"})
    EXPECT_EQ(prepare_patch_params(std::string(p)), p);
}

TEST(PatchText, ThinsTheSequence) {
  SeqDto seq = seq_default();
  seq.tracks[0].steps[2].on = true;
  SynthParams doc = synth_params_default();
  doc.seq = seq;
  const std::string thinned = prepare_patch_params(write_synth_params_compact(doc));
  auto v = json::parse(thinned);
  ASSERT_TRUE(v);
  const json::Value& s = *v->find("seq");
  EXPECT_EQ(s.size(), 9u);
  const json::Array& tracks = s.find("tracks")->as_array();
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(json::write_compact(tracks[0]), "{\"steps\":[{},{},{\"on\":true}]}");
  // Members come out sorted at every depth.
  EXPECT_LT(thinned.find("\"algorithm\""), thinned.find("\"arp\""));
  EXPECT_LT(thinned.find("\"ringOn\""), thinned.find("\"seq\""));
  // All defaults: the nine members stay, with no tracks.
  doc.seq = seq_default();
  auto all_default = json::parse(prepare_patch_params(write_synth_params_compact(doc)));
  EXPECT_EQ(all_default->find("seq")->find("tracks")->size(), 0u);
  // Loading brings the full shape back, equal to what was saved.
  auto loaded = read_synth_params_text(sequence_record(thinned));
  ASSERT_TRUE(loaded) << loaded.error().text();
  EXPECT_EQ(loaded->seq, seq);
  EXPECT_EQ(loaded->seq.tracks.size(), 8u);
  for (const SeqTrackDto& t : loaded->seq.tracks) EXPECT_EQ(t.steps.size(), 64u);
}

TEST(PatchText, NumbersKeepTheirKind) {
  const std::string out = prepare_patch_params("{\"x\":1.50,\"y\":1e3,\"z\":7,\"seq\":{}}");
  EXPECT_NE(out.find("\"x\":1.5,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"y\":1000.0,"), std::string::npos) << out;
  EXPECT_NE(out.find("\"z\":7}"), std::string::npos) << out;
  EXPECT_EQ(out.find("\"gate\""), std::string::npos);  // default steps are thinned away
  const std::string dup = prepare_patch_params("{\"x\":1,\"seq\":{},\"x\":2}");
  EXPECT_NE(dup.find("\"x\":2"), std::string::npos) << dup;
}

}  // namespace
}  // namespace tonewright

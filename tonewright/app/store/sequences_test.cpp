#include "tonewright/app/store/sequences.h"

#include <gtest/gtest.h>

#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/seqbank/factory_sequences.h"
#include "tonewright/app/store/test_folder.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

SeqDto some_seq() {
  SeqDto s = seq_default();
  s.tracks[0].steps[0].on = true;
  s.tracks[0].steps[0].gate = 60;
  s.swing = 55;
  return s;
}

TEST(SequenceFile, WritesPrettyJsonAndReadsItBack) {
  testing::DataFolder data;
  auto e = write_user_sequence(sequences_dir(), "  My\tSeq  ", " Techno ", some_seq());
  ASSERT_TRUE(e) << e.error;
  EXPECT_EQ(e.value.id, (sequences_dir() / "Techno" / "My Seq.qelseq").string());
  EXPECT_EQ(e.value.name, "My Seq");
  EXPECT_EQ(e.value.genre, "Techno");
  EXPECT_EQ(e.value.origin, "user");
  const std::string text = testing::DataFolder::read(e.value.id);
  EXPECT_EQ(text.rfind("{\n  \"format\": \"tonewright-seq\",\n  \"version\": 1,\n  \"name\": \"My Seq\",\n  \"genre\": \"Techno\",\n  \"seq\": {\n    \"enabled\": false,\n    \"tracks\": [\n      {\n        \"on\": false,", 0), 0u) << text.substr(0, 200);
  EXPECT_NE(text.find("\"velocity\": 0.8,"), std::string::npos);
  EXPECT_NE(text.find("\"gate\": 60.0,"), std::string::npos);
  EXPECT_NE(text.back(), '\n');
  auto back = read_user_sequence(e.value.id);
  ASSERT_TRUE(back) << back.error;
  EXPECT_EQ(back.value.seq.name, "My Seq");
  EXPECT_EQ(back.value.seq.origin, "user");
  SeqDto want = some_seq();
  want.name = "My Seq";
  want.origin = "user";
  EXPECT_EQ(back.value.seq, want);

  SeqDto empty = seq_default();
  empty.tracks.clear();
  auto none = write_user_sequence(sequences_dir(), "Empty", "Techno", empty);
  EXPECT_NE(testing::DataFolder::read(none.value.id).find("\"tracks\": [],"), std::string::npos);
  EXPECT_EQ(write_user_sequence(sequences_dir(), "  ", "", seq_default()).error, "a sequence needs a name");
  EXPECT_EQ(write_user_sequence(sequences_dir(), "A", "\t", seq_default()).error, "a sequence needs a genre");
}

TEST(SequenceFile, ReaderChecks) {
  testing::DataFolder data;
  const std::string seq = "{\"enabled\":false}";
  struct Case {
    std::string body;
    std::string why;  // empty: reads
  } cases[] = {
      {"{\"seq\":" + seq + ",\"genre\":\"g\",\"x\":[1,{}],\"name\":\"n\",\"version\":7,\"format\":\"tonewright-seq\"} \n", ""},
      {"[\"tonewright-seq\",1,\"n\",\"g\"," + seq + "]", ""},
      {"[\"tonewright-seq\",1,\"n\",\"g\"]", "struct UserSeqFile with 5 elements"},
      {"{\"format\":\"tonewright-seq\",\"name\":\"n\",\"genre\":\"g\",\"seq\":" + seq + "}", "version"},
      {"{\"format\":\"TONEWRIGHT-SEQ\",\"version\":1,\"name\":\"n\",\"genre\":\"g\",\"seq\":" + seq + "}",
       "not a Tonewright sequence"},
      {"{\"format\":\"tonewright-seq\",\"version\":1,\"name\":\"n\",\"genre\":\"g\",\"seq\":" + seq + "} x", "line 1"},
      {"{\"format\":\"tonewright-seq\",\"version\":-1,\"name\":\"n\",\"genre\":\"g\",\"seq\":" + seq + "}", "expected u32"},
  };
  for (const Case& c : cases) {
    const fs::path p = data.write("s.qelseq", c.body);
    auto r = read_user_sequence(p);
    if (c.why.empty()) {
      EXPECT_TRUE(r) << c.body << " " << r.error;
    } else {
      EXPECT_EQ(r.error.rfind(p.string() + ": ", 0), 0u) << r.error;
      EXPECT_NE(r.error.find(c.why), std::string::npos) << c.body << " -> " << r.error;
    }
  }
}

TEST(SequenceLibrary, ListsFactoryThenUserFiles) {
  testing::DataFolder data;
  auto only_factory = list_sequences();
  ASSERT_EQ(only_factory.size(), 500u);
  EXPECT_EQ(only_factory[0].id, "factory:0");
  EXPECT_EQ(only_factory[499].id, "factory:499");
  EXPECT_EQ(only_factory[0].origin, "factory");
  ASSERT_TRUE(save_sequence("a", "techno", seq_default()));
  ASSERT_TRUE(save_sequence("B", "techno", seq_default()));
  ASSERT_TRUE(save_sequence("z", "Acid", seq_default()));
  ASSERT_TRUE(write_user_sequence(sequences_dir().parent_path(), "loose", "sequences", seq_default()));
  data.write("patches/sequences/techno/notes.txt", "");
  data.write("patches/sequences/techno/bad.qelseq", "{}");
  data.write("patches/sequences/top.qelseq", "{}");
  auto all = list_sequences();
  ASSERT_EQ(all.size(), 503u);
  EXPECT_EQ(all[500].name, "z");
  EXPECT_EQ(all[501].name, "B");
  EXPECT_EQ(all[502].name, "a");
  EXPECT_EQ(all[502].genre, "techno");
  EXPECT_EQ(all[502].origin, "user");
  EXPECT_EQ(sequence_genres(), sequence_style_names());
}

TEST(SequenceLibrary, GetByFactoryIndexOrPath) {
  testing::DataFolder data;
  const auto& bank = factory_sequence_bank();
  for (std::string_view id : {"factory:7", "factory:+7", "factory:007"}) {
    auto s = get_sequence(id);
    ASSERT_TRUE(s) << id;
    EXPECT_EQ(s.value, bank[7].seq);
  }
  for (std::string_view id : {"factory:", "factory:-1", "factory:7x", "factory:500", "factory:99999999999999999999"})
    EXPECT_EQ(get_sequence(id).error, "unknown sequence: " + std::string(id));
  EXPECT_EQ(get_sequence("Factory:1").error, "not a sequence file: Factory:1");

  SeqDto stored = seq_default();
  stored.name = "inside";
  auto saved = save_sequence("Outer", "Pop", stored);
  ASSERT_TRUE(saved);
  auto got = get_sequence(saved.value.id);
  ASSERT_TRUE(got) << got.error;
  EXPECT_EQ(got.value.name, "Outer");
  EXPECT_EQ(got.value.origin, "user");

  const fs::path foreign = data.write("patches/sequences/Pop/f.qelseq",
                                      "{\"format\":\"other\",\"version\":1,\"name\":\"n\",\"genre\":\"g\",\"seq\":{}}");
  EXPECT_EQ(get_sequence(foreign.string()).error, foreign.string() + ": not a Tonewright sequence");
  const fs::path outside = data.write("elsewhere/x.qelseq", "{}");
  EXPECT_EQ(get_sequence(outside.string()).error, outside.string() + " is outside the sequence folder");
  fs::create_symlink(outside, sequences_dir() / "Pop" / "link.qelseq");
  const std::string via_link = (sequences_dir() / "Pop" / "link.qelseq").string();
  EXPECT_EQ(get_sequence(via_link).error, via_link + " is outside the sequence folder");
  const std::string missing = (sequences_dir() / "Pop" / "none.qelseq").string();
  EXPECT_EQ(get_sequence(missing).error, missing + ": No such file or directory");
  // A file lying directly in the sequences folder is not listed, but reads.
  auto loose = write_user_sequence(sequences_dir().parent_path(), "loose", "sequences", seq_default());
  EXPECT_TRUE(get_sequence(loose.value.id));
}

TEST(SequenceLibrary, RenameAndDelete) {
  testing::DataFolder data;
  auto a = save_sequence("A", "Pop", some_seq());
  auto b = save_sequence("B", "Pop", seq_default());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(rename_sequence("factory:1", "x", "y").error, "factory sequences cannot be renamed or deleted");
  EXPECT_EQ(delete_sequence("factory:1"), "factory sequences cannot be renamed or deleted");

  auto same = rename_sequence(a.value.id, "A", "Pop");
  ASSERT_TRUE(same) << same.error;
  EXPECT_TRUE(fs::exists(a.value.id));

  EXPECT_EQ(rename_sequence(a.value.id, " B ", " Pop ").error, "there is already a sequence called \"B\" in  Pop ");
  EXPECT_TRUE(fs::exists(a.value.id) && fs::exists(b.value.id));

  auto moved = rename_sequence(a.value.id, "A2", "Acid");
  ASSERT_TRUE(moved) << moved.error;
  EXPECT_EQ(moved.value.id, (sequences_dir() / "Acid" / "A2.qelseq").string());
  EXPECT_FALSE(fs::exists(a.value.id));
  EXPECT_TRUE(fs::is_directory(sequences_dir() / "Pop"));
  auto read = get_sequence(moved.value.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read.value.swing, 55.0f);
  EXPECT_EQ(read.value.name, "A2");

  EXPECT_EQ(delete_sequence(moved.value.id), "");
  EXPECT_FALSE(fs::exists(moved.value.id));
  EXPECT_TRUE(fs::is_directory(sequences_dir() / "Acid"));
}

}  // namespace
}  // namespace tonewright

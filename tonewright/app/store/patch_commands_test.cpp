#include "tonewright/app/store/patch_commands.h"

#include <gtest/gtest.h>

#include "base/json/json.h"
#include "tonewright/app/patch/defaults.h"
#include "tonewright/app/patch/patch_json.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/app/store/test_folder.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
namespace json = tramsel::base::json;

PatchFileRecord read_ok(const fs::path& p) {
  PatchFileRead r = read_patch_file(p);
  EXPECT_TRUE(r) << r.error;
  return r.record;
}

fs::path factory_patch(const testing::DataFolder& data, std::string_view name, std::string_view category) {
  PatchFileRecord r = patch_meta_defaults(std::string(name), "{}");
  r.category = category;
  r.slot = 4;
  r.origin = "factory";
  const fs::path p = data.root() / "patches" / "factory" / "Bank" / patch_file_name(name);
  EXPECT_EQ(write_patch_file(p, r), "");
  return p;
}

TEST(PatchCommands, SaveIntoUserFolders) {
  testing::DataFolder data;
  const fs::path users = users_dir();
  auto a = save_patch("Warm Pad", "  ", "Dark", "{}");
  ASSERT_TRUE(a) << a.error;
  EXPECT_EQ(a.value, (users / "My Patches" / "Warm_Pad-24f39d.tonewright").string());
  PatchFileRecord r = read_ok(a.value);
  EXPECT_EQ(r.category, "My Patches");
  EXPECT_EQ(r.bank, "Users/My Patches");
  EXPECT_EQ(r.origin, "user");
  EXPECT_EQ(r.mood, "Dark");
  EXPECT_EQ(r.author, "Tonewright");
  EXPECT_FALSE(r.slot);

  auto root = save_patch("Top", "Users", "", "{}");
  ASSERT_TRUE(root);
  EXPECT_EQ(root.value, (users / "Top.tonewright").string());
  EXPECT_EQ(read_ok(root.value).category, "");
  EXPECT_EQ(read_ok(root.value).bank, "Users/");

  // Same name twice: one file with the second save; a near name: a second file.
  ASSERT_TRUE(save_patch("Warm Pad", "", "Bright", "{}"));
  EXPECT_EQ(read_ok(a.value).mood, "Bright");
  ASSERT_TRUE(save_patch("Warm_Pad", "", "", "{}"));
  EXPECT_EQ(std::distance(fs::directory_iterator(users / "My Patches"), fs::directory_iterator()), 2);

  EXPECT_EQ(save_patch("   ", "Leads", "", "{}").error, "a patch needs a name");
  EXPECT_FALSE(fs::exists(users / "Leads"));
}

TEST(PatchCommands, LoadRestoresTheSequence) {
  testing::DataFolder data;
  SynthParams doc = synth_params_default();
  doc.seq.tracks[1].steps[5].on = true;
  doc.seq.enabled = true;
  auto saved = save_patch("Seq", "A", "", write_synth_params_compact(doc));
  ASSERT_TRUE(saved);
  EXPECT_LT(fs::file_size(saved.value), write_synth_params_compact(doc).size());  // thinned on disk
  auto loaded = load_qelpatch(saved.value);
  ASSERT_TRUE(loaded) << loaded.error;
  auto back = read_synth_params_text(loaded.value);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->seq, doc.seq);

  const fs::path factory = factory_patch(data, "F1", "Bass");
  EXPECT_TRUE(load_qelpatch(factory.string()));
  const std::string missing = (users_dir() / "none.tonewright").string();
  EXPECT_EQ(load_qelpatch(missing).error, missing + ": No such file or directory");
  const fs::path other = data.write("patches/Users/x.txt", "x");
  EXPECT_EQ(load_qelpatch(other.string()).error, "not a patch file: " + other.string());
  const fs::path outside = data.write("elsewhere/x.tonewright", "x");
  EXPECT_EQ(load_qelpatch(outside.string()).error, outside.string() + " is outside the patch folder");
  const fs::path broken = data.write("patches/Users/b.tonewright", "format = tonewright-patch\nversion = 2\n");
  EXPECT_EQ(load_qelpatch(broken.string()).error, broken.string() + ": unsupported patch version 2");
}

TEST(PatchCommands, CopyCountsUpToAFreeName) {
  testing::DataFolder data;
  auto pad = save_patch("Pad", "Keys", "Calm", "{}");
  ASSERT_TRUE(pad);
  auto second = copy_patch(pad.value, std::nullopt, std::nullopt);
  ASSERT_TRUE(second) << second.error;
  EXPECT_EQ(read_ok(second.value).name, "Pad 2");
  EXPECT_EQ(fs::path(second.value).filename(), patch_file_name("Pad 2"));
  auto third = copy_patch(pad.value, std::nullopt, std::nullopt);
  EXPECT_EQ(read_ok(third.value).name, "Pad 3");
  auto named = copy_patch(pad.value, std::string("Pads"), std::string("  Lead  "));
  ASSERT_TRUE(named);
  PatchFileRecord n = read_ok(named.value);
  EXPECT_EQ(n.name, "Lead");
  EXPECT_EQ(n.category, "Pads");
  EXPECT_EQ(n.bank, "Users/Pads");
  EXPECT_EQ(n.mood, "Calm");

  const fs::path factory = factory_patch(data, "Deep Bass", "Bass");
  auto copied = copy_patch(factory.string(), std::nullopt, std::nullopt);
  ASSERT_TRUE(copied) << copied.error;
  EXPECT_EQ(fs::path(copied.value).parent_path(), users_dir() / "Bass");
  PatchFileRecord c = read_ok(copied.value);
  EXPECT_FALSE(c.slot);
  EXPECT_EQ(c.origin, "factory");
  EXPECT_TRUE(fs::exists(factory));
}

TEST(PatchCommands, MoveRenamesAndRefusesTakenNames) {
  testing::DataFolder data;
  auto pad = save_patch("Pad", "Keys", "", "{}");
  auto other = save_patch("Other", "Keys", "", "{}");
  ASSERT_TRUE(pad && other);

  // A name that maps to its own file rewrites in place.
  auto same = move_patch(pad.value, std::string("Pad"), std::nullopt);
  ASSERT_TRUE(same) << same.error;
  EXPECT_EQ(same.value, pad.value);

  EXPECT_EQ(move_patch(pad.value, std::string("Other"), std::nullopt).error,
            "there is already a patch called \"Other\" in that folder");
  EXPECT_TRUE(fs::exists(pad.value));

  auto renamed = move_patch(pad.value, std::string("  Lead  "), std::nullopt);
  ASSERT_TRUE(renamed) << renamed.error;
  EXPECT_FALSE(fs::exists(pad.value));
  EXPECT_EQ(fs::path(renamed.value).filename(), patch_file_name("  Lead  "));
  EXPECT_EQ(read_ok(renamed.value).name, "Lead");  // the spaces go when the file is read

  auto moved = move_patch(renamed.value, std::nullopt, std::string("Pads/Soft"));
  ASSERT_TRUE(moved) << moved.error;
  EXPECT_EQ(fs::path(moved.value).parent_path(), users_dir() / "Pads" / "Soft");
  EXPECT_EQ(read_ok(moved.value).category, "Pads/Soft");
  EXPECT_EQ(read_ok(moved.value).bank, "Users/Pads/Soft");
  EXPECT_FALSE(fs::exists(renamed.value));

  const fs::path factory = factory_patch(data, "F", "Bass");
  EXPECT_EQ(move_patch(factory.string(), std::string("X"), std::nullopt).error,
            factory.string() + " is outside the patch folder");
  EXPECT_EQ(delete_patch(factory.string()), factory.string() + " is outside the patch folder");
  const fs::path txt = data.write("patches/Users/a.txt", "");
  EXPECT_EQ(delete_patch(txt.string()), "not a patch file: " + txt.string());
  EXPECT_EQ(delete_patch(moved.value), "");
  EXPECT_FALSE(fs::exists(moved.value));
}

}  // namespace
}  // namespace tonewright

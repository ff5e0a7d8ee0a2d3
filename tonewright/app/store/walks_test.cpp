#include "tonewright/app/store/walks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "tonewright/app/store/test_folder.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(FolderWalks, MissingFolderGivesNothing) {
  testing::DataFolder data;
  const fs::path none = data.root() / "none";
  EXPECT_EQ(count_patch_files(none), 0u);
  EXPECT_EQ(count_folders_and_patches(none).folders, 0u);
  std::vector<fs::path> paths;
  collect_patch_files(none, paths);
  EXPECT_TRUE(paths.empty());
  std::vector<std::string> names{"kept"};
  list_subfolders(none, none, 0, names);
  list_relative_folders(none, {}, names);
  EXPECT_EQ(names, std::vector<std::string>{"kept"});
  std::uint64_t removed = 0;
  remove_patch_files(none, removed);
  clear_read_only_tree(none);
  EXPECT_EQ(removed, 0u);
}

TEST(FolderWalks, CountsAndCollectsPatchFiles) {
  testing::DataFolder data;
  const fs::path r = data.root();
  data.write("a.tonewright", "");
  data.write("A.TONEWRIGHT", "");
  data.write(".tonewright", "");
  data.write("x/.hidden/b.tonewright", "");
  data.write("x/y/c.tonewright", "");
  data.write("p.zqfx", "");
  fs::create_directories(r / "folder.tonewright" / "inner");
  data.write("folder.tonewright/d.tonewright", "");
  // A link back up the tree is not walked again and again.
  fs::create_directory_symlink(r, r / "x" / "loop");
  EXPECT_EQ(count_patch_files(r), 4u);
  EXPECT_EQ(count_fx_preset_files(r), 1u);
  FolderAndPatchCount n = count_folders_and_patches(r);
  EXPECT_EQ(n.patches, 4u);
  EXPECT_EQ(n.folders, 6u);  // x, .hidden, y, loop, folder.tonewright, inner
  std::vector<fs::path> paths;
  collect_patch_files(r, paths);
  std::vector<std::string> names;
  for (const fs::path& p : paths) names.push_back(p.lexically_relative(r).string());
  EXPECT_EQ(sorted(names), (std::vector<std::string>{"a.tonewright", "folder.tonewright/d.tonewright",
                                                     "x/.hidden/b.tonewright", "x/y/c.tonewright"}));
}

TEST(FolderWalks, ListsSubfolders) {
  testing::DataFolder data;
  const fs::path r = data.root();
  fs::path deep = r;
  for (int i = 0; i < 10; ++i) deep /= "d" + std::to_string(i);
  fs::create_directories(deep);
  fs::create_directories(r / ".git" / "objects");
  fs::create_directories(r / "bad\xFFname" / "in");
  std::vector<std::string> sub;
  list_subfolders(r, r, 0, sub);
  ASSERT_EQ(sub.size(), 9u);  // d0 .. d0/../d8
  EXPECT_EQ(sub.back(), "d0/d1/d2/d3/d4/d5/d6/d7/d8");
  std::vector<std::string> rel;
  list_relative_folders(r, {}, rel);
  EXPECT_EQ(rel.size(), 10u + 2u + 2u);
  EXPECT_NE(std::find(rel.begin(), rel.end(), "bad\xEF\xBF\xBDname/in"), rel.end());
  EXPECT_NE(std::find(rel.begin(), rel.end(), ".git/objects"), rel.end());
}

TEST(FolderWalks, SweepsPatchFiles) {
  testing::DataFolder data;
  const fs::path r = data.root() / "bank";
  data.write("bank/a.tonewright", "");
  data.write("bank/cover.png", "");
  fs::create_directories(r / "empty");
  data.write("bank/sub/b.tonewright", "");
  data.write("bank/keep/c.tonewright", "");
  data.write("bank/keep/notes.txt", "");
  const fs::path outside = data.write("outside/o.tonewright", "");
  fs::create_directory_symlink(outside.parent_path(), r / "link");
  std::uint64_t removed = 0;
  remove_patch_files(r, removed);
  EXPECT_EQ(removed, 3u);
  EXPECT_TRUE(fs::exists(r / "cover.png"));
  EXPECT_FALSE(fs::exists(r / "empty"));
  EXPECT_FALSE(fs::exists(r / "sub"));
  EXPECT_TRUE(fs::exists(r / "keep" / "notes.txt"));
  EXPECT_TRUE(fs::exists(outside));  // never through a link
  EXPECT_TRUE(fs::exists(r));
}

TEST(FolderWalks, ClearsReadOnlyMarksWithoutFollowingLinks) {
  testing::DataFolder data;
  const fs::path f = data.write("t/sub/x.tonewright", "");
  const fs::path outside = data.write("o/y.tonewright", "");
  fs::create_symlink(outside, data.root() / "t" / "link");
  ::chmod(f.c_str(), 0444);
  ::chmod(f.parent_path().c_str(), 0555);
  ::chmod(outside.c_str(), 0444);
  clear_read_only_tree(data.root() / "t");
  struct stat st;
  ::stat(f.c_str(), &st);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  ::stat(f.parent_path().c_str(), &st);
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  ::stat(outside.c_str(), &st);
  EXPECT_FALSE(st.st_mode & S_IWUSR);
}

}  // namespace
}  // namespace tonewright

#include "tonewright/app/store/user_folders.h"

#include <gtest/gtest.h>

#include "tonewright/app/store/test_folder.h"
#include "tonewright/app/store/tree.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

TEST(UserFolders, CreateNeedsAName) {
  testing::DataFolder data;
  for (std::string_view n : {"", "  ", "Untitled", "Users", "users/USERS"})
    EXPECT_EQ(create_user_folder(n).error, "a folder needs a name") << n;
  EXPECT_EQ(create_user_folder("untitled").value, "untitled");
  EXPECT_EQ(create_user_folder("Users/Bass").value, "Bass");
  EXPECT_TRUE(fs::is_directory(users_dir() / "Bass"));
  EXPECT_EQ(create_user_folder("Pads/Warm").value, "Pads/Warm");
  EXPECT_EQ(create_user_folder("Pads/Warm").value, "Pads/Warm");
  EXPECT_EQ(list_user_folders(), (std::vector<std::string>{"Bass", "Pads", "Pads/Warm", "untitled"}));
  data.write("patches/Users/file", "");
  EXPECT_EQ(create_user_folder("file/x").error, (users_dir() / "file" / "x").string() + ": Not a directory");
}

TEST(UserFolders, ListsInByteOrderSkippingHiddenOnes) {
  testing::DataFolder data;
  EXPECT_TRUE(list_user_folders().empty());
  for (const char* f : {"C", "A/B", "a", ".hidden/x"}) fs::create_directories(users_dir() / f);
  EXPECT_EQ(list_user_folders(), (std::vector<std::string>{"A", "A/B", "C", "a"}));
}

TEST(UserFolders, DeletesOnlyTheNamedPlace) {
  testing::DataFolder data;
  data.write("patches/Users/Bass/a.tonewright", "");
  data.write("patches/Users/Bass/b.tonewright", "");
  data.write("patches/Users/Pads/Bass/c.tonewright", "");
  EXPECT_EQ(delete_user_folder("Users").error,
            "that is the Users root, not a folder \xE2\x80\x94 use \"Delete everything in Users\"");
  EXPECT_EQ(delete_user_folder("bass").error.substr(0, 35), "there is no folder called \"bass\" an");
  auto n = delete_user_folder("Bass");
  ASSERT_TRUE(n) << n.error;
  EXPECT_EQ(n.value, 2u);
  EXPECT_FALSE(fs::exists(users_dir() / "Bass"));
  EXPECT_TRUE(fs::exists(users_dir() / "Pads" / "Bass"));
  EXPECT_EQ(delete_user_folder("Bass").error, "there is no folder called \"Bass\" anywhere under " +
                                                  users_dir().string() + ". Folders found there: Pads, Pads/Bass");
  EXPECT_EQ(delete_user_folder("Pads/Bass").value, 1u);
  EXPECT_TRUE(fs::exists(users_dir() / "Pads"));
}

TEST(UserFolders, NestedUsersFolderIsPruned) {
  testing::DataFolder data;
  data.write("patches/Users/Users/Bass/x.tonewright", "");
  auto n = delete_user_folder("Bass");
  ASSERT_TRUE(n) << n.error;
  EXPECT_EQ(n.value, 1u);
  EXPECT_FALSE(fs::exists(users_dir() / "Users"));
  EXPECT_TRUE(fs::exists(users_dir()));
}

TEST(UserFolders, NoMatchListsAtMostFortyFolders) {
  testing::DataFolder data;
  EXPECT_EQ(delete_user_folder("X").error,
            "there is no folder called \"X\" anywhere under " + users_dir().string() + ". Folders found there: none");
  for (int i = 0; i < 45; ++i) fs::create_directories(users_dir() / ("f" + std::to_string(100 + i)));
  const std::string e = delete_user_folder("X").error;
  EXPECT_NE(e.find("f139, \xE2\x80\xA6"), std::string::npos) << e;
  EXPECT_EQ(e.find("f140"), std::string::npos);
}

TEST(UserFolders, ClearsTheUsersTreeWithoutFollowingLinks) {
  testing::DataFolder data;
  auto none = delete_all_user_patches();
  ASSERT_TRUE(none);
  EXPECT_EQ(none.value.folders + none.value.patches, 0u);
  for (const char* p : {"A/1.tonewright", "A/2.tonewright", "A/B/3.tonewright", "C/4.tonewright", "5.tonewright"})
    data.write(fs::path("patches/Users") / p, "");
  data.write("patches/Users/notes.txt", "");
  const fs::path outside = data.write("keep/6.tonewright", "");
  fs::create_symlink(outside, users_dir() / "C" / "link.tonewright");
  auto r = delete_all_user_patches();
  ASSERT_TRUE(r) << r.error;
  EXPECT_EQ(r.value.folders, 3u);
  EXPECT_EQ(r.value.patches, 5u);  // a link is removed as the link and not counted
  EXPECT_TRUE(fs::is_directory(users_dir()));
  EXPECT_TRUE(fs::is_empty(users_dir()));
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(default_export_dir(), (data.root() / "patches" / "exports").string());
  EXPECT_FALSE(fs::exists(data.root() / "patches" / "exports"));
}

}  // namespace
}  // namespace tonewright

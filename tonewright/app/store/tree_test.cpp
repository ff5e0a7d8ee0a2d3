#include "tonewright/app/store/tree.h"

#include <gtest/gtest.h>

#include "tonewright/app/store/test_folder.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;

TEST(LibraryNames, SafeName) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"CON.txt", "CON.txt_"},
      {"con.txt", "con.txt_"},
      {"LPT1", "LPT1_"},
      {"COM10", "COM10"},
      {" a/b:c ", "a_b_c"},
      {"\xC3\x89mile's pad", "\xC3\x89mile_s pad"},
      {"..", "Untitled"},
      {"   ", "Untitled"},
      {"", "Untitled"},
      {". x .", " x "},
      {"Pads\\Warm", "Pads_Warm"},
      {"\xD9\xA3 digits \xE2\x85\xA7", "\xD9\xA3 digits \xE2\x85\xA7"},  // Arabic-Indic three, Roman eight
      {"tab\there", "tab_here"},
      {"bad\xFFz", "bad_z"},
  };
  for (const Case& c : cases) EXPECT_EQ(safe_name(c.in), c.out) << c.in;
}

TEST(LibraryNames, AsciiSafeName) {
  EXPECT_EQ(ascii_safe_name("\xC3\x89mile"), "_mile");
  EXPECT_EQ(ascii_safe_name("my.patch"), "my_patch");
  EXPECT_EQ(ascii_safe_name("nul"), "nul_");
  EXPECT_EQ(ascii_safe_name("nul.x"), "nul_x");
  EXPECT_EQ(ascii_safe_name("  "), "Untitled");
  EXPECT_EQ(ascii_safe_name(" a b "), "a b");
}

TEST(LibraryNames, PatchFileName) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"Bass-1", "Bass-1.tonewright"},
      {"Bass 1", "Bass_1-353b6d.tonewright"},
      {"con", "con_.tonewright"},
      {"Warm Pad", "Warm_Pad-24f39d.tonewright"},
      {"Lead (2)", "Lead__2_-c606ea.tonewright"},
      {"  Solo  ", "Solo-df89d2.tonewright"},
      {"", "Untitled-1c9dc5.tonewright"},
  };
  for (const Case& c : cases) EXPECT_EQ(patch_file_name(c.in), c.out) << c.in;
  EXPECT_NE(patch_file_name("Warm Pad"), patch_file_name("Warm_Pad"));
}

TEST(LibraryNames, OneLine) {
  EXPECT_EQ(one_line("a\r\n\tb"), "a   b");
  EXPECT_EQ(one_line("x\x7F" "y\xC2\x85z\xC2\xA0"), "x y z\xC2\xA0");
  EXPECT_EQ(one_line("  keep  "), "  keep  ");
}

TEST(LibraryNames, ResolveUserFolder) {
  testing::DataFolder data;
  const fs::path users = users_dir();
  struct Case {
    std::string_view in, rel;
  } cases[] = {
      {"", "Untitled"},       {"  / ", "Untitled"},   {"Users", ""},         {"users/USERS", ""},
      {" Leads / Mono ", "Leads/Mono"}, {"a//users/b", "a/b"}, {"../x", "Untitled/x"}, {"Users/Pads", "Pads"},
      {"pads/USERS", "pads"}, {"a\\b", "a_b"},       {".", "Untitled"},
  };
  for (const Case& c : cases) {
    UserFolder f = resolve_user_folder(c.in);
    EXPECT_EQ(f.relative, c.rel) << c.in;
    fs::path want = users;
    if (!f.relative.empty()) want /= fs::path(std::string(c.rel));
    EXPECT_EQ(f.path, want) << c.in;
  }
  EXPECT_EQ(users, data.root() / "patches" / "Users");
  EXPECT_EQ(sequences_dir(), data.root() / "patches" / "sequences");
}

TEST(LibraryNames, ValidatePatchPath) {
  testing::DataFolder data;
  const fs::path users = users_dir();
  const fs::path ok = data.write("patches/Users/A/x.tonewright", "x");
  data.write("patches/Users/x.TONEWRIGHT", "x");
  data.write("patches/Users/x.tonewright.bak", "x");
  data.write("patches/Users/.tonewright", "x");
  const fs::path outside = data.write("patches/Users2/y.tonewright", "y");
  fs::create_symlink(outside, users / "link.tonewright");

  CheckedPath good = validate_patch_path((users / "A" / ".." / "A" / "x.tonewright").string(), users);
  ASSERT_TRUE(good) << good.error;
  EXPECT_EQ(good.path, fs::canonical(ok));

  for (std::string_view name : {"x.TONEWRIGHT", "x.tonewright.bak", ".tonewright"}) {
    const std::string p = (users / name).string();
    EXPECT_EQ(validate_patch_path(p, users).error, "not a patch file: " + p);
  }
  const std::string missing = (users / "none.tonewright").string();
  EXPECT_EQ(validate_patch_path(missing, users).error, missing + ": No such file or directory");
  EXPECT_EQ(validate_patch_path(outside.string(), users).error, outside.string() + " is outside the patch folder");
  const std::string via_link = (users / "link.tonewright").string();
  EXPECT_EQ(validate_patch_path(via_link, users).error, via_link + " is outside the patch folder");
  // A root that does not exist.
  EXPECT_EQ(validate_patch_path(ok.string(), data.root() / "nowhere").error,
            (data.root() / "nowhere").string() + ": No such file or directory");
}

TEST(LibraryNames, DeleteFile) {
  testing::DataFolder data;
  const fs::path p = data.write("patches/Users/x.tonewright", "x");
  EXPECT_EQ(delete_file(p), "");
  EXPECT_FALSE(fs::exists(p));
  EXPECT_EQ(delete_file(p), p.string() + ": No such file or directory");
}

}  // namespace
}  // namespace tonewright

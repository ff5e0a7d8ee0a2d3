#include "base/files/picked.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
namespace files = tramsel::base::files;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/tramsel-picked-XXXXXX";
    path = fs::canonical(mkdtemp(tmpl));
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

TEST(PickedPaths, OnlyPickedPathsOrThoseInsideTheFolders) {
  TempDir t;
  const fs::path data = t.path / "data", elsewhere = t.path / "elsewhere";
  fs::create_directories(data / "sub");
  fs::create_directories(elsewhere);
  fs::create_directories(t.path / "data2");
  for (const fs::path& f : {data / "sub" / "a.qel", elsewhere / "b.qel", t.path / "data2" / "c.qel"})
    std::ofstream(f) << "x";
  fs::create_symlink(elsewhere / "b.qel", data / "out.qel");
  fs::create_symlink(elsewhere, data / "away");
  fs::create_symlink(data / "sub" / "a.qel", elsewhere / "in.qel");
  // Links that lead nowhere yet: what is written through them lands outside.
  fs::create_symlink(elsewhere / "missing.qel", data / "gone.qel");
  fs::create_symlink(elsewhere / "missing", data / "gone");
  fs::create_symlink("../elsewhere/missing.qel", data / "relative.qel");
  files::PickedPaths picked;
  struct Case {
    fs::path path;
    bool admitted;
  };
  for (const Case& c : {
           Case{data / "sub" / "a.qel", true},
           Case{data / "sub" / "new.qel", true},  // not there yet, still inside
           Case{data / "sub" / ".." / "sub" / "a.qel", true},
           Case{elsewhere / "in.qel", true},  // a link from outside to a file inside
           Case{data / "sub" / ".." / ".." / "elsewhere" / "b.qel", false},
           Case{data / "out.qel", false},  // a link inside to a file outside
           Case{data / "away" / "b.qel", false},
           Case{data / "gone.qel", false},
           Case{data / "gone" / "x.qel", false},
           Case{data / "relative.qel", false},
           Case{t.path / "data2" / "c.qel", false},  // a name that only starts like the folder
           Case{data, false},  // the folder itself
           Case{data / "", false},
           Case{"", false},
       })
    EXPECT_EQ(picked.admit(c.path.string(), {data}).has_value(), c.admitted) << c.path;
  // Picked in a dialog: taken wherever it lies, by its resolved path, and nothing beside it.
  picked.remember((data / "away" / "b.qel").string());
  EXPECT_EQ(picked.admit((elsewhere / "b.qel").string(), {data}), elsewhere / "b.qel");
  EXPECT_EQ(picked.admit((data / "out.qel").string(), {}), elsewhere / "b.qel");
  EXPECT_FALSE(picked.admit((elsewhere / "c.qel").string(), {data}));
  EXPECT_FALSE(picked.admit(elsewhere.string(), {data}));
  picked.remember("");
  EXPECT_FALSE(picked.admit("", {data}));
}

TEST(PickedPaths, InsideTakesAFolderWithATrailingSeparator) {
  TempDir t;
  fs::create_directories(t.path / "d");
  EXPECT_TRUE(files::lies_inside(t.path / "d" / "x", t.path / "d" / ""));
  EXPECT_FALSE(files::lies_inside(t.path / "d", t.path / "d" / ""));
  EXPECT_TRUE(files::lies_inside(t.path / "d", "/"));
}

}  // namespace

#include "base/files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
namespace files = tramsel::base::files;

namespace {

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/tramsel-files-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

}  // namespace

TEST(WriteAtomically, CreatesAndReplacesLeavingNoTemporary) {
  TempDir d;
  const fs::path f = d.path / "state.json";
  ASSERT_EQ(files::write_atomically(f, "first"), 0);
  EXPECT_EQ(slurp(f), "first");
  fs::permissions(f, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_EQ(files::write_atomically(f, std::string(100000, 'x')), 0);
  EXPECT_EQ(slurp(f).size(), 100000u);
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(entries(d.path), 1u);
}

TEST(WriteAtomically, ALinkStaysALinkAndItsFileIsReplaced) {
  TempDir d;
  const fs::path real = d.path / "real.txt", link = d.path / "link.txt";
  ASSERT_EQ(files::write_atomically(real, "old"), 0);
  fs::create_symlink(real, link);
  ASSERT_EQ(files::write_atomically(link, "new"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(slurp(real), "new");
}

TEST(WriteAtomically, AFailureLeavesTheTargetAsItWas) {
  TempDir d;
  EXPECT_EQ(files::write_atomically(d.path / "missing" / "f.txt", "x"), ENOENT);
  const fs::path dir_in_the_way = d.path / "folder";
  fs::create_directory(dir_in_the_way);
  fs::create_directory(dir_in_the_way / "inner");
  EXPECT_EQ(files::write_atomically(dir_in_the_way, "x"), EISDIR);
  EXPECT_TRUE(fs::is_directory(dir_in_the_way / "inner"));
  EXPECT_EQ(entries(d.path), 1u);  // no temporary left behind
}

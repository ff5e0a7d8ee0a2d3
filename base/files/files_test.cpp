#include "base/files/files.h"
#include "base/files/picked.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

TEST(WriteAtomically, BytesOfManyPiecesArriveWholeAndInOrder) {
  TempDir d;
  const fs::path f = d.path / "big.bin";
  for (std::size_t n : {files::kWritePiece - 1, files::kWritePiece, 3 * files::kWritePiece + 5}) {
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; ++i) bytes[i] = char((i * 131 + i / 4093) & 0xFF);
    ASSERT_EQ(files::write_atomically(f, bytes), 0);
    EXPECT_EQ(slurp(f), bytes) << n;
  }
}

TEST(ReadAllAt, ReadsExactlyTheBytesAskedOrFails) {
  TempDir d;
  const fs::path f = d.path / "data.bin";
  ASSERT_EQ(files::write_atomically(f, "0123456789"), 0);
  int fd = open(f.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  char got[6] = {};
  ASSERT_TRUE(files::read_all_at(fd, got, 5, 3));
  EXPECT_STREQ(got, "34567");
  EXPECT_FALSE(files::read_all_at(fd, got, 5, 7)) << "the file ends two bytes short";
  close(fd);
  EXPECT_FALSE(files::read_all_at(fd, got, 1, 0)) << "a closed file";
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

TEST(PartFiles, OnlyTheStalePartFilesOfTheTargetGo) {
  TempDir d;
  auto put = [&](const char* name) { std::ofstream(d.path / name) << "x"; };
  for (const char* name : {"t.json", "t.json.part-abc123", "t.json.part-inuse1", "t.json.part-abc12!", "t.json.part-",
                           "other.part-abc123", "t.json.x.part-abc123"})
    put(name);
  fs::create_symlink(d.path / "nowhere", d.path / "t.json.part-link12");
  fs::create_directory(d.path / "t.json.part-dir123");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::int64_t since = files::file_clock_ns();
  put("t.json.part-new123");  // made after: a write under way
  const int dir = open(d.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  files::remove_stale_part_files(dir, "t.json", ".part-", 6, since,
                                 [](const std::string& name) { return name == "t.json.part-inuse1"; });
  close(dir);
  EXPECT_FALSE(fs::exists(d.path / "t.json.part-abc123"));
  for (const char* kept : {"t.json", "t.json.part-inuse1", "t.json.part-abc12!", "t.json.part-", "other.part-abc123",
                           "t.json.x.part-abc123", "t.json.part-link12", "t.json.part-dir123", "t.json.part-new123"})
    EXPECT_TRUE(fs::exists(fs::symlink_status(d.path / kept))) << kept;

  EXPECT_EQ(files::part_file_target("a.txt.lm-part-k3x9", ".lm-part-", 32), "a.txt");
  EXPECT_EQ(files::part_file_target(".lm-part-k", ".lm-part-", 32), "");
  EXPECT_FALSE(files::part_file_target("a.txt.lm-part-", ".lm-part-", 32));
  EXPECT_FALSE(files::part_file_target("a.txt.lm-part-" + std::string(33, 'k'), ".lm-part-", 32));
  EXPECT_FALSE(files::part_file_target("a.txt", ".lm-part-", 32));
}

TEST(PartFiles, StaleTemporariesOfEveryAcceptedTargetGo) {
  TempDir d;
  auto put = [&](const char* name) { std::ofstream(d.path / name) << "x"; };
  const char* gone[] = {"zb-a.txt.part-Ab12Cd", "zb-b.txt.part-5IlGJt"};
  const char* kept[] = {"zb-a.txt", "notes.txt.part-Ab12Cd", "zb-a.txt.part-Ab12Cd7", "zb-a.txt.lm-part-abc"};
  for (const char* name : gone) put(name);
  for (const char* name : kept) put(name);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::int64_t since = files::file_clock_ns();
  put("zb-c.txt.part-new123");  // made after: a write under way
  const int dir = open(d.path.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  files::remove_stale_temporaries(dir, [](std::string_view target) { return target.substr(0, 3) == "zb-"; }, since);
  close(dir);
  for (const char* name : gone) EXPECT_FALSE(fs::exists(d.path / name)) << name;
  for (const char* name : kept) EXPECT_TRUE(fs::exists(d.path / name)) << name;
  EXPECT_TRUE(fs::exists(d.path / "zb-c.txt.part-new123"));
}

TEST(WriteAtomically, KeepsTemporariesMadeSinceThisProcessStarted) {
  TempDir d;
  const fs::path f = d.path / "state.json";
  std::ofstream(d.path / "state.json.part-Ab12Cd") << "a temporary of this very process";
  ASSERT_EQ(files::write_atomically(f, "x"), 0);
  // Made after this process started, so not left by an earlier one: kept.
  EXPECT_TRUE(fs::exists(d.path / "state.json.part-Ab12Cd"));
  EXPECT_EQ(entries(d.path), 2u);
}

TEST(PickedPaths, OnlyPickedPathsOrThoseInsideTheFolders) {
  TempDir t;
  const fs::path root = fs::canonical(t.path);
  const fs::path data = root / "data", elsewhere = root / "elsewhere";
  fs::create_directories(data / "sub");
  fs::create_directories(elsewhere);
  fs::create_directories(root / "data2");
  for (const fs::path& f : {data / "sub" / "a.qel", elsewhere / "b.qel", root / "data2" / "c.qel"})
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
           Case{root / "data2" / "c.qel", false},  // a name that only starts like the folder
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
  const fs::path d = fs::canonical(t.path) / "d";
  fs::create_directories(d);
  EXPECT_TRUE(files::lies_inside(d / "x", d / ""));
  EXPECT_FALSE(files::lies_inside(d, d / ""));
  EXPECT_TRUE(files::lies_inside(d, "/"));
}

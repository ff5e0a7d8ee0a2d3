#include "platform/walk/walk.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>

namespace tramsel::platform::walk {
namespace {

namespace fs = std::filesystem;

class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tramsel-walk-XXXXXX";
    top = mkdtemp(tmpl);
    root = top / "root";
    fs::create_directories(root);
    std::ofstream(top / "empty-global");
  }
  void TearDown() override { fs::remove_all(top); }
  void file(const std::string& rel, const std::string& text = "x") {
    fs::create_directories((root / rel).parent_path());
    std::ofstream(root / rel) << text;
  }
  // Relative paths of everything reported, "/" after folders.
  std::set<std::string> reported(WalkOptions o, std::size_t threads = 4) {
    o.threads = threads;
    if (o.global_excludes.empty()) o.global_excludes = (top / "empty-global").string();
    std::mutex m;
    std::set<std::string> out;
    walk(root.string(), o, [&](const Entry& e) {
      EXPECT_EQ(e.error, 0) << e.path;
      if (e.depth == 0) return Next::Continue;
      std::string rel = e.path.substr(root.string().size() + 1);
      EXPECT_EQ(e.name(), fs::path(rel).filename().string());
      EXPECT_EQ(e.depth, int(std::count(rel.begin(), rel.end(), '/')) + 1);
      // The folder handed along holds the entry under its name, while the callback runs.
      struct stat by_name, by_path;
      EXPECT_GE(e.dir_fd, 0) << e.path;
      if (e.dir_fd >= 0) {
        EXPECT_EQ(fstatat(e.dir_fd, std::string(e.name()).c_str(), &by_name, AT_SYMLINK_NOFOLLOW), 0) << e.path;
        EXPECT_EQ(lstat(e.path.c_str(), &by_path), 0) << e.path;
        EXPECT_EQ(by_name.st_ino, by_path.st_ino) << e.path;
      }
      std::lock_guard lock(m);
      out.insert(rel + (e.type == FileType::Dir ? "/" : e.type == FileType::Link ? "@" : ""));
      return Next::Continue;
    });
    return out;
  }
  fs::path top, root;
};

TEST_F(Walk, ReportsEveryEntryOnceWithItsTypeAndFollowsNoLink) {
  file("a.txt");
  file(".hidden/b.txt");
  file("sub/deep/c.txt");
  fs::create_symlink(root / "sub", root / "link-to-sub");
  fs::create_symlink(root / "a.txt", root / "link-to-file");
  for (std::size_t threads : {1, 4, 12}) {
    auto got = reported({}, threads);
    std::set<std::string> want = {"a.txt", ".hidden/", ".hidden/b.txt", "sub/", "sub/deep/", "sub/deep/c.txt", "link-to-sub@", "link-to-file@"};
    EXPECT_EQ(got, want) << threads;
  }
  WalkOptions shallow;
  shallow.max_depth = 1;
  EXPECT_EQ(reported(shallow), (std::set<std::string>{"a.txt", ".hidden/", "sub/", "link-to-sub@", "link-to-file@"}));
}

TEST_F(Walk, ManyFilesInOneFolderAreEachReportedOnce) {
  for (int i = 0; i < 1000; ++i) file("big/f" + std::to_string(i));
  std::atomic<int> files{0};
  WalkOptions o;
  o.threads = 8;
  walk(root.string(), o, [&](const Entry& e) {
    if (e.type == FileType::File) ++files;
    return Next::Continue;
  });
  EXPECT_EQ(files, 1000);
  EXPECT_EQ(reported({}).size(), 1001u);
}

TEST_F(Walk, WalkingThreadsTakeTheNicenessAddedAndTheCallerKeepsItsOwn) {
  for (int i = 0; i < 50; ++i) file("d" + std::to_string(i % 5) + "/f" + std::to_string(i));
  const int own = getpriority(PRIO_PROCESS, 0);
  for (int nice : {0, 3}) {
    WalkOptions o;
    o.threads = 4;
    o.nice = nice;
    std::mutex m;
    std::set<int> seen;
    walk(root.string(), o, [&](const Entry& e) {
      if (e.depth == 0) return Next::Continue;
      std::lock_guard lock(m);
      seen.insert(getpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid))));
      return Next::Continue;
    });
    EXPECT_EQ(seen, std::set<int>{std::min(19, own + nice)}) << nice;
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), own) << nice;
  }
}

TEST_F(Walk, TheFilterPrunesFoldersButNeverTheRoot) {
  file("node_modules/x.js");
  file("src/node_modules/y.js");
  file("src/z.js");
  WalkOptions o;
  o.filter = [](const Entry& e) { return e.name() != "node_modules" && e.name() != "root"; };
  EXPECT_EQ(reported(o), (std::set<std::string>{"src/", "src/z.js"}));
}

TEST_F(Walk, IgnoreFilesApplyOnlyWhenAskedAndOnlyBelowTheRoot) {
  std::ofstream(top / ".gitignore") << "*.txt\n";  // above the root: never read
  file(".gitignore", "*.log\nbuild/\n!keep.log\n");
  file("a.log");
  file("keep.log");
  file("a.txt");
  file("build/out.o");
  file("src/.gitignore", "!a.log\n*.tmp\n");
  file("src/a.log");  // the deeper file's negation wins
  file("src/b.tmp");
  file("src/.ignore", "*.md\n!b.tmp\n");  // .ignore beats .gitignore
  file("src/r.md");
  WalkOptions with;
  with.ignore_files = true;
  auto on = reported(with);
  EXPECT_EQ(on, (std::set<std::string>{".gitignore", "keep.log", "a.txt", "src/", "src/.gitignore", "src/a.log", "src/b.tmp",
                                       "src/.ignore"}));
  auto off = reported({});
  EXPECT_TRUE(off.count("a.log") && off.count("build/out.o") && off.count("src/r.md"));
}

TEST_F(Walk, RepositoriesAddTheirExcludeFileAndTheGlobalFileApplies) {
  file(".git/info/exclude", "secret.txt\n");
  file("secret.txt");
  file("sub/secret.txt");
  file("global.bak");
  file("nested/.git/HEAD", "ref: x\n");
  file(".gitignore", "*.gen\n");
  file("nested/a.gen");  // a nested repository stops the outer .gitignore
  file("b.gen");
  std::ofstream(top / "global") << "*.bak\n";
  WalkOptions o;
  o.ignore_files = true;
  o.global_excludes = (top / "global").string();
  auto got = reported(o);
  EXPECT_FALSE(got.count("secret.txt"));
  EXPECT_FALSE(got.count("sub/secret.txt"));
  EXPECT_FALSE(got.count("global.bak"));
  EXPECT_FALSE(got.count("b.gen"));
  EXPECT_TRUE(got.count("nested/a.gen"));
  EXPECT_TRUE(got.count(".git/") && got.count(".git/info/exclude"));  // .git is walked like any folder
}

TEST_F(Walk, AWorktreeFileNamesItsGitFolder) {
  file("real-git/info/exclude", "*.x\n");
  file("tree/.git", "gitdir: ../real-git\n");
  file("tree/a.x");
  file("tree/a.y");
  WalkOptions with;
  with.ignore_files = true;
  auto got = reported(with);
  EXPECT_FALSE(got.count("tree/a.x"));
  EXPECT_TRUE(got.count("tree/a.y"));
}

TEST_F(Walk, QuittingStopsEveryThreadAndAMissingRootIsAnErrorEntry) {
  for (int i = 0; i < 50; ++i) file("d" + std::to_string(i) + "/f");
  std::atomic<int> seen{0};
  WalkOptions o;
  o.threads = 8;
  walk(root.string(), o, [&](const Entry&) { return ++seen >= 10 ? Next::Quit : Next::Continue; });
  EXPECT_LT(seen.load(), 10 + 8 * 64);
  int errors = 0, entries = 0;
  walk((root / "missing").string(), o, [&](const Entry& e) {
    ++entries;
    errors += e.error == ENOENT;
    return Next::Continue;
  });
  EXPECT_EQ(entries, 1);
  EXPECT_EQ(errors, 1);
}

}  // namespace
}  // namespace tramsel::platform::walk

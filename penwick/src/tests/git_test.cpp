#include <stdlib.h>

#include "penwick/src/git/git.h"
#include "penwick/src/tests/fixture.h"

namespace penwick::testing {
namespace {

// Fixture repositories made by the real git, with a fixed identity and no
// configuration of the machine's user.
class Git : public Backend {
 protected:
  void SetUp() override {
    Backend::SetUp();
    setenv("GIT_CONFIG_GLOBAL", (root / "gitconfig").c_str(), 1);
    setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    write_file(root / "gitconfig", "[user]\n\tname = Penwick Test\n\temail = test@example.invalid\n[init]\n\tdefaultBranch = main\n"
                                    "[core]\n\tautocrlf = false\n[protocol \"file\"]\n\tallow = always\n");
  }
  void TearDown() override {
    unsetenv("GIT_CONFIG_GLOBAL");
    unsetenv("GIT_CONFIG_NOSYSTEM");
    Backend::TearDown();
  }
  void sh(const std::string& script) { ASSERT_EQ(std::system(("cd " + c.string() + " && (" + script + ") >/dev/null 2>&1").c_str()), 0) << script; }
  std::string info(const std::vector<std::string>& path) {
    auto a = call("git_info", at("C", path));
    EXPECT_EQ(a.kind, Answer::Kind::Json) << a.data;
    return a.data;
  }
};

TEST_F(Git, BranchAndTheCommittedTextOfAFileDeepInTheTree) {
  write_file(c / "repo" / "src" / "lib" / "a.txt", "one\ntwo\n");
  write_file(c / "repo" / "crlf.txt", "a\r\nb\rc\n");
  write_file(c / "repo" / "wide.txt", std::string("\xFF\xFE" "h\0\xe9\0\n\0", 8));
  sh("cd repo && git init -q && git add -A && git commit -q -m one");
  write_file(c / "repo" / "src" / "lib" / "a.txt", "changed on disk\n");
  write_file(c / "repo" / "new.txt", "untracked\n");
  EXPECT_EQ(info({"repo", "src", "lib", "a.txt"}), R"({"branch":"main","head":"one\ntwo\n"})");
  EXPECT_EQ(info({"repo", "crlf.txt"}), R"({"branch":"main","head":"a\nb\nc\n"})");
  EXPECT_EQ(info({"repo", "wide.txt"}), "{\"branch\":\"main\",\"head\":\"h\xc3\xa9\\n\"}");
  EXPECT_EQ(info({"repo", "new.txt"}), R"({"branch":"main","head":null})");
  EXPECT_EQ(info({"repo", "missing.txt"}), R"({"branch":"main","head":null})");
  sh("cd repo && git checkout -q --detach HEAD");
  std::string id;
  {
    FILE* p = popen(("git -C " + (c / "repo").string() + " rev-parse --short HEAD").c_str(), "r");
    char buf[64] = {};
    ASSERT_TRUE(p && fgets(buf, sizeof buf, p));
    pclose(p);
    id = buf;
    id.erase(id.find_last_not_of("\n") + 1);
  }
  EXPECT_EQ(info({"repo", "src", "lib", "a.txt"}), "{\"branch\":\"" + id + "\",\"head\":\"one\\ntwo\\n\"}");
}

TEST_F(Git, LinkedWorkTreesAndSubmodulesHaveAGitFile) {
  write_file(c / "main" / "f.txt", "main text\n");
  sh("cd main && git init -q && git add -A && git commit -q -m one && git branch side && git worktree add -q ../linked side");
  ASSERT_TRUE(fs::is_regular_file(c / "linked" / ".git"));
  EXPECT_EQ(info({"linked", "f.txt"}), R"({"branch":"side","head":"main text\n"})");
  write_file(c / "sub" / "s.txt", "in the submodule\n");
  sh("cd sub && git init -q && git add -A && git commit -q -m s");
  sh("cd main && git submodule add -q ../sub mod && git commit -q -m mod");
  ASSERT_TRUE(fs::is_regular_file(c / "main" / "mod" / ".git"));
  EXPECT_EQ(info({"main", "mod", "s.txt"}), R"({"branch":"main","head":"in the submodule\n"})");
}

TEST_F(Git, NoRepositoryNoGitOrABadDriveGiveNullOrTheSentence) {
  write_file(c / "plain" / "x.txt", "x");
  EXPECT_EQ(info({"plain", "x.txt"}), "null");
  write_file(c / "repo" / "x.txt", "x");
  sh("cd repo && git init -q && git add -A && git commit -q -m one");
  std::string saved = getenv("PATH");
  setenv("PATH", (root / "no-programs").c_str(), 1);
  EXPECT_EQ(info({"repo", "x.txt"}), "null");
  // A git planted in the repository itself is never the one run.
  write_file(c / "repo" / "git", "#!/bin/sh\necho planted\n");
  fs::permissions(c / "repo" / "git", fs::perms::owner_all);
  setenv("PATH", ".", 1);
  EXPECT_EQ(info({"repo", "x.txt"}), "null");
  setenv("PATH", saved.c_str(), 1);
  // A repository whose HEAD names no commit yet: git fails on the branch query.
  write_file(c / "empty" / "y.txt", "y");
  sh("cd empty && git init -q");
  EXPECT_EQ(info({"empty", "y.txt"}), "null");
  EXPECT_EQ(call("git_info", at("Q", {"x"})).data, "The system cannot find the drive specified (Q:).");
}

}  // namespace
}  // namespace penwick::testing

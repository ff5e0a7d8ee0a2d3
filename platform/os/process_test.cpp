#include "platform/os/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace tramsel::platform::os {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct TempDir {
  fs::path path;
  TempDir() {
    char tmpl[] = "/tmp/tramsel-proc-XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { fs::remove_all(path); }
};

void write_script(const fs::path& p, const std::string& body) {
  std::ofstream(p) << "#!/bin/sh\n" << body;
  fs::permissions(p, fs::perms::owner_all);
}

// PATH is restored at the end of each test that changes it.
struct PathGuard {
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ~PathGuard() { setenv("PATH", saved.c_str(), 1); }
};

TEST(Process, ProgramsAreFoundInAbsolutePathFoldersOnly) {
  TempDir dir;
  PathGuard guard;
  write_script(dir.path / "tool-penwick", "echo from-path\n");
  fs::create_directories(dir.path / "doc");
  write_script(dir.path / "doc" / "tool-penwick-here", "echo planted\n");
  setenv("PATH", (dir.path.string() + ":").c_str(), 1);
  EXPECT_EQ(find_program("tool-penwick"), (dir.path / "tool-penwick").string());
  // An empty or relative PATH entry names the current folder: it is skipped, so
  // a program planted in a document's folder never runs by name.
  char old[4096];
  ASSERT_TRUE(getcwd(old, sizeof old));
  ASSERT_EQ(chdir((dir.path / "doc").c_str()), 0);
  setenv("PATH", (":.:doc:" + dir.path.string()).c_str(), 1);
  EXPECT_FALSE(find_program("tool-penwick-here"));
  SpawnOptions o;
  o.argv = {"tool-penwick-here"};
  o.folder = (dir.path / "doc").string();
  auto started = Process::start(o);
  ASSERT_TRUE(std::holds_alternative<int>(started));
  EXPECT_EQ(std::get<int>(started), ENOENT);
  EXPECT_TRUE(find_program("./tool-penwick-here"));  // a path is taken as written
  ASSERT_EQ(chdir(old), 0);
  EXPECT_FALSE(find_program(""));
  EXPECT_FALSE(find_program("/no/such/program"));
}

TEST(Process, PipesCarryInputAndOutputAndTheFolderAndEnvironmentApply) {
  TempDir dir;
  SpawnOptions o;
  o.argv = {"/bin/sh", "-c", "pwd; echo \"$PENWICK_PROBE\"; cat"};
  o.folder = dir.path.string();
  o.env = {{"PENWICK_PROBE", "probe value"}};
  o.pipe_stdin = true;
  o.pipe_stdout = true;
  auto started = Process::start(o);
  ASSERT_TRUE(std::holds_alternative<Process>(started));
  Process p = std::move(std::get<Process>(started));
  ASSERT_EQ(write(p.input().get(), "abc\n", 4), 4);
  p.input().reset();
  std::string out;
  char buf[256];
  for (ssize_t n; (n = read(p.output().get(), buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
  EXPECT_EQ(out, fs::canonical(dir.path).string() + "\nprobe value\nabc\n");
  ASSERT_TRUE(p.wait_for(5s));
  EXPECT_EQ(p.exit_code(), 0);
}

TEST(Process, ChildrenGetTheEnvironmentWithoutWhatWasSetForThisProcessAlone) {
  setenv("PENWICK_SHARED_PROBE", "shared", 1);
  set_for_this_process("PENWICK_OWN_PROBE", "own");
  EXPECT_STREQ(std::getenv("PENWICK_OWN_PROBE"), "own");
  SpawnOptions o;
  o.argv = {"/bin/sh", "-c", "echo \"${PENWICK_OWN_PROBE-unset} $PENWICK_SHARED_PROBE\""};
  auto r = run_captured(o, 100, 5s);
  EXPECT_EQ(r.output, "unset shared\n");
  // A value the caller gives the child still reaches it.
  o.env = {{"PENWICK_OWN_PROBE", "given"}};
  r = run_captured(o, 100, 5s);
  EXPECT_EQ(r.output, "given shared\n");
  unsetenv("PENWICK_SHARED_PROBE");
  unsetenv("PENWICK_OWN_PROBE");
}

TEST(Process, ChildrenGetTheValueAVariableHadBeforeItWasSetForThisProcessAlone) {
  setenv("PENWICK_USER_PROBE", "the user's", 1);
  set_for_this_process("PENWICK_USER_PROBE", "ours:the user's");
  set_for_this_process("PENWICK_USER_PROBE", "ours again");
  EXPECT_STREQ(std::getenv("PENWICK_USER_PROBE"), "ours again");
  SpawnOptions o;
  o.argv = {"/bin/sh", "-c", "echo \"$PENWICK_USER_PROBE\""};
  EXPECT_EQ(run_captured(o, 100, 5s).output, "the user's\n");
  o.env = {{"PENWICK_USER_PROBE", "given"}};
  EXPECT_EQ(run_captured(o, 100, 5s).output, "given\n");
  unsetenv("PENWICK_USER_PROBE");
}

TEST(Process, StartFailuresGiveTheirErrno) {
  TempDir dir;
  SpawnOptions o;
  o.argv = {"/no/such/program-penwick"};
  auto a = Process::start(o);
  ASSERT_TRUE(std::holds_alternative<int>(a));
  EXPECT_EQ(std::get<int>(a), ENOENT);
  o.argv = {"/bin/true"};
  o.folder = (dir.path / "missing").string();
  auto b = Process::start(o);
  ASSERT_TRUE(std::holds_alternative<int>(b));
  EXPECT_EQ(std::get<int>(b), ENOENT);
  std::ofstream(dir.path / "plain") << "not a program";
  o.argv = {(dir.path / "plain").string()};
  o.folder.clear();
  auto c = Process::start(o);
  ASSERT_TRUE(std::holds_alternative<int>(c));
  EXPECT_EQ(std::get<int>(c), EACCES);
}

TEST(Process, WaitsWithADeadlineAndTerminatesAStubbornChild) {
  SpawnOptions o;
  // The shell says when its trap is set: on a busy machine that can take longer than any pause.
  o.argv = {"/bin/sh", "-c", "trap '' TERM; echo trapped; while :; do sleep 0.05; done"};
  o.pipe_stdout = true;
  auto started = Process::start(o);
  ASSERT_TRUE(std::holds_alternative<Process>(started));
  Process p = std::move(std::get<Process>(started));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(p.wait_for(100ms));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 100ms);
  std::string said;
  char c;
  while (said.find('\n') == std::string::npos && read(p.output().get(), &c, 1) == 1) said += c;
  ASSERT_EQ(said, "trapped\n");
  p.terminate(300ms);
  ASSERT_TRUE(p.ended());
  EXPECT_EQ(p.exit_code(), 128 + SIGKILL);
  // The child starts with default handling even though the editor ignores SIGPIPE.
  o.argv = {"/bin/sh", "-c", "kill -PIPE $$; sleep 5"};
  o.pipe_stdout = false;
  auto piped = Process::start(o);
  ASSERT_TRUE(std::holds_alternative<Process>(piped));
  auto& q = std::get<Process>(piped);
  ASSERT_TRUE(q.wait_for(5s));
  EXPECT_EQ(q.exit_code(), 128 + SIGPIPE);
}

TEST(Process, CapturedRunsAreBoundedInSizeAndTime) {
  SpawnOptions o;
  o.argv = {"/bin/sh", "-c", "printf hello; exit 3"};
  auto r = run_captured(o, 100, 5s);
  EXPECT_TRUE(r.started);
  EXPECT_EQ(r.output, "hello");
  EXPECT_EQ(r.exit_code, 3);
  o.argv = {"/bin/sh", "-c", "yes"};
  r = run_captured(o, 100000, 5s);
  EXPECT_TRUE(r.too_large);
  EXPECT_EQ(r.output.size(), 100000u);
  EXPECT_FALSE(r.exit_code);
  o.argv = {"/bin/sh", "-c", "exec sleep 10"};
  auto t0 = std::chrono::steady_clock::now();
  r = run_captured(o, 100, 200ms);
  EXPECT_FALSE(r.exit_code);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  o.argv = {"no-such-program-penwick"};
  r = run_captured(o, 100, 1s);
  EXPECT_FALSE(r.started);
  EXPECT_EQ(r.start_error, ENOENT);
}

TEST(Process, ChildrenGetNoDescriptorsOfOurs) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);  // deliberately without close-on-exec
  SpawnOptions o;
  o.argv = {"/bin/sh", "-c", "ls /proc/self/fd"};
  auto r = run_captured(o, 4096, 5s);
  close(fds[0]);
  close(fds[1]);
  // 0, 1, 2 and the descriptor ls itself opens on the folder.
  int count = 0;
  for (char ch : r.output) count += ch == '\n';
  EXPECT_LE(count, 4) << r.output;
}

}  // namespace
}  // namespace tramsel::platform::os

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/os/os.h"

namespace tramsel::platform::os {
namespace {

namespace fs = std::filesystem;

TEST(Os, ErrnoMapsToTheWindowsCodesTheProductsWord) {
  struct Case {
    int err;
    std::uint32_t code;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {EACCES, 5}, {EPERM, 5}, {EEXIST, 183}, {ENOTEMPTY, 145},
               {EROFS, 19}, {ENOSPC, 112}, {EBUSY, 170}, {EXDEV, 17}, {EIO, 0}};
  for (auto& c : cases) EXPECT_EQ(windows_code(c.err), c.code) << c.err;
  EXPECT_EQ(os_error_text(EACCES), system_message(EACCES) + " (os error 13)");
}

TEST(Os, LaunchesArgumentListsInAFolderWithoutWaiting) {
  char tmpl[] = "/tmp/penwick-os-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  // An argument with spaces and quotes arrives whole: no shell in between.
  EXPECT_EQ(spawn_detached({"/bin/sh", "-c", "printf '%s' \"$1\" > out.txt", "sh", "a \"b\" c"}, dir.string()), "");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::string got;
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(dir / "out.txt");
    std::getline(in, got);
    if (got == "a \"b\" c") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(got, "a \"b\" c");
  EXPECT_NE(spawn_detached({"/no/such/program-penwick"}), "");
  fs::remove_all(dir);
}

TEST(Os, OpeningSaysWhyTheDesktopCouldNotOpenIt) {
  char tmpl[] = "/tmp/penwick-os-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  const std::string path = env("PATH").value_or("");
  setenv("PATH", (dir.string() + ":" + path).c_str(), 1);
  // A stand-in for xdg-open that ends as told: its exit codes name the reason.
  auto opener = [&](const std::string& body) {
    std::ofstream(dir / "xdg-open") << "#!/bin/sh\n" << body << "\n";
    fs::permissions(dir / "xdg-open", fs::perms::owner_all);
  };
  struct Case {
    std::string body, error;
  } cases[] = {
      {"exit 0", ""},
      {"exit 3", "no program that opens it is installed"},
      {"exit 2", system_message(ENOENT)},
      {"exit 4", "the program that opens it failed (exit code 4)"},
      // A handler that stays (a browser xdg-open runs itself) is left running: the open is done.
      {"exec sleep 5", ""},
  };
  auto launcher = system_launcher();
  for (const auto& c : cases) {
    opener(c.body);
    EXPECT_EQ(launcher->open("/tmp"), c.error) << c.body;
  }
  setenv("PATH", path.c_str(), 1);
  fs::remove_all(dir);
}

TEST(Os, TrashMovesIntoTheFreedesktopTrash) {
  char tmpl[] = "/tmp/penwick-trash-XXXXXX";
  fs::path dir = mkdtemp(tmpl);
  setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
  fs::create_directories(dir / "share");
  std::ofstream(dir / "doomed.txt") << "x";
  auto trash = system_trash();
  int rc = trash->move_to_trash((dir / "doomed.txt").string());
  if (rc == ENOTSUP) GTEST_SKIP() << "no trash on this file system";
  EXPECT_EQ(rc, 0);
  EXPECT_FALSE(fs::exists(dir / "doomed.txt"));
  EXPECT_EQ(trash->move_to_trash((dir / "never.txt").string()), ENOENT);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tramsel::platform::os

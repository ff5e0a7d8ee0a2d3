#include "platform/shell/engine_libraries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

namespace tramsel::platform::shell {
namespace {

bool names(const std::vector<std::string>& list, const std::string& prefix) {
  return std::any_of(list.begin(), list.end(), [&](const std::string& n) { return n.rfind(prefix, 0) == 0; });
}

TEST(EngineLibraries, ReadsTheLibrariesAnObjectNeeds) {
  // This test program itself: linked with the C++ and C libraries.
  auto own = needed_libraries("/proc/self/exe");
  EXPECT_TRUE(names(own, "libc.so")) << own.size();
  EXPECT_TRUE(names(own, "libstdc++.so"));
  // Not an object, or not there: nothing, and no failure.
  std::string text = testing::TempDir() + "/not-elf.so";
  std::ofstream(text) << "\x7f" "ELF but then nothing else of one";
  EXPECT_TRUE(needed_libraries(text).empty());
  EXPECT_TRUE(needed_libraries(testing::TempDir() + "/no-such-library.so").empty());
  EXPECT_TRUE(needed_libraries("/proc/self").empty());
  std::remove(text.c_str());
}

TEST(EngineLibraries, NamesOnlyLibrariesThisSystemHasAndAbsolutely) {
  auto libs = engine_libraries_to_load_first(true);
  for (const auto& list : {libs.for_this_process, libs.for_engine_processes})
    for (const auto& path : list) {
      EXPECT_EQ(path.front(), '/') << path;
      EXPECT_TRUE(std::ifstream(path).good()) << path;
    }
  // What this process loads first, the engine's processes do too; without software GL, no driver's part.
  for (const auto& path : libs.for_this_process)
    EXPECT_NE(std::find(libs.for_engine_processes.begin(), libs.for_engine_processes.end(), path), libs.for_engine_processes.end());
  auto gpu = engine_libraries_to_load_first(false);
  EXPECT_EQ(gpu.for_engine_processes, gpu.for_this_process);
}

}  // namespace
}  // namespace tramsel::platform::shell

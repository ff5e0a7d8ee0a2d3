#include "base/dynlib/dynlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace tramsel::base::dynlib {
namespace {

TEST(SystemLibrary, BindsFunctionsOnFirstUseFromAnyThread) {
  SystemLibrary m("libm.so.6");
  std::vector<std::thread> threads;
  std::vector<double> got(8, 0.0);
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] {
      auto* ldexp_fn = m.symbol<double (*)(double, int)>("ldexp");
      if (ldexp_fn) got[std::size_t(i)] = ldexp_fn(1.5, i);
    });
  for (auto& t : threads) t.join();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(got[std::size_t(i)], std::ldexp(1.5, i));
  EXPECT_TRUE(m.error().empty());
  EXPECT_EQ(m.address("no_such_function_here"), nullptr);
}

TEST(SystemLibrary, AMissingLibrarySaysWhyAndHasNoSymbols) {
  SystemLibrary none("libtramsel-not-installed.so.9");
  EXPECT_EQ(none.handle(), nullptr);
  EXPECT_EQ(none.address("anything"), nullptr);
  EXPECT_NE(none.error().find("libtramsel-not-installed.so.9"), std::string::npos) << none.error();
}

TEST(SystemLibraryDeathTest, AMissingLibraryThatCannotReportEndsTheProcessWithItsName) {
  SystemLibrary none("libtramsel-not-installed.so.9");
  EXPECT_DEATH(missing(none, "sha256"), "the system library libtramsel-not-installed.so.9 is missing or unusable");
}

}  // namespace
}  // namespace tramsel::base::dynlib

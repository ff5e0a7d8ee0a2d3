#include "platform/memory/zeroed.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace tramsel::platform::memory {
namespace {

long minor_faults() {
  rusage r{};
  getrusage(RUSAGE_THREAD, &r);
  return r.ru_minflt;
}

TEST(ZeroedFloats, StartsAsZerosAndKeepsWhatIsWrittenOnEitherSideOfTheMappingSize) {
  const std::size_t at = kMappedFrom / sizeof(float);
  for (std::size_t n : {std::size_t{1}, std::size_t{100}, at - 1, at, at + 1, std::size_t{1} << 20}) {
    ZeroedFloats z(n);
    ASSERT_EQ(z.size(), n);
    bool zero = true;
    for (float v : z) zero = zero && v == 0.0f;
    EXPECT_TRUE(zero) << n;
    z[n / 2] = 1.5f;
    z[n - 1] = -2.0f;
    ZeroedFloats copy(z);
    EXPECT_TRUE(std::equal(z.begin(), z.end(), copy.begin(), copy.end())) << n;
    ZeroedFloats moved(std::move(copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(moved.size(), n);
    EXPECT_EQ(moved[n - 1], -2.0f) << n;
  }
  ZeroedFloats none(0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.data(), nullptr);
}

TEST(ZeroedFloats, RunsThatAreNeverWrittenTakeNoPages) {
  // 64 runs of 64 KiB: cleared by the allocator they would fault about 1,000 pages.
  const long before = minor_faults();
  {
    std::vector<ZeroedFloats> runs;
    runs.reserve(64);
    for (int i = 0; i < 64; ++i) runs.emplace_back(16384);
  }
  EXPECT_LT(minor_faults() - before, 64);
}

TEST(ZeroedFloats, AWrittenRunTakesOnlyThePagesWritten) {
  ZeroedFloats z(std::size_t{1} << 20);  // 4 MiB, 1,024 pages
  const long before = minor_faults();
  for (std::size_t i = 0; i < 64 * 1024; i += 1024) z[i] = 1.0f;  // the first 64 pages
  const long taken = minor_faults() - before;
  EXPECT_GE(taken, 1);
  EXPECT_LT(taken, 128);
}

}  // namespace
}  // namespace tramsel::platform::memory

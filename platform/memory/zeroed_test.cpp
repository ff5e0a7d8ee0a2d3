#include "platform/memory/zeroed.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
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

TEST(ResidentFloats, StartsAsZerosWithEveryPageAlreadyPresent) {
  const std::size_t mapped = kMappedFrom / sizeof(float), large = kLargeFrom / sizeof(float);
  for (std::size_t n : {std::size_t{1}, std::size_t{100}, mapped - 1, mapped, large - 1, large, large + 1,
                        (std::size_t{3} << 20) / sizeof(float)}) {
    ResidentFloats z(n);
    ASSERT_EQ(z.size(), n);
    // Writes all over the run: left to first writes, 3 MiB would take 768 faults.
    const long before = minor_faults();
    for (std::size_t i = 0; i < n; i += 1024) z[i] = 1.0f;
    z[n - 1] = 1.0f;
    EXPECT_LT(minor_faults() - before, 8) << n;
    if (n * sizeof(float) >= kLargeFrom) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(z.data()) % kLargePage, 0u) << n;
    }
    ResidentFloats fresh(n);
    bool zero = true;
    for (std::size_t i = 0; i < n; ++i) zero = zero && fresh[i] == 0.0f;
    EXPECT_TRUE(zero) << n;
    ResidentFloats moved(std::move(z));
    EXPECT_TRUE(z.empty());
    EXPECT_EQ(moved[n - 1], 1.0f) << n;
    moved = std::move(fresh);
    EXPECT_EQ(moved[n - 1], 0.0f) << n;
  }
  ResidentFloats none(0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.data(), nullptr);
}

}  // namespace
}  // namespace tramsel::platform::memory

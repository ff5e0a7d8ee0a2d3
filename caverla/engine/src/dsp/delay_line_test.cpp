#include "caverla/engine/src/dsp/delay_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace caverla::dsp {
namespace {

// A distinct value for every write, so that a read from the wrong slot shows.
float written(std::size_t k) { return 1.0f + 0.001f * float(k % 997) + float(k % 7); }

TEST(DelayLine, TapReadsWhatTheLinearReadGivesAtTheSameDelay) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Whole and fractional delays, the limits, and delays the limits clamp.
  const std::vector<float> delays = {1.0f, 1.25f, 2.0f, 2.5f, 7.75f, 36.0f, 36.01f, 45.0f, 45.5f, 0.0f, -3.0f, 60.0f, nan};
  for (std::size_t length : {5u, 47u, 64u}) {
    DelayLine line(length);
    // Past several wraps, from every write position.
    for (std::size_t k = 0; k < 4 * length + 3; ++k) {
      line.write(written(k));
      for (float d : delays) {
        const DelayLine::Tap t = line.tap(d);
        ASSERT_NEAR(line.read_tap(t), line.read_linear(d), 1e-5f) << "length " << length << " delay " << d;
      }
    }
  }
}

TEST(WholeDelayLine, ReadsTheSampleWrittenThatManyWritesAgo) {
  for (std::size_t length : {2u, 5u, 17u, 1000u, 1024u}) {
    WholeDelayLine line(length);
    EXPECT_EQ(line.length(), length);
    for (std::size_t k = 0; k < 3 * length + 5; ++k) {
      line.write(written(k));
      for (std::size_t d = 1; d < length && d <= k + 1; ++d) {
        ASSERT_EQ(line.read(d), written(k + 1 - d)) << "length " << length << " delay " << d << " after " << k;
      }
    }
    line.clear();
    line.write(2.0f);
    EXPECT_EQ(line.read(1), 2.0f);
    if (length > 2) {
      EXPECT_EQ(line.read(2), 0.0f);
    }
  }
}

}  // namespace
}  // namespace caverla::dsp

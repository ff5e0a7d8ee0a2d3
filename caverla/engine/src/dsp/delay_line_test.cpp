#include "caverla/engine/src/dsp/delay_line.h"
#include "caverla/engine/src/dsp/zeroed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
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

// Lines in one zeroed block read as lines of their own do, and no line's
// writes reach its neighbours' slices.
TEST(ZeroedBlock, LinesInOneBlockReadAsLinesOfTheirOwnAndStayApart) {
  const std::vector<std::size_t> lengths = {5, 47, 64, 3, 1000};
  std::size_t room = 0;
  for (std::size_t n : lengths)
    room += ZeroedBlock::room(DelayLine::storage_for(n)) + ZeroedBlock::room(WholeDelayLine::storage_for(n));
  ZeroedBlock block(room);
  std::vector<DelayLine> in_block, own;
  std::vector<WholeDelayLine> whole_in_block, whole_own;
  for (std::size_t n : lengths) {
    in_block.emplace_back(n, block.take(DelayLine::storage_for(n)));
    whole_in_block.emplace_back(n, block.take(WholeDelayLine::storage_for(n)));
    own.emplace_back(n);
    whole_own.emplace_back(n);
  }
  EXPECT_THROW(block.take(1), std::logic_error);
  // Each line written past several wraps with values of its own, all in turn.
  for (std::size_t k = 0; k < 3000; ++k) {
    for (std::size_t j = 0; j < lengths.size(); ++j) {
      const float v = written(k + 101 * j);
      in_block[j].write(v), own[j].write(v);
      whole_in_block[j].write(-v), whole_own[j].write(-v);
    }
    if (k % 7 != 0) continue;
    for (std::size_t j = 0; j < lengths.size(); ++j) {
      ASSERT_EQ(in_block[j].length(), own[j].length());
      for (float d : {1.0f, 2.5f, 4.0f, 30.25f, 900.0f})
        ASSERT_EQ(in_block[j].read_cubic(d), own[j].read_cubic(d)) << j << " " << d << " " << k;
      for (std::size_t d = 1; d < whole_own[j].length(); d += 3)
        ASSERT_EQ(whole_in_block[j].read(d), whole_own[j].read(d)) << j << " " << d << " " << k;
    }
  }
  // Cleared lines read zero everywhere, and the moved ones keep their memory.
  DelayLine moved = std::move(in_block[4]);
  moved.clear();
  whole_in_block[4].clear();
  for (float d = 1.0f; d < 999.0f; d += 1.0f) ASSERT_EQ(moved.read_linear(d), 0.0f);
  for (std::size_t d = 1; d < 1000; ++d) ASSERT_EQ(whole_in_block[4].read(d), 0.0f);
  EXPECT_NE(in_block[3].read_linear(2.0f), 0.0f);
}

}  // namespace
}  // namespace caverla::dsp

#include "tonewright/engine/src/osc/fm_routing.h"

#include <gtest/gtest.h>

namespace tonewright {
namespace {

using Bytes = std::array<std::uint8_t, 8>;

TEST(OscFmRouting, SingleRowHasNoModulation) {
  const OscFmRouting r = osc_fm_routing_build(0);
  EXPECT_EQ(r.carrierMask, (Bytes{1, 1, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(r.modulatorMask, (Bytes{}));
  EXPECT_EQ(r.modulatorCount, (Bytes{}));
  EXPECT_EQ(r.order, (Bytes{0, 1, 2, 3, 4, 5, 6, 7}));
  for (const auto& row : r.matrix) EXPECT_EQ(row, (Bytes{}));
}

TEST(OscFmRouting, EdgeLayouts) {
  const OscFmRouting one = osc_fm_routing_build(1);
  EXPECT_EQ(one.modulatorCount, (Bytes{1, 0, 1, 1, 1, 1, 1, 1}));
  EXPECT_EQ(one.order, (Bytes{1, 0, 2, 3, 4, 5, 6, 7}));
  const OscFmRouting chain = osc_fm_routing_build(69);
  EXPECT_EQ(chain.carrierMask, (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(chain.order, (Bytes{7, 6, 5, 4, 3, 2, 1, 0}));
  const OscFmRouting mid = osc_fm_routing_build(41);
  EXPECT_EQ(mid.matrix[1][7], 1);
  EXPECT_EQ(mid.matrix[4][7], 1);
  EXPECT_EQ(mid.modulatorCount[7], 2);
  EXPECT_EQ(mid.matrix[7], (Bytes{1, 0, 0, 1, 0, 0, 1, 0}));
  const OscFmRouting wrapped = osc_fm_routing_build(75);
  const OscFmRouting five = osc_fm_routing_build(5);
  EXPECT_EQ(wrapped.matrix, five.matrix);
  EXPECT_EQ(wrapped.order, five.order);
  EXPECT_EQ(osc_fm_routing_build(70).carrierMask, osc_fm_routing_build(0).carrierMask);
}

TEST(OscFmRouting, EveryLayoutIsWellFormed) {
  for (int a = 0; a < kOscFmAlgorithmCount; ++a) {
    const OscFmRouting r = osc_fm_routing_build(a);
    int position[8];
    int seen = 0;
    for (int i = 0; i < 8; ++i) {
      position[r.order[i]] = i;
      seen |= 1 << r.order[i];
    }
    EXPECT_EQ(seen, 0xFF) << a;
    for (int j = 0; j < 8; ++j) {
      int count = 0;
      for (int k = 0; k < 8; ++k) {
        if (r.matrix[j][k]) {
          EXPECT_LT(position[j], position[k]) << "layout " << a;
          EXPECT_FALSE(r.carrierMask[j]) << "a carrier modulates in layout " << a;
        }
        count += r.matrix[k][j];
      }
      EXPECT_EQ(count, r.modulatorCount[j]) << a;
      EXPECT_EQ(r.modulatorMask[j], 1 - r.carrierMask[j]);
      // Every modulator reaches something.
      if (!r.carrierMask[j]) {
        int targets = 0;
        for (int k = 0; k < 8; ++k) targets += r.matrix[j][k];
        EXPECT_GT(targets, 0) << a;
      }
    }
  }
}

}  // namespace
}  // namespace tonewright

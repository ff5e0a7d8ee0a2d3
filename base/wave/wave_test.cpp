#include "base/wave/wave.h"

#include <gtest/gtest.h>

#include <vector>

namespace tramsel::base::wave {
namespace {

// "fmt " bodies as sox and ffmpeg write them.
std::vector<std::uint8_t> body(std::uint16_t tag, std::uint16_t bits, int sub_format) {
  std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(tag), static_cast<std::uint8_t>(tag >> 8), 1, 0,
                                 0x80, 0xBB, 0, 0, 0, 0xEE, 2, 0, 4, 0, static_cast<std::uint8_t>(bits), 0};
  if (sub_format >= 0) {
    const std::uint8_t extension[] = {22, 0, static_cast<std::uint8_t>(bits), 0, 4, 0, 0, 0,
                                      static_cast<std::uint8_t>(sub_format), 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0,
                                      0, 0xAA, 0, 0x38, 0x9B, 0x71};
    for (std::uint8_t x : extension) b.push_back(x);
  }
  return b;
}

TEST(WaveFormat, ExtensibleHeadersSayIntegerOrFloatInTheirSubFormat) {
  EXPECT_EQ(sample_format(body(kPcm, 16, -1)), kPcm);
  EXPECT_EQ(sample_format(body(kFloat, 32, -1)), kFloat);
  EXPECT_EQ(sample_format(body(kExtensible, 32, 1)), kPcm);    // sox -b 32, ffmpeg pcm_s32le
  EXPECT_EQ(sample_format(body(kExtensible, 32, 3)), kFloat);  // ffmpeg pcm_f32le
  EXPECT_EQ(sample_format(body(kExtensible, 24, 1)), kPcm);
  EXPECT_EQ(sample_format(body(kExtensible, 32, 6)), 6);       // A-law in an extensible header
  std::vector<std::uint8_t> cut = body(kExtensible, 32, 3);
  cut.resize(30);
  EXPECT_EQ(sample_format(cut), kExtensible);
  EXPECT_EQ(sample_format({}), 0);
}

}  // namespace
}  // namespace tramsel::base::wave

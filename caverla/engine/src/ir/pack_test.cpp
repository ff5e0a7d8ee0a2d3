#include "caverla/engine/src/ir/pack.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>
#include <vector>

#include "caverla/engine/src/ir/flac.h"

namespace caverla::ir {
namespace {

TEST(FactoryPack, HoldsTheNamedEntriesInOrder) {
  const IrPack* pack = factory_pack();
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->entry_count(), 167u);
  EXPECT_EQ(pack->entry(0)->name, "1. Hall");
  EXPECT_EQ(pack->entry(166)->name, "jhs reverb decay 3.00 verb 3.00 eq max");
  EXPECT_FALSE(pack->entry(167).has_value());
  EXPECT_EQ(pack->categories(),
            (std::vector<std::string>{"Halls & Churches", "Plates", "Springs", "Chambers", "Rooms & Studios",
                                      "Rooms (MIT)", "Tunnels & Sewers", "Outdoors", "Gated & Reverse", "Ambience"}));
  EXPECT_EQ(pack->find("concert hall"), 3u);
  EXPECT_EQ(pack->find("Concert Hall"), 3u);
  // Exact pass first: "ORCH_concert hall" differs from entry 3 only in more than case.
  EXPECT_EQ(pack->find("ORCH_concert hall"), 18u);
  EXPECT_FALSE(pack->find("no such room").has_value());
  EXPECT_EQ(pack->entry(24)->category, 1u);
  EXPECT_EQ(pack->entry(166)->category, 9u);
}

TEST(FactoryPack, FollowsTheImageLayout) {
  const auto image = factory_pack()->image();
  auto u32 = [&](std::size_t at) { return std::uint32_t(image[at]) | std::uint32_t(image[at + 1]) << 8 |
                                          std::uint32_t(image[at + 2]) << 16 | std::uint32_t(image[at + 3]) << 24; };
  EXPECT_EQ(std::memcmp(image.data(), "TULVEX1", 8), 0);
  EXPECT_EQ(u32(8), 1u);
  EXPECT_EQ(u32(12), 167u);
  EXPECT_EQ(u32(16), 10u);
  EXPECT_EQ(u32(20), 64u);
  EXPECT_EQ(u32(24), 4072u);
  EXPECT_EQ(u32(28), 4112u);
  // The string pool (3789 bytes) ends where the first impulse begins; the
  // impulses then follow each other with no gap, to the end of the image.
  std::size_t expected = 7901;
  for (std::uint32_t i = 0; i < 167; ++i) {
    const auto e = factory_pack()->entry(i);
    ASSERT_EQ(std::size_t(e->data.data() - image.data()), expected) << i;
    expected += e->data.size();
  }
  EXPECT_EQ(expected, image.size());
}

TEST(FactoryPack, EveryEntryDecodesToItsChannelsAndFrames) {
  const IrPack* pack = factory_pack();
  ASSERT_NE(pack, nullptr);
  int mono = 0;
  for (std::uint32_t i = 0; i < pack->entry_count(); ++i) {
    const auto e = pack->entry(i);
    ASSERT_TRUE(e.has_value()) << i;
    auto decoded = decode_flac(e->data);
    ASSERT_TRUE(std::holds_alternative<DecodedFlac>(decoded)) << e->name << ": " << std::get<FlacError>(decoded).message;
    const auto& d = std::get<DecodedFlac>(decoded);
    EXPECT_EQ(d.sample_rate, 48000u);
    EXPECT_EQ(d.bits_per_sample, 16u);
    ASSERT_EQ(d.channels.size(), e->channels) << e->name;
    EXPECT_EQ(d.channels[0].size(), e->frames) << e->name;
    EXPECT_GE(e->frames, 4640u);
    EXPECT_LE(e->frames, 288000u);
    mono += e->channels == 1;
  }
  EXPECT_EQ(mono, 78);
}

TEST(FactoryPack, TheReferenceDecoderAgreesWithOurs) {
  if (std::system("command -v flac >/dev/null 2>&1") != 0) GTEST_SKIP() << "the reference decoder is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("caverla_pack_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (std::uint32_t index : {0u, 44u, 103u, 166u}) {
    const auto e = factory_pack()->entry(index);
    const auto flac = dir / "entry.flac", raw = dir / "entry.raw";
    std::filesystem::remove(raw);
    std::ofstream(flac, std::ios::binary).write(reinterpret_cast<const char*>(e->data.data()), std::streamsize(e->data.size()));
    ASSERT_EQ(std::system(("flac -s -d --force-raw-format --endian=little --sign=signed -o " + raw.string() + " " +
                           flac.string() + " 2>/dev/null").c_str()), 0) << e->name;
    std::ifstream in(raw, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    const auto ours = std::get<DecodedFlac>(decode_flac(e->data));
    ASSERT_EQ(bytes.size(), std::size_t(e->frames) * e->channels * 2) << e->name;
    for (std::size_t i = 0; i < e->frames; ++i) {
      for (std::size_t c = 0; c < e->channels; ++c) {
        const std::size_t at = 2 * (i * e->channels + c);
        const auto want = std::int16_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
        ASSERT_EQ(ours.channels[c][i], want) << e->name << " frame " << i;
      }
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(DecodeFlac, DamagedStreamsFailWithASentenceAndNeverCrash) {
  // The shortest impulse of the pack, damaged in many ways.
  const IrPack* pack = factory_pack();
  std::uint32_t shortest = 0;
  for (std::uint32_t i = 0; i < pack->entry_count(); ++i) {
    if (pack->entry(i)->data.size() < pack->entry(shortest)->data.size()) shortest = i;
  }
  const auto data = pack->entry(shortest)->data;
  const std::vector<std::uint8_t> good(data.begin(), data.end());
  std::uint32_t state = 12345;
  auto next = [&] { return state = state * 1664525u + 1013904223u; };
  int refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bad = good;
    const int flips = 1 + int(next() % 4);
    for (int f = 0; f < flips; ++f) bad[next() % bad.size()] ^= std::uint8_t(1u << (next() % 8));
    if (round % 5 == 0) bad.resize(next() % bad.size());
    auto result = decode_flac(bad);
    if (auto* error = std::get_if<FlacError>(&result)) {
      ++refused;
      EXPECT_TRUE(error->message == "not a FLAC stream" || error->message.rfind("FLAC: ", 0) == 0) << error->message;
    }
  }
  EXPECT_GT(refused, 200);  // the CRCs catch nearly every flipped bit
}

std::vector<std::uint8_t> tiny_pack() {
  // One entry "Ab" of 3 data bytes, one category "C".
  std::vector<std::uint8_t> b(64 + 24 + 4, 0);
  std::memcpy(b.data(), "TULVEX1", 8);
  auto put32 = [&](std::size_t at, std::uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i)); };
  put32(8, 1), put32(12, 1), put32(16, 1), put32(20, 64), put32(24, 88), put32(28, 92);
  put32(64, 1), put32(68, 2), put32(72, 95), put32(76, 3);
  b[88] = 0, b[90] = 1;
  for (char c : std::string("CAbxyz")) b.push_back(std::uint8_t(c));
  return b;
}

TEST(IrPack, OpensAndBoundsEveryRead) {
  auto image = tiny_pack();
  auto opened = IrPack::open(image);
  ASSERT_TRUE(std::holds_alternative<IrPack>(opened));
  const IrPack& pack = std::get<IrPack>(opened);
  EXPECT_EQ(pack.entry(0)->name, "Ab");
  EXPECT_EQ(pack.entry(0)->data.size(), 3u);
  EXPECT_EQ(pack.categories(), std::vector<std::string>{"C"});
  EXPECT_EQ(pack.find("AB"), 0u);

  auto beyond = image;
  beyond[76] = 4;  // data runs one byte past the end
  EXPECT_FALSE(std::get<IrPack>(IrPack::open(beyond)).entry(0).has_value());
  auto bad_name = image;
  bad_name[93] = 0xFF;  // not UTF-8
  EXPECT_EQ(std::get<IrPack>(IrPack::open(bad_name)).entry(0)->name, "");
  auto many_categories = image;
  many_categories[16] = 0xFF, many_categories[17] = 0xFF, many_categories[18] = 0xFF;
  // 16 million claimed, two records fit before the end of the 98-byte image.
  EXPECT_EQ(std::get<IrPack>(IrPack::open(many_categories)).categories().size(), 2u);
  auto many = image;
  many[12] = 200;  // a count beyond the table: the records outside are absent
  EXPECT_FALSE(std::get<IrPack>(IrPack::open(many)).entry(5).has_value());
  EXPECT_FALSE(std::get<IrPack>(IrPack::open(many)).find("zz").has_value());

  // Any damage to the tables reads as absent entries or empty names.
  std::uint32_t state = 99;
  for (int round = 0; round < 2000; ++round) {
    auto bad = image;
    for (int f = 0; f < 3; ++f) {
      state = state * 1664525u + 1013904223u;
      bad[8 + (state >> 8) % (bad.size() - 8)] = std::uint8_t(state >> 24);
    }
    auto opened_bad = IrPack::open(bad);
    if (auto* p = std::get_if<IrPack>(&opened_bad)) {
      for (std::uint32_t i = 0; i < 3; ++i) (void)p->entry(i);
      (void)p->find("Ab");
      EXPECT_LE(p->categories().size(), bad.size() / 4);
    }
  }

  auto error = [](const std::vector<std::uint8_t>& b) {
    auto r = IrPack::open(b);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("opened");
  };
  EXPECT_EQ(error(std::vector<std::uint8_t>(63, 0)), "not an IR pack");
  auto v2 = image;
  v2[8] = 2;
  EXPECT_EQ(error(v2), "IR pack version 2 is not supported");
}

}  // namespace
}  // namespace caverla::ir

#include "caverla/engine/src/ir/flac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "caverla/engine/src/ir/qelir.h"
#include "caverla/engine/src/ir/resample.h"
#include "caverla/engine/src/ir/wav.h"

namespace caverla::ir {
namespace {

namespace fs = std::filesystem;

std::vector<std::uint8_t> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void write_file(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

class ReferenceFlac : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v flac >/dev/null 2>&1") != 0) GTEST_SKIP() << "the reference encoder is not installed";
    dir_ = fs::temp_directory_path() / ("caverla_flac_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  // Interleaved little-endian samples of a decaying noisy chord, so that
  // every predictor and residual path of the encoder gets exercised.
  std::vector<std::uint8_t> raw_signal(unsigned channels, unsigned bits, std::size_t frames) {
    std::mt19937 rng(bits * 31 + channels);
    std::normal_distribution<double> n(0.0, 1.0);
    const double full = std::ldexp(1.0, int(bits) - 1) - 1;
    std::vector<std::uint8_t> raw;
    for (std::size_t i = 0; i < frames; ++i) {
      for (unsigned c = 0; c < channels; ++c) {
        double v = 0.6 * std::sin(0.013 * double(i) * (c + 1)) * std::exp(-double(i) / 30000.0) +
                   0.05 * n(rng) + (i % 9000 < 3 ? 0.3 : 0.0);
        if (c == 1 && i > frames / 2) v = 0.0;  // long silence: constant subframes
        auto s = static_cast<std::int64_t>(std::clamp(v, -1.0, 1.0) * full);
        for (unsigned b = 0; b < bits / 8; ++b) raw.push_back(std::uint8_t(std::uint64_t(s) >> (8 * b)));
      }
    }
    return raw;
  }

  fs::path dir_;
};

TEST_F(ReferenceFlac, DecodesSampleExactAgainstTheReferenceDecoder) {
  struct Case {
    unsigned channels, bits, level;
    const char* extra;
  } cases[] = {{1, 16, 0, ""}, {2, 16, 5, ""}, {2, 16, 8, ""}, {2, 24, 8, ""}, {1, 8, 5, ""},
               {6, 16, 5, ""}, {2, 24, 3, "--blocksize=1152"}, {2, 16, 8, "-A 'tukey(0.5)' --lax -l 32"},
               {1, 16, 8, "--blocksize=256"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.channels) + " ch " + std::to_string(k.bits) + " bit -" + std::to_string(k.level) + " " + k.extra);
    const fs::path raw = dir_ / "in.raw", flac = dir_ / "in.flac", back = dir_ / "back.raw";
    fs::remove(flac);
    fs::remove(back);
    write_file(raw, raw_signal(k.channels, k.bits, 70001));
    const std::string format = " --force-raw-format --endian=little --sign=signed --channels=" +
                               std::to_string(k.channels) + " --bps=" + std::to_string(k.bits) +
                               " --sample-rate=48000 ";
    ASSERT_EQ(std::system(("flac -s -" + std::to_string(k.level) + " " + k.extra + format + "-o " + flac.string() +
                           " " + raw.string()).c_str()), 0);
    ASSERT_EQ(std::system(("flac -s -d --force-raw-format --endian=little --sign=signed -o " + back.string() +
                           " " + flac.string()).c_str()), 0);
    const auto decoded = decode_flac(read_file(flac));
    ASSERT_TRUE(std::holds_alternative<DecodedFlac>(decoded)) << std::get<FlacError>(decoded).message;
    const auto& d = std::get<DecodedFlac>(decoded);
    EXPECT_EQ(d.sample_rate, 48000u);
    EXPECT_EQ(d.bits_per_sample, k.bits);
    ASSERT_EQ(d.channels.size(), k.channels);
    const auto reference = read_file(back);
    const std::size_t bytes = k.bits / 8, frames = reference.size() / (bytes * k.channels);
    ASSERT_EQ(d.channels[0].size(), frames);
    for (std::size_t i = 0; i < frames; ++i) {
      for (unsigned c = 0; c < k.channels; ++c) {
        std::uint32_t u = 0;
        for (unsigned b = 0; b < bytes; ++b) u |= std::uint32_t(reference[(i * k.channels + c) * bytes + b]) << (8 * b);
        const int shift = 32 - int(k.bits);
        const std::int32_t want = std::int32_t(u << shift) >> shift;
        ASSERT_EQ(d.channels[c][i], want) << "frame " << i << " channel " << c;
      }
    }
  }
}

TEST_F(ReferenceFlac, DamagedStreamsGiveTheirSentences) {
  const fs::path raw = dir_ / "in.raw", flac = dir_ / "in.flac";
  write_file(raw, raw_signal(2, 16, 20000));
  ASSERT_EQ(std::system(("flac -s -5 --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
                         "--sample-rate=48000 -o " + flac.string() + " " + raw.string()).c_str()), 0);
  const auto good = read_file(flac);
  auto message = [](std::vector<std::uint8_t> bytes) {
    auto r = decode_flac(bytes);
    return std::holds_alternative<FlacError>(r) ? std::get<FlacError>(r).message : std::string("decoded");
  };
  ASSERT_EQ(message(good), "decoded");
  EXPECT_EQ(message({good.begin(), good.begin() + 41}), "not a FLAC stream");
  auto wrong_magic = good;
  wrong_magic[0] = 'F';
  EXPECT_EQ(message(wrong_magic), "not a FLAC stream");
  // The end of the metadata: every frame lies behind it.
  std::size_t offset = 4;
  while (true) {
    const bool last = good[offset] & 0x80;
    offset += 4 + (std::size_t(good[offset + 1]) << 16 | std::size_t(good[offset + 2]) << 8 | good[offset + 3]);
    if (last) break;
  }
  auto truncated = good;
  truncated.resize(offset + 3000);
  const std::string cut = message(truncated);
  EXPECT_TRUE(cut == "FLAC: the file ends in the middle of a field" || cut == "FLAC: the file ends inside a unary code") << cut;
  auto flipped = good;
  flipped[offset + 2000] ^= 0x10;
  EXPECT_EQ(message(flipped).rfind("FLAC: ", 0), 0u);
  auto header = good;
  header[offset + 2] ^= 0x01;  // the sample rate code: caught by the header CRC
  const std::string header_error = message(header);
  EXPECT_EQ(header_error.rfind("FLAC: header CRC mismatch (", 0), 0u) << header_error;
  auto lost = good;
  lost[offset] = 0x00;
  EXPECT_EQ(message(lost), "FLAC: lost frame sync");
  auto block_past_end = good;
  block_past_end[5] = 0x7F;
  EXPECT_EQ(message(block_past_end), "FLAC: a metadata block runs past the end");
  // With no total stated, two stray bytes after the last frame are a frame
  // without sync; one is ignored.
  auto stray = good;
  stray[8 + 13] &= 0xF0;
  std::fill(stray.begin() + 8 + 14, stray.begin() + 8 + 18, 0);
  EXPECT_EQ(message(stray), "decoded");
  stray.push_back(0);
  EXPECT_EQ(message(stray), "decoded");
  stray.push_back(0);
  EXPECT_EQ(message(stray), "FLAC: lost frame sync");
  // A stream longer than the cap is decoded up to it and no further.
  const auto whole = std::get<DecodedFlac>(decode_flac(good));
  auto capped = decode_flac(good, 10000);
  ASSERT_TRUE(std::holds_alternative<DecodedFlac>(capped)) << std::get<FlacError>(capped).message;
  for (unsigned c = 0; c < 2; ++c) {
    const auto& channel = std::get<DecodedFlac>(capped).channels[c];
    EXPECT_EQ(channel, std::vector<std::int32_t>(whole.channels[c].begin(), whole.channels[c].begin() + 10000));
  }
}

// 32-bit stereo (what sox -b 32 writes) through the reference encoder, which
// codes some frames as mid/side or left/side with a 33-bit side channel; and
// the same file after a tagger put an ID3v2 tag in front of it.
TEST_F(ReferenceFlac, ThirtyTwoBitStereoAndAnId3TagInFront) {
  const fs::path wav = dir_ / "in.wav", flac = dir_ / "in.flac", back = dir_ / "back.raw", ana = dir_ / "in.ana";
  ASSERT_EQ(std::system(("sox -n -r 48000 -c 2 -b 32 -e signed-integer " + wav.string() +
                         " synth 1 sine 440 sine 443 vol 0.9 2>&1").c_str()), 0) << "the Debian package sox";
  ASSERT_EQ(std::system(("flac -s -8 -o " + flac.string() + " " + wav.string() + " 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("flac -s -a -o " + ana.string() + " " + flac.string()).c_str()), 0);
  const auto analysis = read_file(ana);
  const std::string text(analysis.begin(), analysis.end());
  EXPECT_NE(text.find("_SIDE"), std::string::npos) << "no frame has a side channel";
  ASSERT_EQ(std::system(("flac -s -d --force-raw-format --endian=little --sign=signed -o " + back.string() + " " +
                         flac.string()).c_str()), 0);
  const auto reference = read_file(back);
  const auto check = [&](const std::vector<std::uint8_t>& bytes) {
    const auto decoded = decode_flac(bytes);
    ASSERT_TRUE(std::holds_alternative<DecodedFlac>(decoded)) << std::get<FlacError>(decoded).message;
    const auto& d = std::get<DecodedFlac>(decoded);
    EXPECT_EQ(d.bits_per_sample, 32u);
    ASSERT_EQ(d.channels.size(), 2u);
    ASSERT_EQ(d.channels[0].size(), reference.size() / 8);
    for (std::size_t i = 0; i < reference.size() / 8; ++i) {
      for (unsigned c = 0; c < 2; ++c) {
        std::int32_t want;
        std::memcpy(&want, reference.data() + (i * 2 + c) * 4, 4);
        ASSERT_EQ(d.channels[c][i], want) << "frame " << i << " channel " << c;
      }
    }
  };
  check(read_file(flac));
  ASSERT_EQ(std::system(("id3v2 -t Hall -a Someone " + flac.string()).c_str()), 0) << "the Debian package id3v2";
  const auto tagged = read_file(flac);
  ASSERT_EQ(std::string(tagged.begin(), tagged.begin() + 3), "ID3");
  check(tagged);
}

TEST(FlacBitReader, ReadsFieldsAndBoundsUnaryRuns) {
  const std::vector<std::uint8_t> bytes = {0b10110010, 0b00000001, 0xFF};
  FlacBitReader r(bytes);
  EXPECT_EQ(r.read_bits(3), 0b101u);
  EXPECT_EQ(r.read_signed(3), -4);  // 100
  EXPECT_EQ(r.read_unary(), 0u);    // the 1 right away
  EXPECT_EQ(r.read_unary(), 8u);    // one zero ending byte one, seven more, then the 1
  EXPECT_EQ(r.read_signed(0), 0);
  EXPECT_EQ(r.read_bits(8), 0xFFu);
  EXPECT_EQ(r.read_bits(1), 0u);
  EXPECT_EQ(r.error, "FLAC: the file ends in the middle of a field");

  const std::vector<std::uint8_t> zeros(4, 0);
  FlacBitReader z(zeros);
  z.read_unary();
  EXPECT_EQ(z.error, "FLAC: the file ends inside a unary code");

  std::vector<std::uint8_t> run(16777216 / 8 + 2, 0);
  run[16777216 / 8] = 0x80;  // exactly 16,777,216 zeros, then the 1: accepted
  FlacBitReader ok(run);
  EXPECT_EQ(ok.read_unary(), 16777216u);
  EXPECT_FALSE(ok.failed());
  run[16777216 / 8] = 0x40;  // one zero more
  FlacBitReader bad(run);
  bad.read_unary();
  EXPECT_EQ(bad.error, "FLAC: an implausible unary run (corrupt frame)");
}

TEST(FlacRestore, PredictorsWrapAndAcceptANegativeShift) {
  std::vector<std::int32_t> s = {5, 7, 1, 1, 1};
  restore_fixed(s, 2);  // s[i] += 2 s[i-1] - s[i-2]
  EXPECT_EQ(s, (std::vector<std::int32_t>{5, 7, 10, 14, 19}));
  std::vector<std::int32_t> lpc = {4, 0, 0};
  restore_lpc(lpc, {3}, -1);  // prediction = (3 * previous) << 1
  EXPECT_EQ(lpc, (std::vector<std::int32_t>{4, 24, 144}));
  std::vector<std::int32_t> big = {0x7FFFFFFF, 1};
  restore_fixed(big, 1);
  EXPECT_EQ(big[1], std::int32_t(0x80000000u));
}

std::vector<std::uint8_t> qelir_header(std::uint16_t version, float rate, std::uint32_t payload) {
  std::vector<std::uint8_t> b(32, 0);
  const char magic[] = "QELIR1";
  std::copy(magic, magic + 6, b.begin());
  b[8] = std::uint8_t(version), b[9] = std::uint8_t(version >> 8);
  std::uint32_t bits;
  std::memcpy(&bits, &rate, 4);
  for (int i = 0; i < 4; ++i) b[12 + i] = std::uint8_t(bits >> (8 * i)), b[20 + i] = std::uint8_t(payload >> (8 * i));
  return b;
}

TEST(Qelir, HeaderErrors) {
  auto error = [](const std::vector<std::uint8_t>& b) {
    auto r = read_qelir(b);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("read");
  };
  EXPECT_EQ(error(std::vector<std::uint8_t>(31, 0)), "not a .qelir file");
  EXPECT_EQ(error(std::vector<std::uint8_t>(64, 0)), "not a .qelir file");
  EXPECT_EQ(error(qelir_header(2, 48000, 0)), ".qelir version 2 is not supported");
  EXPECT_EQ(error(qelir_header(1, 48000, 100)), ".qelir is truncated");
  EXPECT_EQ(error(qelir_header(1, 48000, 0xFFFFFFFFu)), ".qelir is truncated");
  auto nothing = qelir_header(1, 44100, 50);
  nothing.resize(82, 0);
  EXPECT_EQ(error(nothing), "not a FLAC stream");
}

TEST(Resample, LinearInterpolationLengthsAndValues) {
  const std::vector<float> x = {0, 2, 4, 6};
  EXPECT_EQ(resample_linear(x, 48000, 96000), (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 6}));
  EXPECT_EQ(resample_linear({0, 1, 2, 3, 4}, 96000, 48000), (std::vector<float>{0, 2, 4}));
  EXPECT_EQ(resample_linear(x, 48000, 48000), x);
  EXPECT_TRUE(resample_linear(x, 0, 48000).empty());
  EXPECT_TRUE(resample_linear({}, 44100, 48000).empty());
  EXPECT_EQ(resample_linear(x, 44100, 48000).size(), 5u);
}

std::vector<std::uint8_t> wav(std::uint16_t format, std::uint16_t channels, std::uint16_t bits,
                              const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> b;
  auto put = [&](std::uint32_t v, int n) { for (int i = 0; i < n; ++i) b.push_back(std::uint8_t(v >> (8 * i))); };
  auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(t[i])); };
  tag("RIFF"); put(36 + std::uint32_t(data.size()), 4); tag("WAVE");
  tag("fmt "); put(16, 4); put(format, 2); put(channels, 2); put(44100, 4);
  put(44100u * channels * bits / 8, 4); put(channels * bits / 8, 2); put(bits, 2);
  tag("data"); put(std::uint32_t(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(Wav, ReadsIntegerAndFloatSamples) {
  struct Case {
    std::uint16_t format, bits;
    std::vector<std::uint8_t> data;
    std::vector<float> want;
  } cases[] = {
      {1, 16, {0x00, 0x40, 0x00, 0x80}, {0.5f, -1.0f}},
      {1, 24, {0x00, 0x00, 0x40, 0x00, 0x00, 0xC0}, {0.5f, -0.5f}},
      {1, 32, {0, 0, 0, 0x40, 0, 0, 0, 0x80}, {0.5f, -1.0f}},
      {3, 32, {0, 0, 0, 0x3F, 0, 0, 0xC0, 0x7F}, {0.5f, 0.0f}},  // a NaN sample reads as silence
  };
  for (const Case& k : cases) {
    auto r = read_wav(wav(k.format, 1, k.bits, k.data));
    ASSERT_TRUE(std::holds_alternative<DecodedIr>(r)) << std::get<std::string>(r);
    const auto& d = std::get<DecodedIr>(r);
    EXPECT_EQ(d.rate, 44100.0f);
    EXPECT_EQ(d.channels, std::vector<std::vector<float>>{k.want}) << k.bits;
  }
  auto stereo = std::get<DecodedIr>(read_wav(wav(1, 2, 16, {0x00, 0x40, 0x00, 0xC0})));
  EXPECT_EQ(stereo.channels, (std::vector<std::vector<float>>{{0.5f}, {-0.5f}}));
}

TEST(Wav, RefusesWhatItCannotRead) {
  auto error = [](const std::vector<std::uint8_t>& b) {
    auto r = read_wav(b);
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : std::string("read");
  };
  EXPECT_EQ(error({'R', 'I', 'F', 'F'}), "not a WAV file");
  EXPECT_EQ(error(wav(1, 1, 8, {1, 2})), "WAV: only 16, 24 and 32-bit PCM and 32-bit float samples are supported");
  auto no_data = wav(1, 1, 16, {});
  no_data.resize(36);
  EXPECT_EQ(error(no_data), "WAV: no data chunk");
  auto huge = wav(1, 1, 16, {1, 2, 3, 4});
  huge[40] = huge[41] = huge[42] = huge[43] = 0xFF;  // data size beyond the file: only what is there
  EXPECT_EQ(std::get<DecodedIr>(read_wav(huge)).channels[0].size(), 2u);
}

}  // namespace
}  // namespace caverla::ir

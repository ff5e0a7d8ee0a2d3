#include "caverla/engine/src/ir/impulse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "caverla/engine/src/ir/pack.h"
#include "caverla/engine/src/ir/player.h"
#include "caverla/engine/src/ir/wav.h"
#include "tonewright/engine/src/fx/testing/allocation_counter.h"
#include "tonewright/engine/src/fx/testing/measure.h"

namespace caverla::ir {
namespace {

namespace fs = std::filesystem;

std::string error_of(std::string_view reference) {
  auto r = load_ir_ref(reference);
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "loaded " + std::get<DecodedIr>(r).name;
}

TEST(LoadIrRef, RefusesMalformedReferencesNamingThemWhole) {
  const std::pair<const char*, const char*> cases[] = {
      {"fac", "not an impulse reference: fac"},
      {"", "not an impulse reference: "},
      {"http://x", "not an impulse reference: http://x"},
      {"factory:", "not a factory reference: factory:"},
      {"user:", "not a user reference: user:"},
      {"user:../x", "not a user reference: user:../x"},
      {"user:a..b", "not a user reference: user:a..b"},
      {"user:/etc/passwd", "not a user reference: user:/etc/passwd"},
      {"user:\\share\\x", "not a user reference: user:\\share\\x"},
      {"user:C:x.qelir", "not a user reference: user:C:x.qelir"},
      {"factory:no such room", "no impulse response called \u201cno such room\u201d"},
      {"factory:167", "no impulse response called \u201c167\u201d"},
      {"factory:+", "no impulse response called \u201c+\u201d"},
      {"factory:99999999999999999999", "no impulse response called \u201c99999999999999999999\u201d"},
  };
  for (const auto& [reference, message] : cases) EXPECT_EQ(error_of(reference), message) << reference;
}

TEST(LoadIrRef, FindsFactoryImpulsesByNameCaseOrIndex) {
  EXPECT_EQ(error_of("factory:Concert Hall"), "loaded Concert Hall");
  EXPECT_EQ(error_of("factory:CONCERT HALL"), "loaded Concert Hall");
  EXPECT_EQ(error_of("factory:3"), "loaded Concert Hall");
  EXPECT_EQ(error_of("factory:+166"), "loaded jhs reverb decay 3.00 verb 3.00 eq max");
  auto hall = std::get<DecodedIr>(load_ir_ref("factory:1. Hall"));
  EXPECT_EQ(hall.rate, 48000.0f);
  const auto entry = factory_pack()->entry(0);
  ASSERT_EQ(hall.channels.size(), entry->channels);
  EXPECT_EQ(hall.channels[0].size(), entry->frames);
  float peak = 0.0f;
  for (float v : hall.channels[0]) peak = std::max(peak, std::fabs(v));
  EXPECT_GT(peak, 0.5f);
  EXPECT_LE(peak, 1.0f);
}

class UserImpulses : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("caverla_ir_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "ir" / "sub");
    setenv("CAVERLA_DATA_DIR", root_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("CAVERLA_DATA_DIR");
    fs::remove_all(root_);
  }
  static void write(const fs::path& p, const std::vector<std::uint8_t>& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
  }
  // A ".qelir" around the FLAC stream of a pack entry.
  static std::vector<std::uint8_t> qelir(float rate) {
    const auto entry = factory_pack()->entry(44);
    const auto n = static_cast<std::uint32_t>(entry->data.size());
    std::vector<std::uint8_t> b(32 + n, 0);
    std::memcpy(b.data(), "QELIR1", 6);
    b[8] = 1;
    std::memcpy(b.data() + 12, &rate, 4);
    std::memcpy(b.data() + 20, &n, 4);
    std::memcpy(b.data() + 32, entry->data.data(), n);
    return b;
  }
  fs::path root_;
};

TEST_F(UserImpulses, ReadsQelirAndWavFilesInsideTheFolder) {
  write(root_ / "ir" / "sub" / "Spring.qelir", qelir(44100.0f));
  auto spring = load_ir_ref("user:sub\\Spring");
  ASSERT_TRUE(std::holds_alternative<DecodedIr>(spring)) << std::get<std::string>(spring);
  EXPECT_EQ(std::get<DecodedIr>(spring).name, "Spring");
  EXPECT_EQ(std::get<DecodedIr>(spring).rate, 44100.0f);
  EXPECT_EQ(std::get<DecodedIr>(spring).channels[0].size(), factory_pack()->entry(44)->frames);

  std::vector<std::uint8_t> w = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0,
                                 1, 0, 1, 0, 0x80, 0xBB, 0, 0, 0, 0x77, 1, 0, 2, 0, 16, 0,
                                 'd', 'a', 't', 'a', 4, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0};
  write(root_ / "ir" / "clap.wav", w);
  auto clap = load_ir_ref("user:clap.wav");
  ASSERT_TRUE(std::holds_alternative<DecodedIr>(clap)) << std::get<std::string>(clap);
  EXPECT_EQ(std::get<DecodedIr>(clap).channels[0], (std::vector<float>{0.5f, -0.5f}));

  write(root_ / "ir" / "notes.txt", {'h', 'i'});
  EXPECT_EQ(error_of("user:notes.txt"), "not a .qelir file");
  EXPECT_EQ(error_of("user:missing").rfind("cannot read " + (root_ / "ir" / "missing.qelir").string() + ": ", 0), 0u);
}

// Files as sox and ffmpeg write them: 32-bit integers in an extensible
// header, a file with no samples, and ffmpeg's 64-bit RF64 form.
TEST_F(UserImpulses, WavFilesAsSoxAndFfmpegWriteThem) {
  const fs::path ir = root_ / "ir";
  const std::string sox = "sox -n -r 48000 -c 2 ", ffmpeg = "ffmpeg -nostdin -loglevel error -f lavfi -i "
                                                          "'aevalsrc=0.5*sin(2*PI*1000*t):s=48000:d=0.05' -y ";
  const std::string commands[] = {
      sox + "-b 32 -e signed-integer '" + (ir / "s32.wav").string() + "' synth 0.05 sine 1000 vol 0.5",
      ffmpeg + "-c:a pcm_s32le '" + (ir / "ff32.wav").string() + "'",
      sox + "-b 16 '" + (ir / "empty.wav").string() + "' trim 0 0",
      ffmpeg + "-rf64 always -c:a pcm_s16le '" + (ir / "long.wav").string() + "'",
  };
  for (const std::string& c : commands) ASSERT_EQ(std::system((c + " 2>&1").c_str()), 0) << c;
  for (const char* name : {"user:s32.wav", "user:ff32.wav"}) {
    auto read = load_ir_ref(name);
    ASSERT_TRUE(std::holds_alternative<DecodedIr>(read)) << name << ": " << std::get<std::string>(read);
    float peak = 0.0f;
    for (float v : std::get<DecodedIr>(read).channels[0]) peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(peak, 0.5f, 0.01f) << name;
  }
  EXPECT_EQ(error_of("user:empty.wav"), "the file holds no samples");
  EXPECT_EQ(error_of("user:long.wav"), "WAV: the RF64 form of WAV is not supported");
}

// A file longer than a piece decodes piece by piece as read_wav decodes it
// whole, a header past the first piece (a large chunk before the samples)
// included; a read that fails says so.
TEST_F(UserImpulses, WavFilesReadInPiecesAsWhole) {
  auto wav = [](std::size_t frames, std::size_t padding) {
    std::vector<std::uint8_t> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    auto put32 = [&b](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
    };
    if (padding > 0) {
      b.insert(b.end(), {'L', 'I', 'S', 'T'});
      put32(std::uint32_t(padding));
      b.resize(b.size() + padding, 7);
    }
    b.insert(b.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x80, 0xBB, 0, 0, 0, 0x65, 4, 0, 6, 0, 24, 0});
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put32(std::uint32_t(frames * 6));
    for (std::size_t i = 0; i < 6 * frames; ++i) b.push_back(std::uint8_t(i * 7919 >> 3));
    return b;
  };
  for (std::size_t padding : {std::size_t{0}, std::size_t{70000}}) {
    const std::vector<std::uint8_t> bytes = wav(40001, padding);
    write(root_ / "ir" / "long.wav", bytes);
    auto read = load_ir_ref("user:long.wav");
    ASSERT_TRUE(std::holds_alternative<DecodedIr>(read)) << std::get<std::string>(read);
    auto whole = read_wav(bytes);
    ASSERT_TRUE(std::holds_alternative<DecodedIr>(whole));
    EXPECT_EQ(std::get<DecodedIr>(read).channels, std::get<DecodedIr>(whole).channels) << padding;
    EXPECT_EQ(std::get<DecodedIr>(read).channels[1].size(), 40001u);
  }
  const std::vector<std::uint8_t> bytes = wav(40001, 0);
  int reads = 0;
  auto failing = read_wav_pieces(bytes.size(), [&](std::uint8_t* to, std::uint64_t at, std::size_t n) {
    if (++reads > 2) return false;
    std::memcpy(to, bytes.data() + at, n);
    return true;
  });
  ASSERT_TRUE(std::holds_alternative<WavNeedsWholeFile>(failing));
  EXPECT_TRUE(std::get<WavNeedsWholeFile>(failing).failed);
}

TEST_F(UserImpulses, ALinkLeadingOutOfTheFolderIsRefused) {
  write(root_ / "outside.qelir", qelir(48000.0f));
  fs::create_symlink(root_ / "outside.qelir", root_ / "ir" / "escape.qelir");
  fs::create_directory_symlink(root_, root_ / "ir" / "up");
  EXPECT_EQ(error_of("user:escape"), "not a user reference: user:escape");
  EXPECT_EQ(error_of("user:up/outside"), "not a user reference: user:up/outside");
}

IrParams shaping(float start, float length, float fade, bool reverse) {
  IrParams p;
  p.start = start, p.length = length, p.fade = fade, p.reverse = reverse;
  return p;
}

TEST(ShapeIr, TrimsFadesAndReverses) {
  std::vector<float> ramp(1000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i + 1);
  const std::vector<std::vector<float>> in = {ramp, std::vector<float>(1000, 1.0f)};
  EXPECT_EQ(shape_ir(in, 48000, shaping(0, 100, 0, false)), in);
  auto reversed = shape_ir(in, 48000, shaping(0, 100, 0, true));
  EXPECT_EQ(reversed[0].front(), 1000.0f);
  EXPECT_EQ(reversed[0].back(), 1.0f);
  // 10 ms at 48 kHz trims 480 samples and fades the first 96 kept ones in from 0.
  auto started = shape_ir(in, 48000, shaping(10, 100, 0, false));
  ASSERT_EQ(started[1].size(), 520u);
  EXPECT_EQ(started[1][0], 0.0f);
  EXPECT_NEAR(started[1][48], 0.5f, 1e-6f);
  EXPECT_EQ(started[1][96], 1.0f);
  EXPECT_EQ(started[0][200], 681.0f);
  auto halved = shape_ir(in, 48000, shaping(0, 50, 10, false));
  ASSERT_EQ(halved[1].size(), 500u);
  EXPECT_EQ(halved[1].back(), 0.0f);  // the fade-out ends at exact zero
  EXPECT_EQ(halved[1][449], 1.0f);
  EXPECT_LT(halved[1][475], 0.6f);
  auto beyond = shape_ir(in, 48000, shaping(2000, 100, 0, false));
  EXPECT_TRUE(beyond[0].empty() && beyond[1].empty());
}

TEST(IrResponse, IsFlatForASingleSampleAndZeroForNothing) {
  for (float v : ir_response({{0.7f}}, 48000, 64)) EXPECT_FLOAT_EQ(v, 1.0f);
  EXPECT_EQ(ir_response({}, 48000, 64), std::vector<float>(64, 0.0f));
  EXPECT_EQ(ir_response({{1.0f}}, 48000, 1).size(), 2u);
  // A two-tap comb at 1 ms has notches: the response is not flat.
  std::vector<float> comb(49, 0.0f);
  comb[0] = comb[48] = 1.0f;
  auto r = ir_response({comb}, 48000, 64);
  EXPECT_LT(*std::min_element(r.begin(), r.end()), 0.5f);
}

TEST(PrepareIr, NormalisesResamplesAndPadsTheRightChannel) {
  EXPECT_EQ(prepare_ir({}, 48000, 48000), nullptr);
  EXPECT_EQ(prepare_ir({{}}, 48000, 48000), nullptr);
  auto unit = prepare_ir({{1.0f}}, 48000, 48000);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->rate, 48000.0f);
  EXPECT_NEAR(unit->convolvers.left.process(1.0f), 0.92f, 1e-6f);
  EXPECT_NEAR(unit->convolvers.right.process(1.0f), 0.92f, 1e-6f);
  // Right shorter than left is padded with zeros; the energy is shared.
  auto stereo = prepare_ir({{1.0f, 0.0f, 1.0f}, {1.0f}}, 48000, 48000);
  const float g = 0.92f / std::sqrt(1.5f);
  EXPECT_NEAR(stereo->convolvers.left.process(1.0f), g, 1e-6f);
  EXPECT_NEAR(stereo->convolvers.right.process(1.0f), g, 1e-6f);
  stereo->convolvers.left.process(0.0f);
  EXPECT_NEAR(stereo->convolvers.left.process(0.0f), g, 1e-6f);
  // A damaged rate is treated as 48 kHz instead of sizing the impulse by it.
  auto odd = prepare_ir({{1.0f, 1.0f}}, std::nanf(""), 96000);
  EXPECT_EQ(odd->rate, 96000.0f);
}

// The convolvers read the channels in place; they play exactly what
// convolvers built from the prepared copies would: non-finite samples as
// silence, the right side cut to the left's length, both scaled alike.
TEST(PrepareIr, ReadsTheChannelsInPlaceAsCopiesWouldPlay) {
  std::vector<float> left(3000), right(3500);
  for (std::size_t i = 0; i < left.size(); ++i) left[i] = std::sin(0.01f * float(i)) * std::exp(-float(i) / 900.0f);
  for (std::size_t i = 0; i < right.size(); ++i) right[i] = std::cos(0.013f * float(i)) * std::exp(-float(i) / 700.0f);
  left[5] = std::nanf(""), left[2999] = INFINITY, right[17] = -INFINITY;
  auto prepared = prepare_ir({left, right}, 48000, 48000);
  ASSERT_NE(prepared, nullptr);
  std::vector<float> l = left, r(right.begin(), right.begin() + 3000);
  for (auto* side : {&l, &r})
    for (float& v : *side)
      if (!std::isfinite(v)) v = 0.0f;
  double el = 0, er = 0;
  for (float v : l) el += double(v) * v;
  for (float v : r) er += double(v) * v;
  const float g = static_cast<float>(0.92 / std::sqrt((el + er) / 2.0));
  for (auto* side : {&l, &r})
    for (float& v : *side) v *= g;
  ConvolverPair want = make_convolver_pair(l, r);
  std::vector<float> in(9000), got(in.size()), expected(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.37f * float(i)) + (i % 97 == 0 ? 1.0f : 0.0f);
  prepared->convolvers.left.process(in.data(), got.data(), in.size());
  want.left.process(in.data(), expected.data(), in.size());
  EXPECT_EQ(got, expected);
  prepared->convolvers.right.process(in.data(), got.data(), in.size());
  want.right.process(in.data(), expected.data(), in.size());
  EXPECT_EQ(got, expected);
}

IrParams player_settings(float mix, float width, float delay = 0.0f) {
  IrParams p;
  p.mix = mix, p.width = width, p.delay = delay, p.lowCut = 1.0f, p.highCut = 1e6f;
  return p;
}

TEST(IrPlayer, PassesThroughWithoutAnImpulseAndMixesWithOne) {
  IrPlayer player(48000);
  player.update(player_settings(100, 64));
  float l = 0.3f, r = -0.2f;
  player.process(l, r);
  EXPECT_EQ(l, 0.3f);
  EXPECT_EQ(r, -0.2f);
  EXPECT_EQ(player.install(prepare_ir({{1.0f}}, 48000, 48000)), nullptr);
  EXPECT_EQ(player.fade(), 1.0f);  // into an empty player: no cross-fade
  // mix 100, level 0: the output is the wet signal alone (0.92 x input, the
  // low cut at 1 Hz barely touching a short burst).
  IrPlayerParts parts;
  for (int i = 0; i < 64; ++i) parts = player.process_parts(0.5f, 0.25f);
  EXPECT_NEAR(parts.wet_left, 0.46f, 0.006f);
  EXPECT_NEAR(parts.wet_right, 0.23f, 0.003f);
  EXPECT_NEAR(parts.dry, 0.0f, 1e-6f);
}

// The cuts in 64-sample blocks (four samples a step): the low cut takes a
// constant input all the way to nothing, and between the cuts a sine keeps
// its level, at the default cuts and at narrow ones.
TEST(IrPlayer, BlocksOfCutsRemoveAConstantAndPassTheBandBetween) {
  for (const auto& [low, high] : {std::pair{20.0f, 20000.0f}, std::pair{300.0f, 3000.0f}}) {
    IrPlayer player(48000);
    IrParams settings = player_settings(100, 64);
    settings.lowCut = low, settings.highCut = high;
    player.update(settings);
    player.install(prepare_ir({{1.0f}}, 48000, 48000));
    std::vector<float> x(96000, 0.5f), y(96000), wr(96000), dry(96000);
    for (std::size_t at = 0; at < x.size(); at += 64)
      player.process_parts(x.data() + at, x.data() + at, y.data() + at, wr.data() + at, dry.data() + at, 64);
    // Down to float's last places (sample by sample the one-pole's dead band
    // leaves about 1.2e-5 of the level at 20 Hz); a level error in the low
    // cut's low-pass would leave a step behind.
    EXPECT_LT(std::fabs(y.back()), 1e-5f * 0.46f) << low;
    const float hz = std::sqrt(low * high);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 0.5f * std::sin(2.0f * float(M_PI) * hz * float(i) / 48000.0f);
    for (std::size_t at = 0; at < x.size(); at += 64)
      player.process_parts(x.data() + at, x.data() + at, y.data() + at, wr.data() + at, dry.data() + at, 64);
    float peak = 0.0f;
    for (std::size_t i = 48000; i < y.size(); ++i) peak = std::max(peak, std::fabs(y[i]));
    // 0.92 of the input (the impulse's energy), through the two one-poles'
    // response there: the low cut keeps what its low-pass leaves.
    const std::complex<double> z = std::exp(std::complex<double>(0.0, -2.0 * M_PI * hz / 48000.0));
    auto low_pass = [z](float cut) {
      const double c = 1.0 - std::exp(-2.0 * M_PI * cut / 48000.0);
      return c / (1.0 - (1.0 - c) * z);
    };
    const double expected = 0.5 * 0.92 * std::abs((1.0 - low_pass(low)) * low_pass(high));
    EXPECT_NEAR(peak, expected, 0.01 * expected) << low;
  }
}

TEST(IrPlayer, WidthZeroIsMonoAndWidth128DoublesTheSide) {
  for (float width : {0.0f, 128.0f}) {
    IrPlayer player(48000);
    player.update(player_settings(100, width));
    player.install(prepare_ir({{1.0f}}, 48000, 48000));
    IrPlayerParts p;
    for (int i = 0; i < 64; ++i) p = player.process_parts(1.0f, 0.0f);  // past the filters' first steps
    const float mid = 0.46f, side = 0.46f * width / 64.0f;
    // The 1 Hz low cut has drained about 1 % of the steady input by now.
    EXPECT_NEAR(p.wet_left, mid + side, 0.012f * std::fabs(mid + side) + 1e-4f);
    EXPECT_NEAR(p.wet_right, mid - side, 0.012f * std::fabs(mid - side) + 1e-4f);
  }
}

TEST(IrPlayer, CrossFadesOver20MsAndRetiresTheOldImpulseOnce) {
  IrPlayer player(48000);
  player.update(player_settings(100, 64));
  player.install(prepare_ir({{1.0f}}, 48000, 48000));
  player.install(prepare_ir({{-1.0f}}, 48000, 48000));
  EXPECT_EQ(player.fade(), 0.0f);
  EXPECT_EQ(player.take_retired(), nullptr);  // still fading
  float previous = 1.0f;
  for (int i = 0; i < 960; ++i) {
    const float w = player.process_parts(1.0f, 1.0f).wet_left;
    if (i > 32) {  // past the filters' first steps: a steady glide, no jump
      EXPECT_LT(w, previous + 1e-6f);
      EXPECT_GT(w, previous - 4.0f / 960.0f);
    }
    previous = w;
  }
  EXPECT_EQ(player.fade(), 1.0f);
  EXPECT_NEAR(previous, -0.92f, 0.01f);
  EXPECT_NE(player.take_retired(), nullptr);
  EXPECT_EQ(player.take_retired(), nullptr);
  // Installing again during a fade hands back the one still fading at once.
  player.install(prepare_ir({{0.5f}}, 48000, 48000));
  player.process_parts(1.0f, 1.0f);
  EXPECT_NE(player.install(prepare_ir({{0.25f}}, 48000, 48000)), nullptr);
}

// A stereo impulse of exponentially decaying noise, 60 dB down at its end.
std::vector<std::vector<float>> decaying_noise(std::uint32_t seed, float seconds, float rate) {
  std::vector<float> left(static_cast<std::size_t>(seconds * rate)), right(left.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    const float envelope = std::exp(-6.9f * static_cast<float>(i) / static_cast<float>(left.size()));
    seed = seed * 1664525u + 1013904223u;
    left[i] = envelope * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    seed = seed * 1664525u + 1013904223u;
    right[i] = envelope * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return {left, right};
}

TEST(IrPlayer, ImpulseSwapsAreFreeOfClicks) {
  // A 220 Hz sine through one impulse, then another installed: the energy
  // above 4 kHz stays within a few dB of the steady state's (the new impulse
  // used to start from its onset at full level, 60 dB above it).
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    IrPlayer player(rate);
    IrParams settings = player_settings(100, 64);
    settings.lowCut = 20.0f;
    settings.highCut = 20000.0f;
    player.update(settings);
    player.install(prepare_ir(decaying_noise(1, 1.0f, rate), rate, rate));
    const auto window = static_cast<std::size_t>(rate / 100.0f);
    const std::size_t at = 150 * window, n = 250 * window;
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
      if (i == at) {
        EXPECT_EQ(player.install(prepare_ir(decaying_noise(7, 1.5f, rate), rate, rate)), nullptr);
      }
      float l = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * double(i) / rate)), r = l;
      player.process(l, r);
      out[i] = l;
    }
    const std::vector<double> levels = tonewright::fx::testing::high_band_levels(out, rate, 4000.0, window);
    float top = 0.0f;
    for (float v : out) top = std::max(top, std::fabs(v));
    double before = 20.0 * std::log10(top) - 90.0, after = before;
    for (std::size_t k = 100; k < levels.size(); ++k) {
      double& side = k < 150 ? before : after;
      side = std::max(side, levels[k]);
    }
    EXPECT_LT(after - before, 6.0) << rate;
    EXPECT_NE(player.take_retired(), nullptr);
  }
}

TEST(IrPlayer, PreDelayIsLimitedByTheRingAndMixZeroAddsNothing) {
  IrPlayer player(48000);
  EXPECT_EQ(player.ring_length(), 12004u);
  player.update(player_settings(100, 64, 10000.0f));
  player.install(prepare_ir({{1.0f}}, 48000, 48000));
  int first = -1;
  for (int i = 0; i < 13000 && first < 0; ++i) {
    if (std::fabs(player.process_parts(i == 0 ? 1.0f : 0.0f, 0.0f).wet_left) > 0.1f) first = i;
  }
  EXPECT_EQ(first, 12002);
  IrPlayer silent(48000);
  silent.update(player_settings(0, 64));
  silent.install(prepare_ir({{1.0f}}, 48000, 48000));
  auto p = silent.process_parts(1.0f, 1.0f);
  EXPECT_EQ(p.wet_left, 0.0f);
  EXPECT_EQ(p.dry, 1.0f);
}

// Blocks go through the convolvers whole; the output is what one sample at
// a time gives within the convolver's rounding, through a swap of impulses
// (the 20 ms cross-fade and the new one's input ramp), a pre-delay gliding
// in and the gain and mix gliding.
TEST(IrPlayer, BlocksSoundLikeOneSampleAtATime) {
  std::vector<float> a(7000), b(2500);
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.37f * float(i)) * std::exp(-float(i) / 1500.0f);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::cos(0.11f * float(i)) * std::exp(-float(i) / 500.0f);
  std::vector<float> x(24000);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = i % 5000 < 3000 ? std::sin(0.05f * float(i)) * 0.5f : 0.0f;
  auto render = [&](std::size_t block) {
    IrPlayer p(48000.0f);
    p.install(prepare_ir({a, b}, 48000.0f, 48000.0f));
    IrParams s;
    p.update(s);
    std::vector<float> out(2 * x.size()), dry(x.size());
    for (std::size_t at = 0; at < x.size();) {
      std::size_t end = std::min(x.size(), at + block);
      // The swap and the new settings land on the same samples at every block size.
      for (std::size_t cut : {std::size_t(6000), std::size_t(12000)})
        if (at < cut && end > cut) end = cut;
      if (at == 6000) p.install(prepare_ir({b}, 48000.0f, 48000.0f));
      if (at == 12000) {
        s.delay = 3.0f, s.level = -4.0f, s.mix = 60.0f, s.width = 90.0f;
        p.update(s);
      }
      p.process_parts(x.data() + at, x.data() + at, out.data() + at, out.data() + x.size() + at, dry.data() + at,
                      end - at);
      at = end;
    }
    out.insert(out.end(), dry.begin(), dry.end());
    return out;
  };
  const std::vector<float> one = render(1);
  float peak = 0.0f;
  for (float v : one) peak = std::max(peak, std::fabs(v));
  ASSERT_GT(peak, 0.1f);
  for (std::size_t block : {std::size_t(64), std::size_t(100), std::size_t(1000)}) {
    const std::vector<float> out = render(block);
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], one[i], 1e-6f * peak) << block << " at " << i;
  }
}

TEST(IrPlayer, ProcessingAllocatesNothing) {
  IrPlayer player(48000);
  player.update(player_settings(70, 90, 30));
  player.install(prepare_ir({std::vector<float>(30000, 0.01f)}, 48000, 48000));
  auto next = prepare_ir({std::vector<float>(20000, 0.02f)}, 48000, 48000);
  std::vector<float> in(1000, 0.1f), wet_l(1000), wet_r(1000), dry(1000);
  tonewright::fx::testing::AllocationWatch watch;
  auto retired = player.install(std::move(next));
  for (int i = 0; i < 20000; ++i) player.process_parts(0.1f, -0.1f);
  for (std::size_t n : {std::size_t(1), std::size_t(64), std::size_t(1000)})
    for (int b = 0; b < 10; ++b) player.process_parts(in.data(), in.data(), wet_l.data(), wet_r.data(), dry.data(), n);
  auto old = player.take_retired();
  EXPECT_EQ(watch.count(), 0u);
  EXPECT_NE(old, nullptr);
}

}  // namespace
}  // namespace caverla::ir

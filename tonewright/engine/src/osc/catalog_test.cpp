#include "tonewright/engine/src/osc/catalog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <set>
#include <fstream>
#include <unistd.h>

namespace tonewright {
namespace {

namespace fs = std::filesystem;

TEST(WavetableCatalog, NumbersAndNames) {
  const auto list = builtin_wavetable_list();
  ASSERT_EQ(list.size(), kBuiltinWavetableCount);
  const std::pair<std::size_t, const char*> names[] = {
      {0, "Sine"},          {4, "Square"},        {5, "Tolvane 1"},        {322, "SquRoo 15"},
      {323, "Classic saw 0"}, {450, "Classic additive 15"}, {451, "SAW"},  {525, "DRUMS 5"},
      {526, "WW 01 Resonant"}, {577, "WW 64 Chorus 2"}, {578, "PP 64 Dark Sweep"}, {584, "PP 6E Mid Wash B"},
      {131, "Kinetic 19"},  {132, "Pulse 1"},
  };
  for (const auto& [i, name] : names) EXPECT_EQ(list[i].name, name) << i;
  EXPECT_EQ(factory_family_member(131), (std::pair<std::uint32_t, std::uint32_t>{17, 18}));
  EXPECT_EQ(factory_family_member(132), (std::pair<std::uint32_t, std::uint32_t>{18, 0}));
  EXPECT_EQ(factory_family_member(5000), (std::pair<std::uint32_t, std::uint32_t>{49, 14}));
  EXPECT_EQ(factory_family_member(std::nullopt), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
  EXPECT_EQ(list[323].code, 0);
  EXPECT_FALSE(list[322].code);
  EXPECT_EQ(list[500].index, 49u);
  // Names are unique within the built-in list.
  std::set<std::string> seen;
  for (const auto& e : list) EXPECT_TRUE(seen.insert(e.name).second) << e.name;
}

TEST(WavetableCatalog, SourceReferences) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"wt:0", 0u},      {"wt:+584", 584u}, {"wt:007", 7u},  {"wt:18446744073709551615", UINT64_MAX},
      {"wt:18446744073709551616", std::nullopt}, {"wt:", std::nullopt}, {"wt:+", std::nullopt},
      {"wt:-1", std::nullopt}, {"wt: 1", std::nullopt}, {"wt:1x", std::nullopt}, {"WT:1", std::nullopt},
      {"saw", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(wavetable_source_parse(text), want) << text;
  EXPECT_EQ(format_wavetable_source(451), "wt:451");
  EXPECT_EQ(wavetable_source_parse(format_wavetable_source(451)), 451u);
}

TEST(WavetableCatalog, BrowserLabels) {
  const auto list = builtin_wavetable_list();
  const struct { std::size_t i; const char *family, *brief, *category; } rows[] = {
      {0, "Analog", "Analog", "Classic"},         {140, "Comb", "Comb", "Comb"},
      {146, "Sync", "Sync", "SyncLav"},           {161, "Metallic", "Metallic", "Spect A"},
      {323 + 16, "Square", "Pulse", "Square"},    {323 + 112, "Additive", "Shaped", "Additive"},
      {451, "SQ-80", "SQ-80", "Classic"},         {526, "Waldorf", "Wave", "Wave"},
      {578, "PPG", "PPG", "PPG"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(wavetable_source_family_name(list[r.i]), r.family) << r.i;
    EXPECT_EQ(wavetable_source_short_name(list[r.i]), r.brief) << r.i;
    EXPECT_EQ(wavetable_source_category(list[r.i]), r.category) << r.i;
  }
  std::vector<std::size_t> changes;
  for (std::size_t i = 1; i < 75; ++i) {
    if (wavetable_source_category(list[451 + i]) != wavetable_source_category(list[451 + i - 1])) changes.push_back(i);
  }
  EXPECT_EQ(changes, (std::vector<std::size_t>{8, 16, 19, 24, 32, 49, 54, 65, 70}));
  EXPECT_EQ(wavetable_source_category(list[451 + 74]), "Drum Kits");
}

std::vector<std::uint8_t> wav(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::uint32_t samples,
                              bool data_first = false, std::int64_t declared_extra = 0) {
  std::vector<std::uint8_t> out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  const auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const auto fmt = [&] {
    out.insert(out.end(), {'f', 'm', 't', ' '});
    put(16, 4);
    put(tag, 2), put(channels, 2), put(48000, 4), put(48000 * 4, 4), put(4, 2), put(bits, 2);
  };
  const auto data = [&] {
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put(static_cast<std::uint32_t>(samples * 4 + declared_extra), 4);
    for (std::uint32_t i = 0; i < samples; ++i) {
      float v = static_cast<float>(i % 2048) / 2048.0f;
      std::uint32_t bitsv;
      std::memcpy(&bitsv, &v, 4);
      put(bitsv, 4);
    }
  };
  out.insert(out.end(), {'L', 'I', 'S', 'T'});
  put(3, 4);
  out.insert(out.end(), {'a', 'b', 'c', 0});  // odd chunk with its pad byte
  if (data_first) {
    data();
    fmt();
  } else {
    fmt();
    data();
  }
  return out;
}

TEST(WavetableFiles, ReaderAcceptsMonoFloatFramesOnly) {
  const auto frames = [](const std::vector<std::uint8_t>& b) {
    const WavRead r = parse_wavetable_wav(b);
    return r.wave ? std::to_string(r.wave->frames) : wav_error_text(r.error);
  };
  EXPECT_EQ(frames(wav(3, 1, 32, 4096)), "2");
  EXPECT_EQ(frames(wav(3, 1, 32, 2048 * 256)), "256");
  EXPECT_EQ(frames(wav(3, 1, 32, 3000)), "sample count 3000 is not a multiple of 2048");
  EXPECT_EQ(frames(wav(1, 1, 16, 2048)), "unsupported format tag 1 (expected 3 = IEEE float)");
  EXPECT_EQ(frames(wav(3, 2, 32, 2048)), "unsupported channel count 2 (expected 1)");
  EXPECT_EQ(frames(wav(3, 1, 24, 2048)), "unsupported bit depth 24 (expected 32)");
  EXPECT_EQ(frames(wav(3, 1, 32, 2048, true)), "unsupported format tag 0 (expected 3 = IEEE float)");
  EXPECT_EQ(frames(wav(65534, 1, 32, 2048)), "unsupported format tag 65534 (expected 3 = IEEE float)");
  EXPECT_EQ(frames(wav(3, 1, 32, 2048, false, 4)), "no data chunk found");
  EXPECT_EQ(frames(wav(3, 1, 32, 2048, false, 0x7FFFFFFF)), "no data chunk found");
  EXPECT_EQ(frames(wav(3, 1, 32, 0)), "data chunk holds no samples");
  EXPECT_EQ(frames({'R', 'I', 'F', 'F'}), "not a RIFF/WAVE file");
  std::vector<std::uint8_t> no_data = wav(3, 1, 32, 0);
  no_data.resize(no_data.size() - 8);
  EXPECT_EQ(frames(no_data), "no data chunk found");
  const WavRead good = parse_wavetable_wav(wav(3, 1, 32, 2048));
  EXPECT_EQ(good.wave->sample_rate, 48000u);
  EXPECT_FLOAT_EQ(good.wave->samples[1024], 0.5f);
}

// ffmpeg writes mono float in the extensible header; its sub-format says float.
TEST(WavetableFiles, ReadsFloatFramesAsFfmpegWritesThem) {
  const fs::path dir = fs::temp_directory_path() / ("wavetable-ffmpeg-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto make = [&](const char* codec) {
    const fs::path path = dir / (std::string(codec) + ".wav");
    const std::string command = "ffmpeg -nostdin -loglevel error -f lavfi -i 'aevalsrc=0.5*sin(2*PI*t*48000/2048):s=48000:d=1' "
                                "-af atrim=end_sample=4096 -c:a " + std::string(codec) + " -y '" + path.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command << " (the Debian package ffmpeg)";
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const WavRead f32 = parse_wavetable_wav(make("pcm_f32le"));
  ASSERT_TRUE(f32.wave) << wav_error_text(f32.error);
  EXPECT_EQ(f32.wave->frames, 2u);
  EXPECT_NEAR(f32.wave->samples[512], 0.5f, 1e-4f);
  const WavRead s32 = parse_wavetable_wav(make("pcm_s32le"));
  EXPECT_FALSE(s32.wave);
  EXPECT_EQ(wav_error_text(s32.error), "unsupported format tag 1 (expected 3 = IEEE float)");
  fs::remove_all(dir);
}

TEST(WavetableFiles, CorruptedHeadersNeverCrash) {
  const std::vector<std::uint8_t> good = wav(3, 1, 32, 4096);
  std::mt19937 rng(5);
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::uint8_t> b = good;
    for (int i = 0; i < 4; ++i) b[rng() % 80] = static_cast<std::uint8_t>(rng());
    if (round % 3 == 0) b.resize(rng() % b.size());
    const WavRead r = parse_wavetable_wav(b);
    if (r.wave) {
      ASSERT_EQ(r.wave->samples.size(), r.wave->frames * 2048);
      ASSERT_GT(r.wave->frames, 0u);
    } else {
      ASSERT_FALSE(wav_error_text(r.error).empty());
    }
  }
}

class UserWavetables : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wt-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void write(const std::string& name, const std::vector<std::uint8_t>& b) {
    std::ofstream(dir_ / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
  }
  fs::path dir_;
};

TEST_F(UserWavetables, FilesJoinTheCatalogueAfterTheBuiltIns) {
  write("bass_02.WAV", wav(3, 1, 32, 2048));
  write("Bass_01.wav", wav(3, 1, 32, 4096));
  write("Growl-2_bright.wav", wav(3, 1, 32, 0));
  write("notes.txt", {});
  fs::create_directories(dir_ / "sub");
  write("sub/deep.wav", wav(3, 1, 32, 2048));
  const fs::path folders[] = {dir_, dir_ / "missing"};
  const WavetableCatalog catalog = make_wavetable_catalog(folders);
  ASSERT_EQ(catalog.size(), 588u);
  EXPECT_EQ(catalog[585].name, "Bass_01");
  EXPECT_EQ(catalog[586].name, "Growl-2_bright");
  EXPECT_EQ(catalog[587].name, "bass_02");
  EXPECT_EQ(wavetable_source_category(catalog[585]), "Bass");
  EXPECT_EQ(wavetable_source_category(catalog[586]), "Growl");
  EXPECT_EQ(wavetable_source_category(catalog[587]), "bass");
  EXPECT_EQ(wavetable_source_family_name(catalog[585]), "User");
  EXPECT_EQ(catalog_wavetable(catalog, 585).value->frames, 2u);
  EXPECT_EQ(catalog_wavetable(catalog, 586).error, "data chunk holds no samples");
  EXPECT_EQ(catalog_wavetable(catalog, 588).error, "wavetable 588 is out of range");
  WavetableCatalog odd = catalog;
  odd[585].path.reset();
  EXPECT_EQ(catalog_wavetable(odd, 585).error, "folder entry has no path");
  odd[585].path = dir_ / "gone.wav";
  EXPECT_EQ(catalog_wavetable(odd, 585).error, "I/O error: No such file or directory");
  odd[451].index = 80;
  EXPECT_EQ(catalog_wavetable(odd, 451).error, "SQ-80 wave 80 is not available");
  odd[526].index = 52;
  EXPECT_EQ(catalog_wavetable(odd, 526).error, "WAVE table 52 is not available");
  odd[578].index = 7;
  EXPECT_EQ(catalog_wavetable(odd, 578).error, "PPG table 7 is not available");

  for (const auto& [name, category] : {std::pair{"Growl 01", "Growl"}, {"_lead", "Other"}, {"123", "Other"},
                                       {" Pad 2 _x", "Pad"}}) {
    WavetableSource s{WavetableKind::UserFile, std::nullopt, name, std::nullopt, std::nullopt};
    EXPECT_EQ(wavetable_source_category(s), category) << name;
  }
}

TEST_F(UserWavetables, NamesOfUndecodableFileNamesAreValidText) {
  write("Cut\xE2\x82.wav", wav(3, 1, 32, 2048));
  write("Over\xC0\x80.wav", wav(3, 1, 32, 2048));
  const fs::path folders[] = {dir_};
  const WavetableCatalog catalog = make_wavetable_catalog(folders);
  ASSERT_EQ(catalog.size(), 587u);
  EXPECT_EQ(catalog[585].name, "Cut\xEF\xBF\xBD");  // one replacement for the cut-off character
  EXPECT_EQ(catalog[586].name, "Over\xEF\xBF\xBD\xEF\xBF\xBD");  // an overlong form is not passed on
}

TEST(WavetableCatalog, EntriesBuildBandLimitedTables) {
  const WavetableCatalog catalog = builtin_wavetable_list();
  for (std::size_t i : {3u, 400u, 460u, 530u, 580u}) {
    const auto wave = catalog_wavetable(catalog, i);
    ASSERT_TRUE(wave) << wave.error;
    const MipWavetable t = build_mip_wavetable(*wave.value);
    EXPECT_EQ(t.levels.size(), 10u);
    EXPECT_EQ(t.frames, 256u);
  }
}

}  // namespace
}  // namespace tonewright

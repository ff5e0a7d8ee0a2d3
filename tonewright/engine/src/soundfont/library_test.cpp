#include "tonewright/engine/src/soundfont/library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <numbers>
#include <cmath>

#include "tonewright/engine/src/soundfont/sf_builder_test_util.h"

namespace tonewright {
namespace {

namespace fs = std::filesystem;
using testing::SfBuilder;

class SoundFontLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::temp_directory_path() / ("sflib-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(data_);
    fs::create_directories(data_ / "SoundFonts");
  }
  void TearDown() override { fs::remove_all(data_); }
  void touch(const fs::path& p, const std::string& text = "") { std::ofstream(p, std::ios::binary) << text; }
  fs::path write_font(const fs::path& p) {
    std::vector<std::int16_t> pcm(500);
    for (int i = 0; i < 500; ++i) pcm[i] = static_cast<std::int16_t>(9000 * std::sin(i * 0.2));
    const auto bytes = SfBuilder::one_sample(pcm, 50, 450).bytes();
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }
  fs::path data_;
};

TEST_F(SoundFontLibrary, FolderSettingRoundTrips) {
  EXPECT_EQ(soundfont_folder(data_), data_ / "SoundFonts");
  const std::string odd = "/tmp/My \"Fonts\"\\x";
  EXPECT_FALSE(soundfont_folder_setting(data_, odd));
  std::ifstream in(data_ / "soundfonts.json");
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "{\"folder\":\"/tmp/My \\\"Fonts\\\"\\\\x\"}");
  EXPECT_EQ(soundfont_folder(data_), fs::path(odd));
  for (const char* text : {"{\"folder\": \"   \"}", "{\"other\":\"x\"}", "{\"folder\":\"unclosed", "\xFF{\"folder\":\"/a\"}"}) {
    touch(data_ / "soundfonts.json", text);
    EXPECT_EQ(soundfont_folder(data_), data_ / "SoundFonts") << text;
  }
  touch(data_ / "soundfonts.json", "{ \"folder\" :\n \"/x\\ty\" }");
  EXPECT_EQ(soundfont_folder(data_), fs::path("/x\ty"));
  // A data folder that cannot hold the file gives the path and the reason.
  touch(data_ / "blocker");
  const auto err = soundfont_folder_setting(data_ / "blocker", "/f");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->rfind((data_ / "blocker" / "soundfonts.json").string() + ": ", 0), 0u) << *err;
}

TEST_F(SoundFontLibrary, ListingKeepsSoundFontsOnlyInNameOrder) {
  const fs::path dir = data_ / "SoundFonts";
  for (const char* name : {"Cello.SF2", "banjo.sf3", "x.sf2.bak", "y.sf4", ".sf2", "alto.sf2"}) touch(dir / name);
  fs::create_directories(dir / "folder.sf2");
  const auto files = list_soundfonts(data_);
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].filename(), "alto.sf2");
  EXPECT_EQ(files[1].filename(), "banjo.sf3");
  EXPECT_EQ(files[2].filename(), "Cello.SF2");
  touch(dir / "Wave.WAV");
  EXPECT_EQ(wav_files_in(dir).size(), 1u);
  EXPECT_TRUE(list_soundfonts(data_ / "missing").empty());
}

TEST_F(SoundFontLibrary, ReferencesParseAndFormat) {
  const struct { const char* text; std::optional<SoundFontSource> want; } cases[] = {
      {"sf:C:\\Fonts\\gm.sf2|0:1", SoundFontSource{"C:\\Fonts\\gm.sf2", 0, 1}},
      {"sf:gm.sf2| +2 : 03", SoundFontSource{"gm.sf2", 2, 3}},
      {"sf:a|b.sf2|128:0", SoundFontSource{"a|b.sf2", 128, 0}},
      {"sf: spaced .sf2|1:2", SoundFontSource{" spaced .sf2", 1, 2}},
      {"sf:gm.sf2|0", std::nullopt},
      {"sf:gm.sf2|-1:0", std::nullopt},
      {"sf:gm.sf2|65536:0", std::nullopt},
      {"sf:gm.sf2|+:0", std::nullopt},
      {"SF:gm.sf2|0:0", std::nullopt},
      {"sf", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = soundfont_source_parse(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(got->file, c.want->file) << c.text;
      EXPECT_EQ(got->bank, c.want->bank) << c.text;
      EXPECT_EQ(got->preset, c.want->preset) << c.text;
    }
  }
  const std::string ref = format_soundfont_source("gm.sf2", 8, 120);
  EXPECT_EQ(ref, "sf:gm.sf2|8:120");
  EXPECT_EQ(soundfont_source_parse(ref)->preset, 120);
  EXPECT_EQ(resolve_soundfont_path(data_, "gm.sf2"), data_ / "SoundFonts" / "gm.sf2");
  EXPECT_EQ(resolve_soundfont_path(data_, "/abs/gm.sf2"), fs::path("/abs/gm.sf2"));
  EXPECT_EQ(resolve_soundfont_path(data_, "D:\\x.sf2"), fs::path("D:\\x.sf2"));
  EXPECT_FALSE(soundfont_folder_setting(data_, (data_ / "Other").string()));
  EXPECT_EQ(resolve_soundfont_path(data_, "gm.sf2"), data_ / "Other" / "gm.sf2");
}

TEST_F(SoundFontLibrary, WithoutAFolderTheSynthesizersDataFolderServes) {
  ::setenv("TONEWRIGHT_DATA_DIR", data_.c_str(), 1);
  EXPECT_EQ(soundfont_folder(), data_ / "SoundFonts");
  EXPECT_FALSE(soundfont_folder_setting((data_ / "Mine").string()));
  EXPECT_EQ(resolve_soundfont_path("a.sf2"), data_ / "Mine" / "a.sf2");
  fs::create_directories(data_ / "Mine");
  write_font(data_ / "Mine" / "a.sf2");
  EXPECT_EQ(list_soundfonts().size(), 1u);
  EXPECT_TRUE(load_soundfont_preset("a.sf2", 0, 0));
  ::unsetenv("TONEWRIGHT_DATA_DIR");
}

TEST(SoundFontFamilies, GeneralMidiNames) {
  EXPECT_EQ(gm_family_name(0, 0), "Piano");
  EXPECT_EQ(gm_family_name(0, 127), "Sound Effects");
  EXPECT_EQ(gm_family_name(0, 200), "Sound Effects");
  EXPECT_EQ(gm_family_name(119, 40), "Strings");
  EXPECT_EQ(gm_family_name(120, 0), "Drum Kits");
  EXPECT_EQ(gm_family_name(128, 5), "Drum Kits");
}

TEST_F(SoundFontLibrary, CachesShareFilesAndLivePresets) {
  const fs::path font = write_font(data_ / "SoundFonts" / "bank.sf2");
  auto a = open_soundfont(font);
  auto b = open_soundfont(font);
  ASSERT_TRUE(a) << a.error;
  EXPECT_EQ(a.value->get(), b.value->get());
  fs::last_write_time(font, fs::last_write_time(font) + std::chrono::seconds(5));
  auto c = open_soundfont(font);
  ASSERT_TRUE(c);
  EXPECT_NE(c.value->get(), a.value->get());

  auto p1 = load_soundfont_preset(data_, "bank.sf2", 0, 0);
  ASSERT_TRUE(p1) << p1.error;
  auto p2 = load_soundfont_preset(data_, (data_ / "SoundFonts" / "bank.sf2").string(), 0, 0);
  EXPECT_EQ(p1.value->get(), p2.value->get());
  const SoundFontPreset* old = p1.value->get();
  p1.value->reset();
  p2.value->reset();
  auto p3 = load_soundfont_preset(data_, "bank.sf2", 0, 0);
  ASSERT_TRUE(p3);
  (void)old;  // a new build once nothing held the old one
  EXPECT_EQ(p3.value->get()->zones.size(), 1u);
  EXPECT_EQ(load_soundfont_preset(data_, "bank.sf2", 0, 7).error, "Test Bank: no preset 0:7");
  const std::string missing = load_soundfont_preset(data_, "none.sf2", 0, 0).error;
  EXPECT_EQ(missing, (data_ / "SoundFonts" / "none.sf2").string() + ": No such file or directory");
}

}  // namespace
}  // namespace tonewright

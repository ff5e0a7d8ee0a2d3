#include "tonewright/engine/src/soundfont/reader.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>

#include "tonewright/engine/src/soundfont/sf_builder_test_util.h"
#include "tonewright/engine/src/soundfont/voice.h"

namespace tonewright {
namespace {

using testing::SfBuilder;
namespace fs = std::filesystem;

class SoundFontFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sfreader-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return p;
  }
  fs::path dir_;
};

std::vector<std::int16_t> sine(int n, int period, double amp = 12000) {
  std::vector<std::int16_t> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(amp * std::sin(2 * std::numbers::pi * i / period));
  return v;
}

// An Ogg Vorbis stream of the given channels (channel 0 a sine, the others silent).
std::vector<std::uint8_t> encode_vorbis(const std::vector<std::int16_t>& first, int channels) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, 44100, 0.6f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 7);
  ogg_packet h, hc, hs;
  vorbis_analysis_headerout(&vd, &vc, &h, &hc, &hs);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &hc);
  ogg_stream_packetin(&os, &hs);
  std::vector<std::uint8_t> out;
  ogg_page og;
  const auto drain = [&](bool flush) {
    while (flush ? ogg_stream_flush(&os, &og) : ogg_stream_pageout(&os, &og)) {
      out.insert(out.end(), og.header, og.header + og.header_len);
      out.insert(out.end(), og.body, og.body + og.body_len);
    }
  };
  drain(true);
  float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(first.size()));
  for (std::size_t i = 0; i < first.size(); ++i) {
    buf[0][i] = first[i] / 32768.0f;
    for (int c = 1; c < channels; ++c) buf[c][i] = 0.0f;
  }
  vorbis_analysis_wrote(&vd, static_cast<int>(first.size()));
  vorbis_analysis_wrote(&vd, 0);
  ogg_packet op;
  while (vorbis_analysis_blockout(&vd, &vb) == 1) {
    vorbis_analysis(&vb, nullptr);
    vorbis_bitrate_addblock(&vb);
    while (vorbis_bitrate_flushpacket(&vd, &op)) {
      ogg_stream_packetin(&os, &op);
      drain(false);
    }
  }
  drain(true);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

TEST_F(SoundFontFiles, OpensTheTablesAndListsPresetsInOrder) {
  SfBuilder b = SfBuilder::one_sample(sine(1000, 100), 100, 900);
  b.presets.push_back({"Drums", 0, 128, {SfBuilder::Zone{{{41, 0}}, {}}}});
  b.presets.push_back({"Five", 5, 0, {SfBuilder::Zone{{{41, 0}}, {}}}});
  const fs::path path = write("bank.sf2", b.bytes());
  auto f = sfbk_parse(path);
  ASSERT_TRUE(f) << f.error;
  EXPECT_EQ(f.value->name, "Test Bank");
  ASSERT_EQ(f.value->presets.size(), 3u);
  EXPECT_EQ(f.value->presets[0].name, "Lead");
  EXPECT_EQ(f.value->presets[1].preset, 5);
  EXPECT_EQ(f.value->presets[2].bank, 128);
  EXPECT_EQ(f.value->presetHeaders.size(), 4u);
  EXPECT_EQ(f.value->sampleHeaders.size(), 2u);
  EXPECT_EQ(f.value->sampleDataLength, b.smpl.size());
  EXPECT_EQ(f.value->path, path);
}

TEST_F(SoundFontFiles, DamagedFilesGiveTheirSentence) {
  const SfBuilder good = SfBuilder::one_sample(sine(100, 50), 0, 0);
  std::vector<std::uint8_t> wave = good.bytes();
  std::memcpy(wave.data() + 8, "WAVE", 4);
  const fs::path wave_path = write("wave.sf2", wave);
  EXPECT_EQ(sfbk_parse(wave_path).error, wave_path.string() + ": not a SoundFont");
  EXPECT_EQ(sfbk_parse(write("short.sf2", {'R', 'I', 'F', 'F'})).error, "failed to fill whole buffer");
  const fs::path missing = dir_ / "none.sf2";
  EXPECT_EQ(sfbk_parse(missing).error, missing.string() + ": No such file or directory");

  // Hydra chunks of the wrong size, or missing.
  const auto pdta_with = [&](const char* id, std::size_t size, bool drop) {
    std::vector<std::uint8_t> pdta = good.pdta_body();
    for (std::size_t at = 0; at + 8 <= pdta.size();) {
      std::uint32_t len;
      std::memcpy(&len, pdta.data() + at + 4, 4);
      if (std::memcmp(pdta.data() + at, id, 4) == 0) {
        pdta.erase(pdta.begin() + at, pdta.begin() + at + 8 + len + (len & 1));
        if (!drop) {
          std::vector<std::uint8_t> body(size, 0);
          std::vector<std::uint8_t> c;
          SfBuilder::chunk(c, id, body);
          pdta.insert(pdta.begin() + at, c.begin(), c.end());
        }
        break;
      }
      at += 8 + len + (len & 1);
    }
    return good.bytes_with_pdta(pdta);
  };
  const struct { const char* id; std::size_t size; bool drop; const char* want; } cases[] = {
      {"phdr", 37, false, "bad phdr chunk"},  {"pgen", 6, false, "bad pgen chunk"},
      {"shdr", 0, true, "missing shdr chunk"}, {"inst", 0, false, "bad inst chunk"},
      {"igen", 0, true, "missing igen chunk"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sfbk_parse(write("bad.sf2", pdta_with(c.id, c.size, c.drop))).error, c.want) << c.id;
  }
  // A pmod of a partial record and no imod at all still open.
  auto lenient = sfbk_parse(write("mods.sf2", pdta_with("imod", 0, true)));
  EXPECT_TRUE(lenient) << lenient.error;

  // A hydra chunk claiming more than 256 MiB is refused before it is read.
  std::vector<std::uint8_t> huge = good.pdta_body();
  std::vector<std::uint8_t> big;
  big.insert(big.end(), {'x', 'x', 'x', 'x'});
  SfBuilder::put32(big, 268435457u);
  huge.insert(huge.begin(), big.begin(), big.end());
  std::vector<std::uint8_t> bytes = good.bytes_with_pdta(huge);
  EXPECT_EQ(sfbk_parse(write("huge.sf2", bytes)).error, "hydra chunk too large");
  // One that claims 200 MB of a small file fails on the file's real size, before any buffer is made.
  std::vector<std::uint8_t> claims = good.pdta_body();
  std::vector<std::uint8_t> liar = {'y', 'y', 'y', 'y'};
  SfBuilder::put32(liar, 200u << 20);
  claims.insert(claims.end(), liar.begin(), liar.end());
  std::vector<std::uint8_t> lying = good.bytes_with_pdta(claims);
  const std::uint32_t riff = 0xFFFFFFF0u;
  std::memcpy(lying.data() + 4, &riff, 4);
  const std::uint32_t list = static_cast<std::uint32_t>(claims.size() + 4 + (200u << 20));
  std::memcpy(lying.data() + lying.size() - claims.size() - 8, &list, 4);
  EXPECT_EQ(sfbk_parse(write("liar.sf2", lying)).error, "failed to fill whole buffer");
}

TEST_F(SoundFontFiles, WalkStopsAtTheFileEndAndNamesFallBack) {
  SfBuilder b = SfBuilder::one_sample(sine(100, 50), 0, 0);
  b.inam = std::string(5000, 'x');
  std::vector<std::uint8_t> bytes = b.bytes();
  SfBuilder::put32(bytes, 0);  // trailing junk beyond the form
  const std::uint32_t riff = 0x7FFFFFF0;
  std::memcpy(bytes.data() + 4, &riff, 4);  // a form claiming far more than the file
  auto f = sfbk_parse(write("Fallback Name.sf2", bytes));
  ASSERT_TRUE(f) << f.error;
  EXPECT_EQ(f.value->name, "Fallback Name");
  b.withModChunks = false;
  auto plain = sfbk_parse(write("plain.sf2", b.bytes()));
  ASSERT_TRUE(plain) << plain.error;
  EXPECT_TRUE(plain.value->presetModulators.empty());
  auto preset = build_soundfont_preset(*plain.value, 0, 0);
  ASSERT_TRUE(preset) << preset.error;
  EXPECT_EQ(preset.value->modulators.size(), 7u);
}

TEST_F(SoundFontFiles, OddSampleDataWithOrWithoutItsPadByte) {
  for (const bool pad : {true, false}) {
    SfBuilder b = SfBuilder::one_sample(sine(300, 30), 0, 0);
    b.smpl.push_back(0);  // an odd number of sample bytes, as compressed data often has
    b.padSampleData = pad;
    auto f = sfbk_parse(write("odd.sf3", b.bytes()));
    ASSERT_TRUE(f) << f.error << " pad " << pad;
    EXPECT_EQ(f.value->presets.size(), 1u);
    EXPECT_EQ(f.value->sampleDataLength, b.smpl.size());
    EXPECT_TRUE(build_soundfont_preset(*f.value, 0, 0));
  }
}

// Debian's SoundFont 3 leaves the pad byte out after its odd-sized sample list.
TEST(SoundFontDebian, GeneralLiteOpensAndPlays) {
  const fs::path sf3 = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
  ASSERT_TRUE(fs::exists(sf3)) << "install the Debian package musescore-general-soundfont-small";
  auto f = sfbk_parse(sf3);
  ASSERT_TRUE(f) << f.error;
  EXPECT_EQ(f.value->presets.size(), 311u);
  auto piano = build_soundfont_preset(*f.value, 0, 0);
  ASSERT_TRUE(piano) << piano.error;
  auto shared = std::make_shared<const SoundFontPreset>(std::move(*piano.value));
  SoundFontVoice v = soundfont_voice_new(shared, 48000);
  v.note = 60;
  soundfont_voice_start(v);
  double energy = 0;
  for (int i = 0; i < 4800; ++i) energy += std::pow(soundfont_voice_render(v, 261.63f).first, 2);
  EXPECT_GT(energy / 4800, 1e-5);
}

TEST(SoundFontNames, FixedFields) {
  const auto name = [](std::string s) {
    return read_fixed_name({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()});
  };
  EXPECT_EQ(name("ABCDEFGHIJKLMNOPQRSTUVWX"), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(name(std::string("Piano\0junk", 10)), "Piano");
  EXPECT_EQ(name(std::string("  Pad  \0", 8)), "Pad");
  EXPECT_EQ(name("Bad\xFFName"), "Bad\xEF\xBF\xBDName");
  EXPECT_EQ(name("\xC2\xA0\tLead\xE2\x80\x83\xE3\x80\x80"), "Lead");  // Unicode white space trimmed too
  EXPECT_EQ(name("\xE2\x80 Lead"), "\xEF\xBF\xBD Lead");        // a cut character is no white space
  EXPECT_TRUE(build_preset_list({}).empty());
  EXPECT_TRUE(build_preset_list({PresetHeader{"EOP", 0, 0, 0}}).empty());
}

TEST_F(SoundFontFiles, ZonesMergeRangesTuningAndShareSamples) {
  SfBuilder b;
  const std::uint32_t first = b.add_pcm(sine(2000, 100));
  b.samples.push_back({first, first + 2000, first + 100, first + 1900, 44100, 60, 0, 1});
  b.samples.push_back({first, first + 2000, first, first, 44100, 60, 0, 0x8000});  // in ROM
  using Z = SfBuilder::Zone;
  // Instrument 0: two zones on the same sample; instrument 1: ROM only.
  b.instruments.push_back({"Keys", 0, 0,
                           {Z{{{43, SfBuilder::range(60, 72)}, {51, 3}, {53, 0}}, {}},
                            Z{{{43, SfBuilder::range(73, 127)}, {53, 0}}, {}}}});
  b.instruments.push_back({"Rom", 0, 0, {Z{{{53, 1}}, {}}}});
  b.presets.push_back({"Upper", 0, 0, {Z{{{43, SfBuilder::range(70, 90)}, {51, 12}, {58, 30}, {41, 0}}, {}}}});
  b.presets.push_back({"High", 1, 0, {Z{{{43, SfBuilder::range(80, 90)}, {41, 0}}, {}}}});
  b.presets.push_back({"Rom", 2, 0, {Z{{{41, 1}}, {}}}});
  auto f = sfbk_parse(write("zones.sf2", b.bytes()));
  ASSERT_TRUE(f) << f.error;

  auto upper = build_soundfont_preset(*f.value, 0, 0);
  ASSERT_TRUE(upper) << upper.error;
  ASSERT_EQ(upper.value->zones.size(), 2u);
  const PresetZone& z = upper.value->zones[0];
  EXPECT_EQ(z.keyLo, 70);
  EXPECT_EQ(z.keyHi, 72);
  EXPECT_EQ(z.generators[51], 15);  // the preset's coarse tune adds to the instrument's
  EXPECT_EQ(z.generators[58], -1);  // a preset-level root key is ignored
  EXPECT_EQ(upper.value->zones[1].keyLo, 73);
  EXPECT_EQ(upper.value->zones[1].keyHi, 90);
  // One copy of the shared sample, followed by four zeros.
  ASSERT_EQ(upper.value->samples.size(), 1u);
  EXPECT_EQ(upper.value->samples[0].frames->size(), 2004u);
  EXPECT_EQ(z.sample, upper.value->zones[1].sample);
  EXPECT_EQ(z.start, upper.value->zones[1].start);
  EXPECT_EQ(z.loopStart, 100u);
  EXPECT_EQ(z.loopEnd, 1900u);

  auto high = build_soundfont_preset(*f.value, 0, 1);
  ASSERT_TRUE(high) << high.error;
  ASSERT_EQ(high.value->zones.size(), 1u);  // 60..72 falls outside 80..90
  // Presets of one file share a sample while one of them holds it.
  EXPECT_EQ(high.value->samples[0].frames, upper.value->samples[0].frames);
  upper.value.reset();
  high.value.reset();
  auto again = build_soundfont_preset(*f.value, 0, 1);
  ASSERT_TRUE(again) << again.error;
  EXPECT_EQ((*again.value->samples[0].frames)[10], sine(2000, 100)[10]);
  EXPECT_EQ(build_soundfont_preset(*f.value, 0, 2).error, "Test Bank: preset Rom has no playable samples");
  EXPECT_EQ(build_soundfont_preset(*f.value, 3, 9).error, "Test Bank: no preset 3:9");
}

TEST_F(SoundFontFiles, DamagedIndicesAreSkippedOrClamped) {
  SfBuilder b;
  const std::uint32_t first = b.add_pcm(sine(400, 100));
  // Loop start before the sample start, loop end after its end, an end past the data.
  b.samples.push_back({first + 10, first + 300, first, first + 5000, 44100, 60, 0, 1});
  b.samples.push_back({first, 0xFFFFFFF0u, first, first, 44100, 60, 0, 1});
  b.samples.push_back({first + 50, first + 20, first, first, 44100, 60, 0, 1});
  using Z = SfBuilder::Zone;
  b.instruments.push_back({"Mixed", 0, 0, {Z{{{53, 0}}, {}}, Z{{{53, 1}}, {}}, Z{{{53, 2}}, {}}, Z{{{53, 40}}, {}}}});
  b.presets.push_back({"P", 0, 0, {Z{{{41, 0}}, {}}, Z{{{41, 9}}, {}}}});
  auto f = sfbk_parse(write("damaged.sf2", b.bytes()));
  ASSERT_TRUE(f) << f.error;
  auto p = build_soundfont_preset(*f.value, 0, 0);
  ASSERT_TRUE(p) << p.error;
  ASSERT_EQ(p.value->zones.size(), 1u);
  EXPECT_EQ(p.value->zones[0].loopStart, p.value->zones[0].start);
  EXPECT_EQ(p.value->zones[0].loopEnd, p.value->zones[0].end);
}

TEST_F(SoundFontFiles, CompressedSamplesDecodeTheirFirstChannel) {
  const auto pcm = sine(4000, 100, 16000);
  SfBuilder b;
  const std::vector<std::uint8_t> ogg = encode_vorbis(pcm, 2);
  const std::uint32_t at = b.add_bytes(ogg);
  b.samples.push_back({at, at + static_cast<std::uint32_t>(ogg.size()), 10, 5000, 44100, 69, 0, kSampleTypeVorbis});
  std::vector<std::uint8_t> junk(300);
  std::mt19937 rng(4);
  for (auto& v : junk) v = static_cast<std::uint8_t>(rng());
  const std::uint32_t bad = b.add_bytes(junk);
  b.samples.push_back({bad, bad + 300, 0, 0, 44100, 69, 0, kSampleTypeVorbis});
  using Z = SfBuilder::Zone;
  b.instruments.push_back({"Ogg", 0, 0, {Z{{{54, 1}, {53, 0}}, {}}}});
  b.instruments.push_back({"Junk", 0, 0, {Z{{{53, 1}}, {}}}});
  b.presets.push_back({"Ogg", 0, 0, {Z{{{41, 0}}, {}}}});
  b.presets.push_back({"Junk", 1, 0, {Z{{{41, 1}}, {}}}});
  auto f = sfbk_parse(write("bank.sf3", b.bytes()));
  ASSERT_TRUE(f) << f.error;
  auto p = build_soundfont_preset(*f.value, 0, 0);
  ASSERT_TRUE(p) << p.error;
  const PresetZone& z = p.value->zones[0];
  EXPECT_EQ(z.end - z.start, 4000u);
  EXPECT_EQ(z.loopStart, z.start + 10);
  EXPECT_EQ(z.loopEnd, z.start + 4000);  // loop end past the decoded data
  double err = 0, energy = 0;
  for (int i = 500; i < 3500; ++i) {
    const PresetSample& sample = p.value->samples[z.sample];
    const double d = (*sample.frames)[z.start - sample.first + i] - pcm[i];
    err += d * d;
    energy += static_cast<double>(pcm[i]) * pcm[i];
  }
  EXPECT_LT(err / energy, 0.01);
  const std::string junk_error = build_soundfont_preset(*f.value, 0, 1).error;
  EXPECT_EQ(junk_error.rfind("vorbis: ", 0), 0u) << junk_error;

  // The decoded preset plays at its recorded pitch.
  auto shared = std::make_shared<const SoundFontPreset>(std::move(*p.value));
  SoundFontVoice v = soundfont_voice_new(shared, 44100);
  v.note = 69;
  soundfont_voice_start(v);
  int crossings = 0;
  float prev = 0;
  for (int i = 0; i < 44100; ++i) {
    const float s = soundfont_voice_render(v, 440.0f).first;
    if (i > 1000 && prev < 0 && s >= 0) ++crossings;
    prev = s;
  }
  EXPECT_NEAR(crossings, 441 * (44100 - 1000) / 44100.0, 3);  // 100-sample period at 44.1 kHz
}

// Damaged files end in a sentence or a preset, never in a crash or a runaway
// allocation (run under the sanitizers too).
TEST(SoundFontMemory, CorruptedBytesNeverCrash) {
  SfBuilder b = SfBuilder::one_sample(sine(3000, 100), 100, 2900);
  b.presets.push_back({"Two", 1, 0, {SfBuilder::Zone{{{43, SfBuilder::range(0, 60)}, {41, 0}}, {{0x0502, 48, 100, 0, 0}}}}});
  const std::vector<std::uint8_t> good = b.bytes();
  std::mt19937 rng(11);
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(good);
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) (*bytes)[rng() % bytes->size()] = static_cast<std::uint8_t>(rng());
    if (round % 5 == 0) bytes->resize(rng() % bytes->size());
    auto f = sfbk_parse_bytes("/fonts", "x.sf2", bytes);
    if (!f) {
      EXPECT_FALSE(f.error.empty());
      continue;
    }
    ++opened;
    for (const auto& entry : f.value->presets) {
      auto p = build_soundfont_preset(*f.value, entry.bank, entry.preset);
      if (!p) continue;
      for (const PresetSample& sample : p.value->samples) EXPECT_GE(sample.frames->size(), 4u);
      auto shared = std::make_shared<const SoundFontPreset>(std::move(*p.value));
      SoundFontVoice v = soundfont_voice_new(shared, 48000);
      for (float note : {20.0f, 60.0f, 120.0f}) {
        v.note = note;
        soundfont_voice_start(v);
        for (int i = 0; i < 300; ++i) {
          const auto [l, r] = soundfont_voice_render(v, 440.0f * std::exp2((note - 69) / 12));
          ASSERT_TRUE(std::isfinite(l) && std::isfinite(r));
        }
      }
    }
  }
  EXPECT_GT(opened, 50);
}

TEST(SoundFontMemory, BytesInMemoryReadWithTheirOwnSentences) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(SfBuilder::one_sample(sine(300, 30), 0, 0).bytes());
  auto f = sfbk_parse_bytes("/fonts", "GM.sf2", bytes);
  ASSERT_TRUE(f) << f.error;
  EXPECT_EQ(f.value->path, fs::path("/fonts/GM.sf2"));
  EXPECT_TRUE(build_soundfont_preset(*f.value, 0, 0));
  EXPECT_EQ(sf_read_at(*f.value, bytes->size() - 2, 3).error, "bundled soundfont: read past its end");
  EXPECT_EQ(sf_read_at(*f.value, ~0ull - 1, 4).error, "soundfont: bad offset");
}

}  // namespace
}  // namespace tonewright

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/render/midi_file.h"
#include "tools/render/render.h"
#include "tools/render/wav.h"

namespace tramsel::tools::render {
namespace {

namespace fs = std::filesystem;

std::string binary_dir() {
  const char* d = std::getenv("TRAMSEL_BINARY_DIR");
  return d ? d : "build";
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MidiFile, ReadsTempoMapsRunningStatusAndFormatOne) {
  // Format 1, 96 ticks a quarter; track 0 holds the tempo map (120, then 60 BPM
  // after one quarter), track 1 notes with running status and a meta event.
  std::string f = "MThd";
  f += std::string("\0\0\0\6\0\1\0\2\0\x60", 10);
  std::string t0 = std::string("\0\xFF\x51\x03\x07\xA1\x20", 7) + std::string("\x60\xFF\x51\x03\x0F\x42\x40", 7) +
                   std::string("\0\xFF\x2F\0", 4);
  std::string t1 = std::string("\0\x90\x3C\x64", 4) + std::string("\x60\x3C\x00", 3) + std::string("\0\xFF\x01\x02hi", 6) +
                   std::string("\x60\xB0\x01\x40", 4) + std::string("\0\xE0\x00\x40", 4) + std::string("\0\xFF\x2F\0", 4);
  auto track = [](const std::string& body) {
    std::uint32_t n = std::uint32_t(body.size());
    return std::string("MTrk") + char(n >> 24) + char(n >> 16) + char(n >> 8) + char(n) + body;
  };
  f += track(t0) + track(t1);
  MidiSong song = read_midi_file(f);
  ASSERT_EQ(song.error, "");
  ASSERT_EQ(song.messages.size(), 4u);
  EXPECT_DOUBLE_EQ(song.first_tempo, 120);
  EXPECT_EQ(song.messages[0].status, 0x90);
  EXPECT_DOUBLE_EQ(song.messages[0].seconds, 0);
  EXPECT_EQ(song.messages[1].status, 0x90);  // running status, velocity 0
  EXPECT_EQ(song.messages[1].data2, 0);
  EXPECT_DOUBLE_EQ(song.messages[1].seconds, 0.5);  // one quarter at 120
  EXPECT_DOUBLE_EQ(song.messages[2].seconds, 1.5);  // then one at 60
  EXPECT_EQ(song.messages[3].status, 0xE0);
  EXPECT_DOUBLE_EQ(song.length_seconds, 1.5);
}

TEST(MidiFile, DamagedFilesGiveSentences) {
  EXPECT_EQ(read_midi_file("RIFF....").error, "not a Standard MIDI File");
  std::string cut = write_midi_file({{0, 0x90, 60, 100}, {1, 0x80, 60, 0}});
  cut.resize(cut.size() - 5);
  EXPECT_EQ(read_midi_file(cut).error, "a track of the MIDI file is cut short");
  std::string smpte = write_midi_file({});
  smpte[12] = char(0xE7);
  EXPECT_EQ(read_midi_file(smpte).error, "MIDI files timed in SMPTE frames are not supported");
  std::string huge_header = "MThd" + std::string("\xFF\xFF\xFF\xFF\0\0\0\1\0\x60", 10);
  EXPECT_EQ(read_midi_file(huge_header).error, "the MIDI file's header is damaged");
}

TEST(MidiFile, WriterAndReaderAgree) {
  std::vector<TimedMessage> in = {{0, 0x90, 60, 100}, {0.25, 0x90, 64, 90}, {1.0, 0x80, 60, 0}, {1.5, 0xB0, 7, 100}};
  MidiSong song = read_midi_file(write_midi_file(in, 90));
  ASSERT_EQ(song.error, "");
  ASSERT_EQ(song.messages.size(), in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    EXPECT_NEAR(song.messages[i].seconds, in[i].seconds, 1.0 / 480);
    EXPECT_EQ(song.messages[i].status, in[i].status);
  }
  EXPECT_NEAR(song.first_tempo, 90, 1e-3);
}

TEST(Wav, FloatFilesRoundTripAndToolFilesRead) {
  Audio a;
  a.rate = 44100;
  a.channels = {{0.5f, -1.0f, 0.25f}, {0.0f, 1e-7f, -0.75f}};
  std::string error;
  Audio b = decode_wav(encode_wav(a), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(b.rate, 44100u);
  EXPECT_EQ(b.channels, a.channels);
  EXPECT_EQ(decode_wav(std::string("RIFF\0\0\0\0WAVE", 12), error).frames(), 0u);
  EXPECT_EQ(error, "the file has no fmt chunk");

  // A 16-bit file as Debian's flac writes it when decoding.
  if (std::system("command -v flac >/dev/null 2>&1") != 0) GTEST_SKIP() << "flac is not installed";
  fs::path dir = fs::temp_directory_path() / ("render_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream raw(dir / "in.raw", std::ios::binary);
    for (int i = 0; i < 4410; ++i) {
      std::int16_t s = std::int16_t(std::lround(16000 * std::sin(i * 0.05)));
      raw.write(reinterpret_cast<const char*>(&s), 2);
      raw.write(reinterpret_cast<const char*>(&s), 2);
    }
  }
  std::string cmd = "cd " + dir.string() +
                    " && flac -s --force-raw-format --endian=little --sign=signed --channels=2 --bps=16 "
                    "--sample-rate=44100 in.raw -o in.flac && flac -s -d in.flac -o in.wav";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Audio c = decode_wav(slurp(dir / "in.wav"), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(c.rate, 44100u);
  ASSERT_EQ(c.channels.size(), 2u);
  ASSERT_EQ(c.frames(), 4410u);
  EXPECT_FLOAT_EQ(c.channels[1][100], float(std::lround(16000 * std::sin(100 * 0.05))) / 32768.0f);
  fs::remove_all(dir);
}

TEST(Automation, LinesNameTimeParameterAndValue) {
  std::string error;
  auto points = parse_automation("# a comment\n\n1.5 Layer 1 Mix 40\n0.25\tfinalGain\t0.5\n", error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].param, "finalGain");
  EXPECT_DOUBLE_EQ(points[0].seconds, 0.25);
  EXPECT_EQ(points[1].param, "Layer 1 Mix");
  EXPECT_DOUBLE_EQ(points[1].value, 40);
  for (const char* bad : {"1.0 finalGain", "x gain 1", "-1 gain 1", "1 gain nan", "1 gain 2x"}) {
    parse_automation(bad, error);
    EXPECT_EQ(error, "automation line 1 is not \"<seconds> <parameter> <value>\"") << bad;
  }
}

TEST(PlayedNothing, SilenceCountsOnlyWhenSomethingWasGiven) {
  auto audio = [](std::size_t frames, std::size_t loud_at, float level) {
    Audio a;
    a.rate = 1000;
    a.channels.assign(2, std::vector<float>(frames));
    if (loud_at < frames) a.channels[1][loud_at] = level;
    return a;
  };
  const std::string notes = "the plug-in played nothing for the notes it was given";
  const std::string signal = "the plug-in played nothing for the signal it was given";
  struct Case {
    const char* what;
    std::vector<TimedMessage> midi;
    Audio input;
    std::uint32_t input_channels;
    Audio output;
    std::string want;
  };
  const Case cases[] = {
      {"a note into silence", {{0.5, 0x90, 60, 100}}, {}, 0, audio(1000, 1000, 0), notes},
      {"a note on another channel", {{0.5, 0x93, 60, 100}}, {}, 0, audio(1000, 1000, 0), notes},
      {"a note heard in one sample", {{0.5, 0x90, 60, 100}}, {}, 0, audio(1000, 999, 0.01f), ""},
      {"hiss below a 24-bit step", {{0.5, 0x90, 60, 100}}, {}, 0, audio(1000, 10, 1e-8f), notes},
      {"no finite number is no silence", {{0.5, 0x90, 60, 100}}, {}, 0, audio(1000, 10, NAN), ""},
      {"only a velocity-0 note-on", {{0.5, 0x90, 60, 0}}, {}, 0, audio(1000, 1000, 0), ""},
      {"only a note-off and a controller", {{0.1, 0x80, 60, 0}, {0.2, 0xB0, 7, 100}}, {}, 0, audio(1000, 1000, 0), ""},
      {"a note after the rendered length", {{1.5, 0x90, 60, 100}}, {}, 0, audio(1000, 1000, 0), ""},
      {"a signal into silence", {}, audio(1000, 200, 0.5f), 2, audio(1000, 1000, 0), signal},
      {"a signal the plug-in has no input for", {}, audio(1000, 200, 0.5f), 0, audio(1000, 1000, 0), ""},
      {"a silent signal", {}, audio(1000, 1000, 0), 2, audio(1000, 1000, 0), ""},
      {"a signal after the rendered length", {}, audio(3000, 2000, 0.5f), 2, audio(1000, 1000, 0), ""},
      {"nothing given", {}, {}, 0, audio(1000, 1000, 0), ""},
  };
  for (const Case& c : cases) {
    RenderInput in;
    in.midi = c.midi;
    in.audio = c.input;
    RenderResult r;
    r.audio = c.output;
    EXPECT_EQ(played_nothing(in, c.input_channels, r), c.want) << c.what;
  }
}

// The command end to end on the layer's test instrument, through both entries.
TEST(RenderCommand, RendersSavesAndRestores) {
  fs::path dir = fs::temp_directory_path() / ("render_cmd_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "song.mid", std::ios::binary) << write_midi_file({{0.1, 0x90, 69, 100}, {0.6, 0x80, 69, 0}});
    std::ofstream(dir / "auto.txt") << "0.3 Gain 0.25\n";
  }
  std::string exe = binary_dir() + "/bin/tramsel-render";
  for (const char* ext : {".clap", ".vst3"}) {
    std::string plugin = binary_dir() + "/plugins/Testtone" + ext;
    std::string base = exe + " " + plugin + " --quiet --midi " + (dir / "song.mid").string() + " --tail 0.2";
    ASSERT_EQ(std::system((base + " --automation " + (dir / "auto.txt").string() + " --save-state " +
                           (dir / "s.state").string() + " --out " + (dir / "a.wav").string()).c_str()),
              0);
    ASSERT_EQ(std::system((base + " --load-state " + (dir / "s.state").string() + " --block 7 --out " +
                           (dir / "b.wav").string()).c_str()),
              0);
    ASSERT_EQ(std::system((base + " --load-state " + (dir / "s.state").string() + " --block 4096 --out " +
                           (dir / "c.wav").string()).c_str()),
              0);
    std::string error;
    Audio a = decode_wav(slurp(dir / "a.wav"), error), b = decode_wav(slurp(dir / "b.wav"), error),
          c = decode_wav(slurp(dir / "c.wav"), error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(a.frames(), std::size_t(0.8 * 48000));
    // The restored state holds the automated gain: quieter from the start.
    auto peak = [](const std::vector<float>& v, std::size_t from, std::size_t to) {
      float p = 0;
      for (std::size_t i = from; i < to; ++i) p = std::max(p, std::fabs(v[i]));
      return p;
    };
    EXPECT_NEAR(peak(b.channels[0], 6000, 12000) / peak(a.channels[0], 6000, 12000), 0.25, 0.01) << ext;
    EXPECT_EQ(b.channels, c.channels) << ext;
  }
  EXPECT_NE(std::system((exe + " " + binary_dir() + "/plugins/Testtone.clap --quiet --out /dev/null --automation " +
                         (dir / "song.mid").string() + " 2>/dev/null").c_str()),
            0);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tramsel::tools::render

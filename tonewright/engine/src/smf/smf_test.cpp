#include "tonewright/engine/src/smf/smf.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tonewright::smf {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes body_of(const std::vector<MidiTrack>& tracks) {
  Bytes b = write_smf(tracks, 480);
  return Bytes(b.begin() + 22, b.end());  // after the header and the first "MTrk" and length
}

TEST(Smf, HeaderAndEmptyTracks) {
  Bytes empty = write_smf({}, 480);
  EXPECT_EQ(empty, (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 0, 0x01, 0xE0}));
  Bytes one = write_smf({MidiTrack{}}, 96);
  EXPECT_EQ(one, (Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0xFF,
                        0x2F, 0}));
}

TEST(Smf, OrderAndEncoding) {
  // Appended out of order: the name, tempo and program come out in rank order.
  MidiTrack t;
  t.push_back(program_event(0, 2, 45));
  t.push_back(tempo_event(0, 500000));
  MidiEvent name;
  name.kind = kTrackName;
  name.text = "Hi";
  t.push_back(name);
  EXPECT_EQ(body_of({t}), (Bytes{0, 0xFF, 0x03, 2, 'H', 'i', 0, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20, 0, 0xC2, 45, 0,
                                 0xFF, 0x2F, 0}));
  // Note off before note on at one tick; a delta of 128 is 0x81 0x00.
  MidiTrack n;
  push_note(n, 0, 128, 0, 60, 0);
  push_note(n, 128, 0, 0, 60, 200);
  push_note(n, 0, 5, 0, 200, 90);  // key above 127: nothing
  EXPECT_EQ(n.size(), 4u);
  EXPECT_EQ(body_of({n}), (Bytes{0, 0x90, 60, 1, 0x81, 0x00, 0x80, 60, 64, 0, 0x90, 60, 127, 1, 0x80, 60, 64, 0, 0xFF,
                                 0x2F, 0}));
  MidiTrack m{time_signature_event(0, 4, 2), key_signature_event(0, -3, true), control_event(0, 17, 10, 200)};
  EXPECT_EQ(body_of({m}), (Bytes{0, 0xFF, 0x58, 4, 4, 2, 24, 8, 0, 0xFF, 0x59, 2, 0xFD, 1, 0, 0xB1, 10, 72, 0, 0xFF,
                                 0x2F, 0}));
}

std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(Smf, MidicsvReadsTheFile) {
  MidiTrack conductor = new_track_with_name("Song");
  conductor.push_back(tempo_event(0, 789473));
  conductor.push_back(marker_event(0, "Eb dorian"));
  MidiTrack pads = new_track_with_name("Pads");
  pads.push_back(program_event(0, 0, 89));
  for (int i = 0; i < 20; ++i) push_note(pads, std::uint64_t(i) * 960, 100000, 0, 48 + std::uint32_t(i), 80);
  Bytes file = write_smf({conductor, pads}, 480);
  const std::string path = testing::TempDir() + "smf_test.mid";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  const std::string csv = run("midicsv '" + path + "' 2>&1");
  EXPECT_NE(csv.find("0, 0, Header, 1, 2, 480"), std::string::npos) << csv;
  EXPECT_NE(csv.find("1, 0, Tempo, 789473"), std::string::npos);
  EXPECT_NE(csv.find("1, 0, Marker_t, \"Eb dorian\""), std::string::npos);
  EXPECT_NE(csv.find("2, 0, Program_c, 0, 89"), std::string::npos);
  std::size_t ons = 0, pos = 0;
  while ((pos = csv.find("Note_on_c", pos)) != std::string::npos) ++ons, ++pos;
  EXPECT_EQ(ons, 20u);
  EXPECT_NE(csv.find("2, 118240, Note_off_c, 0, 67, 64"), std::string::npos);  // 19 x 960 + 100000
  EXPECT_NE(csv.find("End_of_file"), std::string::npos);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace tonewright::smf

#include "tonewright/engine/src/classical/midi.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tonewright/engine/src/classical/instruments.h"

namespace tonewright::classical {
namespace {

struct CsvRow {
  int track;
  long tick;
  std::string kind;
  std::vector<std::string> fields;
};

// The file read back by Debian's midicsv.
std::vector<CsvRow> midicsv(const std::vector<std::uint8_t>& bytes) {
  const std::string path = "/tmp/tw_classical_" + std::to_string(::getpid()) + ".mid";
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  std::vector<CsvRow> rows;
  FILE* p = ::popen(("midicsv '" + path + "'").c_str(), "r");
  if (!p) return rows;
  char line[4096];
  while (std::fgets(line, sizeof line, p)) {
    std::stringstream ss(line);
    std::string cell;
    std::vector<std::string> cells;
    while (std::getline(ss, cell, ',')) {
      while (!cell.empty() && (cell.front() == ' ')) cell.erase(cell.begin());
      while (!cell.empty() && (cell.back() == '\n' || cell.back() == '\r')) cell.pop_back();
      cells.push_back(cell);
    }
    if (cells.size() < 3) continue;
    rows.push_back(CsvRow{std::stoi(cells[0]), std::stol(cells[1]), cells[2],
                          std::vector<std::string>(cells.begin() + 3, cells.end())});
  }
  EXPECT_EQ(::pclose(p), 0);
  std::remove(path.c_str());
  return rows;
}

TEST(ClassicalMidi, OneOrchestraMovementThroughMidicsv) {
  const auto bytes = export_movements_midi(2024, Classical, FullOrchestra, 0, 1);
  const auto rows = midicsv(bytes);
  ASSERT_FALSE(rows.empty());
  ASSERT_EQ(rows[0].kind, "Header");
  EXPECT_EQ(rows[0].fields[0], "1");
  EXPECT_EQ(rows[0].fields[2], "480");
  const auto movements = compose_movements(2024, Classical, FullOrchestra, 0, 1);
  std::set<int> instruments;
  for (const ScoreNote& n : movements[0].notes) instruments.insert(n.instrument);
  EXPECT_EQ(std::stoi(rows[0].fields[1]), int(instruments.size()) + 1);

  std::map<int, std::string> names;
  std::map<int, std::set<int>> channels;
  std::map<int, int> noteOns;
  std::set<long> tempoTicks;
  std::vector<std::string> markers;
  for (const CsvRow& r : rows) {
    if (r.kind == "Title_t") names[r.track] = r.fields[0];
    if (r.kind == "Note_on_c" && std::stoi(r.fields[2]) > 0) {
      channels[r.track].insert(std::stoi(r.fields[0]));
      ++noteOns[r.track];
    }
    if (r.kind == "Tempo") tempoTicks.insert(r.tick);
    if (r.kind == "Marker_t") markers.push_back(r.fields[0]);
  }
  EXPECT_EQ(names[1], "\"Tonewright Classical - Classical seed 2024\"");
  EXPECT_EQ(markers.front(), "\"Movement 1 - Menuetto\"");
  // Every instrument track on one channel; melodic ones each their own while 15 last.
  std::set<int> melodic;
  std::size_t melodicTracks = 0;
  for (const auto& [track, chs] : channels) {
    ASSERT_EQ(chs.size(), 1u) << names[track];
    const int ch = *chs.begin();
    if (names[track] == "\"Gran cassa\"" || names[track] == "\"Cymbals\"") {
      EXPECT_EQ(ch, 9);
    } else {
      EXPECT_NE(ch, 9);
      melodic.insert(ch);
      ++melodicTracks;
    }
  }
  EXPECT_EQ(melodic.size(), std::min<std::size_t>(melodicTracks, 15));
  // The ritardando at the end writes tempo events beat by beat.
  EXPECT_GT(tempoTicks.size(), 4u);
  // Note counts: plain notes one each, trills and rolls several.
  int total = 0;
  for (const auto& [track, n] : noteOns) total += n;
  EXPECT_GE(total, int(movements[0].notes.size()) - 50);
}

TEST(ClassicalMidi, ProgramsNeverChangeUnderSoundingNotes) {
  for (std::uint8_t style = 0; style < 4; ++style) {
    const auto rows = midicsv(export_movements_midi(77, style, FullOrchestra, 0, 2));
    std::map<int, int> sounding;  // channel -> notes on
    std::map<int, std::vector<std::pair<long, int>>> events;  // channel -> (tick, +1 on / -1 off / 0 program)
    for (const CsvRow& r : rows) {
      if (r.kind == "Note_on_c" || r.kind == "Note_off_c") {
        const bool on = r.kind == "Note_on_c" && std::stoi(r.fields[2]) > 0;
        events[std::stoi(r.fields[0])].push_back({r.tick, on ? 2 : 1});
      }
      if (r.kind == "Program_c") events[std::stoi(r.fields[0])].push_back({r.tick, 0});
    }
    for (auto& [ch, list] : events) {
      // At one tick: offs, then program changes, then ons.
      std::stable_sort(list.begin(), list.end(), [](auto a, auto b) {
        if (a.first != b.first) return a.first < b.first;
        auto rank = [](int k) { return k == 1 ? 0 : k == 0 ? 1 : 2; };
        return rank(a.second) < rank(b.second);
      });
      int live = 0;
      for (auto [tick, kind] : list) {
        if (kind == 2) ++live;
        if (kind == 1) --live;
        if (kind == 0 && tick > 0) {
          EXPECT_LE(live, 0) << "style " << int(style) << " channel " << ch << " tick " << tick;
        }
      }
    }
    // The second movement repeats the signatures two bars after the first.
    int timeSignatures = 0, keySignatures = 0;
    bool second = false;
    for (const CsvRow& r : rows) {
      timeSignatures += r.kind == "Time_signature";
      keySignatures += r.kind == "Key_signature";
      second = second || (r.kind == "Marker_t" && r.fields[0].rfind("\"Movement 2 - ", 0) == 0);
    }
    EXPECT_EQ(timeSignatures, 2);
    EXPECT_EQ(keySignatures, 2);
    EXPECT_TRUE(second);
  }
}

TEST(ClassicalMidi, PianoSoloIsOneTrack) {
  const auto rows = midicsv(export_movements_midi(5, Romantic, PianoSolo, 2, 1));
  EXPECT_EQ(rows[0].fields[1], "2");
  bool piano = false;
  for (const CsvRow& r : rows) {
    piano = piano || (r.kind == "Title_t" && r.fields[0] == "\"Piano\"");
    if (r.kind == "Marker_t" && r.fields[0].rfind("\"Movement", 0) == 0) {
      EXPECT_EQ(r.fields[0].substr(0, 12), "\"Movement 3 ");
    }
  }
  EXPECT_TRUE(piano);
}

}  // namespace
}  // namespace tonewright::classical

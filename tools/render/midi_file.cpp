#include "tools/render/midi_file.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tramsel::tools::render {

namespace {

struct Cursor {
  std::string_view data;
  std::size_t pos = 0;
  bool ok = true;
  std::uint32_t be(int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      if (pos >= data.size()) {
        ok = false;
        return 0;
      }
      v = (v << 8) | static_cast<unsigned char>(data[pos++]);
    }
    return v;
  }
  std::uint32_t var() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos >= data.size()) {
        ok = false;
        return 0;
      }
      unsigned char c = static_cast<unsigned char>(data[pos++]);
      v = (v << 7) | (c & 0x7F);
      if (!(c & 0x80)) return v;
    }
    ok = false;  // a quantity longer than four bytes
    return 0;
  }
  std::uint8_t byte() { return std::uint8_t(be(1)); }
};

struct RawEvent {
  std::uint64_t tick;
  std::size_t order;
  bool tempo;
  std::uint32_t micros_per_quarter;
  TimedMessage msg;
};

}  // namespace

MidiSong read_midi_file(std::string_view bytes) {
  MidiSong song;
  Cursor c{bytes};
  if (bytes.size() < 14 || bytes.substr(0, 4) != "MThd") {
    song.error = "not a Standard MIDI File";
    return song;
  }
  c.pos = 4;
  std::uint32_t header_len = c.be(4);
  if (header_len < 6 || header_len > bytes.size() - 8) {
    song.error = "the MIDI file's header is damaged";
    return song;
  }
  std::uint32_t format = c.be(2), tracks = c.be(2), division = c.be(2);
  c.pos = 8 + header_len;
  if (format > 2) {
    song.error = "unsupported MIDI file format " + std::to_string(format);
    return song;
  }
  if (division & 0x8000) {
    song.error = "MIDI files timed in SMPTE frames are not supported";
    return song;
  }
  if (division == 0) {
    song.error = "the MIDI file's header is damaged";
    return song;
  }
  std::vector<RawEvent> events;
  std::size_t order = 0;
  std::uint64_t track_offset = 0;  // format 2 plays its tracks one after another
  for (std::uint32_t t = 0; t < tracks && c.pos + 8 <= bytes.size(); ++t) {
    std::string_view tag = bytes.substr(c.pos, 4);
    c.pos += 4;
    std::uint32_t len = c.be(4);
    if (len > bytes.size() - c.pos) {
      song.error = "a track of the MIDI file is cut short";
      return song;
    }
    if (tag != "MTrk") {
      c.pos += len;
      continue;
    }
    Cursor tc{bytes.substr(c.pos, len)};
    c.pos += len;
    std::uint64_t tick = format == 2 ? track_offset : 0;
    std::uint8_t running = 0;
    while (tc.pos < tc.data.size() && tc.ok) {
      tick += tc.var();
      std::uint8_t status = tc.byte();
      if (!tc.ok) break;
      if (status < 0x80) {
        if (!running) {
          song.error = "a track of the MIDI file is damaged";
          return song;
        }
        --tc.pos;  // running status: this byte is data
        status = running;
      }
      if (status == 0xFF) {
        std::uint8_t type = tc.byte();
        std::uint32_t n = tc.var();
        if (!tc.ok || n > tc.data.size() - tc.pos) break;
        if (type == 0x51 && n == 3) {
          Cursor m{tc.data.substr(tc.pos, 3)};
          std::uint32_t mpq = m.be(3);
          if (mpq > 0) events.push_back({tick, order++, true, mpq, {}});
        }
        tc.pos += n;
        if (type == 0x2F) break;
        continue;
      }
      if (status == 0xF0 || status == 0xF7) {
        std::uint32_t n = tc.var();
        if (!tc.ok || n > tc.data.size() - tc.pos) break;
        tc.pos += n;
        continue;
      }
      if (status >= 0xF0) continue;  // system common and real-time bytes carry no data we use
      running = status;
      std::uint8_t kind = status & 0xF0;
      std::uint8_t d1 = tc.byte() & 0x7F;
      std::uint8_t d2 = (kind == 0xC0 || kind == 0xD0) ? 0 : tc.byte() & 0x7F;
      if (!tc.ok) break;
      events.push_back({tick, order++, false, 0, {0, status, d1, d2}});
    }
    track_offset = std::max(track_offset, tick);
  }
  if (!c.ok) {
    song.error = "the MIDI file is cut short";
    return song;
  }
  std::stable_sort(events.begin(), events.end(), [](const RawEvent& a, const RawEvent& b) {
    return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
  });
  double seconds = 0;
  std::uint64_t last_tick = 0;
  double spt = 0.5 / division;  // seconds a tick at 120 BPM
  bool first_tempo_seen = false;
  for (const RawEvent& e : events) {
    seconds += double(e.tick - last_tick) * spt;
    last_tick = e.tick;
    if (e.tempo) {
      spt = e.micros_per_quarter / 1e6 / division;
      if (!first_tempo_seen && e.tick == 0) song.first_tempo = 60e6 / e.micros_per_quarter;
      first_tempo_seen = true;
      continue;
    }
    TimedMessage m = e.msg;
    m.seconds = seconds;
    song.messages.push_back(m);
    song.length_seconds = seconds;
  }
  return song;
}

std::string write_midi_file(const std::vector<TimedMessage>& messages, double tempo) {
  std::string track;
  auto var = [&](std::uint32_t v) {
    char buf[5];
    int n = 0;
    buf[n++] = char(v & 0x7F);
    while (v >>= 7) buf[n++] = char(0x80 | (v & 0x7F));
    while (n) track.push_back(buf[--n]);
  };
  std::uint32_t mpq = std::uint32_t(std::lround(60e6 / tempo));
  var(0);
  track += {char(0xFF), char(0x51), char(3), char(mpq >> 16), char(mpq >> 8), char(mpq)};
  std::uint64_t last = 0;
  for (const TimedMessage& m : messages) {
    std::uint64_t tick = std::uint64_t(std::llround(m.seconds * tempo / 60.0 * 480));
    var(std::uint32_t(tick - std::min(tick, last)));
    last = std::max(tick, last);
    track.push_back(char(m.status));
    track.push_back(char(m.data1));
    std::uint8_t kind = m.status & 0xF0;
    if (kind != 0xC0 && kind != 0xD0) track.push_back(char(m.data2));
  }
  var(0);
  track += {char(0xFF), char(0x2F), char(0)};
  std::string out = "MThd";
  out += {0, 0, 0, 6, 0, 0, 0, 1, char(480 >> 8), char(480 & 0xFF)};
  out += "MTrk";
  std::uint32_t n = std::uint32_t(track.size());
  out += {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  return out + track;
}

}  // namespace tramsel::tools::render

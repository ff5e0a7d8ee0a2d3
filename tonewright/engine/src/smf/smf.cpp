#include "tonewright/engine/src/smf/smf.h"

#include <algorithm>
#include <numeric>

namespace tonewright::smf {

namespace {

int sort_rank(std::uint8_t kind) {
  switch (kind) {
    case kTrackName: return 0;
    case kTempo:
    case kTimeSignature:
    case kKeySignature:
    case kMarker: return 1;
    case kProgram: return 2;
    case kControl: return 3;
    case kNoteOff: return 4;
    default: return 5;
  }
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void put_vlq(std::vector<std::uint8_t>& out, std::uint64_t v) {
  std::uint8_t groups[10];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(v & 0x7F);
    v >>= 7;
  } while (v != 0);
  while (n-- > 0) out.push_back(static_cast<std::uint8_t>(groups[n] | (n > 0 ? 0x80 : 0)));
}
void put_text(std::vector<std::uint8_t>& out, std::uint8_t type, const std::string& text) {
  out.push_back(0xFF);
  out.push_back(type);
  put_vlq(out, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace

MidiTrack new_track_with_name(std::string name) {
  MidiEvent e;
  e.kind = kTrackName;
  e.text = std::move(name);
  return {std::move(e)};
}

void push_note(MidiTrack& track, std::uint64_t start, std::uint64_t duration, std::uint8_t channel, std::uint32_t key,
               std::uint32_t velocity) {
  if (key > 127) return;
  MidiEvent on;
  on.tick = start;
  on.kind = kNoteOn;
  on.channel = channel;
  on.first_byte = static_cast<std::uint8_t>(key);
  on.second_byte = static_cast<std::uint8_t>(std::clamp<std::uint32_t>(velocity, 1, 127));
  MidiEvent off = on;
  off.kind = kNoteOff;
  off.second_byte = 0;
  off.tick = start + (duration == 0 ? 1 : duration);
  track.push_back(std::move(on));
  track.push_back(std::move(off));
}

MidiEvent tempo_event(std::uint64_t tick, std::uint32_t us) {
  MidiEvent e;
  e.tick = tick;
  e.kind = kTempo;
  e.tempo = us;
  return e;
}
MidiEvent time_signature_event(std::uint64_t tick, std::uint8_t numerator, std::uint8_t power) {
  MidiEvent e;
  e.tick = tick;
  e.kind = kTimeSignature;
  e.channel = numerator;
  e.first_byte = power;
  return e;
}
MidiEvent key_signature_event(std::uint64_t tick, std::int8_t sharps, bool minor) {
  MidiEvent e;
  e.tick = tick;
  e.kind = kKeySignature;
  e.channel = static_cast<std::uint8_t>(sharps);
  e.first_byte = minor ? 1 : 0;
  return e;
}
MidiEvent marker_event(std::uint64_t tick, std::string text) {
  MidiEvent e;
  e.tick = tick;
  e.kind = kMarker;
  e.text = std::move(text);
  return e;
}
MidiEvent program_event(std::uint64_t tick, std::uint8_t channel, std::uint8_t program) {
  MidiEvent e;
  e.tick = tick;
  e.kind = kProgram;
  e.channel = channel;
  e.first_byte = program;
  return e;
}
MidiEvent control_event(std::uint64_t tick, std::uint8_t channel, std::uint8_t controller, std::uint8_t value) {
  MidiEvent e;
  e.tick = tick;
  e.kind = kControl;
  e.channel = channel;
  e.first_byte = controller;
  e.second_byte = value;
  return e;
}

std::vector<std::uint8_t> write_smf(const std::vector<MidiTrack>& tracks, std::uint16_t ticks_per_quarter) {
  std::vector<std::uint8_t> out;
  out.insert(out.end(), {'M', 'T', 'h', 'd'});
  put32(out, 6);
  put16(out, 1);
  put16(out, static_cast<std::uint16_t>(tracks.size()));
  put16(out, ticks_per_quarter);
  std::vector<std::uint8_t> body;
  std::vector<std::size_t> order;
  for (const MidiTrack& track : tracks) {
    order.resize(track.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&track](std::size_t a, std::size_t b) {
      const MidiEvent& x = track[a];
      const MidiEvent& y = track[b];
      if (x.tick != y.tick) return x.tick < y.tick;
      return sort_rank(x.kind) < sort_rank(y.kind);
    });
    body.clear();
    std::uint64_t previous = 0;
    for (std::size_t i : order) {
      const MidiEvent& e = track[i];
      put_vlq(body, e.tick - previous);
      previous = e.tick;
      const std::uint8_t ch = e.channel & 0x0F;
      switch (e.kind) {
        case kNoteOn: body.insert(body.end(), {std::uint8_t(0x90 | ch), std::uint8_t(e.first_byte & 0x7F), std::uint8_t(e.second_byte & 0x7F)}); break;
        case kNoteOff: body.insert(body.end(), {std::uint8_t(0x80 | ch), std::uint8_t(e.first_byte & 0x7F), std::uint8_t(64)}); break;
        case kProgram: body.insert(body.end(), {std::uint8_t(0xC0 | ch), std::uint8_t(e.first_byte & 0x7F)}); break;
        case kControl: body.insert(body.end(), {std::uint8_t(0xB0 | ch), std::uint8_t(e.first_byte & 0x7F), std::uint8_t(e.second_byte & 0x7F)}); break;
        case kTempo:
          body.insert(body.end(), {std::uint8_t(0xFF), std::uint8_t(0x51), std::uint8_t(0x03), std::uint8_t(e.tempo >> 16),
                                   std::uint8_t(e.tempo >> 8), std::uint8_t(e.tempo)});
          break;
        case kTimeSignature:
          body.insert(body.end(), {std::uint8_t(0xFF), std::uint8_t(0x58), std::uint8_t(0x04), e.channel, e.first_byte,
                                   std::uint8_t(24), std::uint8_t(8)});
          break;
        case kKeySignature: body.insert(body.end(), {std::uint8_t(0xFF), std::uint8_t(0x59), std::uint8_t(0x02), e.channel, e.first_byte}); break;
        case kMarker: put_text(body, 0x06, e.text); break;
        case kTrackName: put_text(body, 0x03, e.text); break;
        default: body.insert(body.end(), {std::uint8_t(0x90 | ch), std::uint8_t(e.first_byte & 0x7F), std::uint8_t(e.second_byte & 0x7F)}); break;
      }
    }
    body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    put32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace tonewright::smf

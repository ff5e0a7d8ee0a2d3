// Standard MIDI File writer shared by the composing players' exports: tracks
// of absolute-tick events in memory, written as a format 1 file (each track
// sorted stably by tick and kind, no running status).
//
//   MidiTrack t = new_track_with_name("Pads");
//   push_note(t, 0, 480, 0, 60, 80);
//   std::vector<std::uint8_t> bytes = write_smf({t}, 480);
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tonewright::smf {

enum MidiKind : std::uint8_t {
  kNoteOn = 0,
  kNoteOff = 1,
  kProgram = 2,
  kControl = 3,
  kTempo = 4,
  kTimeSignature = 5,
  kKeySignature = 6,
  kMarker = 7,
  kTrackName = 8,
};

struct MidiEvent {
  std::uint64_t tick = 0;
  std::uint8_t kind = kNoteOn;
  // Channel for channel events; numerator (time signature); sharps, or flats
  // as a negative two's complement byte (key signature).
  std::uint8_t channel = 0;
  // Key, program or controller; denominator power; minor flag.
  std::uint8_t first_byte = 0;
  std::uint8_t second_byte = 0;  // velocity or controller value
  std::uint32_t tempo = 0;       // microseconds per quarter note
  std::string text;              // marker or track name
};

using MidiTrack = std::vector<MidiEvent>;

MidiTrack new_track_with_name(std::string name);
// A note on at `start` and its note off `duration` ticks later (one tick
// when 0); keys above 127 add nothing; velocity limited to 1..127.
void push_note(MidiTrack& track, std::uint64_t start, std::uint64_t duration, std::uint8_t channel, std::uint32_t key,
               std::uint32_t velocity);

// Small helpers for the meta and channel events.
MidiEvent tempo_event(std::uint64_t tick, std::uint32_t microseconds_per_quarter);
MidiEvent time_signature_event(std::uint64_t tick, std::uint8_t numerator, std::uint8_t denominator_power);
MidiEvent key_signature_event(std::uint64_t tick, std::int8_t sharps, bool minor);
MidiEvent marker_event(std::uint64_t tick, std::string text);
MidiEvent program_event(std::uint64_t tick, std::uint8_t channel, std::uint8_t program);
MidiEvent control_event(std::uint64_t tick, std::uint8_t channel, std::uint8_t controller, std::uint8_t value);

std::vector<std::uint8_t> write_smf(const std::vector<MidiTrack>& tracks, std::uint16_t ticks_per_quarter);

}  // namespace tonewright::smf

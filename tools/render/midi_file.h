// Standard MIDI Files (formats 0, 1 and 2) read into channel messages on a
// seconds timeline, following every tempo change; meta and system-exclusive
// events are skipped. The file's claims are checked against its real size.
//
//   auto song = read_midi_file(bytes);
//   if (!song.error.empty()) fail(song.error);
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tramsel::tools::render {

struct TimedMessage {
  double seconds = 0;
  std::uint8_t status = 0, data1 = 0, data2 = 0;
};

struct MidiSong {
  std::vector<TimedMessage> messages;  // in time order, equal times in file order
  double first_tempo = 120;            // beats per minute
  double length_seconds = 0;           // time of the last event
  std::string error;                   // a sentence, empty when the file read
};

MidiSong read_midi_file(std::string_view bytes);

// Writes a format-0 file of the messages at 480 ticks a quarter note and the
// given tempo (the tests' fixtures).
std::string write_midi_file(const std::vector<TimedMessage>& messages, double tempo = 120);

}  // namespace tramsel::tools::render

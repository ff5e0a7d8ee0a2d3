// MIDI channel messages in the layer's event form, shared by the interface
// wrappers and the offline host.
#pragma once

#include <cstdint>

#include "platform/plugin/plugin.h"

namespace tramsel::platform::plugin {

// False for messages the layer ignores (program changes, system messages).
// A note on with velocity 0 is a note off; pitch bend becomes 0..1 around 0.5.
inline bool midi_to_event(std::uint8_t status, std::uint8_t d1, std::uint8_t d2, NoteEvent& e) {
  d1 &= 0x7F;
  d2 &= 0x7F;
  e.channel = status & 0x0F;
  e.number = d1;
  e.all_notes = false;
  switch (status & 0xF0) {
    case 0x80: e.kind = NoteEvent::Kind::NoteOff; e.value = float(d2) / 127.0f; return true;
    case 0x90:
      e.kind = d2 == 0 ? NoteEvent::Kind::NoteOff : NoteEvent::Kind::NoteOn;
      e.value = float(d2) / 127.0f;
      return true;
    case 0xA0: e.kind = NoteEvent::Kind::PolyPressure; e.value = float(d2) / 127.0f; return true;
    case 0xB0: e.kind = NoteEvent::Kind::Controller; e.value = float(d2) / 127.0f; return true;
    case 0xD0: e.kind = NoteEvent::Kind::ChannelPressure; e.number = 0; e.value = float(d1) / 127.0f; return true;
    case 0xE0:
      e.kind = NoteEvent::Kind::PitchBend;
      e.number = 0;
      e.value = float(int(d2) * 128 + int(d1)) / 16383.0f;
      return true;
    default: return false;
  }
}

// In-place sort by offset that keeps equal offsets in order and allocates
// nothing (host lists are almost always sorted already).
template <class T>
void sort_by_offset(T* items, std::size_t count) {
  for (std::size_t i = 1; i < count; ++i) {
    if (!(items[i].offset < items[i - 1].offset)) continue;
    T moving = items[i];
    std::size_t j = i;
    while (j > 0 && moving.offset < items[j - 1].offset) {
      items[j] = items[j - 1];
      --j;
    }
    items[j] = moving;
  }
}

}  // namespace tramsel::platform::plugin

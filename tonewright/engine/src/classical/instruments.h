// The 23 instruments the composer writes for and the 10 mixer sections the
// user balances; every other table of the player is keyed by these numbers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tonewright::classical {

inline constexpr std::size_t kInstruments = 23;
inline constexpr std::size_t kSections = 10;

enum Instrument : std::uint8_t {
  VnI = 0, VnII, Va, Vc, Cb, Fl, Ob, Cl, Bn, Hn, Tp, Tb, Tu, Timpani, Harp, Harpsichord, Choir, Celesta,
  GranCassa, Cymbals, Piano, Glockenspiel, Marimba,
};

struct InstrumentInfo {
  const char* name;
  int low, high;          // full range, MIDI
  int comfLow, comfHigh;  // comfortable range
  int pan, program;       // MIDI pan and General MIDI program from 0
  int section;
};

struct MixerSection {
  const char* key;
  const char* description;
  const char* label;
  int defaultMix;  // percent
};

extern const InstrumentInfo INSTRUMENTS[kInstruments];
extern const MixerSection MIXER_SECTIONS[kSections];
inline int instrument_section(std::size_t i) { return INSTRUMENTS[i].section; }

}  // namespace tonewright::classical

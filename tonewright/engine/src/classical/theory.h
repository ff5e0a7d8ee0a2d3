// Chords: the Roman-numeral symbols the progression templates are written in,
// parsed in a key, and realised diatonically in the local key (every chord
// tone moved to the nearest tone of the key's scale).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tonewright::classical {

inline int pc_mod(int x) { return ((x % 12) + 12) % 12; }

// The seven pitch classes of a major or natural-minor key, in degree order.
using KeyScale = std::array<int, 7>;
KeyScale key_scale(int tonic, bool minor);
bool scale_has(const KeyScale& s, int pitch);
// Semitones of degree 0..6 above the tonic.
int degree_offset(int degree, bool minor);

enum ChordQuality : std::uint8_t {
  MajorTriad = 0, MinorTriad, DiminishedTriad, AugmentedTriad, DominantSeventh, MajorSeventh, MinorSeventh,
  HalfDiminishedSeventh, DiminishedSeventh, ItalianSixth, FrenchSixth, GermanSixth,
};

inline constexpr std::uint8_t kFailedParse = 2;

struct Chord {
  std::int32_t keyTonic = 0;
  std::uint8_t keyMode = 0;  // 0 major, 1 minor, 2 failed parse
  std::array<std::int32_t, 4> tones{};
  std::uint64_t toneCount = 0;
  std::int32_t bass = 0, root = 0;
  std::int32_t rising = -1, falling = -1;  // tendency tones, -1 none
  std::array<char, 10> name{};
  std::uint8_t function = 0;  // 0 tonic, 1 predominant, 2 dominant
  std::uint8_t quality = 0;

  bool has_tone(int pitch) const {
    for (std::uint64_t i = 0; i < toneCount && i < 4; ++i)
      if (tones[i] == pc_mod(pitch)) return true;
    return false;
  }
};

// The chord of every field zero: no tones.
inline Chord empty_chord() {
  Chord c;
  c.rising = c.falling = 0;
  return c;
}

Chord parse_chord_symbol(std::string_view text, int keyTonic, bool keyMinor);
Chord realise_chord(const Chord& parsed, int localTonic, bool localMinor);

}  // namespace tonewright::classical

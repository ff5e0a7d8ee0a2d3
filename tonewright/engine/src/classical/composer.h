// The composer: the working state with which one movement is composed section
// by section (`compose_section`), the `ScoreNote` every part is written as,
// and the whole-movement score the panel shows (`compose_movement`).
// Composing a section allocates nothing: every list has a fixed capacity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tonewright/engine/src/classical/plan.h"
#include "tonewright/engine/src/classical/theory.h"

namespace tonewright::classical {

inline constexpr std::size_t kMaxNotes = 8192;
inline constexpr std::size_t kMaxChords = 64;
inline constexpr std::size_t kMaxMelody = 256;
inline constexpr std::size_t kThemes = 8;
inline constexpr std::size_t kVoicings = 48;

enum Articulation : std::uint8_t {
  Plain = 0, Legato = 1, Short = 2, Pizzicato = 3, RunFigure = 4, Accent = 5, Trill = 6, Roll = 7,
};

struct ScoreNote {
  std::int64_t start = 0, duration = 1;
  std::int32_t pitch = 0;
  float velocity = 0, endVelocity = 0;
  std::uint8_t instrument = 0, articulation = 0, melodyFlag = 0;
};

struct ChordEvent {
  Chord chord;
  std::int32_t tonic = 0;
  std::uint8_t minor = 0;
  std::int64_t start = 0, length = 0;
  std::int32_t bass = 0, skeleton = 0;
  std::array<std::int32_t, 3> inner{};
};

struct Theme {
  std::int32_t tonic = 0;
  std::uint8_t minor = 0;
  std::array<std::int32_t, 16> anchors{};
  std::uint64_t anchorCount = 0;
  std::array<std::int64_t, 16> ticks{};
  std::uint8_t stored = 0;
};

struct MelodyEvent {
  std::int64_t start = 0, length = 0, chordIndex = 0;
  std::int32_t pitch = 0;
  std::uint8_t articulation = 0, rest = 0;
};

inline constexpr std::uint8_t kNone = 255;

struct SectionRoles {
  struct Pad {
    std::int64_t voice;
    std::uint8_t instrument;
    std::int32_t transpose;
  };
  struct FigurePart {
    std::uint8_t type, instrument;
    std::int32_t transpose;
  };
  struct Part {
    std::uint8_t instrument;
    std::int32_t transpose;
  };
  std::array<Pad, 8> pads{};
  std::array<FigurePart, 8> figures{};
  std::array<Part, 4> melody{};
  std::array<Part, 4> bass{};
  std::uint64_t melodyCount = 0, bassCount = 0, padCount = 0, figureCount = 0;
  Part secondVoice{kNone, 0};
  std::uint8_t timpaniMode = 0;
  std::array<std::uint8_t, 3> chordInstruments{kNone, kNone, kNone};
  std::uint8_t innerLine = kNone;
  std::uint8_t pianoStyle = 0, chordStyle = 0, bassStyle = 0;
  std::uint8_t harpArpeggios = 0, drums = 0, cymbals = 0, glockenspiel = 0, celesta = 0, legato = 0, soft = 0,
               pizzicatoFigures = 0;

  void add_melody(std::uint8_t inst, std::int32_t tr = 0) {
    if (melodyCount < 4) melody[melodyCount++] = {inst, tr};
  }
  void add_bass(std::uint8_t inst, std::int32_t tr = 0) {
    if (bassCount < 4) bass[bassCount++] = {inst, tr};
  }
  void add_pad(std::int64_t voice, std::uint8_t inst, std::int32_t tr = 0) {
    if (padCount < 8) pads[padCount++] = {voice, inst, tr};
  }
  // Left out when the list is full, the instrument plays one of the first
  // melody parts, or it already plays a figure.
  void add_figure(std::uint8_t inst, std::uint8_t type, std::int32_t tr = 0);
};

struct Composer {
  std::vector<ScoreNote> notes;  // capacity kMaxNotes, never grown
  MovementPlan plan;
  std::array<ChordEvent, kMaxChords> chords{};
  std::array<Theme, kThemes> themes{};
  std::int32_t defaultTonic = 0;
  bool defaultMinor = false;
  std::array<MelodyEvent, kMaxMelody> melody{};
  std::uint64_t chordCount = 0, melodyCount = 0;

  // Scratch of the searches; no meaning between calls.
  struct Search {
    std::array<std::array<std::int32_t, 24>, kMaxChords> cand{};
    std::array<std::uint8_t, kMaxChords> candCount{};
    std::array<std::array<float, 24>, kMaxChords> cost{};
    std::array<std::array<std::uint8_t, 24>, kMaxChords> pred{};
    std::array<std::array<std::array<std::int32_t, 3>, kVoicings>, kMaxChords> voicing{};
    std::array<std::array<float, kVoicings>, kMaxChords> voicingCost{}, voicingAcc{};
    std::array<std::array<std::uint8_t, kVoicings>, kMaxChords> voicingPred{};
    std::array<std::uint8_t, kMaxChords> voicingCount{};
  } search;

  std::int64_t sectionLength = 0, sectionStart = 0;
  std::array<std::uint64_t, 2> figureMemory{};
  std::int32_t lastBass = 0;
  std::array<std::int32_t, 3> lastVoicing{};
  float dynamicStart = 0.5f, dynamicEnd = 0.5f;
};

// A new Composer on the heap (it is large); the note list reserved once.
std::unique_ptr<Composer> composer_new(const MovementPlan& plan);
// Ready for a new movement; composes exactly as a new one.
void composer_reset(Composer& c, const MovementPlan& plan);
void compose_section(Composer& c, std::size_t sectionIndex, std::int64_t startTick);

struct MovementScore {
  std::vector<ScoreNote> notes;
  std::int64_t barTicks = 0, totalTicks = 0;
  std::int32_t bars = 0, beats = 0;
};
MovementScore compose_movement(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble, std::uint32_t movement);

}  // namespace tonewright::classical

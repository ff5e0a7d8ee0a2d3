// Movement planning: a seed, a style and a movement number give the
// movement's key, meter, tempo and its form of 10 to 15 sections. A pure
// function of its inputs; the plan is a fixed-size value.
#pragma once

#include <array>
#include <cstdint>

namespace tonewright::classical {

enum Style : std::uint8_t { Baroque = 0, Classical = 1, Romantic = 2, Cinematic = 3 };
enum Ensemble : std::uint8_t { Orchestra = 0, PianoSolo = 1, PianoConcerto = 2 };

// Composition kinds the section composer switches on.
enum SectionKind : std::uint8_t {
  OpenTheme = 0, ClosedTheme, Period, Transition, Sequence, DominantPedal, Closing, Coda,
  Ritornello, ShortRitornello, ModulatingEpisode, Loop, Build, Intro, Outro,
};

struct Meter {
  std::uint32_t beatsPerBar = 4, sixteenthsPerBeat = 4;
  bool compound = false;
};

struct MovementKind {
  const char* name;
  Meter meters[3];
  std::uint32_t meterCount;
  double tempoMin, tempoMax;
  bool fast;
};

inline constexpr std::uint8_t kNoTheme = 255;

struct FormSection {
  std::uint32_t bars = 0;
  float dynamicStart = 0, dynamicEnd = 0;
  std::uint32_t tonic = 0;
  bool minor = false;
  std::uint32_t secondTonic = 0;
  bool secondMinor = false;
  std::uint8_t theme = 0, phrase = 0, variation = 0, formLabel = 0, kind = 0, texture = 0;
  bool ritardando = false, closingBar = false, tutti = false;
};

inline constexpr std::size_t kMaxSections = 48;

struct MovementPlan {
  std::uint32_t tonic = 0;
  bool minor = false;
  std::array<FormSection, kMaxSections> sections{};
  std::uint64_t kindIndex = 0;
  double tempo = 0;
  std::uint64_t sectionCount = 0;
  double pieceDraw = 0;
  std::uint32_t seed = 0, movement = 0;
  std::uint32_t beatsPerBar = 4, sixteenthsPerBeat = 4;
  bool compound = false;
  std::uint8_t ensemble = 0, style = 0;
};

// The three movement kinds of a style (0..3), in table order.
const MovementKind& movement_kind(std::uint8_t style, std::uint64_t kindIndex);
// The page's section names, by form label (17 of them).
const char* form_label_name(std::uint8_t label);
inline constexpr std::size_t kFormLabels = 17;

MovementPlan plan_movement(std::uint32_t seed, std::uint8_t style, std::uint32_t movement);
MovementPlan plan_movement_with_ensemble(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble,
                                         std::uint32_t movement);
Style style_from_index(std::uint32_t index);
inline std::uint8_t style_index(Style s) { return std::uint8_t(s); }

// Ticks of one bar of the plan (480 per quarter note).
inline std::int64_t bar_ticks(const MovementPlan& p) {
  std::int64_t t = std::int64_t(p.beatsPerBar) * p.sixteenthsPerBeat * 120;
  return t > 0 ? t : 1;
}

}  // namespace tonewright::classical

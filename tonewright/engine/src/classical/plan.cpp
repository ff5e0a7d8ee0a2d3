#include "tonewright/engine/src/classical/plan.h"

#include <cmath>

#include "tonewright/engine/src/classical/random.h"

namespace tonewright::classical {
namespace {

constexpr Meter k44{4, 4, false}, k34{3, 4, false}, k24{2, 4, false}, k68{2, 6, true};

const MovementKind kKinds[4][3] = {
    {{"Allegro", {k44}, 1, 96, 126, true}, {"Largo", {k34, k44}, 2, 52, 66, false},
     {"Vivace", {k34, k44}, 2, 110, 132, true}},
    {{"Allegro", {k44}, 1, 120, 144, true}, {"Andante", {k24, k34, k44}, 3, 66, 84, false},
     {"Menuetto", {k34}, 1, 112, 132, true}},
    {{"Adagio", {k44, k34}, 2, 54, 70, false}, {"Andante espressivo", {k44, k68}, 2, 66, 80, false},
     {"Allegro appassionato", {k44, k68}, 2, 100, 120, true}},
    {{"Epic", {k44}, 1, 84, 100, true}, {"Elegy", {k44, k34}, 2, 60, 74, false},
     {"Adventure", {k44, k68}, 2, 120, 138, true}},
};

const char* const kFormLabelNames[kFormLabels] = {
    "Theme 1", "Transition", "Theme 2", "Closing", "Development", "Retransition",
    "Recapitulation", "Coda", "Ritornello", "Episode", "Trio", "Variation",
    "Introduction", "Build", "Climax", "Outro", "Middle section"};

constexpr float kMinorProbability[4] = {0.45f, 0.35f, 0.55f, 0.6f};

// A key relative to the movement key: semitones above it and the mode
// (-1 keeps the movement's own mode).
struct Rel {
  std::int8_t off = 0, mode = -1;
};
constexpr Rel T{0, -1};
constexpr Rel M(int off) { return Rel{std::int8_t(off), 0}; }  // T+n major
constexpr Rel m(int off) { return Rel{std::int8_t(off), 1}; }  // T+n minor

enum Label : std::uint8_t {
  Theme1 = 0, TransitionL, Theme2, ClosingL, Development, Retransition, Recapitulation, CodaL,
  RitornelloL, Episode, Trio, Variation, Introduction, BuildL, Climax, OutroL, Middle,
};

struct Row {
  std::uint8_t label, kind, bars;
  float ds, de;
  Rel maj1, maj2, min1, min2;  // first and second key, for a major and a minor movement key
  std::uint8_t theme, phrase, variation, texture, tutti;
};
constexpr std::uint8_t N = kNoTheme;

// Single-key rows repeat the key as the second one.
#define K1(a) a, a
#define K2(a, b) a, b

const Row kRitornello[] = {
    {RitornelloL, Ritornello, 8, 0.8f, 0.8f, K1(T), K1(T), 0, 0, 0, 2, 0},
    {Episode, ModulatingEpisode, 4, 0.4f, 0.45f, K2(T, M(7)), K2(T, M(3)), 2, 0, 0, 3, 0},
    {Episode, Period, 8, 0.4f, 0.5f, K1(M(7)), K1(M(3)), 2, 1, 0, 3, 0},
    {RitornelloL, ShortRitornello, 4, 0.8f, 0.8f, K1(M(7)), K1(M(3)), 0, 1, 0, 2, 0},
    {Episode, ModulatingEpisode, 4, 0.4f, 0.45f, K2(M(7), m(9)), K1(M(3)), 3, 0, 0, 3, 0},
    {Episode, Sequence, 4, 0.45f, 0.55f, K1(m(9)), K1(M(3)), 3, 1, 0, 3, 0},
    {RitornelloL, ShortRitornello, 4, 0.75f, 0.75f, K1(m(9)), K1(M(3)), 0, 1, 0, 2, 0},
    {Episode, ModulatingEpisode, 4, 0.4f, 0.45f, K2(m(9), M(5)), K2(M(3), m(5)), 2, 2, 0, 3, 0},
    {RitornelloL, ShortRitornello, 4, 0.75f, 0.75f, K1(M(5)), K1(m(5)), 0, 1, 0, 2, 0},
    {Episode, ModulatingEpisode, 4, 0.45f, 0.5f, K2(M(5), T), K2(m(5), T), 3, 2, 0, 3, 0},
    {Retransition, DominantPedal, 4, 0.5f, 0.75f, K1(T), K1(T), N, 0, 0, 0, 0},
    {RitornelloL, Ritornello, 8, 0.85f, 0.85f, K1(T), K1(T), 0, 0, 0, 2, 0},
};

const Row kLargo[] = {
    {Theme1, OpenTheme, 4, 0.3f, 0.35f, K1(T), K1(T), 0, 0, 0, 3, 0},
    {Theme1, ClosedTheme, 4, 0.35f, 0.4f, K1(T), K1(T), 0, 1, 0, 3, 0},
    {Episode, ModulatingEpisode, 4, 0.35f, 0.4f, K2(T, M(7)), K2(T, M(3)), N, 0, 0, 0, 0},
    {Theme2, OpenTheme, 4, 0.35f, 0.45f, K1(M(7)), K1(M(3)), 1, 0, 0, 3, 0},
    {Theme2, ClosedTheme, 4, 0.45f, 0.4f, K1(M(7)), K1(M(3)), 1, 1, 0, 3, 0},
    {Development, Sequence, 4, 0.4f, 0.5f, K1(m(9)), K1(M(3)), 0, 2, 0, 0, 0},
    {Retransition, DominantPedal, 4, 0.45f, 0.35f, K1(T), K1(T), N, 0, 0, 0, 0},
    {Theme1, OpenTheme, 4, 0.3f, 0.35f, K1(T), K1(T), 0, 0, 1, 3, 0},
    {Theme1, ClosedTheme, 4, 0.35f, 0.3f, K1(T), K1(T), 0, 1, 1, 3, 0},
    {CodaL, Coda, 4, 0.3f, 0.25f, K1(T), K1(T), N, 0, 0, 0, 0},
};

const Row kSonata[] = {
    {Theme1, OpenTheme, 4, 0.35f, 0.4f, K1(T), K1(T), 0, 0, 0, 0, 0},
    {Theme1, ClosedTheme, 4, 0.4f, 0.45f, K1(T), K1(T), 0, 1, 0, 0, 0},
    {TransitionL, Transition, 4, 0.75f, 0.8f, K2(T, M(7)), K2(T, M(3)), N, 0, 0, 2, 0},
    {Theme2, OpenTheme, 4, 0.35f, 0.4f, K1(M(7)), K1(M(3)), 1, 0, 0, 1, 0},
    {Theme2, ClosedTheme, 4, 0.4f, 0.5f, K1(M(7)), K1(M(3)), 1, 1, 0, 1, 1},
    {ClosingL, Closing, 4, 0.75f, 0.85f, K1(M(7)), K1(M(3)), N, 0, 0, 2, 0},
    {Development, Sequence, 4, 0.55f, 0.7f, K1(m(9)), K1(m(5)), 0, 2, 0, 1, 0},
    {Development, Sequence, 4, 0.7f, 0.8f, K1(m(2)), K1(m(2)), 0, 3, 0, 2, 0},
    {Retransition, DominantPedal, 4, 0.45f, 0.8f, K1(T), K1(T), N, 0, 0, 0, 0},
    {Recapitulation, OpenTheme, 4, 0.4f, 0.45f, K1(T), K1(T), 0, 0, 1, 0, 0},
    {Recapitulation, Period, 8, 0.75f, 0.85f, K1(T), K1(T), 0, 2, 0, 2, 0},
    {Recapitulation, OpenTheme, 4, 0.35f, 0.45f, K1(T), K1(T), 1, 0, 0, 1, 0},
    {Recapitulation, ClosedTheme, 4, 0.45f, 0.6f, K1(T), K1(T), 1, 1, 0, 1, 1},
    {CodaL, Closing, 4, 0.8f, 0.9f, K1(T), K1(T), N, 0, 0, 2, 0},
    {CodaL, Coda, 4, 0.85f, 0.95f, K1(T), K1(T), N, 0, 0, 2, 0},
};

// Rows 4 and 5 are in the middle key M, patched in by the planner.
const Row kVariations[] = {
    {Theme1, OpenTheme, 4, 0.3f, 0.35f, K1(T), K1(T), 0, 0, 0, 0, 0},
    {Theme1, ClosedTheme, 4, 0.35f, 0.4f, K1(T), K1(T), 0, 1, 0, 0, 0},
    {Variation, OpenTheme, 4, 0.35f, 0.4f, K1(T), K1(T), 0, 0, 1, 1, 0},
    {Variation, ClosedTheme, 4, 0.4f, 0.45f, K1(T), K1(T), 0, 1, 1, 1, 0},
    {Middle, OpenTheme, 4, 0.35f, 0.45f, K1(T), K1(T), 1, 0, 0, 3, 0},
    {Middle, ClosedTheme, 4, 0.45f, 0.55f, K1(T), K1(T), 1, 1, 0, 1, 0},
    {Retransition, DominantPedal, 4, 0.5f, 0.35f, K1(T), K1(T), N, 0, 0, 0, 0},
    {Variation, OpenTheme, 4, 0.45f, 0.55f, K1(T), K1(T), 0, 0, 2, 2, 0},
    {Variation, ClosedTheme, 4, 0.55f, 0.5f, K1(T), K1(T), 0, 1, 2, 2, 1},
    {CodaL, Coda, 4, 0.35f, 0.2f, K1(T), K1(T), N, 0, 0, 0, 0},
};

const Row kMenuetto[] = {
    {Theme1, OpenTheme, 4, 0.6f, 0.65f, K1(T), K1(T), 0, 0, 0, 2, 0},
    {Theme1, ClosedTheme, 4, 0.65f, 0.7f, K1(T), K1(T), 0, 1, 0, 2, 0},
    {Middle, Sequence, 4, 0.45f, 0.55f, K1(M(7)), K1(M(3)), 0, 2, 0, 1, 0},
    {Middle, DominantPedal, 4, 0.5f, 0.7f, K1(T), K1(T), N, 0, 0, 0, 0},
    {Theme1, ClosedTheme, 4, 0.65f, 0.75f, K1(T), K1(T), 0, 1, 1, 2, 0},
    {Trio, OpenTheme, 4, 0.3f, 0.35f, K1(M(5)), K1(M(3)), 1, 0, 0, 1, 0},
    {Trio, ClosedTheme, 4, 0.35f, 0.4f, K1(M(5)), K1(M(3)), 1, 1, 0, 1, 0},
    {Trio, DominantPedal, 4, 0.4f, 0.6f, K1(T), K1(T), N, 0, 0, 0, 0},
    {Theme1, OpenTheme, 4, 0.6f, 0.65f, K1(T), K1(T), 0, 0, 1, 2, 0},
    {Theme1, ClosedTheme, 4, 0.65f, 0.75f, K1(T), K1(T), 0, 1, 1, 2, 0},
    {CodaL, Coda, 4, 0.7f, 0.75f, K1(T), K1(T), N, 0, 0, 2, 0},
};

// Rows 4 to 6 are in the second-theme key K, patched in by the planner.
const Row kRomantic[] = {
    {Theme1, OpenTheme, 4, 0.3f, 0.4f, K1(T), K1(T), 0, 0, 0, 3, 0},
    {Theme1, ClosedTheme, 4, 0.4f, 0.4f, K1(T), K1(T), 0, 1, 0, 3, 0},
    {Theme1, OpenTheme, 4, 0.45f, 0.55f, K1(T), K1(T), 0, 0, 0, 0, 1},
    {Theme1, ClosedTheme, 4, 0.55f, 0.5f, K1(T), K1(T), 0, 1, 0, 0, 1},
    {Theme2, OpenTheme, 4, 0.35f, 0.45f, K1(T), K1(T), 1, 0, 0, 1, 0},
    {Theme2, ClosedTheme, 4, 0.45f, 0.5f, K1(T), K1(T), 1, 1, 0, 1, 0},
    {BuildL, Build, 4, 0.5f, 0.7f, K1(T), K1(T), 1, 2, 0, 0, 0},
    {BuildL, DominantPedal, 4, 0.7f, 0.85f, K1(T), K1(T), N, 0, 0, 2, 0},
    {Climax, Period, 8, 0.85f, 0.95f, K1(T), K1(T), 0, 2, 0, 2, 1},
    {Recapitulation, ClosedTheme, 4, 0.75f, 0.55f, K1(T), K1(T), 0, 1, 1, 0, 0},
    {CodaL, Coda, 4, 0.45f, 0.3f, K1(T), K1(T), N, 0, 0, 0, 0},
    {CodaL, Coda, 4, 0.3f, 0.15f, K1(T), K1(T), N, 1, 0, 0, 0},
};

// Rows 7 to 10 are in the closing key C, patched in by the planner.
const Row kCinematic[] = {
    {Introduction, Intro, 4, 0.15f, 0.3f, K1(T), K1(T), N, 0, 0, 4, 0},
    {Theme1, Loop, 4, 0.3f, 0.35f, K1(T), K1(T), 0, 0, 0, 3, 0},
    {Theme1, Loop, 4, 0.35f, 0.4f, K1(T), K1(T), 0, 1, 0, 3, 0},
    {Theme1, Loop, 4, 0.45f, 0.55f, K1(T), K1(T), 0, 0, 0, 1, 1},
    {Theme1, Loop, 4, 0.55f, 0.6f, K1(T), K1(T), 0, 1, 0, 1, 1},
    {BuildL, Build, 4, 0.55f, 0.7f, K1(T), K1(T), 1, 0, 0, 0, 0},
    {BuildL, Build, 4, 0.7f, 0.88f, K1(T), K1(T), 1, 1, 0, 2, 0},
    {Climax, Loop, 4, 0.9f, 0.95f, K1(T), K1(T), 0, 0, 0, 2, 1},
    {Climax, Loop, 4, 0.95f, 1.0f, K1(T), K1(T), 0, 1, 0, 2, 1},
    {OutroL, Outro, 4, 0.6f, 0.35f, K1(T), K1(T), N, 0, 0, 0, 0},
    {OutroL, Outro, 4, 0.35f, 0.15f, K1(T), K1(T), N, 1, 0, 4, 0},
};

#undef K1
#undef K2

template <std::size_t n>
constexpr std::size_t count(const Row (&)[n]) { return n; }

struct Key {
  std::uint32_t tonic;
  bool minor;
};

Key resolve(Rel r, std::uint32_t tonic, bool minor) {
  return Key{(tonic + std::uint32_t(r.off)) % 12, r.mode < 0 ? minor : r.mode == 1};
}

FormSection section_of(const Row& row, std::uint32_t tonic, bool minor) {
  FormSection s;
  s.bars = row.bars;
  s.dynamicStart = row.ds;
  s.dynamicEnd = row.de;
  Key a = resolve(minor ? row.min1 : row.maj1, tonic, minor);
  Key b = resolve(minor ? row.min2 : row.maj2, tonic, minor);
  s.tonic = a.tonic;
  s.minor = a.minor;
  s.secondTonic = b.tonic;
  s.secondMinor = b.minor;
  s.theme = row.theme;
  s.phrase = row.phrase;
  s.variation = row.variation;
  s.formLabel = row.label;
  s.kind = row.kind;
  s.texture = row.texture;
  s.tutti = row.tutti != 0;
  return s;
}

void set_key(FormSection& s, Key k) {
  s.tonic = s.secondTonic = k.tonic;
  s.minor = s.secondMinor = k.minor;
}

}  // namespace

const MovementKind& movement_kind(std::uint8_t style, std::uint64_t kindIndex) {
  return kKinds[style > 3 ? 3 : style][kindIndex > 2 ? 2 : kindIndex];
}

const char* form_label_name(std::uint8_t label) { return label < kFormLabels ? kFormLabelNames[label] : ""; }

Style style_from_index(std::uint32_t index) { return index <= 2 ? Style(index) : Cinematic; }

MovementPlan plan_movement(std::uint32_t seed, std::uint8_t style, std::uint32_t movement) {
  const std::uint8_t row = style > 3 ? 3 : style;
  MovementPlan plan;
  Rng piece{hash32(seed ^ 0x15270DB9u)};
  const bool homeMinor = piece.next() < kMinorProbability[row];
  plan.pieceDraw = piece.next();
  std::uint32_t homeTonic = std::uint32_t(12.0 * piece.next());
  if (homeTonic > 11) homeTonic = 11;

  Rng mv{hash32(seed ^ hash32(0x6FF97C15u + movement * 0x9E3779B9u))};
  const bool wantFast = (plan.pieceDraw > 0.35) != ((movement & 1u) != 0);
  std::uint64_t candidates[3];
  std::uint64_t n = 0;
  for (std::uint64_t k = 0; k < 3; ++k)
    if (kKinds[row][k].fast == wantFast) candidates[n++] = k;
  const double v = mv.next();
  plan.kindIndex = n ? candidates[std::uint64_t(v * double(n)) % n] : std::uint64_t(v * 3) % 3;
  const MovementKind& kind = kKinds[row][plan.kindIndex];

  std::uint32_t tonic = homeTonic;
  bool minor = homeMinor;
  if (movement != 0) {
    const double u = mv.next();
    const double w1 = homeMinor ? 2.0 : 1.5, w2 = homeMinor ? 1.0 : 1.5, w3 = 1.0;
    const double J = u * (2.0 + w1 + w2 + w3);
    int option = 3;
    if (J < 2) option = 0;
    else if (J - 2 < w1) option = 1;
    else if (J - 2 - w1 < w2) option = 2;
    static const int kOffMajor[4] = {0, 5, 9, 7}, kOffMinor[4] = {0, 3, 8, 5};
    static const bool kMinMajor[4] = {false, false, true, false}, kMinMinor[4] = {true, false, false, true};
    tonic = (homeTonic + std::uint32_t(homeMinor ? kOffMinor[option] : kOffMajor[option])) % 12;
    minor = homeMinor ? kMinMinor[option] : kMinMajor[option];
  }
  plan.tonic = tonic;
  plan.minor = minor;

  const double um = mv.next();
  std::size_t mi = std::size_t(double(kind.meterCount) * um);
  if (mi >= kind.meterCount) mi = kind.meterCount - 1;
  const Meter meter = kind.meters[mi];

  const double w = mv.next();
  double tempo = kind.tempoMin + (0.75 * plan.pieceDraw + 0.25 * w) * (kind.tempoMax - kind.tempoMin);
  if (meter.compound && tempo > 96) tempo *= 0.78;
  const double formDraw = mv.next();

  std::size_t count_ = 0;
  auto add = [&](const Row& r) {
    if (count_ < kMaxSections) plan.sections[count_++] = section_of(r, tonic, minor);
  };
  auto& S = plan.sections;
  if (row == Baroque || row > 3) {
    if (plan.kindIndex == 1) {
      for (const Row& r : kLargo) add(r);
    } else if (formDraw < 0.6) {
      for (const Row& r : kRitornello) add(r);
    } else {
      for (std::size_t i = 0; i < count(kRitornello); ++i)
        if (i != 7 && i != 8) add(kRitornello[i]);
      // The last episode now starts in the key of the ritornello before it.
      Key k = minor ? Key{(tonic + 3) % 12, false} : Key{(tonic + 9) % 12, true};
      S[7].tonic = k.tonic;
      S[7].minor = k.minor;
    }
  } else if (row == Classical) {
    if (plan.kindIndex == 0) {
      for (const Row& r : kSonata) add(r);
      if (minor && formDraw >= 0.5) set_key(S[7], Key{(tonic + 2) % 12, false});
    } else if (plan.kindIndex == 1) {
      for (const Row& r : kVariations) add(r);
      Key mk = formDraw < 0.5 ? (minor ? Key{(tonic + 3) % 12, false} : Key{(tonic + 7) % 12, false})
                              : Key{tonic, !minor};
      set_key(S[4], mk);
      set_key(S[5], mk);
    } else {
      for (const Row& r : kMenuetto) add(r);
    }
  } else if (row == Romantic) {
    for (const Row& r : kRomantic) add(r);
    const int d = int(3 * formDraw);
    Key k = d == 0 ? Key{(tonic + 8) % 12, false}
            : d == 1 ? (minor ? Key{(tonic + 3) % 12, false} : Key{(tonic + 4) % 12, false})
                     : (minor ? Key{(tonic + 4) % 12, false} : Key{(tonic + 9) % 12, true});
    for (int i = 4; i <= 6; ++i) set_key(S[std::size_t(i)], k);
  } else {
    for (const Row& r : kCinematic) add(r);
    if (plan.kindIndex == 1) S[3].texture = S[4].texture = 0;
    Key c{(tonic + (formDraw < 0.5 ? 2u : 3u)) % 12, minor};
    for (int i = 7; i <= 10; ++i) set_key(S[std::size_t(i)], c);
  }
  if (count_ > 0) {
    S[count_ - 1].ritardando = true;
    S[count_ - 1].closingBar = true;
  }
  plan.sectionCount = count_;
  plan.tempo = tempo;
  plan.seed = seed;
  plan.movement = movement;
  plan.beatsPerBar = meter.beatsPerBar;
  plan.sixteenthsPerBeat = meter.sixteenthsPerBeat;
  plan.compound = meter.compound;
  plan.style = style;
  plan.ensemble = 0;
  return plan;
}

MovementPlan plan_movement_with_ensemble(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble,
                                         std::uint32_t movement) {
  MovementPlan p = plan_movement(seed, style, movement);
  p.ensemble = ensemble;
  return p;
}

}  // namespace tonewright::classical

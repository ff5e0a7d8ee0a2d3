// The composer's pitch vocabulary: snapping and stepping in a key, the pitches
// of a key or a named scale in a register, and the seeded figure walk that
// turns such a pool into a run of notes. Fixed-size arrays, no allocation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "tonewright/engine/src/classical/random.h"
#include "tonewright/engine/src/classical/theory.h"

namespace tonewright::classical {

struct ScaleDef {
  const char* name;
  int intervals[8];
  int count;
};
inline constexpr std::size_t kScaleCount = 32;
extern const ScaleDef SCALES[kScaleCount];

inline constexpr std::size_t kPoolMax = 96;
inline constexpr std::size_t kFigureMax = 64;
using Pool = std::array<int, kPoolMax>;

struct FigureRequest {
  std::uint64_t maxNotes = 0;
  double restProbability = 0, leapTendency = 0;
  std::int32_t baseDuration = 1;
  bool endOnChordTone = false;
};

struct Figure {
  std::array<std::uint8_t, kFigureMax> rest{};
  std::array<std::int32_t, kFigureMax> pitch{};
  std::array<std::int32_t, kFigureMax> duration{};
  std::uint64_t count = 0;
};

int snap_to_scale(int tonic, bool minor, int pitch);
int step_in_scale(int pitch, int steps, const KeyScale& set);
std::size_t scale_pitches_in_range(int tonic, bool minor, int low, int high, Pool& out);
std::size_t mode_pitches_in_range(int tonic, bool minor, std::size_t scale, int rootOffset, int low, int high,
                                  Pool& out);
std::size_t pick_scale_pitches(int tonic, bool minor, int low, int high, std::size_t wanted, Rng& rng, Pool& out);

std::uint64_t figure_walk(int keyTonic, Rng& rng, const Pool& pool, std::size_t poolCount, const Chord* chord,
                          const FigureRequest& req, Figure& out);
std::uint64_t figure_walk_fresh(int keyTonic, Rng& rng, const Pool& pool, std::size_t poolCount, const Chord* chord,
                                const FigureRequest& req, std::uint64_t& memory, Figure& out);
std::uint64_t run_figure(int tonic, bool minor, Rng& rng, int low, int high, const Chord* chord, int baseDuration,
                         std::uint64_t maxNotes, std::uint64_t& memory, Figure& out);

}  // namespace tonewright::classical

// The bass line: one pitch per chord event, the octave chosen by a
// shortest-path search over the whole section joined to the previous bass.
#include <cstdlib>

#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {
namespace {

float bass_leap(int d) {
  if (d == 0) return 0.4f;
  if (d <= 2) return 0.0f;
  if (d <= 5) return 0.2f;
  if (d == 6) return 3.0f;
  if (d == 7) return 0.4f;
  if (d <= 11) return 1.6f;
  if (d == 12) return 0.6f;
  return 4.0f;
}

}  // namespace

void bass_line(Composer& c) {
  const std::size_t n = c.chordCount;
  if (n == 0) return;
  static const int kLow[4] = {36, 36, 36, 31}, kCentre[4] = {45, 44, 44, 40};
  const int style = c.plan.style > 3 ? 3 : c.plan.style;
  const int low = kLow[style], centre = kCentre[style], high = low + 21;
  auto& S = c.search;
  for (std::size_t i = 0; i < n; ++i) {
    const ChordEvent& e = c.chords[i];
    int pc = pc_mod(e.chord.bass);
    if (!scale_has(key_scale(e.tonic, e.minor), pc)) pc = pc_mod(snap_to_scale(e.tonic, e.minor, pc));
    const int p0 = low + pc_mod(pc - low);
    int k = 0;
    for (int p = p0; p <= high && k < 4; p += 12) S.cand[i][std::size_t(k++)] = p;
    S.candCount[i] = std::uint8_t(k);
    for (int j = 0; j < k; ++j) {
      const int p = S.cand[i][std::size_t(j)];
      const float x0 = float(p - centre) / 6.0f;
      float node = 0.6f * x0 * x0;
      if (i == n - 1 && e.chord.function == 0) {
        const float x = float(p - (centre - 4)) / 6.0f;
        node += 0.6f * x * x;
      }
      if (i == 0) {
        S.cost[i][std::size_t(j)] = node + (c.lastBass > 0 ? bass_leap(std::abs(p - c.lastBass)) : 0.0f);
        S.pred[i][std::size_t(j)] = 0;
        continue;
      }
      float best = 0;
      std::uint8_t arg = 0;
      for (int q = 0; q < S.candCount[i - 1]; ++q) {
        const float v = S.cost[i - 1][std::size_t(q)] + bass_leap(std::abs(p - S.cand[i - 1][std::size_t(q)]));
        if (q == 0 || v < best) best = v, arg = std::uint8_t(q);
      }
      S.cost[i][std::size_t(j)] = node + best;
      S.pred[i][std::size_t(j)] = arg;
    }
  }
  std::size_t pick = 0;
  for (std::size_t j = 1; j < S.candCount[n - 1]; ++j)
    if (S.cost[n - 1][j] < S.cost[n - 1][pick]) pick = j;
  for (std::size_t i = n; i-- > 0;) {
    c.chords[i].bass = S.cand[i][pick];
    pick = S.pred[i][pick];
  }
  c.lastBass = c.chords[n - 1].bass;
}

}  // namespace tonewright::classical

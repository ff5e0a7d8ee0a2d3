// Chord voicing: the 48 cheapest three-voice voicings per chord (doubling,
// spacing, register), then the smoothest voice leading over the section.
#include <algorithm>
#include <cstdlib>

#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {
namespace {

float move_cost(int d) {
  if (d == 0) return -0.15f;
  if (d <= 2) return 0;
  if (d <= 4) return 0.4f;
  if (d == 5) return 0.9f;
  if (d == 6) return 2.5f;
  if (d == 7) return 1.4f;
  return 3 + 0.4f * float(d - 7);
}

int sign(int x) { return (x > 0) - (x < 0); }

void candidates(Composer& c, std::size_t k, bool hasMelody) {
  auto& S = c.search;
  const ChordEvent& e = c.chords[k];
  const Chord& ch = e.chord;
  const int b = e.bass;
  const bool mel = hasMelody && e.skeleton > 0;
  const int m = e.skeleton;
  int ceilingRaw = mel ? m - 2 : 79;
  const int ceiling = std::min(ceilingRaw, 80);
  const int start = std::max(b + 3, 45);
  const KeyScale sc = key_scale(e.tonic, e.minor);
  auto& V = S.voicing[k];
  auto& C = S.voicingCost[k];
  int kept = 0;
  const int tones = int(ch.toneCount > 4 ? 4 : ch.toneCount);
  auto ok = [&](int p) { return ch.has_tone(p) && scale_has(sc, p); };
  auto occurrences = [&](int pc, const int* ps, int n) {
    int x = 0;
    for (int i = 0; i < n; ++i) x += pc_mod(ps[i]) == pc ? 1 : 0;
    return x;
  };
  if (b + 3 < 68 && tones > 0) {
    for (int lo = start; lo <= 67; ++lo) {
      if (!ok(lo)) continue;
      for (int mid = lo + 1; mid <= 74 && mid - lo <= 12; ++mid) {
        if (!ok(mid)) continue;
        for (int top = mid + 1; top <= ceiling && top - mid <= 12; ++top) {
          if (!ok(top)) continue;
          int ps[5] = {b, lo, mid, top, m};
          const int np = mel ? 5 : 4;
          float cost = 0;
          if (ch.quality > 8) {
            bool all = true;
            for (int t = 0; t < tones; ++t) all = all && occurrences(ch.tones[std::size_t(t)], ps, np) > 0;
            if (!all) continue;
          } else {
            if (tones >= 2 && occurrences(ch.tones[1], ps, np) == 0) continue;
            if (tones == 4 && occurrences(ch.tones[3], ps, np) == 0) continue;
            if (occurrences(ch.tones[0], ps, np) == 0) cost += 3;
            if (tones >= 3 && occurrences(ch.tones[2], ps, np) == 0) cost += 0.4f;
          }
          if (ch.rising >= 0 && occurrences(ch.rising, ps, np) > 1) cost += 20;
          if (ch.falling >= 0 && occurrences(ch.falling, ps, np) > 1) cost += 12;
          if (ch.quality == MajorTriad && tones >= 2 && occurrences(ch.tones[1], ps, np) > 1) cost += 1.2f;
          if (ch.quality == DiminishedTriad && tones >= 2 && occurrences(ch.tones[1], ps, np) < 2) cost += 0.5f;
          if (tones == 3 && pc_mod(b) == ch.tones[2] && occurrences(pc_mod(b), ps, np) < 2) cost += 1.5f;
          const float a1 = float(lo - 55) / 8, a2 = float(mid - 61) / 8, a3 = float(top - 66) / 8;
          cost += 0.4f * a1 * a1 + 0.4f * a2 * a2 + 0.4f * a3 * a3;
          if (mid - lo > 9) cost += 0.3f;
          if (lo - b < 3) cost += 2;
          if (lo - b < 7 && b < 43) cost += 1.5f;
          if (kept < int(kVoicings)) {
            V[std::size_t(kept)] = {lo, mid, top};
            C[std::size_t(kept)] = cost;
            ++kept;
          } else {
            int worst = 0;
            for (int i = 1; i < kept; ++i)
              if (C[std::size_t(i)] > C[std::size_t(worst)]) worst = i;
            if (cost < C[std::size_t(worst)]) {
              V[std::size_t(worst)] = {lo, mid, top};
              C[std::size_t(worst)] = cost;
            }
          }
        }
      }
    }
  }
  if (kept == 0) {
    const int p = snap_to_scale(e.tonic, e.minor, std::max(ceilingRaw - 9, b + 5));
    int q = step_in_scale(p, 1, sc), r = step_in_scale(p, 2, sc);
    int v[3] = {p, q, r};
    std::sort(v, v + 3);
    V[0] = {v[0], v[1], v[2]};
    C[0] = 0;
    kept = 1;
  }
  S.voicingCount[k] = std::uint8_t(kept);
}

}  // namespace

void chord_voicing(Composer& c, bool hasMelody) {
  const std::size_t n = c.chordCount;
  if (n == 0) return;
  auto& S = c.search;
  for (std::size_t k = 0; k < n; ++k) candidates(c, k, hasMelody);
  for (int i = 0; i < S.voicingCount[0]; ++i) {
    float a = S.voicingCost[0][std::size_t(i)];
    if (c.lastVoicing[0] > 0)
      for (int v = 0; v < 3; ++v)
        a += 0.125f * float(std::abs(S.voicing[0][std::size_t(i)][std::size_t(v)] - c.lastVoicing[std::size_t(v)]));
    S.voicingAcc[0][std::size_t(i)] = a;
    S.voicingPred[0][std::size_t(i)] = 0;
  }
  for (std::size_t k = 1; k < n; ++k) {
    const ChordEvent& pe = c.chords[k - 1];
    const ChordEvent& e = c.chords[k];
    const bool melodyBoth = hasMelody && pe.skeleton > 0 && e.skeleton > 0;
    for (int i = 0; i < S.voicingCount[k]; ++i) {
      const auto& w = S.voicing[k][std::size_t(i)];
      float best = 0;
      std::uint8_t arg = 0;
      for (int j = 0; j < S.voicingCount[k - 1]; ++j) {
        const auto& u = S.voicing[k - 1][std::size_t(j)];
        float t = 0;
        for (int v = 0; v < 3; ++v) t += move_cost(std::abs(w[std::size_t(v)] - u[std::size_t(v)]));
        // Voices low to high: bass, lo, mid, top, melody.
        int a[5] = {pe.bass, u[0], u[1], u[2], pe.skeleton};
        int b[5] = {e.bass, w[0], w[1], w[2], e.skeleton};
        const int nv = melodyBoth ? 5 : 4;
        for (int x = 0; x < nv; ++x)
          for (int y = x + 1; y < nv; ++y) {
            if (x == 0 && y == 4) continue;
            const int mx = b[x] - a[x], my = b[y] - a[y];
            if (mx == 0 && my == 0) continue;
            const int i1 = pc_mod(a[y] - a[x]), i2 = pc_mod(b[y] - b[x]);
            if (i1 != i2 || (i1 != 0 && i1 != 7)) continue;
            if (mx != 0 && sign(mx) == sign(my)) t += 18;
            else if (mx != 0 && my != 0 && sign(mx) != sign(my)) t += 6;
          }
        for (int v = 0; v < 3; ++v) {
          const int uu = u[std::size_t(v)], ww = w[std::size_t(v)];
          if (pe.chord.rising >= 0 && pc_mod(uu) == pe.chord.rising && e.chord.has_tone(uu + 1) && ww != uu + 1)
            t += v == 2 ? 4.0f : 1.5f;
          if (pe.chord.falling >= 0 && pc_mod(uu) == pe.chord.falling && ww != uu && ww != uu - 1 && ww != uu - 2)
            t += 4;
        }
        if (e.bass >= w[0]) t += 6;
        const float v = S.voicingAcc[k - 1][std::size_t(j)] + t;
        if (j == 0 || v < best) best = v, arg = std::uint8_t(j);
      }
      S.voicingAcc[k][std::size_t(i)] = S.voicingCost[k][std::size_t(i)] + best;
      S.voicingPred[k][std::size_t(i)] = arg;
    }
  }
  std::size_t pick = 0;
  for (std::size_t i = 1; i < S.voicingCount[n - 1]; ++i)
    if (S.voicingAcc[n - 1][i] < S.voicingAcc[n - 1][pick]) pick = i;
  for (std::size_t k = n; k-- > 0;) {
    const auto& v = S.voicing[k][pick];
    c.chords[k].inner = {v[0], v[1], v[2]};
    pick = S.voicingPred[k][pick];
  }
  c.lastVoicing = c.chords[n - 1].inner;
}

}  // namespace tonewright::classical

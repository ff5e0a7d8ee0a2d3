#include "tonewright/engine/src/classical/scales.h"

#include <cmath>
#include <cstdlib>

namespace tonewright::classical {

const ScaleDef SCALES[kScaleCount] = {
    {"Ionian", {0, 2, 4, 5, 7, 9, 11}, 7},
    {"Dorian", {0, 2, 3, 5, 7, 9, 10}, 7},
    {"Phrygian", {0, 1, 3, 5, 7, 8, 10}, 7},
    {"Lydian", {0, 2, 4, 6, 7, 9, 11}, 7},
    {"Mixolydian", {0, 2, 4, 5, 7, 9, 10}, 7},
    {"Aeolian", {0, 2, 3, 5, 7, 8, 10}, 7},
    {"Locrian", {0, 1, 3, 5, 6, 8, 10}, 7},
    {"Harmonic minor", {0, 2, 3, 5, 7, 8, 11}, 7},
    {"Melodic minor", {0, 2, 3, 5, 7, 9, 11}, 7},
    {"Phrygian dominant", {0, 1, 4, 5, 7, 8, 10}, 7},
    {"Lydian dominant", {0, 2, 4, 6, 7, 9, 10}, 7},
    {"Lydian augmented", {0, 2, 4, 6, 8, 9, 11}, 7},
    {"Altered", {0, 1, 3, 4, 6, 8, 10}, 7},
    {"Whole tone", {0, 2, 4, 6, 8, 10}, 6},
    {"Diminished (half-whole)", {0, 1, 3, 4, 6, 7, 9, 10}, 8},
    {"Diminished (whole-half)", {0, 2, 3, 4, 6, 8, 9, 10}, 8},
    {"Hungarian minor", {0, 2, 3, 6, 7, 8, 11}, 7},
    {"Double harmonic", {0, 1, 4, 5, 7, 8, 11}, 7},
    {"Neapolitan minor", {0, 1, 3, 5, 7, 8, 11}, 7},
    {"Neapolitan major", {0, 1, 3, 5, 7, 9, 11}, 7},
    {"Hungarian major", {0, 3, 4, 6, 7, 9, 10}, 7},
    {"Persian", {0, 1, 4, 5, 6, 8, 11}, 7},
    {"Oriental", {0, 1, 4, 5, 6, 8, 10}, 7},
    {"Enigmatic", {0, 1, 4, 6, 8, 10, 11}, 7},
    {"Major pentatonic", {0, 2, 4, 7, 9}, 5},
    {"Minor pentatonic", {0, 3, 5, 7, 10}, 5},
    {"Hirajoshi", {0, 2, 3, 7, 8}, 5},
    {"Miyako-bushi", {0, 1, 5, 7, 8}, 5},
    {"In-sen", {0, 1, 5, 7, 10}, 5},
    {"Iwato", {0, 1, 5, 6, 10}, 5},
    {"Egyptian", {0, 2, 5, 7, 10}, 5},
    {"Blues", {0, 3, 5, 6, 7, 10}, 6},
};

int snap_to_scale(int tonic, bool minor, int pitch) {
  const KeyScale s = key_scale(tonic, minor);
  if (scale_has(s, pitch)) return pitch;
  for (int k = 1; k <= 12; ++k) {
    if (scale_has(s, pitch + k)) return pitch + k;
    if (scale_has(s, pitch - k)) return pitch - k;
  }
  return pitch;
}

int step_in_scale(int pitch, int steps, const KeyScale& set) {
  const int dir = steps < 0 ? -1 : 1;
  const int n = std::abs(steps);
  for (int i = 0; i < n; ++i) {
    pitch += dir;
    for (int extra = 0; extra < 3 && !scale_has(set, pitch); ++extra) pitch += dir;
  }
  return pitch;
}

std::size_t scale_pitches_in_range(int tonic, bool minor, int low, int high, Pool& out) {
  const KeyScale s = key_scale(tonic, minor);
  std::size_t n = 0;
  const int lo = low < 0 ? 0 : low, hi = high > 127 ? 127 : high;
  for (int p = lo; p <= hi && n < kPoolMax; ++p)
    if (scale_has(s, p)) out[n++] = p;
  return n;
}

std::size_t mode_pitches_in_range(int tonic, bool minor, std::size_t scale, int rootOffset, int low, int high,
                                  Pool& out) {
  const KeyScale s = key_scale(tonic, minor);
  const ScaleDef& def = SCALES[scale > 31 ? 31 : scale];
  std::size_t n = 0;
  const int lo = low < 0 ? 0 : low, hi = high > 127 ? 127 : high;
  for (int p = lo; p <= hi && n < kPoolMax; ++p) {
    const int iv = pc_mod(p - (tonic + rootOffset));
    bool inMode = false;
    for (int i = 0; i < def.count; ++i) inMode = inMode || def.intervals[i] == iv;
    if (inMode && scale_has(s, p)) out[n++] = p;
  }
  return n;
}

std::size_t pick_scale_pitches(int tonic, bool minor, int low, int high, std::size_t wanted, Rng& rng, Pool& out) {
  for (int attempt = 0; attempt < 12; ++attempt) {
    std::size_t s = std::size_t(32 * rng.next());
    if (s > 31) s = 31;
    int d = int(7 * rng.next());
    if (d > 6) d = 6;
    std::size_t n = mode_pitches_in_range(tonic, minor, s, degree_offset(d, minor), low, high, out);
    if (n >= wanted) return n;
  }
  return scale_pitches_in_range(tonic, minor, low, high, out);
}

namespace {
constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
}

std::uint64_t figure_walk(int keyTonic, Rng& rng, const Pool& pool, std::size_t poolCount, const Chord* chord,
                          const FigureRequest& req, Figure& out) {
  out.count = 0;
  if (poolCount == 0 || req.maxNotes == 0) return 0;
  if (poolCount > kPoolMax) poolCount = kPoolMax;
  int shape = int(4 * rng.next());
  if (shape > 3) shape = 3;
  const int g = int(poolCount) - 1;
  int t = int((0.3 * rng.next() + 0.18) * g);
  const std::uint64_t n = req.maxNotes < kFigureMax ? req.maxNotes : kFigureMax;
  const int b = req.baseDuration < 1 ? 1 : req.baseDuration;
  double leap = req.leapTendency;
  if (!(leap >= 0)) leap = 0;
  if (leap > 1) leap = 1;
  const double L = leap * 2.4 + 0.3;
  std::uint64_t h = 0xcbf29ce484222325ull;
  int r = 0;
  const bool chordTones = chord && chord->toneCount >= 1;
  static const double kBase[9] = {1, 2, 4, 8, 3, 8, 4, 2, 1};
  const double pi = 3.14159265358979323846;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double v = req.maxNotes == 1 ? 0.0 : double(i) / double(n - 1);
    double c = shape == 0 ? std::sin(pi * v) : shape == 1 ? 1 - v : shape == 2 ? v : 0.5 * std::sin(2 * pi * v) + 0.5;
    c = c < 0 ? 0 : c > 1 ? 1 : c;
    const bool last = i == n - 1;
    if (req.restProbability > 0 && !(last && req.endOnChordTone)) {
      if (rng.next() < req.restProbability) {
        out.rest[i] = 1;
        out.pitch[i] = -1;
        out.duration[i] = b;
        out.count = i + 1;
        h = (h ^ 0x7fffffffull) * kFnvPrime;
        continue;
      }
    }
    if (last && req.endOnChordTone) {
      const int cur = pool[std::size_t(t)];
      int best = -1, bestDist = 0;
      for (int k = 0; k <= g; ++k) {
        const int p = pool[std::size_t(k)];
        const bool ok = chordTones ? (chord->has_tone(p) || pc_mod(p) == pc_mod(keyTonic)) : pc_mod(p) == pc_mod(keyTonic);
        if (!ok) continue;
        const int dist = std::abs(p - cur);
        if (best < 0 || dist < bestDist) best = k, bestDist = dist;
      }
      if (best >= 0) t = best;
    }
    double w[9];
    const double F = (0.8 * c + 0.1) * g;
    for (int k = -4; k <= 4; ++k) {
      double x = kBase[k + 4];
      if (std::abs(k) > 2) x *= L;
      const double before = std::abs(t - F), after = std::abs(t + k - F);
      if (before > after) x *= 1.7;
      else if (before + 2 < after) x *= 0.5;
      if (chordTones) {
        int idx = t + k;
        idx = idx < 0 ? 0 : idx > g ? g : idx;
        if (chord->has_tone(pool[std::size_t(idx)])) x *= 1.8;
      }
      if (k == 0 && r > 1) x *= 0.08;
      w[k + 4] = x;
    }
    const int pitch = pool[std::size_t(t)];
    const double ud = rng.next();
    const int dur = ud < 0.16 ? 3 * b : ud < 0.42 ? 2 * b : b;
    out.rest[i] = 0;
    out.pitch[i] = pitch;
    out.duration[i] = dur;
    out.count = i + 1;
    h = ((h ^ std::uint64_t(std::int64_t(pitch))) * kFnvPrime ^ std::uint64_t(std::int64_t(dur))) * kFnvPrime;
    r += 1;
    double S = 0;
    for (double x : w) S += x;
    if (S > 0) {
      const double target = rng.next() * S;
      double acc = 0;
      int step = 0;
      for (int k = -4; k <= 4; ++k) {
        acc += w[k + 4];
        if (acc > target) {
          step = k;
          break;
        }
      }
      if (step != 0) r = 0;
      t += step;
      t = t < 0 ? 0 : t > g ? g : t;
    }
  }
  return h;
}

std::uint64_t figure_walk_fresh(int keyTonic, Rng& rng, const Pool& pool, std::size_t poolCount, const Chord* chord,
                                const FigureRequest& req, std::uint64_t& memory, Figure& out) {
  std::uint64_t h = 0;
  for (int run = 0; run < 8; ++run) {
    h = figure_walk(keyTonic, rng, pool, poolCount, chord, req, out);
    if (h != memory) {
      memory = h;
      return h;
    }
  }
  return h;
}

std::uint64_t run_figure(int tonic, bool minor, Rng& rng, int low, int high, const Chord* chord, int baseDuration,
                         std::uint64_t maxNotes, std::uint64_t& memory, Figure& out) {
  out.count = 0;
  Pool pool;
  const std::size_t n = pick_scale_pitches(tonic, minor, low, high, 6, rng, pool);
  if (n <= 3 || maxNotes == 0) return 0;
  const double d1 = rng.next(), d2 = rng.next();
  FigureRequest req;
  req.leapTendency = d1 < 0.45 ? 0.25 * d2 + 0.1 : d1 < 0.8 ? 0.3 * d2 + 0.45 : 0.25 * d2 + 0.75;
  const double d3 = rng.next();
  req.restProbability = chord ? 0.18 * d3 : 0.06 * d3;
  if (chord) req.endOnChordTone = rng.next() < 0.5;
  req.maxNotes = maxNotes < kFigureMax ? maxNotes : kFigureMax;
  req.baseDuration = baseDuration < 1 ? 1 : baseDuration;
  figure_walk_fresh(tonic, rng, pool, n, chord, req, memory, out);
  return out.count;
}

}  // namespace tonewright::classical

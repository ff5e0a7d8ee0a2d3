// The melody: a skeleton pitch per chord (searched along an arch contour,
// themes stored and restated), then a rhythm bar by bar and the pitches
// between skeleton notes by a second search.
#include <cmath>
#include <cstdlib>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {
namespace {

constexpr float kPi = 3.14159265358979f;

int tone_index(const Chord& ch, int pc) {
  for (std::uint64_t i = 0; i < ch.toneCount && i < 4; ++i)
    if (ch.tones[i] == pc) return int(i);
  return -1;
}

float skeleton_leap(int d) {
  if (d == 0) return 1.1f;
  if (d <= 2) return 0;
  if (d <= 4) return 0.35f;
  if (d == 5) return 0.9f;
  if (d == 6) return 5.0f;
  if (d == 7) return 1.3f;
  if (d <= 9) return 2.2f;
  if (d <= 11) return 4.0f;
  if (d == 12) return 2.6f;
  return 8.0f;
}

int sign(int x) { return (x > 0) - (x < 0); }

struct SkeletonParams {
  int low, high;
  float centre, amplitude, peak, endLevel;
  int ending;
  const std::int32_t* anchors;  // 64 entries
  int previous;
};

int snapped_centre(const ChordEvent& e, float centre) {
  int p;
  if (std::isnan(centre)) p = 0;
  else if (centre >= 2147483647.0f) p = 2147483647;
  else if (centre <= -2147483648.0f) p = -2147483647;
  else p = int(centre);
  return snap_to_scale(e.tonic, e.minor, p);
}

void choose_melody_skeleton(Composer& c, const SkeletonParams& P) {
  const std::size_t n = c.chordCount;
  if (n == 0) return;
  auto& S = c.search;
  const float len = float(c.sectionLength > 1 ? c.sectionLength : 1);
  for (std::size_t k = 0; k < n; ++k) {
    const ChordEvent& e = c.chords[k];
    const KeyScale sc = key_scale(e.tonic, e.minor);
    int cnt = 0;
    auto& cand = S.cand[k];
    if (P.anchors[k] >= 1 && scale_has(sc, P.anchors[k])) {
      cand[std::size_t(cnt++)] = P.anchors[k];
    } else if (P.high < P.low) {
      cand[std::size_t(cnt++)] = snapped_centre(e, P.centre);
    } else {
      for (int p = P.low; p <= P.high && cnt < 24; ++p)
        if (e.chord.has_tone(p) && scale_has(sc, p)) cand[std::size_t(cnt++)] = p;
      for (int p = P.low; p <= P.high && cnt < 24; ++p)
        if (!e.chord.has_tone(p) && scale_has(sc, p)) cand[std::size_t(cnt++)] = p;
      if (cnt == 0) cand[std::size_t(cnt++)] = snapped_centre(e, P.centre);
    }
    S.candCount[k] = std::uint8_t(cnt);

    float t = (float(e.start) + 0.3f * float(e.length)) / len;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    float Y;
    if (t <= P.peak) Y = std::sin((t * kPi / 2) / std::max(P.peak, 0.05f)) * 1.35f - 0.35f;
    else
      Y = (std::sin(-kPi / 2 * (1 - (t - P.peak) / std::max(1 - P.peak, 0.05f))) + 1) * (P.endLevel - 1) + 1;
    const float target = P.centre + Y * P.amplitude;
    const bool last = k == n - 1;
    for (int j = 0; j < cnt; ++j) {
      const int p = cand[std::size_t(j)];
      const int pc = pc_mod(p);
      const int ti = tone_index(e.chord, pc);
      const float dx = (float(p) - target) / 5.0f;
      float node = 0.9f * dx * dx;
      static const float kTone[4] = {0.25f, 0.0f, 0.15f, 0.2f};
      node += ti >= 0 ? kTone[ti] : 3.0f;
      if (pc == pc_mod(e.chord.bass) && (pc == e.chord.rising || pc == e.chord.falling)) node += 6;
      if (e.chord.quality == MajorTriad && ti == 1 && pc == pc_mod(e.bass)) node += 0.6f;
      if (k == 0 && P.previous >= 0) node += 0.15f * float(std::abs(p - P.previous));
      if (last) {
        if (P.ending == 0) {
          if (pc != pc_mod(e.chord.root)) node += 12;
        } else if (P.ending == 1) {
          node += ti == 0 ? 1.2f : ti == 1 ? 0.6f : ti == 2 ? 0.0f : 4.0f;
        }
      }
      if (k == 0) {
        S.cost[k][std::size_t(j)] = node;
        S.pred[k][std::size_t(j)] = 0;
        continue;
      }
      const ChordEvent& pe = c.chords[k - 1];
      float best = 0;
      std::uint8_t arg = 0;
      for (int qi = 0; qi < S.candCount[k - 1]; ++qi) {
        const int q = S.cand[k - 1][std::size_t(qi)];
        const int d = std::abs(p - q);
        float tr = skeleton_leap(d);
        const int qc = pc_mod(q);
        if (qc == pe.chord.rising && e.chord.toneCount > 0 && e.chord.has_tone(pe.chord.rising + 1) && p != q + 1)
          tr += 3.5f;
        if (qc == pe.chord.falling && p != q - 1 && p != q - 2 && !(p == q && e.chord.has_tone(pe.chord.falling)))
          tr += 3.5f;
        const int iq = pc_mod(q - pe.bass), ip = pc_mod(p - e.bass);
        if (iq == 0 && ip == 0 && p != q && pe.bass != e.bass) tr += 14;
        if (iq == 7 && ip == 7 && pe.bass != e.bass && p != q) tr += 14;
        if ((ip == 0 || ip == 7) && d > 2 && e.bass != pe.bass && sign(e.bass - pe.bass) == sign(p - q)) tr += 1.5f;
        if (P.ending == 0 && last && d >= 3) tr += 3;
        const float v = S.cost[k - 1][std::size_t(qi)] + tr;
        if (qi == 0 || v < best) best = v, arg = std::uint8_t(qi);
      }
      S.cost[k][std::size_t(j)] = node + best;
      S.pred[k][std::size_t(j)] = arg;
    }
  }
  std::size_t pick = 0;
  for (std::size_t j = 1; j < S.candCount[n - 1]; ++j)
    if (S.cost[n - 1][j] < S.cost[n - 1][pick]) pick = j;
  for (std::size_t k = n; k-- > 0;) {
    c.chords[k].skeleton = S.cand[k][pick];
    pick = S.pred[k][pick];
  }
}

bool full_close_kind(std::uint8_t kind) {
  return kind == ClosedTheme || kind == Period || kind == Closing || kind == Coda || kind == Ritornello ||
         kind == ShortRitornello || kind == ModulatingEpisode;
}

// ---- rhythm patterns ------------------------------------------------------------

struct Pattern {
  int count;
  int v[12];
};
struct PatternTable {
  const Pattern* p;
  int count;
};

#define TABLE(x) PatternTable{x, int(sizeof(x) / sizeof(x[0]))}
const Pattern k44s0[] = {{8, {2, 2, 2, 2, 2, 2, 2, 2}}, {12, {1, 1, 1, 1, 2, 2, 1, 1, 1, 1, 2, 2}},
                         {8, {3, 1, 2, 2, 3, 1, 2, 2}}, {12, {2, 2, 1, 1, 1, 1, 2, 2, 1, 1, 1, 1}},
                         {10, {4, 1, 1, 1, 1, 4, 1, 1, 1, 1}}, {11, {2, 1, 1, 2, 1, 1, 2, 1, 1, 2, 2}},
                         {12, {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2}}};
const Pattern k44s1[] = {{4, {4, 4, 4, 4}}, {4, {6, 2, 4, 4}}, {4, {4, 2, 2, 8}}, {3, {8, 4, 4}},
                         {3, {4, 4, 8}}, {6, {2, 2, 2, 2, 4, 4}}, {4, {6, 2, 6, 2}}, {6, {4, 4, 2, 2, 2, 2}},
                         {5, {3, 1, 4, 4, 4}}, {5, {8, 2, 2, 2, 2}}};
const Pattern k44s2[] = {{2, {12, 4}}, {3, {6, 2, 8}}, {3, {8, 6, 2}}, {3, {4, 8, 4}}, {1, {16}},
                         {3, {10, 2, 4}}, {4, {4, 4, 4, 4}}, {4, {8, 4, 2, 2}}, {4, {6, 2, 4, 4}}};
const Pattern k44s3[] = {{1, {16}}, {2, {12, 4}}, {2, {8, 8}}, {3, {6, 6, 4}},
                         {3, {4, 4, 8}}, {3, {8, 4, 4}}, {3, {6, 2, 8}}, {3, {12, 2, 2}}};
const Pattern k68[] = {{2, {6, 6}}, {4, {4, 2, 4, 2}}, {4, {3, 1, 2, 6}}, {4, {2, 2, 2, 6}},
                       {3, {6, 4, 2}}, {3, {4, 2, 6}}, {5, {2, 2, 2, 4, 2}}};
const Pattern k34s0[] = {{3, {4, 6, 2}}, {2, {4, 8}}, {3, {4, 4, 4}}, {4, {2, 2, 6, 2}}, {4, {4, 3, 1, 4}}};
const Pattern k34s1[] = {{3, {4, 4, 4}}, {3, {6, 2, 4}}, {2, {8, 4}}, {4, {4, 2, 2, 4}},
                         {5, {2, 2, 2, 2, 4}}, {4, {3, 1, 4, 4}}};
const Pattern k34s2[] = {{2, {8, 4}}, {3, {6, 2, 4}}, {1, {12}}, {3, {4, 4, 4}}, {3, {4, 6, 2}}, {3, {8, 2, 2}}};
const Pattern k34s3[] = {{1, {12}}, {2, {8, 4}}, {2, {6, 6}}, {3, {4, 4, 4}}, {3, {6, 2, 4}}};
const Pattern k24[] = {{2, {4, 4}}, {3, {2, 2, 4}}, {2, {6, 2}}, {4, {2, 2, 2, 2}}, {3, {3, 1, 4}}, {1, {8}}};
const Pattern kOther[] = {{4, {4, 4, 4, 4}}, {2, {8, 8}}, {3, {8, 4, 4}}};
const Pattern kCad16s0[] = {{2, {8, -8}}, {3, {4, -4, -8}}, {2, {12, -4}}};
const Pattern kCad16[] = {{2, {8, -8}}, {2, {12, -4}}, {1, {16}}, {3, {8, -4, -4}}};
const Pattern kCad12[] = {{2, {8, -4}}, {2, {6, -6}}, {1, {12}}, {2, {4, -8}}};
const Pattern kCad8[] = {{2, {4, -4}}, {2, {6, -2}}, {1, {8}}};
const Pattern kCadOther[] = {{2, {8, -8}}};
const Pattern kClosing = {1, {16}};

PatternTable rhythm_table(int L, int style, bool compound) {
  if (L == 16) {
    switch (style) {
      case 0: return TABLE(k44s0);
      case 1: return TABLE(k44s1);
      case 2: return TABLE(k44s2);
      default: return TABLE(k44s3);
    }
  }
  if (L == 12 && compound) return TABLE(k68);
  if (L == 12) {
    switch (style) {
      case 0: return TABLE(k34s0);
      case 1: return TABLE(k34s1);
      case 2: return TABLE(k34s2);
      default: return TABLE(k34s3);
    }
  }
  if (L == 8) return TABLE(k24);
  return TABLE(kOther);
}

PatternTable cadence_table(int L, int style) {
  if (L == 16) return style == 0 ? TABLE(kCad16s0) : TABLE(kCad16);
  if (L == 12) return TABLE(kCad12);
  if (L == 8) return TABLE(kCad8);
  return TABLE(kCadOther);
}
#undef TABLE

const Pattern* pick_pattern(const PatternTable& t, double u) { return &t.p[pick_index(std::size_t(t.count), u)]; }

// ---- melody line search ---------------------------------------------------------

float step_cost(int q, int p, bool qCT, bool pCT, int j, const int* dir) {
  const int d = std::abs(p - q);
  float cost;
  if (d == 0) cost = 1.6f;
  else if (d <= 2) cost = 0;
  else if (d <= 12) {
    const int band = d <= 4 ? 0 : d <= 7 ? 1 : 2;
    static const float v[3] = {0.3f, 1.0f, 2.5f}, w[3] = {1.3f, 3.5f, 6.0f};
    if (pCT && qCT) cost = v[band];
    else if (!pCT && qCT) cost = w[band];
    else cost = w[band] + 3;
    if (d == 6) cost += 9;
    if (!pCT) cost += 2;
  } else {
    cost = qCT ? 9.0f : 12.0f;
    if (!pCT) cost += 2;
  }
  if (j <= 15 && d > 0 && sign(p - q) != dir[j]) cost += 0.45f;
  return cost;
}

}  // namespace

bool melody_skeleton(Composer& c, const FormSection& s, const SectionRoles& roles, Rng& section, MelodyShape& shape) {
  if (roles.melodyCount == 0) {
    for (std::size_t k = 0; k < c.chordCount; ++k) c.chords[k].skeleton = 0;
    return false;
  }
  const InstrumentInfo& inst = INSTRUMENTS[roles.melody[0].instrument % kInstruments];
  const int tr = roles.melody[0].transpose;
  SkeletonParams P{};
  P.low = inst.comfLow - tr;
  P.high = inst.comfHigh - tr;
  const float span = float(P.high - P.low);
  P.centre = float(P.low) + span * (0.38f + 0.12f * float(section.next()));
  static const float kAmp[4] = {0.22f, 0.26f, 0.34f, 0.30f};
  P.amplitude = span * kAmp[c.plan.style > 3 ? 3 : c.plan.style];
  const ChordEvent& lastChord = c.chords[c.chordCount - 1];
  const bool rootPosition = pc_mod(lastChord.chord.bass) == pc_mod(lastChord.chord.root);
  const bool loopClose = s.kind == Loop && s.phrase == 1 && rootPosition;
  if (full_close_kind(s.kind) || loopClose) {
    P.ending = 0;
    P.peak = 0.55f + 0.15f * float(section.next());
    P.endLevel = -0.45f;
    shape.fullClose = true;
  } else if (s.kind == OpenTheme || s.kind == Transition) {
    P.ending = 1;
    P.peak = 0.5f + 0.2f * float(section.next());
    P.endLevel = 0.25f;
  } else {
    P.ending = 2;
    P.peak = s.kind == Build ? 0.95f : 0.55f;
    P.endLevel = s.kind == Build ? 0.9f : 0.0f;
  }
  shape.low = P.low;
  shape.high = P.high;

  std::int32_t anchors[kMaxChords] = {};
  P.anchors = anchors;
  P.previous = -1;
  const std::uint8_t t = s.theme;
  const std::int64_t twoBars = 2 * timing(c).bar;
  if (t >= kThemes) {
    choose_melody_skeleton(c, P);
  } else if (!c.themes[t].stored) {
    P.previous = int(P.centre) - 3;
    choose_melody_skeleton(c, P);
    Theme& th = c.themes[t];
    th.tonic = std::int32_t(s.tonic % 12);
    th.minor = s.minor ? 1 : 0;
    th.anchorCount = 0;
    for (std::size_t k = 0; k < c.chordCount && c.chords[k].start < twoBars && th.anchorCount < 16; ++k) {
      th.anchors[th.anchorCount] = c.chords[k].skeleton;
      th.ticks[th.anchorCount] = c.chords[k].start;
      ++th.anchorCount;
    }
    th.stored = 1;
  } else if (s.kind == OpenTheme || s.kind == ClosedTheme || s.kind == Period || s.kind == Ritornello ||
             s.kind == ShortRitornello || s.kind == Loop) {
    const Theme& th = c.themes[t];
    int shift = pc_mod(int(s.tonic % 12) - th.tonic);
    if (shift >= 7) shift -= 12;
    if (th.anchorCount > 0) {
      int lo = th.anchors[0] + shift, hi = lo;
      for (std::uint64_t k = 1; k < th.anchorCount; ++k) {
        lo = std::min(lo, th.anchors[k] + shift);
        hi = std::max(hi, th.anchors[k] + shift);
      }
      while (hi > P.high && lo - 12 >= P.low - 2) shift -= 12, lo -= 12, hi -= 12;
      while (lo < P.low && hi + 12 <= P.high + 2) shift += 12, lo += 12, hi += 12;
    }
    for (std::size_t k = 0; k < c.chordCount && k < th.anchorCount && k < 16 && c.chords[k].start < twoBars; ++k) {
      const ChordEvent& e = c.chords[k];
      const int p = th.anchors[k] + shift;
      if (e.start == th.ticks[k] && e.chord.toneCount > 0 && e.chord.has_tone(p) &&
          scale_has(key_scale(e.tonic, e.minor), p))
        anchors[k] = p;
    }
    choose_melody_skeleton(c, P);
  } else {
    choose_melody_skeleton(c, P);
  }
  return true;
}

void melody_line(Composer& c, const FormSection& s, const MelodyShape& shape, Rng& section, Rng& templ) {
  c.melodyCount = 0;
  const Timing tm = timing(c);
  const int style = c.plan.style > 3 ? 3 : c.plan.style;
  const int L = int(c.plan.beatsPerBar * c.plan.sixteenthsPerBeat);
  const PatternTable table = rhythm_table(L, style, c.plan.compound);
  const std::int64_t bars = c.sectionLength / tm.bar;
  const std::int64_t m = std::min<std::int64_t>(std::max<std::int64_t>(bars, 1), 16);
  const Pattern* slots[16];
  for (auto& p : slots) p = &table.p[0];
  const Pattern* P0 = pick_pattern(table, section.next());
  const Pattern* P1 = pick_pattern(table, section.next());
  const Pattern* P2 = pick_pattern(table, templ.next());
  const Pattern* P3 = pick_pattern(table, templ.next());
  const Pattern* longest = &table.p[0];
  for (int i = 0; i < table.count; ++i)
    if (table.p[i].count >= longest->count) longest = &table.p[i];
  const bool alternating = ((s.kind == Sequence || s.kind == Ritornello || s.kind == ShortRitornello ||
                             s.kind == ModulatingEpisode) && style == 0) ||
                           (s.theme == kNoTheme && (s.kind == Transition || s.kind == DominantPedal || s.kind == Closing) &&
                            style == 1);
  for (std::int64_t i = 0; i < m; ++i) {
    const Pattern* p;
    if (alternating) p = i % 2 == 0 ? longest : P2;
    else if (s.kind == Ritornello) {
      const Pattern* seq[8] = {P0, P1, longest, longest, P2, longest, P3, P0};
      p = seq[std::min<std::int64_t>(i, 7)];
    } else if (s.kind == Period) {
      const Pattern* seq[8] = {P0, P1, P0, P1, P2, P2, P3, P0};
      p = seq[std::min<std::int64_t>(i, 7)];
    } else {
      const Pattern* seq[4] = {P0, P1, P2, P3};
      p = seq[std::min<std::int64_t>(i, 3)];
    }
    if (s.variation > 0) {
      const int want = p->count + 2 * std::min<int>(s.variation, 3);
      const Pattern* best = nullptr;
      for (int k = 0; k < table.count; ++k)
        if (table.p[k].count >= want && (!best || table.p[k].count < best->count)) best = &table.p[k];
      p = best ? best : longest;
    }
    if (s.dynamicEnd >= 0.78f && i % 2 == 1) p = longest;
    slots[i] = p;
  }
  const bool cadence = bars >= 2 && s.kind != Sequence && s.kind != DominantPedal && s.kind != Build &&
                       s.kind != Intro && !(s.kind == Loop && s.phrase == 0);
  if (cadence) slots[m - 1] = pick_pattern(cadence_table(L, style), templ.next());
  if (s.closingBar) slots[m - 1] = &kClosing;

  // Events, bar by bar.
  auto& ev = c.melody;
  std::size_t n = 0;
  for (std::int64_t i = 0; i < std::max<std::int64_t>(bars, 1); ++i) {
    const Pattern* p = slots[std::min(i, m - 1)];
    std::int64_t off = 0;
    for (int k = 0; k < p->count; ++k) {
      const int v = p->v[k];
      const std::int64_t len = std::int64_t(std::abs(v)) * 120;
      if (n < kMaxMelody) ev[n++] = MelodyEvent{i * tm.bar + off, len, 0, 0, 0, std::uint8_t(v < 0 ? 1 : 0)};
      off += len;
    }
  }
  // Cut notes at chord changes.
  for (std::size_t i = 0; i < n; ++i) {
    if (ev[i].rest) continue;
    const std::int64_t a = ev[i].start, b = ev[i].start + ev[i].length;
    for (std::size_t k = 0; k < c.chordCount; ++k) {
      const std::int64_t cs = c.chords[k].start;
      if (a < cs && cs < b) {
        if (n >= kMaxMelody) break;
        for (std::size_t j = n; j > i + 1; --j) ev[j] = ev[j - 1];
        ++n;
        ev[i + 1] = MelodyEvent{cs, b - cs, 0, 0, 0, 0};
        ev[i].length = cs - a;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::int64_t idx = 0;
    for (std::size_t k = 0; k < c.chordCount; ++k)
      if (c.chords[k].start <= ev[i].start) idx = std::int64_t(k);
    ev[i].chordIndex = idx;
  }
  c.melodyCount = n;
  int dir[16];
  for (int& d : dir) d = section.next() < 0.5 ? 1 : -1;

  // Pitches, group by group.
  static const double kAppoggiatura[4] = {0.1, 0.22, 0.3, 0.08};
  double chance = kAppoggiatura[style] * (s.variation > 0 ? 1.4 : 1.0);
  if (chance > 0.85) chance = 0.85;
  const int low = shape.low, high = shape.high;
  std::size_t i = 0;
  while (i < n) {
    if (ev[i].rest) {
      ++i;
      continue;
    }
    const std::size_t g0 = i;
    std::size_t g1 = i + 1;
    while (g1 < n && ev[g1].chordIndex == ev[g0].chordIndex) ++g1;
    const std::size_t ci = std::size_t(ev[g0].chordIndex);
    const ChordEvent& ce = c.chords[ci];
    const bool lastChord = ci + 1 >= c.chordCount;
    const KeyScale sc = key_scale(ce.tonic, ce.minor);
    const int sk = ce.skeleton;
    int notes = 0;
    for (std::size_t k = g0; k < g1; ++k) notes += ev[k].rest ? 0 : 1;
    std::size_t lastAssigned = g0;
    int r = sk;
    bool assigned = false;
    if (ce.start % (2 * tm.beat) == 0 && notes >= 2 && ev[g0].start == ce.start) {
      const double u1 = templ.next();
      if (u1 < chance && !lastChord) {
        const double u2 = templ.next();
        const int a = step_in_scale(sk, u2 < 0.75 ? 1 : -1, sc);
        if (!ce.chord.has_tone(a) && low <= a && a <= high) {
          ev[g0].pitch = a;
          ev[g0].articulation = 1;
          for (std::size_t k = g0 + 1; k < g1; ++k)
            if (!ev[k].rest) {
              ev[k].pitch = sk;
              lastAssigned = k;
              break;
            }
          assigned = true;
        }
      }
    }
    if (!assigned) ev[g0].pitch = sk;
    const int target = lastChord ? sk : c.chords[ci + 1].skeleton;
    // Fill the rest of the group by the search.
    const std::size_t f0 = lastAssigned + 1;
    const std::size_t fillCount = g1 > f0 ? std::min<std::size_t>(g1 - f0, 64) : 0;
    if (fillCount > 0) {
      int cand[24];
      int cn = 0;
      const int from = std::max(low - 2, std::min(r, target) - 7), to = std::min(high + 2, std::max(r, target) + 7);
      for (int p = from; p <= to && cn < 24; ++p)
        if (scale_has(sc, p)) cand[cn++] = p;
      if (cn == 0) {
        for (std::size_t k = f0; k < g1; ++k) ev[k].pitch = r;
      } else {
        float acc[64][24];
        std::uint8_t pred[64][24];
        auto node = [&](const MelodyEvent& e, int p) {
          if (ce.chord.has_tone(p)) return 0.0f;
          float b = (e.start % tm.beat == 0 ? 1.4f : 0.15f) + (e.length >= tm.beat ? 2.5f : 0.0f);
          bool near = false;
          for (std::uint64_t t = 0; t < ce.chord.toneCount && t < 4; ++t) {
            const int d = pc_mod(p - ce.chord.tones[t]);
            near = near || d == 1 || d == 11;
          }
          return near ? b + 1.6f : b;
        };
        for (std::size_t j = 0; j < fillCount; ++j) {
          const MelodyEvent& e = ev[f0 + j];
          for (int pi = 0; pi < cn; ++pi) {
            const int p = cand[pi];
            const bool pCT = ce.chord.has_tone(p);
            if (j == 0) {
              acc[0][pi] = node(e, p) + step_cost(r, p, true, pCT, 0, dir);
              pred[0][pi] = 0;
              continue;
            }
            float best = 0;
            std::uint8_t arg = 0;
            for (int qi = 0; qi < cn; ++qi) {
              const float v = acc[j - 1][qi] + step_cost(cand[qi], p, ce.chord.has_tone(cand[qi]), pCT, int(j), dir);
              if (qi == 0 || v < best) best = v, arg = std::uint8_t(qi);
            }
            acc[j][pi] = node(e, p) + best;
            pred[j][pi] = arg;
          }
        }
        int pick = 0;
        float bestEnd = 0;
        const int nf = int(fillCount);
        for (int pi = 0; pi < cn; ++pi) {
          const int p = cand[pi];
          const float v =
              acc[fillCount - 1][pi] + step_cost(p, target, ce.chord.has_tone(p), true, nf <= 15 ? nf : 16, dir);
          if (pi == 0 || v < bestEnd) bestEnd = v, pick = pi;
        }
        for (std::size_t j = fillCount; j-- > 0;) {
          ev[f0 + j].pitch = cand[pick];
          pick = pred[j][pick];
        }
        for (std::size_t k = f0 + fillCount; k < g1; ++k) ev[k].pitch = ev[f0 + fillCount - 1].pitch;
      }
    }
    i = g1;
  }

  if (c.chordCount >= 2 && shape.fullClose && (style == 0 || (style == 1 && templ.next() < 0.5))) {
    const ChordEvent& pen = c.chords[c.chordCount - 2];
    if (pen.chord.function == 2)
      for (std::size_t k = 0; k < n; ++k)
        if (ev[k].start == pen.start && !ev[k].rest && ev[k].length * 2 >= tm.beat) ev[k].articulation = 6;
  }
}

}  // namespace tonewright::classical

// Piano accompaniment per chord event: the left hand in one of eight styles,
// right-hand harmony under the melody and a right-hand fill figure.
#include <algorithm>
#include <cstdlib>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {
namespace {

void emit(Composer& c, std::int64_t t, std::int64_t d, int p, float v, float e, int art = 0) {
  push_score_note(c, t, d, Piano, p, v, e, art, 0);
}

void build_figure(int style, int n, const int* U, int nu, int ceiling, const KeyScale& sc,
                  Rng& rng, int* fig, int& F) {
  const double d = rng.next();
  const int x = std::min(n - 1, 2), y = std::min(n - 1, 1);
  int idx[32];
  int ni = 0;
  auto set = [&](std::initializer_list<int> l) {
    for (int v : l) idx[ni++] = v;
  };
  char which;
  if (style == 7) which = d < 0.5 ? '8' : d < 0.82 ? 'A' : '6';
  else if (style == 2 || style == 8) which = d < 0.34 ? 'A' : d < 0.58 ? 'M' : d < 0.8 ? 'N' : 'L';
  else which = d < 0.42 ? 'A' : d < 0.62 ? 'L' : d < 0.8 ? 'M' : d < 0.92 ? 'N' : '6';
  switch (which) {
    case 'A': set({0, n - 1, y, n - 1}); break;
    case 'L': set({n - 1, 0, std::max(n - 2, 0), 0}); break;
    case '6': set({0, y, 0, x, y, 0}); break;
    case '8': set({0, 0, x, 0, y, 0, x, y}); break;
    case 'M':
      for (int i = 0; i < n; ++i) idx[ni++] = i;
      for (int i = n - 2; i >= 0; --i) idx[ni++] = i;
      break;
    default: {  // outside-in pairs
      int u = 0;
      for (; u < n - (n % 2); u += 2) set({u, n - 1 - u, u + 1, n - 2 - u});
      if (n % 2 == 1) set({u, n - 1 - u});
      break;
    }
  }
  if (rng.next() < 0.45) std::reverse(idx, idx + ni);
  F = 0;
  for (int i = 0; i < ni && F < 24; ++i) {
    int p = nu > 0 ? U[std::min(std::max(idx[i], 0), nu - 1)] : 0;
    while (p > ceiling && p - 12 > 27) p -= 12;
    while (p < 28) p += 12;
    fig[F++] = p;
  }
  if (F >= 3) {
    for (int attempt = 0; attempt < 2 && F < 23; ++attempt) {
      if (rng.next() >= 0.32) break;
      const int k = std::min(F - 2, int((F - 2) * rng.next()));
      if (k + 2 >= F) continue;
      const int a = fig[k + 1], b = fig[k + 2];
      if (std::abs(b - a) >= 2) {
        const int q = step_in_scale(a, b > a ? 1 : -1, sc);
        if (q != a && q != b && std::abs(q - a) <= 3) {
          for (int j = F; j > k + 2; --j) fig[j] = fig[j - 1];
          fig[k + 2] = q;
          ++F;
        }
      }
    }
  }
}

}  // namespace

void write_piano(Composer& c, const SectionRoles& roles, const ChordEvent& e, Rng& rng) {
  const Timing tm = timing(c);
  const std::int64_t start = e.start, end = e.start + e.length;
  const float a = section_dynamic(c, start) - 0.06f;
  int m = 1 << 30;
  if (e.skeleton >= 1) m = e.skeleton;
  for (std::size_t i = 0; i < c.melodyCount; ++i) {
    const MelodyEvent& me = c.melody[i];
    if (me.pitch != 0 && !me.rest && me.start < end && me.start + me.length > start) m = std::min(m, me.pitch);
  }
  const int ceiling = m == (1 << 30) ? 76 : std::min(m - 2, 76);
  int b = e.bass;
  while (b < 33) b += 12;
  while (b > 48) b -= 12;
  const Chord& ch = e.chord;
  const int tones = int(ch.toneCount > 4 ? 4 : ch.toneCount);
  int U[4];
  int nu = 0;
  if (b < ceiling)
    for (int p = b + 1; p <= std::min(b + 24, ceiling) && nu < 4; ++p)
      if (ch.has_tone(p)) U[nu++] = p;
  const int n = std::max(nu, 1);
  const float loud = std::max(c.dynamicStart, c.dynamicEnd);
  const double tempo = c.plan.tempo;
  const KeyScale sc = event_scale(e);
  const int style = roles.pianoStyle;
  bool pianoBass = false;
  for (std::uint64_t i = 0; i < roles.bassCount && i < 4; ++i) pianoBass = pianoBass || roles.bass[i].instrument == Piano;

  if (style == 3) {
    int cc = 40 + pc_mod(e.bass - 40);
    int tonesUp[3];
    int nt = 0;
    if (cc + 7 < ceiling)
      for (int p = cc + 8; p <= std::min(ceiling, 67) && nt < 3; ++p)
        if (ch.has_tone(p)) tonesUp[nt++] = p;
    for (std::int64_t t = start; t < end; t += tm.beat) {
      if (t == start || t % tm.bar == 0) {
        const std::int64_t d = std::min(tm.beat, end - t);
        emit(c, t, d, b, a + 0.04f, a);
        if (b > 39) emit(c, t, d, b - 12, a, a);
      } else {
        const std::int64_t d = std::min<std::int64_t>(end - t, std::int64_t(c.plan.sixteenthsPerBeat) * 80);
        for (int i = 0; i < nt; ++i) emit(c, t, d, tonesUp[i], a - 0.06f, a - 0.06f, Short);
      }
    }
  } else if (style == 4) {
    if (!pianoBass) {
      emit(c, start, e.length, b, a + 0.03f, a);
      if (b > 39) emit(c, start, e.length, b - 12, a, a);
    }
    for (int p : e.inner)
      if (0 < p && b < p && p < ceiling + 2) emit(c, start, e.length, p, a - 0.04f, a - 0.04f);
    for (int i = 0; i < nu; ++i)
      if (b + 2 < U[i] && U[i] < ceiling + 2) emit(c, start, e.length, U[i], a - 0.06f, a - 0.06f);
  } else if (style == 5) {
    emit(c, start, e.length, b, a + 0.02f, a);
    if (b > 39) emit(c, start, e.length, b - 12, a - 0.04f, a);
    const int w = 48 + pc_mod(ch.root - 48);
    const int ep = tones > 0 ? w + 1 + pc_mod(ch.tones[std::size_t(std::min(tones - 1, 2))] - (w + 1)) : w + 12;
    const int vp = tones > 0 ? w + 12 + pc_mod(ch.tones[std::size_t(tones == 1 ? 0 : 1)] - (w + 12)) : w + 12;
    const int g = vp <= ceiling ? vp : (w + 12 <= ceiling ? w + 12 : ep);
    const int cycle[4] = {w, ep, g, ep};
    for (std::int64_t j = 0, t = start; t < end; ++j, t += 240) {
      const std::int64_t d = std::min<std::int64_t>(2 * tm.beat, std::max<std::int64_t>(1, e.length - 240 * j));
      emit(c, t, d, cycle[j % 4], a - 0.05f, a - 0.05f);
    }
  } else if (style == 6) {
    for (std::int64_t t = start; t < end; t += tm.beat) {
      const std::int64_t d = std::min(end - t, tm.beat);
      const float x = t % tm.bar == 0 ? 0.06f : 0.0f;
      emit(c, t, d, b, a + 0.06f + x, a);
      if (b > 39) emit(c, t, d, b - 12, a + 0.04f + x, a);
      for (int p : e.inner)
        if (e.bass < p && p < ceiling + 2) emit(c, t, d, p, a + x, a);
      for (int i = 0; i < nu; ++i)
        if (b + 2 < U[i] && U[i] < ceiling + 2) emit(c, t, d, U[i], a - 0.02f + x, a);
    }
  } else {
    // Pattern styles 1, 2, 7, 8 and above.
    const std::int64_t s = (loud >= 0.78f && tempo >= 88) ? 60 : (tempo >= 88 || loud >= 0.85f) ? 120 : 240;
    int fig[32];
    int F = 0;
    std::int64_t bar = -1, j = 0;
    for (std::int64_t t = start; t < end; t += s, ++j) {
      if (t / tm.bar != bar) {
        bar = t / tm.bar;
        j = 0;
        build_figure(style, n, U, nu, ceiling, sc, rng, fig, F);
      }
      const bool onBeat = t % tm.beat == 0;
      if (onBeat) {
        const std::int64_t d = std::min(tm.beat, end - t);
        emit(c, t, d, b, a + 0.05f, a);
        if (b > 39) emit(c, t, d, b - 12, a + 0.02f, a);
      }
      const std::int64_t d = std::max<std::int64_t>(1, std::min(end - t, s * 3 / 4));
      const int p = fig[j % F];
      emit(c, t, d, p, a - 0.08f, a - 0.08f);
      if (onBeat && nu >= 2) {
        int hi = fig[0];
        for (int i = 1; i < F; ++i) hi = std::max(hi, fig[i]);
        if (hi != p) emit(c, t, d, hi, a - 0.06f, a - 0.06f);
      }
    }
  }

  // Right-hand harmony under the melody.
  for (std::size_t i = 0; i < c.melodyCount; ++i) {
    const MelodyEvent me = c.melody[i];
    if (me.pitch == 0 || me.rest || me.start < start || me.start >= end || me.start % tm.beat != 0 ||
        me.length * 2 < tm.beat)
      continue;
    const int third = step_in_scale(me.pitch, -2, sc), sixth = step_in_scale(me.pitch, -5, sc);
    const int h = ch.has_tone(third) ? third : sixth;
    if (47 < h && h < me.pitch) {
      const std::int64_t d = std::max<std::int64_t>(1, me.length / 2);
      emit(c, me.start, d, h, a - 0.1f, a - 0.1f);
      const int l = step_in_scale(h, -2, sc);
      if (45 <= l && l < h && ch.has_tone(l)) emit(c, me.start, d, l, a - 0.13f, a - 0.13f);
    }
    if (style == 6) emit(c, me.start, me.length, me.pitch - 12, a - 0.08f, a - 0.1f);
  }

  // Right-hand fill.
  const int low = std::max(e.bass + 26, 55);
  if (ceiling - low <= 4) return;
  Pool pool;
  const std::size_t np = pick_scale_pitches(e.tonic, e.minor, low, ceiling, 6, rng, pool);
  if (np < 4) return;
  const int sp = (tempo >= 88 && loud >= 0.78f) ? 60 : tempo >= 88 ? 120 : 240;
  FigureRequest req;
  req.maxNotes = std::uint64_t(std::min<std::int64_t>(std::max<std::int64_t>(1, e.length / sp), 64));
  req.restProbability = 0.1;
  req.leapTendency = 0.34;
  req.baseDuration = sp;
  req.endOnChordTone = false;
  Figure fig;
  figure_walk_fresh(c.defaultTonic, rng, pool, np, &e.chord, req, c.figureMemory[1], fig);
  std::int64_t t = start;
  for (std::uint64_t i = 0; i < fig.count && t < end; t += fig.duration[i], ++i) {
    const int mp = melody_pitch_at(c, t);
    const bool onBeat = t % tm.beat == 0;
    if (mp != 0 && !(loud >= 0.78f && !onBeat)) continue;
    if (fig.rest[i]) continue;
    int p = fig.pitch[i];
    if (mp != 0 && p >= mp) p -= 12;
    while (p < 28) p += 12;
    const float r = mp != 0 ? a - 0.19f : a - 0.13f;
    const std::int64_t d = std::max<std::int64_t>(1, std::min<std::int64_t>(end - t, fig.duration[i] * 3 / 5));
    emit(c, t, d, p, r, r);
    if (onBeat && mp == 0) {
      int q = -1;
      for (std::size_t k = 0; k < np; ++k)
        if (pool[k] > p && ch.has_tone(pool[k])) {
          q = pool[k];
          break;
        }
      if (q < 0) q = step_in_scale(p, 2, sc);
      if (p < q && q <= ceiling) emit(c, t, d, q, r - 0.02f, r - 0.02f);
    }
  }
}

}  // namespace tonewright::classical

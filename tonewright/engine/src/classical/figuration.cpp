// Figure parts: held tones, scale runs, arpeggios, counter-lines,
// root-and-upper patterns, imitation and walking lines, each over the whole
// section and out of the melody's way.
#include <algorithm>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {
namespace {

int sgn(int v) { return (v > 0) - (v < 0); }

int snap_in(const ChordEvent& e, int p) { return snap_to_scale(e.tonic, e.minor, p); }

int fold(int p, int lo, int hi) {
  while (p < lo) p += 12;
  while (p > hi) p -= 12;
  return p;
}

int tone_or_first(const Chord& ch, std::size_t i) {
  if (ch.toneCount == 0) return 0;
  return ch.tones[std::min<std::size_t>(i, std::size_t(ch.toneCount > 4 ? 3 : ch.toneCount - 1))];
}

void figure_part(Composer& c, const SectionRoles& roles, const SectionRoles::FigurePart& part, float x, Rng& rng) {
  const Timing tm = timing(c);
  const std::int64_t L = c.sectionLength;
  const InstrumentInfo& info = INSTRUMENTS[part.instrument % kInstruments];
  const int type = part.type;
  int lo, hi;
  if (type == 0 || type == 4 || type == 6) {
    lo = info.low;
    hi = lo + (info.high - info.low) * 55 / 100;
  } else {
    lo = info.comfLow;
    hi = info.comfHigh;
  }
  lo = std::clamp(lo + part.transpose, 24, 92);
  hi = std::min(hi + part.transpose, 100);
  if (hi < lo + 7) hi = lo + 7;
  const int centre = (lo + hi) / 2;
  const int inst = part.instrument;

  if (type == 0) {
    for (std::int64_t t = 0; t < L; t += tm.bar) {
      const ChordEvent& e = *chord_at(c, t);
      const int tones = int(e.chord.toneCount > 4 ? 4 : e.chord.toneCount);
      const int pc = e.chord.function == 2 ? tone_or_first(e.chord, std::size_t(std::min(std::max(tones - 1, 0), 2)))
                                           : tone_or_first(e.chord, 0);
      const int p = snap_in(e, place_near(pc, centre));
      const float v = section_dynamic(c, t) - 0.13f - x;
      push_score_note(c, t, std::min(tm.bar, L - t), inst, p, v, std::max(v - 0.03f, 0.02f), Legato, 0);
    }
    return;
  }
  if (type == 6) {
    int q = 0;
    bool have = false;
    for (std::int64_t t = 0; t < L; t += 240) {
      const ChordEvent& e = *chord_at(c, t);
      int p;
      if (!have || t % tm.beat == 0) {
        p = snap_in(e, place_near(e.chord.bass, lo + 5));
      } else {
        const std::size_t idx = std::size_t(&e - &c.chords[0]);
        const int nextBass = idx + 1 < c.chordCount ? c.chords[idx + 1].bass : e.bass;
        p = step_in_scale(q, q < nextBass ? 1 : -1, event_scale(e));
        if (e.chord.toneCount == 0 || !e.chord.has_tone(p))
          p = snap_in(e, place_near(tone_or_first(e.chord, e.chord.toneCount == 1 ? 0 : 1), p));
      }
      p = fold(p, lo, hi);
      const float v = section_dynamic(c, t) - 0.1f - x;
      const int art = (c.plan.style == Baroque && c.plan.tempo > 80) ? Short : Plain;
      push_score_note(c, t, 240, inst, p, v, v, art, 0);
      q = p;
      have = true;
    }
    return;
  }
  if (type == 5) {
    int motifPitch[8];
    std::int64_t motifLen[8];
    int mn = 0;
    for (std::size_t i = 0; i < c.melodyCount && mn < 8; ++i) {
      const MelodyEvent& m = c.melody[i];
      if (m.pitch == 0 || m.rest) continue;
      motifPitch[mn] = m.pitch;
      motifLen[mn] = m.length;
      ++mn;
    }
    if (mn < 2) return;
    std::int64_t t = L < 4 * tm.bar ? tm.bar : 2 * tm.bar;
    int first = 0, prev = 0;
    for (int k = 0; k < mn && t < L; ++k) {
      const ChordEvent& e = *chord_at(c, t);
      int p = k == 0 ? snap_in(e, place_near(tone_or_first(e.chord, e.chord.toneCount == 1 ? 0 : 1), centre))
                     : first + (motifPitch[k] - motifPitch[0]);
      p = fold(p, lo, hi);
      const KeyScale sc = event_scale(e);
      if (!scale_has(sc, p)) {
        const int s = (k == 0 || prev <= p) ? 1 : -1;
        const int tries[4] = {p + s, p - s, p + 2 * s, p - 2 * s};
        for (int candidate : tries)
          if (scale_has(sc, candidate)) {
            p = candidate;
            break;
          }
      }
      if (t % tm.beat == 0 && !e.chord.has_tone(p)) {
        const int tc = e.chord.toneCount ? e.chord.tones[std::size_t(k) % std::min<std::uint64_t>(e.chord.toneCount, 4)] : 0;
        p = snap_in(e, place_near(tc, p));
      }
      if (k == 0) first = p;
      const std::int64_t d = std::max<std::int64_t>(60, motifLen[k]);
      const float v = section_dynamic(c, t) - 0.08f - x;
      push_score_note(c, t, d, inst, p, v, v, Legato, 0);
      prev = p;
      t += d;
    }
    return;
  }

  // Stepped figures: types 1 to 4 and above.
  std::int64_t step = 240;
  if (type == 2 && c.plan.tempo > 96) step = 120;
  if (type == 4 && c.plan.tempo > 100) step = 120;
  if ((type == 1 || type >= 7) && c.plan.tempo > 100 && rng.next() < 0.5) step = 120;
  int q = 0;
  bool have = false;
  const ChordEvent* collected = nullptr;
  int arp[12];
  int na = 0;
  for (std::int64_t j = 0, t = 0; t < L; ++j, t = j * step) {
    const ChordEvent& e = *chord_at(c, t);
    if (rng.next() < 0.06) continue;
    const bool onBeat = t % tm.beat == 0;
    const int tones = int(e.chord.toneCount > 4 ? 4 : e.chord.toneCount);
    const KeyScale sc = event_scale(e);
    int p;
    if (type == 2) {
      if (&e != collected) {
        collected = &e;
        na = 0;
        for (int x2 = lo; x2 <= hi && na < 12; ++x2)
          if (e.chord.has_tone(x2)) arp[na++] = x2;
      }
      if (na < 2) continue;
      const int i = int(j % (2 * na - 2));
      p = i < na ? arp[i] : arp[2 * na - 2 - i];
    } else if (type == 1) {
      if (!onBeat && have) {
        p = step_in_scale(q, (t / tm.beat) % 2 == 0 ? 1 : -1, sc);
      } else {
        const int mp = melody_pitch_at(c, t);
        p = centre;
        float best = 0;
        bool any = false;
        for (int k = 0; k < tones; ++k) {
          const int cand = snap_in(e, place_near(e.chord.tones[std::size_t(k)], centre));
          float cost = float(std::abs(cand - centre)) * 0.4f;
          if (mp != 0 && pc_mod(mp) == pc_mod(cand)) cost += 9;
          if (mp != 0 && sgn(mp - centre) == sgn(cand - centre)) cost += 3;
          if (!any || cost < best) best = cost, p = cand, any = true;
        }
        if (!any) p = snap_in(e, centre);
      }
    } else if (type == 3) {
      if (!onBeat && have) {
        const int now = melody_pitch_at(c, t), before = t >= tm.beat ? melody_pitch_at(c, t - tm.beat) : 0;
        p = step_in_scale(q, (now != 0 && before != 0 && now > before) ? -1 : 1, sc);
      } else {
        const int tc = tones ? e.chord.tones[std::size_t((j / 2) % tones)] : 0;
        p = snap_in(e, place_near(tc, centre));
      }
    } else {
      p = snap_in(e, place_near(e.chord.root, centre));
      if (t % (2 * tm.beat) != 0) {
        if (!onBeat) p += 12;
        else p = snap_in(e, place_near(tone_or_first(e.chord, std::size_t(std::max(tones - 1, 0))), p));
      }
    }
    p = fold(p, lo, hi);
    const int mp = melody_pitch_at(c, t);
    if (mp != 0 && mp == p) p = (p - 12 < lo) ? p + 12 : p - 12;
    q = p;
    have = true;
    int art;
    if (type == 3) art = Legato;
    else if (type == 4) art = Short;
    else if (roles.pizzicatoFigures && inst <= Vc) art = Pizzicato;
    else if (type == 1 && c.plan.style == Romantic && c.dynamicEnd >= 0.75f) art = RunFigure;
    else art = Plain;
    const float v = section_dynamic(c, t) - 0.12f - x;
    push_score_note(c, t, step, inst, p, v, v, art, 0);
  }
}

}  // namespace

void compose_figuration(Composer& c, const SectionRoles& roles, float x, Rng& rng) {
  if (c.chordCount == 0 || c.sectionLength <= 0) return;
  for (std::uint64_t i = 0; i < roles.figureCount && i < 8; ++i) figure_part(c, roles, roles.figures[i], x, rng);
}

}  // namespace tonewright::classical

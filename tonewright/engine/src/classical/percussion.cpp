// Per chord event after the piano: sustained chords or harpsichord strums,
// pads, harp arpeggios and timpani; then drums and cymbals over the section
// and the final timpani stroke.
#include <algorithm>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {

int timpani_tonic_pitch(int h) {
  const int r = pc_mod(h - 45);
  return std::clamp(r < 7 ? 45 + r : 33 + r, 41, 52);
}

int timpani_dominant_pitch(int h) {
  const int r = pc_mod(h - 40);
  return std::clamp(r < 7 ? 47 + r : 35 + r, 43, 55);
}

void write_chord_stages(Composer& c, const FormSection& s, const SectionRoles& roles, std::size_t index, Rng& rng) {
  const ChordEvent& e = c.chords[index];
  const Timing tm = timing(c);
  const std::int64_t start = e.start, end = e.start + e.length;
  float cv = section_dynamic(c, start) - 0.08f;
  if (roles.soft) cv -= 0.12f;
  const float loud = std::max(c.dynamicStart, c.dynamicEnd);

  if (roles.figureCount == 0 || roles.chordStyle == 2) {
    if (roles.chordStyle == 1) {
      for (int i = 0; i < 3; ++i)
        if (roles.chordInstruments[std::size_t(i)] != kNone)
          push_score_note(c, start, e.length, roles.chordInstruments[std::size_t(i)], e.inner[std::size_t(i)], cv, cv,
                          Legato, 0);
    } else if (roles.chordStyle != 0) {
      for (std::int64_t t = start; t < end; t += tm.beat) {
        const std::int64_t d = std::min(tm.beat, end - t);
        push_score_note(c, t, d, Harpsichord, e.inner[0], cv + 0.05f, cv, 0, 0);
        push_score_note(c, t + 6, d, Harpsichord, e.inner[1], cv + 0.05f, cv, 0, 0);
        push_score_note(c, t + 12, d, Harpsichord, e.inner[2], cv + 0.05f, cv, 0, 0);
        push_score_note(c, t, d, Harpsichord, e.bass, cv + 0.05f, cv, 0, 0);
      }
      if (roles.figureCount == 0)
        for (int i = 1; i <= 2; ++i)
          if (roles.chordInstruments[std::size_t(i)] != kNone)
            push_score_note(c, start, e.length, roles.chordInstruments[std::size_t(i)], e.inner[std::size_t(i - 1)],
                            cv - 0.06f, cv - 0.06f, Legato, 0);
    }
  }

  for (std::uint64_t i = 0; i < roles.padCount && i < 8; ++i) {
    const auto& pad = roles.pads[i];
    const int p = pad.voice >= 0 && pad.voice <= 2 ? e.inner[std::size_t(pad.voice)] : e.bass;
    const float v = pad.instrument == Choir ? cv + 0.04f : cv;
    push_score_note(c, start, e.length, pad.instrument, p + pad.transpose, v, v, Legato, 0);
  }

  if (roles.harpArpeggios) {
    const std::int64_t st = loud >= 0.75f ? 120 : 240;
    const int low = std::max(e.bass + 12, 45), high = std::min(low + 30, 86);
    if (high - low >= 12) {
      Pool pool;
      const std::size_t np = pick_scale_pitches(e.tonic, e.minor, low, high, 7, rng, pool);
      if (np >= 5) {
        FigureRequest req;
        req.maxNotes = std::uint64_t(std::clamp<std::int64_t>(e.length / st, 3, 48));
        req.restProbability = 0.06;
        req.leapTendency = 0.32;
        req.baseDuration = std::int32_t(st);
        Figure fig;
        figure_walk_fresh(c.defaultTonic, rng, pool, np, &e.chord, req, c.figureMemory[0], fig);
        std::int64_t t = start;
        for (std::uint64_t i = 0; i < fig.count && t < end; t += fig.duration[i], ++i) {
          if (fig.rest[i]) continue;
          const std::int64_t d = std::max<std::int64_t>(1, std::min<std::int64_t>(end - t, fig.duration[i])) * 3 / 4;
          push_score_note(c, t, std::max<std::int64_t>(1, d), Harp, fig.pitch[i], cv - 0.02f, cv - 0.02f, 0, 0);
        }
      }
    }
  }

  if (roles.timpaniMode != 0) {
    const int h = int(s.tonic % 12);
    const int r = pc_mod(e.chord.root - h);
    const int pitch = r == 7 ? timpani_dominant_pitch(h) : r == 0 ? timpani_tonic_pitch(h) : -1;
    if (pitch >= 0) {
      const float v = section_dynamic(c, start) + 0.02f;
      const std::size_t n = c.chordCount;
      if (roles.timpaniMode == 1) {
        const bool last = index == n - 1;
        const bool penultimateDominant = n >= 2 && index == n - 2 && e.chord.function == 2;
        if (last || penultimateDominant) push_score_note(c, start, tm.beat, Timpani, pitch, v, v, 0, 0);
      } else if (roles.timpaniMode == 2) {
        if (start % tm.bar == 0) push_score_note(c, start, tm.beat, Timpani, pitch, v, v, 0, 0);
      } else if (end > c.sectionLength - tm.bar) {
        const std::int64_t from = std::max(start, c.sectionLength - tm.bar);
        push_score_note(c, from, end - from, Timpani, pitch, v - 0.25f, v + 0.1f, Roll, 0);
      }
    }
  }
}

void write_drums(Composer& c, Rng& rng) {
  const Timing tm = timing(c);
  const std::int64_t L = c.sectionLength;
  const int slots = c.plan.compound ? 6 : 8;
  const std::int64_t slotTicks = tm.bar / slots;
  const std::int64_t bars = std::max<std::int64_t>(1, L / tm.bar);
  for (std::int64_t b = 0; b < bars; ++b) {
    const std::int64_t bs = b * tm.bar;
    bool kick[8] = {true, false, false, false, false, false, false, false};
    const int extra = int(rng.next() * 3) + 2;
    for (int k = 0; k < extra; ++k) kick[std::min(slots - 1, int(rng.next() * (slots - 1)) + 1)] = true;
    const double sd = rng.next();
    const int snare = sd < 0.45 ? slots / 2 : sd < 0.75 ? slots / 2 + 1 : slots - 2;
    const double g = rng.next() * 0.2 + 0.05;
    for (int i = 0; i < slots; ++i) {
      const std::int64_t t = bs + i * slotTicks;
      const float y = section_dynamic(c, t);
      if (kick[i]) {
        const float v = i == 0 ? y : float(rng.next() * 0.12 + 0.78) * y;
        push_drum_note(c, t, tm.beat, GranCassa, 36, v, v, 0);
      }
      const double z = rng.next();
      if (i == snare || i == slots - 1) {
        const float v = y * float(z * 0.15 + 0.55);
        push_drum_note(c, t, tm.beat / 2, GranCassa, 38, v, v, Short);
      } else if (g > z) {
        const int pitch = rng.next() >= 0.6 ? 45 : 38;
        push_drum_note(c, t, tm.beat / 4, GranCassa, pitch, y * 0.22f, y * 0.22f, Short);
      }
    }
  }
  if (tm.bar < L && c.dynamicEnd > 0.4f) {
    const int k = int(rng.next() * 3) + 2;
    for (int i = 0; i < k; ++i) {
      static const int kToms[3] = {41, 43, 45};
      const int pitch = kToms[std::min(2, int(rng.next() * 3))];
      const std::int64_t raw = L - tm.bar / 4 + (i * (tm.bar / 4)) / k;
      const std::int64_t t = std::min(L - 1, raw);
      const float v = section_dynamic(c, raw) + 0.08f;
      push_drum_note(c, t, 240, GranCassa, pitch, v, v, Short);
    }
  }
}

void write_cymbals(Composer& c, const FormSection& s) {
  const Timing tm = timing(c);
  const std::int64_t L = c.sectionLength;
  const int p = c.dynamicEnd > 0.9f ? 52 : c.dynamicEnd > 0.55f ? 49 : 55;
  if (s.kind == Build || c.dynamicEnd - c.dynamicStart > 0.1f) {
    push_drum_note(c, std::max<std::int64_t>(0, L - tm.bar), tm.bar, Cymbals, 55, 0.1f, section_dynamic(c, L) + 0.1f,
                   Roll);
  } else {
    push_drum_note(c, 0, 2 * tm.bar, Cymbals, p, section_dynamic(c, 0) + 0.1f, 0.1f, 0);
  }
  if (L >= 3 * tm.bar)
    push_drum_note(c, 2 * tm.bar, tm.bar, Cymbals, 49, std::max(section_dynamic(c, 2 * tm.bar) - 0.05f, 0.08f), 0.1f, 0);
}

void write_final_timpani(Composer& c, const FormSection& s) {
  if (!s.closingBar || c.plan.ensemble == PianoSolo || c.chordCount == 0) return;
  if (c.plan.style == Baroque && !(c.plan.pieceDraw > 0.45)) return;
  const ChordEvent& e = c.chords[c.chordCount - 1];
  const float v = section_dynamic(c, e.start);
  push_score_note(c, e.start, timing(c).beat, Timpani, timpani_tonic_pitch(int(s.tonic % 12)), v, 0.3f, 0, 0);
}

}  // namespace tonewright::classical

// Up to three scale runs a section: a lead-in to the last chord, a run after
// the melody's climax and a run over the loudest late chord.
#include <algorithm>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {
namespace {

void write_run(Composer& c, int instrument, std::int64_t start, std::int64_t step, std::int64_t count, float v0,
               float v1, int ceiling, Rng& rng) {
  if (count < 2 || step < 1) return;
  const ChordEvent* e = chord_at(c, start);
  if (!e) return;
  const int low = std::max(40, e->bass + 7);
  const int high = std::min(std::max(ceiling, low + 12), 96);
  Figure fig;
  run_figure(e->tonic, e->minor, rng, low, high, &e->chord, int(step), std::uint64_t(count),
             c.figureMemory[instrument == Harp ? 0 : 1], fig);
  const std::int64_t L = c.sectionLength;
  std::int64_t t = start;
  const std::uint64_t n = fig.count;
  for (std::uint64_t i = 0; i < n && t < L; t += fig.duration[i], ++i) {
    if (fig.rest[i]) continue;
    const std::int64_t d = std::max<std::int64_t>(1, std::min<std::int64_t>(fig.duration[i], std::max<std::int64_t>(1, L - t)));
    const int m = melody_pitch_at(c, t);
    int p = fig.pitch[i];
    if (m != 0 && p >= m) p -= 12;
    while (p < 28) p += 12;
    const float v = v0 + (v1 - v0) * float(i) / float(n);
    push_score_note(c, t, d, instrument, p, v, v, Legato, 0);
  }
}

// Lowest melody pitch overlapping [a, b) less two, or 127.
int ceiling_under_melody(const Composer& c, std::int64_t a, std::int64_t b) {
  int lo = 1 << 30;
  for (std::size_t i = 0; i < c.melodyCount; ++i) {
    const MelodyEvent& m = c.melody[i];
    if (m.pitch != 0 && !m.rest && m.start < b && m.start + m.length > a) lo = std::min(lo, m.pitch);
  }
  return lo == (1 << 30) ? 127 : lo - 2;
}

}  // namespace

void write_runs(Composer& c, const FormSection& s, const SectionRoles& roles, Rng& rng) {
  const Timing tm = timing(c);
  const std::int64_t L = c.sectionLength;
  const float loud = std::max(c.dynamicStart, c.dynamicEnd);
  if (c.chordCount == 0 || L < tm.bar || s.kind == Intro || loud < 0.5f) return;
  int R = -1;
  if (roles.pianoStyle != 0) R = Piano;
  else if (roles.melodyCount > 0) R = roles.melody[0].instrument;
  const std::int64_t step = (loud >= 0.8f && c.plan.tempo >= 88) ? 30 : 60;
  if (R >= 0) {
    const std::int64_t e = c.chords[c.chordCount - 1].start;
    const std::int64_t span = std::max<std::int64_t>(0, std::min(e, 2 * tm.beat));
    const std::int64_t count = span / step;
    if (count >= 3)
      write_run(c, R, e - span, step, count, std::max(section_dynamic(c, e - span) - 0.08f, 0.05f),
                section_dynamic(c, e), ceiling_under_melody(c, e - span, e), rng);

    const MelodyEvent* peak = nullptr;
    for (std::size_t i = 0; i < c.melodyCount; ++i) {
      const MelodyEvent& m = c.melody[i];
      if (m.pitch == 0 || m.rest || m.length < tm.beat) continue;
      if (!peak || m.pitch > peak->pitch) peak = &m;
    }
    if (peak && peak->pitch > 61) {
      const std::int64_t peakEnd = peak->start + peak->length;
      std::int64_t next = L;
      for (std::size_t k = 0; k < c.chordCount; ++k)
        if (c.chords[k].start > peak->start) next = std::min(next, c.chords[k].start);
      for (std::size_t i = 0; i < c.melodyCount; ++i)
        if (!c.melody[i].rest && c.melody[i].start >= peakEnd) next = std::min(next, c.melody[i].start);
      const std::int64_t gap = std::min(next - peakEnd, tm.beat);
      const std::int64_t count = std::max<std::int64_t>(gap, 0) / step;
      if (count >= 3) {
        const float v = std::max(section_dynamic(c, peak->start) - 0.14f, 0.05f);
        write_run(c, R, peakEnd, step, count, v, std::max(v - 0.1f, 0.04f), 127, rng);
      }
    }
  }
  if (loud >= 0.68f && (roles.pianoStyle != 0 || roles.harpArpeggios)) {
    const int inst = roles.harpArpeggios ? Harp : Piano;
    const std::size_t N = c.chordCount;
    const ChordEvent* best = nullptr;
    float bestDyn = 0;
    for (std::size_t k = std::min(N - 1, (2 * N) / 5); k < N; ++k) {
      if (c.chords[k].start < tm.beat) continue;
      const float d = section_dynamic(c, c.chords[k].start);
      if (!best || d > bestDyn) best = &c.chords[k], bestDyn = d;
    }
    if (best) {
      const std::int64_t count = best->length < 180 ? 3 : std::min<std::int64_t>(best->length / 60, 32);
      write_run(c, inst, best->start, 60, count, bestDyn - 0.05f, bestDyn,
                ceiling_under_melody(c, best->start, best->start + best->length), rng);
    }
  }
}

}  // namespace tonewright::classical

// The orchestrator: the note emitter every part writer goes through, the
// section's dynamic curve, the fixed order of the stages, and the melody
// stages (doublings, melody parts with trills, second voice, inner line).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {

Timing timing(const Composer& c) {
  Timing t;
  t.beat = std::int64_t(c.plan.sixteenthsPerBeat) * 120;
  if (t.beat < 1) t.beat = 1;
  t.bar = bar_ticks(c.plan);
  return t;
}

float section_dynamic(const Composer& c, std::int64_t tick) {
  const float L = float(std::max<std::int64_t>(c.sectionLength, 1));
  float p = float(tick) / L;
  p = p < 0 ? 0 : p > 1 ? 1 : p;
  const float base = c.dynamicStart + (c.dynamicEnd - c.dynamicStart) * p;
  int cycles = int((c.sectionLength / timing(c).bar) / 3);
  cycles = cycles < 1 ? 1 : cycles > 3 ? 3 : cycles;
  const float pi = 3.1415927f, twoPi = 6.2831855f;
  const float cb = base < 0 ? 0 : base > 1 ? 1 : base;
  float v = base + 0.06f * std::sin(pi * p) + 0.085f * std::pow(cb, 1.6f) * std::sin(twoPi * float(cycles) * p);
  return v < 0.02f ? 0.02f : v > 1 ? 1 : v;
}

const ChordEvent* chord_at(const Composer& c, std::int64_t tick) {
  if (c.chordCount == 0) return nullptr;
  const ChordEvent* e = &c.chords[0];
  for (std::size_t k = 0; k < c.chordCount; ++k)
    if (c.chords[k].start <= tick) e = &c.chords[k];
  return e;
}

KeyScale event_scale(const ChordEvent& e) { return key_scale(e.tonic, e.minor); }

int melody_pitch_at(const Composer& c, std::int64_t tick) {
  for (std::size_t i = 0; i < c.melodyCount; ++i) {
    const MelodyEvent& m = c.melody[i];
    if (m.pitch != 0 && !m.rest && m.start <= tick && tick < m.start + m.length) return m.pitch;
  }
  return 0;
}

namespace {
float clamp_velocity(float v) {
  if (!(v >= 0.02f)) return 0.02f;
  return v > 1 ? 1 : v;
}
}  // namespace

void push_score_note(Composer& c, std::int64_t start, std::int64_t duration, int instrument, int pitch, float velocity,
                     float endVelocity, int articulation, int melodyFlag) {
  if (duration < 1 || c.notes.size() >= kMaxNotes) return;
  const InstrumentInfo& info = INSTRUMENTS[std::size_t(instrument) % kInstruments];
  while (pitch < info.low) pitch += 12;
  if (pitch > info.high) pitch = info.high - pc_mod(info.high - pitch);
  if (instrument != GranCassa && instrument != Cymbals) {
    const ChordEvent* e = chord_at(c, start);
    const KeyScale sc = e ? event_scale(*e) : key_scale(c.defaultTonic, c.defaultMinor);
    if (!scale_has(sc, pitch)) return;
  }
  const std::int64_t abs = start + c.sectionStart;
  if (instrument == Piano) {
    const std::size_t n = c.notes.size(), from = n > 256 ? n - 256 : 0;
    for (std::size_t i = from; i < n; ++i) {
      const ScoreNote& o = c.notes[i];
      if (o.instrument == Piano && o.pitch == pitch && o.start <= abs && abs < o.start + o.duration) return;
    }
  }
  ScoreNote note;
  note.start = abs;
  note.duration = duration;
  note.pitch = pitch;
  note.velocity = clamp_velocity(velocity);
  note.endVelocity = clamp_velocity(endVelocity);
  note.instrument = std::uint8_t(instrument);
  note.articulation = std::uint8_t(articulation);
  note.melodyFlag = std::uint8_t(melodyFlag);
  c.notes.push_back(note);
}

void push_drum_note(Composer& c, std::int64_t start, std::int64_t duration, int instrument, int pitch, float velocity,
                    float endVelocity, int articulation) {
  if (duration < 1 || c.notes.size() >= kMaxNotes) return;
  ScoreNote note;
  note.start = start + c.sectionStart;
  note.duration = duration;
  note.pitch = pitch;
  note.velocity = clamp_velocity(velocity);
  note.endVelocity = clamp_velocity(endVelocity);
  note.instrument = std::uint8_t(instrument);
  note.articulation = std::uint8_t(articulation);
  c.notes.push_back(note);
}

namespace {

float inner_leap(int d) {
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

void melody_doublings(Composer& c, const SectionRoles& r) {
  if (c.melodyCount == 0 || !(r.glockenspiel || r.celesta)) return;
  for (std::size_t i = 0; i < c.melodyCount; ++i) {
    const MelodyEvent m = c.melody[i];
    if (m.pitch == 0 || m.rest) continue;
    const float v = section_dynamic(c, m.start);
    if (r.glockenspiel) push_score_note(c, m.start, m.length, Glockenspiel, m.pitch + 12, v - 0.06f, v - 0.06f, 0, 0);
    if (r.celesta) push_score_note(c, m.start, m.length, Celesta, m.pitch + 24, v - 0.14f, v - 0.14f, 0, 0);
  }
}

void melody_parts(Composer& c, const SectionRoles& r) {
  if (c.melodyCount == 0 || r.melodyCount == 0) return;
  const Timing tm = timing(c);
  const bool romantic = c.plan.style == Romantic;
  const std::uint64_t parts = std::min<std::uint64_t>(r.melodyCount, 4);
  for (std::size_t i = 0; i < c.melodyCount; ++i) {
    const MelodyEvent m = c.melody[i];
    if (m.pitch == 0 || m.rest) continue;
    int a = m.articulation;
    if (a == 0) {
      if (i + 1 < c.melodyCount) {
        if (r.legato) a = c.melody[i + 1].rest ? 0 : 1;
        else a = (m.length <= 240 && !romantic) ? 2 : 0;
      } else {
        a = (m.length <= 240 && !r.legato && !romantic) ? 2 : 0;
      }
    }
    const float v = section_dynamic(c, m.start) + 0.06f;
    const float e = (r.legato && m.length >= 2 * tm.beat) ? v - 0.06f : v;
    const ChordEvent* ce = std::size_t(m.chordIndex) < c.chordCount ? &c.chords[std::size_t(m.chordIndex)] : nullptr;
    const KeyScale S = ce ? event_scale(*ce) : key_scale(c.defaultTonic, c.defaultMinor);
    if (a != Trill) {
      for (std::uint64_t k = 0; k < parts; ++k)
        push_score_note(c, m.start, m.length, r.melody[k].instrument, m.pitch + r.melody[k].transpose,
                        v - 0.03f * float(k), e, a, 1);
    } else {
      const int upper = step_in_scale(m.pitch, 1, S);
      const std::int64_t end = m.start + m.length;
      for (std::int64_t t = m.start, j = 0; t < end; t += 60, ++j) {
        const bool lastStep = t + 60 >= end;
        const int p = (j % 2 == 1 && !lastStep) ? upper : m.pitch;
        const float dv = section_dynamic(c, t) + 0.05f;
        for (std::uint64_t k = 0; k < parts; ++k)
          push_score_note(c, t, 60, r.melody[k].instrument, p + r.melody[k].transpose, dv - 0.03f * float(k),
                          dv - 0.03f * float(k), 1, k == 0 ? 1 : 0);
      }
    }
    if (r.secondVoice.instrument != kNone) {
      const int third = step_in_scale(m.pitch, -2, S);
      const int bass = ce ? ce->bass : 0;
      if (a == Trill) {
        if (bass + 2 < third)
          push_score_note(c, m.start, m.length, r.secondVoice.instrument, third + r.secondVoice.transpose, v - 0.08f,
                          e - 0.08f, 0, 0);
      } else {
        int p = third;
        if (m.start % tm.beat == 0 && ce && ce->chord.toneCount > 0 && !ce->chord.has_tone(third)) {
          const int sixth = step_in_scale(m.pitch, -5, S);
          if (ce->chord.has_tone(sixth)) p = sixth;
        }
        if (bass + 2 < p)
          push_score_note(c, m.start, m.length, r.secondVoice.instrument, p + r.secondVoice.transpose, v - 0.08f,
                          e - 0.08f, a, 0);
      }
    }
  }
}

void inner_line(Composer& c, const SectionRoles& r) {
  if (r.innerLine == kNone || c.chordCount == 0) return;
  const Timing tm = timing(c);
  int lo = 48, hi = 72;
  if (r.innerLine < kInstruments) lo = INSTRUMENTS[r.innerLine].comfLow, hi = INSTRUMENTS[r.innerLine].comfHigh;
  const int centre = (lo + hi) / 2;
  int previous = -1;
  for (std::size_t k = 0; k < c.chordCount; ++k) {
    const ChordEvent& e = c.chords[k];
    std::int64_t n = 1;
    if (c.plan.style != Baroque && e.length >= 2 * tm.beat) n = std::min<std::int64_t>(e.length / tm.beat, 4);
    const std::int64_t each = e.length / n;
    const int top = std::min(std::max(e.skeleton, lo + 12) - 3, hi);
    const KeyScale sc = event_scale(e);
    for (std::int64_t j = 0; j < n; ++j) {
      if (top < lo) break;
      int best = -1;
      float bestCost = 0;
      for (int p = lo; p <= top; ++p) {
        if (!e.chord.has_tone(p) || !scale_has(sc, p)) continue;
        const float x = float(p - centre) / 7.0f;
        float cost = x * x;
        if (previous >= 0) cost += inner_leap(std::abs(p - previous));
        if (e.skeleton > 0) {
          if (pc_mod(p) == pc_mod(e.skeleton)) cost += 2;
          if (pc_mod(p) == pc_mod(e.bass)) cost += 0.8f;
        }
        if (best < 0 || cost < bestCost) best = p, bestCost = cost;
      }
      if (best < 0) continue;
      const std::int64_t t = e.start + j * each;
      const float v = section_dynamic(c, t);
      push_score_note(c, t, each, r.innerLine, best, v, v, 1, 0);
      previous = best;
    }
  }
}

}  // namespace

void write_bass_parts(Composer& c, const SectionRoles& r, Rng& rng) {
  if (r.bassCount == 0 || c.chordCount == 0) return;
  const Timing tm = timing(c);
  for (std::uint64_t b = 0; b < std::min<std::uint64_t>(r.bassCount, 4); ++b) {
    const int inst = r.bass[b].instrument, tr = r.bass[b].transpose;
    for (std::size_t k = 0; k < c.chordCount; ++k) {
      const ChordEvent& e = c.chords[k];
      float v = section_dynamic(c, e.start) - 0.02f;
      if (r.soft && inst != Piano) v -= 0.12f;
      if (r.bassStyle == 1) {
        // Walking: eighth notes towards the next event's bass.
        const std::int64_t N = std::max<std::int64_t>(1, e.length / 240);
        const int target = k + 1 < c.chordCount ? c.chords[k + 1].bass : e.bass;
        const int art = (c.plan.style == Baroque && c.plan.tempo > 80) ? 2 : 0;
        const KeyScale sc = event_scale(e);
        const int tones = int(e.chord.toneCount > 4 ? 4 : e.chord.toneCount);
        int cur = e.bass;
        for (std::int64_t j = 0; j < N; ++j) {
          int play = cur;
          if (j > 0) {
            int t = target;
            bool done = false;
            if (target != cur) {
              const int d = target > cur ? 1 : -1;
              t = cur + 4 * d;
              for (int s = 1; s <= 3; ++s)
                if (scale_has(sc, cur + s * d)) {
                  t = cur + s * d;
                  break;
                }
              if (std::abs(target - cur) <= 2 * (N - j)) play = t, done = true;
            }
            if (!done) {
              if (tones == 0) {
                // No chord tone to arpeggiate: the line holds its pitch.
                play = (target == cur) ? t : cur;
              } else if (j % 2 == 1) {
                bool leapt = false;
                if (cur < 51 && rng.next() < 0.35) play = cur + 12, leapt = true;
                if (!leapt) {
                  const int kpc = e.chord.tones[std::size_t(std::min(tones - 1, 2))];
                  const int u = pc_mod(kpc - cur);
                  const int q = u < 7 ? cur + u : cur + u - 12;
                  play = std::abs(q - cur) < 8 ? q : t;
                }
              } else {
                const int kpc = e.chord.tones[std::size_t((j / 2) % tones)];
                const int u = pc_mod(kpc - cur);
                play = u < 7 ? cur + u : cur + u - 12;
              }
            }
          }
          play = std::clamp(play, 33, 64);
          push_score_note(c, e.start + j * 240, 240, inst, play + tr, v, v, art, 0);
          cur = play;
        }
      } else if (r.bassStyle == 2) {
        const std::int64_t s = (c.plan.compound || c.plan.beatsPerBar == 2) ? tm.beat : 2 * tm.beat;
        for (std::int64_t t = e.start; t < e.start + e.length; t += s)
          push_score_note(c, t, tm.beat, inst, e.bass + tr, v, v, Pizzicato, 0);
      } else {
        push_score_note(c, e.start, e.length, inst, e.bass + tr, v, v, Legato, 0);
      }
    }
  }
}

void orchestrate_section(Composer& c, const FormSection& s, const SectionRoles& roles, Rng& rng) {
  melody_doublings(c, roles);
  melody_parts(c, roles);
  inner_line(c, roles);
  write_bass_parts(c, roles, rng);
  if (roles.figureCount > 0) compose_figuration(c, roles, roles.soft ? 0.1f : 0.0f, rng);
  for (std::size_t k = 0; k < c.chordCount; ++k) {
    if (roles.pianoStyle != 0) write_piano(c, roles, c.chords[k], rng);
    write_chord_stages(c, s, roles, k, rng);
  }
  if (roles.drums) write_drums(c, rng);
  if (roles.cymbals) write_cymbals(c, s);
  write_runs(c, s, roles, rng);
  write_final_timpani(c, s);
}

}  // namespace tonewright::classical

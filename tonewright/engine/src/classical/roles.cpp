// Section roles: which instruments play melody, bass, figures, pads and
// percussion, and how piano, chords and bass accompany. Every draw comes from
// the section's texture stream, in a fixed order.
#include <cstring>

#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {

void SectionRoles::add_figure(std::uint8_t inst, std::uint8_t type, std::int32_t tr) {
  if (figureCount >= 8) return;
  const std::uint64_t m = melodyCount < 4 ? melodyCount : 4;
  for (std::uint64_t i = 0; i < m; ++i)
    if (melody[i].instrument == inst) return;
  for (std::uint64_t i = 0; i < figureCount; ++i)
    if (figures[i].instrument == inst) return;
  figures[figureCount++] = {type, inst, tr};
}

namespace {

template <std::size_t n>
std::uint8_t pick_of(Rng& rng, const std::uint8_t (&list)[n]) {
  return list[rng.pick(n)];
}

bool has_melody(std::uint8_t kind, std::uint8_t style, Rng& rng) {
  if (kind == DominantPedal) return style == Baroque;
  if (kind == Intro) return rng.next() >= 0.12;
  if (kind == Outro) return false;
  return true;
}

bool kind_named(const Composer& c, const char* name) {
  return std::strcmp(movement_kind(c.plan.style, c.plan.kindIndex).name, name) == 0;
}
bool kind_fast(const Composer& c) { return movement_kind(c.plan.style, c.plan.kindIndex).fast; }

void pizzicato_decision(const Composer& c, SectionRoles& r, Rng& rng) {
  if (r.bassCount < 1 || r.bassStyle != 0) return;
  double x = c.plan.style == Classical ? 0.72 : c.plan.style == Romantic ? 0.5 : c.plan.style == Cinematic ? 0.62 : 0;
  if (kind_fast(c)) x += 0.12;
  if (rng.next() < x) {
    r.bassStyle = 2;
    r.pizzicatoFigures = 1;
  }
}

void baroque(const Composer& c, const FormSection& s, bool mel, SectionRoles& r, Rng& rng) {
  const bool largo = kind_named(c, "Largo");
  r.legato = largo;
  r.chordStyle = 2;
  switch (s.texture) {
    case 1: {
      std::uint8_t m = kNone;
      if (mel) {
        m = pick_of(rng, {Ob, Fl, Ob});
        r.add_melody(m);
        if (m == Ob) r.add_figure(Fl, 5);
        else if (m == Fl) r.add_figure(Ob, 5);
      }
      r.add_figure(Bn, 6);
      r.add_figure(Vc, 6);
      r.add_figure(VnII, 3);
      break;
    }
    case 2: {
      const bool trumpet = !s.minor && c.plan.pieceDraw > 0.45;
      if (mel) {
        r.add_melody(VnI);
        r.add_melody(Ob);
        if (trumpet) r.add_melody(Tp);
        else if (rng.next() < 0.6) r.add_melody(Fl, 12);
      }
      r.add_figure(VnII, 5);
      r.add_figure(Va, 1);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 6, -12);
      r.add_figure(Bn, 0);
      if (trumpet) r.timpaniMode = 1;
      break;
    }
    case 3: {
      if (mel) {
        std::uint8_t solo;
        if (largo) {
          solo = pick_of(rng, {Ob, VnI, Fl, Ob});
        } else {
          Rng soloist{hash32(hash32(c.plan.movement * 0x9E3779B9u + 0x888E1733u) ^ c.plan.seed)};
          solo = pick_of(soloist, {VnI, Ob, Fl, VnI, Ob});
        }
        r.add_melody(solo);
        if (!largo) r.secondVoice = {solo == VnI ? std::uint8_t(VnII) : std::uint8_t(Ob), 0};
      }
      r.add_figure(VnII, 5);
      r.add_figure(Va, 3);
      r.add_figure(Vc, 6);
      if (largo) r.add_figure(Cb, 0);
      break;
    }
    default: {
      if (mel) {
        r.add_melody(VnI);
        if (rng.next() < 0.35) r.add_melody(Ob);
      }
      r.add_figure(VnII, 5);
      r.add_figure(Va, 3);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 6, -12);
      break;
    }
  }
}

void classical(const Composer& c, const FormSection& s, bool mel, SectionRoles& r, Rng& rng) {
  const bool fast = kind_fast(c);
  r.legato = !fast;
  switch (s.texture) {
    case 0: {
      const std::uint8_t lead = s.phrase % 2 == 0 ? VnI : VnII;
      if (mel) r.add_melody(lead);
      const bool arpeggio = c.plan.beatsPerBar == 3 && !c.plan.compound && fast;
      r.add_figure(lead == VnI ? VnII : VnI, arpeggio ? 2 : 1);
      r.add_figure(Va, s.tutti ? 5 : 3);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 0);
      break;
    }
    case 1:
    case 3: {
      if (mel) {
        const std::uint8_t m = pick_of(rng, {Fl, Ob, Cl, Fl});
        r.add_melody(m);
        r.add_figure(m == Fl ? Ob : Fl, 5);
        r.add_figure(Cl, 3);
        r.add_figure(Bn, 6);
      }
      r.add_figure(VnII, 1);
      r.add_figure(Va, 0);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 0);
      if (s.tutti) r.add_figure(Hn, 5);
      break;
    }
    default: {
      if (mel) {
        r.add_melody(VnI);
        r.add_melody(Fl, 12);
        r.add_melody(Ob);
        r.add_melody(VnII, -12);
      }
      r.add_figure(Va, 1);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 0);
      r.add_figure(Cl, 3);
      r.add_figure(Bn, 0);
      r.add_figure(Hn, 0);
      r.add_figure(Tp, 5);
      r.timpaniMode = fast ? 2 : 1;
      break;
    }
  }
  if (s.kind == DominantPedal) {
    r.add_pad(0, Hn);
    r.add_pad(1, Bn);
    r.timpaniMode = 3;
  }
}

void romantic(const Composer&, const FormSection& s, bool mel, SectionRoles& r, Rng& rng) {
  r.legato = 1;
  r.harpArpeggios = 1;
  switch (s.texture) {
    case 0:
      if (mel) {
        r.add_melody(VnI);
        r.add_melody(VnII, -12);
      }
      r.add_figure(Va, s.tutti ? 5 : 3);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 0);
      r.add_figure(Hn, 0);
      break;
    case 1: {
      if (mel) {
        const std::uint8_t m = pick_of(rng, {Cl, Ob, Fl, Hn});
        r.add_melody(m);
        r.add_figure(m == Fl ? Ob : Fl, 5);
        r.add_figure(Bn, 6);
        r.add_figure(Ob, 3);
      }
      r.add_figure(VnII, 1);
      r.add_figure(Va, 0);
      r.add_bass(Vc);
      r.add_bass(Cb, -12);
      r.bassStyle = 2;
      r.pizzicatoFigures = 1;
      break;
    }
    case 3:
      if (mel) r.add_melody(pick_of(rng, {Vc, Hn, Cl, Vc, Ob}));
      r.add_figure(VnII, 1);
      r.add_figure(Va, 3);
      r.add_bass(Cb);
      break;
    default:
      if (mel) {
        r.add_melody(VnI);
        r.add_melody(VnII, -12);
        r.add_melody(Fl, 12);
        r.add_melody(Ob);
      }
      r.add_figure(Va, 3);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 0);
      r.add_figure(Cl, 1);
      r.add_figure(Hn, 5);
      r.add_figure(Tp, 0);
      r.add_figure(Tb, 0);
      r.timpaniMode = 3;
      r.cymbals = 1;
      break;
  }
}

void cinematic(const Composer& c, const FormSection& s, bool mel, SectionRoles& r, Rng& rng) {
  const bool elegy = kind_named(c, "Elegy");
  r.legato = 1;
  switch (s.texture) {
    case 0:
    case 1:
      if (mel) {
        r.add_melody(VnI);
        r.add_melody(VnII, -12);
      }
      r.add_bass(Bn, -12);
      r.add_pad(0, Tb);
      r.add_figure(Va, elegy ? 3 : 4);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 0);
      if (s.texture == 0) r.add_figure(Hn, elegy ? 0 : 3);
      else r.add_figure(pick_of(rng, {Cl, Fl, Ob}), 5);
      r.harpArpeggios = 1;
      if (!elegy) {
        r.drums = 1;
        r.timpaniMode = 2;
      }
      break;
    case 2:
      if (mel) {
        r.add_melody(VnI);
        r.add_melody(VnII, -12);
        r.add_melody(Hn, -12);
        r.add_melody(Tp);
      }
      r.add_bass(Cb, -12);
      r.add_bass(Tu, -12);
      r.add_bass(Bn);
      r.add_pad(0, Choir);
      r.add_pad(1, Choir);
      r.add_pad(2, Choir);
      r.add_pad(2, Fl, 12);
      r.add_pad(0, Tb);
      r.add_pad(1, Tb);
      r.add_pad(2, Hn);
      r.add_figure(Va, 4);
      r.add_figure(Vc, 6);
      r.add_figure(Cb, 0);
      r.add_figure(Cl, 5);
      r.add_figure(Tb, 0);
      r.harpArpeggios = r.drums = r.cymbals = 1;
      r.timpaniMode = 2;
      break;
    case 3:
      if (mel) r.add_melody(elegy ? pick_of(rng, {Vc, Ob, Fl, Cl}) : pick_of(rng, {Hn, Hn, Cl}));
      r.add_bass(Cb, -12);
      r.add_bass(Vc);
      r.add_pad(2, VnI);
      r.add_figure(Va, 0);
      r.add_figure(VnII, 1);
      if (elegy) r.harpArpeggios = 1;
      else r.drums = 1;
      break;
    default:
      if (mel) r.add_melody(elegy ? pick_of(rng, {Vc, Ob, Fl}) : pick_of(rng, {VnI, Fl, Ob, VnI}));
      r.add_bass(Cb, -12);
      r.add_bass(Vc);
      r.add_bass(Bn);
      r.add_pad(1, Cl);
      r.add_figure(Va, 4);
      r.add_figure(VnII, elegy ? 3 : 1);
      if (elegy) r.harpArpeggios = 1;
      else r.drums = 1;
      break;
  }
  if (s.kind == Build) {
    r.timpaniMode = 3;
    if (s.texture <= 1) r.cymbals = 1;
  }
  if (s.kind == Outro) {
    r.drums = 0;
    r.timpaniMode = s.closingBar ? 1 : 0;
    r.add_pad(0, Hn);
  }
}

void section_end(const Composer& c, const FormSection& s, SectionRoles& r) {
  if (c.plan.style == Baroque) return;
  if (s.closingBar || s.dynamicEnd >= 0.72f) r.glockenspiel = 1;
  if (c.plan.style == Romantic && s.texture == 3 && s.dynamicEnd < 0.45f) r.celesta = 1;
  if (c.plan.style == Romantic && s.texture == 1) r.add_figure(Marimba, 2);
  if (c.plan.style == Cinematic && (s.texture == 3 || s.texture == 4)) {
    if (s.dynamicStart < 0.30f && !kind_named(c, "Adventure")) r.celesta = 1;
    r.add_figure(Marimba, kind_named(c, "Elegy") ? 2 : 4);
  }
  if (s.dynamicEnd >= 0.80f && s.kind <= Build) r.timpaniMode = 3;
  else if (s.kind == Build && r.timpaniMode == 0) r.timpaniMode = 3;
  if (s.dynamicEnd >= 0.82f || s.closingBar) r.cymbals = 1;
}

}  // namespace

SectionRoles plan_orchestra_roles(const Composer& c, const FormSection& s, Rng& rng) {
  SectionRoles r;
  const bool mel = has_melody(s.kind, c.plan.style, rng);
  switch (c.plan.style) {
    case Classical: classical(c, s, mel, r, rng); break;
    case Romantic: romantic(c, s, mel, r, rng); break;
    case Cinematic: cinematic(c, s, mel, r, rng); break;
    default: baroque(c, s, mel, r, rng); break;
  }
  section_end(c, s, r);
  pizzicato_decision(c, r, rng);
  return r;
}

SectionRoles plan_piano_roles(const Composer& c, std::uint8_t kind, std::uint8_t texture, Rng& rng) {
  SectionRoles r;
  const std::uint8_t style = c.plan.style;
  const bool mel = has_melody(kind, style, rng);
  const bool fast = kind_fast(c);
  const bool triple = c.plan.beatsPerBar == 3 && !c.plan.compound;
  if (mel) {
    r.add_melody(Piano);
    if (style != Baroque && texture == 2) r.add_melody(Piano, -12);
  }
  switch (style) {
    case Classical:
      r.legato = !fast;
      if (texture == 2) r.pianoStyle = 6;
      else if (triple) r.pianoStyle = fast ? 3 : (rng.next() < 0.18 ? 2 : 1);
      else if (texture == 0 && fast) r.pianoStyle = rng.next() < 0.35 ? 7 : (rng.next() < 0.18 ? 2 : 1);
      else r.pianoStyle = rng.next() < 0.18 ? 2 : 1;
      break;
    case Romantic:
      r.legato = 1;
      if (mel && texture != 2 && rng.next() < 0.55) {
        r.add_melody(Piano, -12);
        if (rng.next() < 0.5) r.secondVoice = {Piano, 0};
      }
      if (texture == 2) r.pianoStyle = 6;
      else if (triple && fast) r.pianoStyle = 3;
      else if (texture == 1) r.pianoStyle = rng.next() < 0.28 ? 4 : 2;
      else r.pianoStyle = 2;
      break;
    case Cinematic:
      r.legato = 1;
      if (texture == 2) r.pianoStyle = 6;
      else if (kind_named(c, "Elegy")) r.pianoStyle = texture == 4 ? 5 : 2;
      else r.pianoStyle = 5;
      break;
    default: {
      const bool largo = kind_named(c, "Largo");
      if (mel) {
        if (texture == 2 || rng.next() < 0.45) r.secondVoice = {Piano, 0};
        r.add_bass(Piano);
      } else if (largo) {
        r.add_bass(Piano);
      }
      r.bassStyle = 1;
      r.pianoStyle = (largo || !mel) ? 4 : 0;
      r.legato = largo;
      break;
    }
  }
  return r;
}

SectionRoles plan_section_roles(const Composer& c, const FormSection& s, Rng& rng) {
  if (c.plan.ensemble == PianoSolo) return plan_piano_roles(c, s.kind, s.texture, rng);
  if (c.plan.ensemble != PianoConcerto) return plan_orchestra_roles(c, s, rng);
  if (s.kind == Closing || s.kind == Coda || s.closingBar) {
    SectionRoles r = plan_orchestra_roles(c, s, rng);
    r.pianoStyle = 6;
    if (r.chordStyle == 2) r.chordStyle = 1;
    return r;
  }
  const bool accompanying = s.kind == ClosedTheme || s.kind == Period || s.kind == Transition ||
                            s.kind == Sequence || s.kind == ModulatingEpisode;
  if ((s.texture == 1 || s.texture == 2) && !accompanying) {
    SectionRoles r = plan_orchestra_roles(c, s, rng);
    if (s.texture == 1) {
      r.pianoStyle = c.plan.style == Classical ? 1 : 8;
      r.harpArpeggios = 0;
      r.chordStyle = 0;
      r.soft = 1;
      if (r.melodyCount == 0) r.add_melody(pick_of(rng, {Fl, Ob, Cl}));
    }
    return r;
  }
  const std::uint8_t tv = s.texture == 2 ? 0 : s.texture;
  SectionRoles r = plan_piano_roles(c, s.kind, tv, rng);
  r.soft = 1;
  if (tv == 3 && rng.next() < 0.5) return r;
  r.add_pad(0, Va);
  r.add_pad(1, VnII);
  if (c.plan.style == Baroque) {
    r.add_bass(Vc);
    return r;
  }
  r.add_bass(Cb, -12);
  r.add_bass(Vc);
  pizzicato_decision(c, r, rng);
  if (c.plan.style == Cinematic && tv == 4) {
    if (!kind_named(c, "Elegy")) r.drums = 1;
    r.add_pad(2, Hn, -12);
  }
  if (c.plan.style == Romantic && rng.next() < 0.5) r.innerLine = pick_of(rng, {Hn, Cl, Vc});
  return r;
}

}  // namespace tonewright::classical

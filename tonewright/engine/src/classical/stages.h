// The stages `compose_section` runs in order, and the note helpers the part
// writers share. Internal to the composer.
#pragma once

#include <cstdint>

#include "tonewright/engine/src/classical/composer.h"
#include "tonewright/engine/src/classical/random.h"
#include "tonewright/engine/src/classical/scales.h"

namespace tonewright::classical {

// Harmonic plan: chord events and section length.
void harmonic_plan(Composer& c, const FormSection& s, Rng& section, Rng& templ);

// Roles by ensemble, the concerto adjustments included.
SectionRoles plan_orchestra_roles(const Composer& c, const FormSection& s, Rng& texture);
SectionRoles plan_piano_roles(const Composer& c, std::uint8_t kind, std::uint8_t texture, Rng& rng);
SectionRoles plan_section_roles(const Composer& c, const FormSection& s, Rng& texture);

void bass_line(Composer& c);

struct MelodyShape {
  int low = 0, high = 0;
  bool fullClose = false;
};
// Range, contour, themes and the skeleton; false when there is no melody part.
bool melody_skeleton(Composer& c, const FormSection& s, const SectionRoles& roles, Rng& section, MelodyShape& shape);
void melody_line(Composer& c, const FormSection& s, const MelodyShape& shape, Rng& section, Rng& templ);

void chord_voicing(Composer& c, bool hasMelody);

void orchestrate_section(Composer& c, const FormSection& s, const SectionRoles& roles, Rng& rng);

// ---- shared by the part writers -------------------------------------------------

struct Timing {
  std::int64_t beat, bar;
};
Timing timing(const Composer& c);
float section_dynamic(const Composer& c, std::int64_t tick);
void push_score_note(Composer& c, std::int64_t start, std::int64_t duration, int instrument, int pitch, float velocity,
                     float endVelocity, int articulation, int melodyFlag);
// Percussion goes straight into the list: no folding, no key check.
void push_drum_note(Composer& c, std::int64_t start, std::int64_t duration, int instrument, int pitch, float velocity,
                    float endVelocity, int articulation);
// The chord event in force at a section-relative tick (the first for earlier
// ticks); nullptr when the section has none.
const ChordEvent* chord_at(const Composer& c, std::int64_t tick);
KeyScale event_scale(const ChordEvent& e);
// Pitch of the first sounding melody note at a tick, or 0.
int melody_pitch_at(const Composer& c, std::int64_t tick);
// r + u with u = (pc - r) mod 12 when below 7, else one octave lower.
inline int place_near(int pc, int r) {
  int u = pc_mod(pc - r);
  return u < 7 ? r + u : r + u - 12;
}

void write_bass_parts(Composer& c, const SectionRoles& roles, Rng& rng);
void compose_figuration(Composer& c, const SectionRoles& roles, float x, Rng& rng);
void write_piano(Composer& c, const SectionRoles& roles, const ChordEvent& e, Rng& rng);
void write_chord_stages(Composer& c, const FormSection& s, const SectionRoles& roles, std::size_t index, Rng& rng);
void write_drums(Composer& c, Rng& rng);
void write_cymbals(Composer& c, const FormSection& s);
void write_runs(Composer& c, const FormSection& s, const SectionRoles& roles, Rng& rng);
void write_final_timpani(Composer& c, const FormSection& s);
int timpani_tonic_pitch(int homeTonic);
int timpani_dominant_pitch(int homeTonic);

}  // namespace tonewright::classical

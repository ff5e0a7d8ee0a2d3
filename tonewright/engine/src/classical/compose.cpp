#include <algorithm>

#include "tonewright/engine/src/classical/stages.h"

namespace tonewright::classical {

std::unique_ptr<Composer> composer_new(const MovementPlan& plan) {
  auto c = std::make_unique<Composer>();
  c->notes.reserve(kMaxNotes);
  c->plan = plan;
  return c;
}

void composer_reset(Composer& c, const MovementPlan& plan) {
  c.plan = plan;
  c.themes = {};
  c.notes.clear();
  c.figureMemory = {};
  c.lastBass = 0;
  c.lastVoicing = {};
}

void compose_section(Composer& c, std::size_t sectionIndex, std::int64_t startTick) {
  c.notes.clear();
  c.sectionStart = startTick;
  c.chordCount = 0;
  c.melodyCount = 0;
  const std::size_t count = std::size_t(c.plan.sectionCount > kMaxSections ? kMaxSections : c.plan.sectionCount);
  const FormSection s = count ? c.plan.sections[std::min(sectionIndex, count - 1)] : FormSection{};
  c.dynamicStart = s.dynamicStart;
  c.dynamicEnd = s.dynamicEnd;
  c.defaultTonic = std::int32_t(s.tonic % 12);
  c.defaultMinor = s.minor;

  const std::uint32_t i = std::uint32_t(sectionIndex);
  const std::uint32_t m = c.plan.movement, st = c.plan.style;
  const std::uint32_t movementHash = hash32(hash32((m * 7919u + st) * 0x9E3779B9u + 0x7F4A7C15u) ^ c.plan.seed);
  const std::uint32_t sectionSeed =
      s.theme == kNoTheme ? hash32(hash32(i * 0x9E3779B9u - 0x78020943u) ^ movementHash)
                          : hash32(hash32(std::uint32_t(s.theme) * 0x28B7BD67u + 0xD2CED024u) ^ movementHash);
  Rng section{sectionSeed};
  Rng orchestra{hash32(hash32(i * 0x9E3779B9u + 0xAACBE15Du) ^ movementHash)};
  Rng templ{hash32(hash32((std::uint32_t(s.kind) * 17u + s.phrase) * 0x9E3779B9u + 0x4CF60859u) ^ sectionSeed)};
  Rng texture{hash32(hash32(std::uint32_t(s.texture) * 0x9E3779B9u + 0xCD99CBFDu) ^ sectionSeed)};

  harmonic_plan(c, s, section, templ);
  if (c.chordCount > 0) {
    const SectionRoles roles = plan_section_roles(c, s, texture);
    bass_line(c);
    MelodyShape shape;
    const bool hasMelody = melody_skeleton(c, s, roles, section, shape);
    if (hasMelody) melody_line(c, s, shape, section, templ);
    chord_voicing(c, hasMelody);
    orchestrate_section(c, s, roles, orchestra);
  }
  if (c.notes.size() >= 2)
    // By start and pitch; the remaining fields only make the order unique (an
    // in-place sort, so composing allocates nothing).
    std::sort(c.notes.begin(), c.notes.end(), [](const ScoreNote& a, const ScoreNote& b) {
      if (a.start != b.start) return a.start < b.start;
      if (a.pitch != b.pitch) return a.pitch < b.pitch;
      if (a.instrument != b.instrument) return a.instrument < b.instrument;
      if (a.duration != b.duration) return a.duration < b.duration;
      if (a.articulation != b.articulation) return a.articulation < b.articulation;
      if (a.velocity != b.velocity) return a.velocity < b.velocity;
      return a.endVelocity < b.endVelocity;
    });
}

MovementScore compose_movement(std::uint32_t seed, std::uint8_t style, std::uint8_t ensemble, std::uint32_t movement) {
  MovementPlan plan = plan_movement(seed, style, movement);
  plan.ensemble = ensemble;
  auto c = composer_new(plan);
  MovementScore score;
  std::int64_t start = 0;
  for (std::size_t i = 0; i < plan.sectionCount; ++i) {
    compose_section(*c, i, start);
    score.notes.insert(score.notes.end(), c->notes.begin(), c->notes.end());
    start += c->sectionLength;
  }
  score.totalTicks = start;
  for (std::size_t i = 0; i < plan.sectionCount; ++i) score.bars += std::int32_t(plan.sections[i].bars);
  score.barTicks = std::int64_t(plan.beatsPerBar) * plan.sixteenthsPerBeat * 120;
  score.beats = std::int32_t(plan.beatsPerBar);
  return score;
}

}  // namespace tonewright::classical

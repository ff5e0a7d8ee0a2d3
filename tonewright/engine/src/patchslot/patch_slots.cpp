#include "tonewright/engine/src/patchslot/patch_slots.h"

#include <algorithm>
#include <cmath>

namespace tonewright {
namespace {

void forget(FixedList<HeldSlotNote, kHeldSlotNotes>& held, std::size_t slot, int note = -1) {
  for (std::size_t i = 0; i < held.size();) {
    if (held[i].slot == slot && (note < 0 || held[i].note == note)) {
      held.swap_remove(i);
    } else {
      ++i;
    }
  }
}

void hold(FixedList<HeldSlotNote, kHeldSlotNotes>& held, SynthEngine& engine, std::size_t slot, std::uint8_t note,
          std::uint64_t now, std::uint64_t duration) {
  // A full list shortens the note to its attack.
  if (!held.push({now + std::max<std::uint64_t>(duration, 1), static_cast<std::uint8_t>(slot), note})) {
    engine_note_off(engine, note);
  }
}

std::unique_ptr<SynthEngine> replace(PatchSlot& s, FixedList<HeldSlotNote, kHeldSlotNotes>& held, std::size_t slot,
                                     std::unique_ptr<SynthEngine> engine) {
  forget(held, slot);
  s.idle = 0;
  s.left.assign(kSlotBuffer, 0.0f);
  s.right.assign(kSlotBuffer, 0.0f);
  std::swap(s.engine, engine);
  return engine;
}

void release_due(std::vector<PatchSlot>& table, FixedList<HeldSlotNote, kHeldSlotNotes>& held, std::uint64_t now) {
  for (std::size_t i = 0; i < held.size();) {
    if (held[i].off <= now) {
      PatchSlot& s = table[held[i].slot];
      if (s.engine) engine_note_off(*s.engine, held[i].note);
      held.swap_remove(i);
    } else {
      ++i;
    }
  }
}

void render_table(std::vector<PatchSlot>& table, std::size_t frames) {
  for (PatchSlot& s : table) {
    std::size_t n = std::min(frames, s.left.size());
    std::fill(s.left.begin(), s.left.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    std::fill(s.right.begin(), s.right.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    if (!s.engine || s.idle >= kSlotIdleSamples) continue;
    engine_render(*s.engine, s.left.data(), s.right.data(), n);
    s.idle = engine_sounding(*s.engine) ? 0 : s.idle + frames;
  }
}

}  // namespace

void cls_instrument_slot_note_on(PatchSlots& slots, std::size_t slot, std::uint32_t note, float velocity,
                                 float target_level, std::uint64_t now, std::uint64_t duration) {
  if (slot >= kInstrumentSlots || note >= 128) return;
  PatchSlot& s = slots.instruments[slot];
  if (!s.engine) return;
  forget(slots.instrument_held, slot, static_cast<int>(note));
  float v = std::isnan(velocity) ? 0.05f : std::clamp(velocity, 0.05f, 1.0f);
  if (std::fabs(target_level - velocity) > 0.02f) {
    float target = std::isnan(target_level) ? 0.05f : std::clamp(target_level, 0.05f, 1.0f);
    engine_slot_note_on(*s.engine, static_cast<std::uint8_t>(note), v, target,
                        static_cast<std::uint32_t>(std::min<std::uint64_t>(duration, 0xFFFFFFFFu)));
  } else {
    engine_note_on(*s.engine, static_cast<std::uint8_t>(note), v);
  }
  s.idle = 0;
  hold(slots.instrument_held, *s.engine, slot, static_cast<std::uint8_t>(note), now, duration);
}

void cls_section_slot_note_on(PatchSlots& slots, std::size_t slot, std::uint32_t note, float velocity,
                              std::uint64_t now, std::uint64_t duration) {
  if (slot >= kSectionSlots || note >= 128) return;
  PatchSlot& s = slots.sections[slot];
  if (!s.engine) return;
  forget(slots.section_held, slot, static_cast<int>(note));
  float v = std::isnan(velocity) ? 0.05f : std::clamp(velocity, 0.05f, 1.0f);
  engine_note_on(*s.engine, static_cast<std::uint8_t>(note), v);
  s.idle = 0;
  hold(slots.section_held, *s.engine, slot, static_cast<std::uint8_t>(note), now, duration);
}

std::unique_ptr<SynthEngine> patch_slots_set_instrument(PatchSlots& slots, std::size_t slot,
                                                        std::unique_ptr<SynthEngine> engine) {
  if (slot >= kInstrumentSlots) return engine;
  return replace(slots.instruments[slot], slots.instrument_held, slot, std::move(engine));
}

std::unique_ptr<SynthEngine> patch_slots_set_section(PatchSlots& slots, std::size_t slot,
                                                     std::unique_ptr<SynthEngine> engine) {
  if (slot >= kSectionSlots) return engine;
  return replace(slots.sections[slot], slots.section_held, slot, std::move(engine));
}

void patch_slots_render(PatchSlots& slots, std::uint64_t now, std::size_t frames) {
  release_due(slots.instruments, slots.instrument_held, now);
  release_due(slots.sections, slots.section_held, now);
  render_table(slots.instruments, frames);
  render_table(slots.sections, frames);
}

}  // namespace tonewright

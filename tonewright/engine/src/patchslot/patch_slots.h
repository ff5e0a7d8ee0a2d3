// Patch slots of the classical player: private layer engines built from the
// user's patches, one per instrument (92) and per section (10), with the notes
// they hold until a known off time. The player starts notes here, and its
// render releases due notes and renders only the slots that are awake.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "tonewright/engine/src/arp/fixed_list.h"
#include "tonewright/engine/src/engine/engine.h"

namespace tonewright {

inline constexpr std::size_t kInstrumentSlots = 92;
inline constexpr std::size_t kSectionSlots = 10;
inline constexpr std::size_t kHeldSlotNotes = 1024;
// A slot silent this long (samples) is not rendered until its next note.
inline constexpr std::uint64_t kSlotIdleSamples = 288000;
inline constexpr std::size_t kSlotBuffer = 8192;

struct PatchSlot {
  std::unique_ptr<SynthEngine> engine;
  std::vector<float> left, right;
  std::uint64_t idle = 0;
};

struct HeldSlotNote {
  std::uint64_t off = 0;  // sample position of the release
  std::uint8_t slot = 0;
  std::uint8_t note = 0;
};

struct PatchSlots {
  std::vector<PatchSlot> instruments = std::vector<PatchSlot>(kInstrumentSlots);
  std::vector<PatchSlot> sections = std::vector<PatchSlot>(kSectionSlots);
  FixedList<HeldSlotNote, kHeldSlotNotes> instrument_held;
  FixedList<HeldSlotNote, kHeldSlotNotes> section_held;
};

void cls_instrument_slot_note_on(PatchSlots& slots, std::size_t slot, std::uint32_t note, float velocity,
                                 float target_level, std::uint64_t now, std::uint64_t duration);
void cls_section_slot_note_on(PatchSlots& slots, std::size_t slot, std::uint32_t note, float velocity,
                              std::uint64_t now, std::uint64_t duration);

// Replace a slot's engine (its held notes are dropped, its idle count reset)
// and hand back the old one. The slot's buffers are allocated here.
std::unique_ptr<SynthEngine> patch_slots_set_instrument(PatchSlots& slots, std::size_t slot,
                                                        std::unique_ptr<SynthEngine> engine);
std::unique_ptr<SynthEngine> patch_slots_set_section(PatchSlots& slots, std::size_t slot,
                                                     std::unique_ptr<SynthEngine> engine);

// One block at sample position `now`: releases due notes, clears every slot's
// buffers and renders the awake ones into them (up to kSlotBuffer frames).
void patch_slots_render(PatchSlots& slots, std::uint64_t now, std::size_t frames);

}  // namespace tonewright

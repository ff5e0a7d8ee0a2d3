// The L224's six programs: tap delays at the internal rate and the
// constants each program carries.
#pragma once

#include <array>
#include <cstdint>

namespace caverla::l224 {

struct Program {
  int tap_count;
  float taps_ms[8];
  float decay_note_s;
  float damp;
  float diffusers[3];
  float predelay_ms;
  float modulation_ms;
  float level_db;
  float tank_offset_db;
  std::uint8_t code_a, code_b;  // shown in the catalogue note
};

inline constexpr std::array<Program, 6> kPrograms = {{
    {4, {25.8f, 31.2f, 36.6f, 42.2f}, 0.75f, 0.436f, {0.125f, 0.375f, 0.75f}, 9.3f, 0.55f, 0.8f, 1.5f, 0x0C, 0x10},
    {6, {23.0f, 26.6f, 29.6f, 33.1f, 36.3f, 40.6f}, 1.3f, 0.304f, {0.125f, 0.375f, 0.8f}, 0.0f, 0.7f, 0.6f, 2.2f, 0x00,
     0x40},
    {8, {21.0f, 24.4f, 27.6f, 31.0f, 33.6f, 37.0f, 40.2f, 43.5f}, 1.05f, 0.359f, {0.25f, 0.562f, 0.875f}, 2.3f, 0.85f,
     0.8f, 2.3f, 0x03, 0x0E},
    {8, {21.1f, 24.6f, 27.8f, 31.1f, 33.8f, 37.1f, 40.4f, 43.7f}, 1.05f, 0.359f, {0.25f, 0.75f, 0.8f}, 0.0f, 0.85f,
     0.9f, 2.2f, 0x00, 0x11},
    {8, {21.0f, 24.4f, 27.6f, 31.0f, 33.6f, 37.0f, 40.2f, 43.5f}, 1.2f, 0.359f, {0.25f, 0.562f, 0.875f}, 2.3f, 0.95f,
     0.9f, 2.2f, 0x03, 0x0E},
    {8, {21.0f, 24.4f, 27.6f, 31.0f, 33.6f, 37.0f, 40.2f, 43.5f}, 1.45f, 0.359f, {0.25f, 0.562f, 0.875f}, 0.0f, 1.1f,
     0.9f, 2.2f, 0x00, 0xFF},
}};

}  // namespace caverla::l224

// Seed expansion: a 32-bit seed becomes the plan of one generative piece
// (mode and key, tempo, progression, bell motif and the fixed sound
// choices). Pure: the same seed gives the same plan everywhere, which the
// player, the export and the status display all rely on.
#pragma once

#include <array>
#include <cstdint>

namespace tonewright::genmusic {

// The suite's 32-bit mixer that seeds random streams.
std::uint32_t hash32(std::uint32_t x);

// One Mulberry32 draw in [0, 1).
inline double mulberry32(std::uint32_t& state) {
  state += 0x6D2B79F5u;
  std::uint32_t t = state;
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}
// The raw 32-bit word of one draw.
inline std::uint32_t mulberry32_word(std::uint32_t& state) {
  state += 0x6D2B79F5u;
  std::uint32_t t = state;
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return t ^ (t >> 14);
}
// Entry of n picked by a draw.
inline std::uint64_t pick_index(double r, std::uint64_t n) {
  std::uint64_t i = static_cast<std::uint64_t>(r * static_cast<double>(n));
  return i < n ? i : n - 1;
}

struct PlanChord {
  std::array<std::int32_t, 4> degrees{};
  std::uint64_t tones = 0;
};

struct SeedPlan {
  std::array<std::int32_t, 8> motif{};
  std::array<double, 4> metal_ratios{};
  std::array<PlanChord, 6> chords{};
  std::uint64_t mode = 0, scale_length = 7;
  double bpm = 60;
  std::uint64_t chord_count = 3, motif_length = 4;
  double pad_brightness = 0, pad_pulse_width = 0, pad_blend = 1;
  double pad_cutoff = 0, pad_cutoff_depth = 0, pad_cutoff_period = 1, pad_cutoff_phase = 0;
  double pad_q = 0, pad_q_depth = 0, pad_q_period = 1, pad_q_phase = 0;
  double lfo_speed = 1;
  std::uint64_t level_profile = 0, beats_per_chord = 4;
  std::array<double, 9> levels{};
  double pad_detune = 0, pad_attack = 0, pluck_pulse_width = 0, pluck_decay = 0;
  std::uint64_t seq_stride = 1;
  double echo_beats = 0, echo_feedback = 0;
  std::uint64_t glass_wave_count = 2;
  double bell_ratio = 1, bell_index = 0, bass_level2 = 0, drone_fifth = 1.5;
  double metal_low = 85, metal_high = 255;
  std::array<double, 9> formants{};  // frequency, Q, gain for three formants
  double group_cutoff = 2200, group_highpass = 100;
  std::int32_t root = 36;
  std::array<std::int32_t, 7> intervals{};
  std::uint32_t pad_octave = 0, seq_octave = 2, glass_octave = 4;
  std::array<std::uint8_t, 3> glass_waves{};
  std::uint8_t pad_wave = 0, pluck_wave = 0, bell_wave = 0, bass_wave = 0, bass_wave2 = 0, drone_wave = 0,
               choir_wave = 0;
};

inline constexpr std::size_t kModeCount = 14;
// "dorian", "aeolian", ... as the key display names them.
const char* mode_name(std::uint64_t mode);
// Whether the mode's intervals hold a minor third.
bool mode_is_minor(std::uint64_t mode);

SeedPlan seed_expand(std::uint32_t seed);
inline SeedPlan seed_expand_for_status(std::uint32_t seed) { return seed_expand(seed); }

}  // namespace tonewright::genmusic

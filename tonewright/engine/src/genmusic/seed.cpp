#include "tonewright/engine/src/genmusic/seed.h"


namespace tonewright::genmusic {

namespace {

struct Mode {
  const char* name;
  std::uint64_t length;
  std::int32_t intervals[7];
};

constexpr Mode kModes[kModeCount] = {
    {"dorian", 7, {0, 2, 3, 5, 7, 9, 10}},          {"aeolian", 7, {0, 2, 3, 5, 7, 8, 10}},
    {"lydian", 7, {0, 2, 4, 6, 7, 9, 11}},          {"mixolydian", 7, {0, 2, 4, 5, 7, 9, 10}},
    {"minor pentatonic", 5, {0, 3, 5, 7, 10}},      {"major pentatonic", 5, {0, 2, 4, 7, 9}},
    {"phrygian", 7, {0, 1, 3, 5, 7, 8, 10}},        {"ionian", 7, {0, 2, 4, 5, 7, 9, 11}},
    {"harmonic minor", 7, {0, 2, 3, 5, 7, 8, 11}},  {"lydian dominant", 7, {0, 2, 4, 6, 7, 9, 10}},
    {"hirajoshi", 5, {0, 2, 3, 7, 8}},              {"whole tone", 6, {0, 2, 4, 6, 8, 10}},
    {"in sen", 5, {0, 1, 5, 7, 10}},                {"double harmonic", 7, {0, 1, 4, 5, 7, 8, 11}},
};

constexpr double kProfiles[8][9] = {
    {0.7, 0.8, 0.7, 0.8, 0.8, 1.8, 0.8, 1.6, 0.8}, {1.2, 0.6, 1.8, 1.6, 0.4, 0.4, 0.5, 0.6, 1.2},
    {1.0, 2.0, 1.0, 1.0, 0.5, 0.6, 0.4, 0.8, 0.6}, {0.8, 0.3, 1.0, 0.7, 1.8, 1.0, 0.8, 0.7, 0.4},
    {0.8, 0.5, 1.0, 0.9, 0.8, 0.8, 2.5, 1.4, 0.6}, {1.4, 0.8, 0.8, 1.2, 0.3, 0.5, 0.3, 0.5, 1.8},
    {1.5, 0.4, 1.2, 1.3, 0.5, 0.4, 0.4, 0.6, 0.5}, {0.6, 0.3, 0.5, 0.6, 1.5, 1.2, 0.6, 1.9, 0.4},
};

constexpr double kMetal[6][4] = {{1, 2.76, 5.404, 8.933}, {1, 2.32, 4.25, 6.63}, {1, 2, 3, 4.2},
                                 {1, 1.504, 2.5, 3.7},     {1, 2.76, 5.4, 13.3},  {1, 3.93, 9.38, 15.1}};

constexpr double kFormants[5][9] = {{470, 6, 1, 820, 8, 0.5, 2750, 12, 0.1},
                                    {800, 6, 1, 1150, 8, 0.5, 2900, 12, 0.1},
                                    {320, 6, 1, 800, 8, 0.4, 2500, 12, 0.08},
                                    {530, 6, 1, 1840, 8, 0.5, 2480, 12, 0.1},
                                    {270, 6, 1, 2290, 8, 0.3, 3010, 12, 0.1}};

template <class T, std::size_t N>
T pick(std::uint32_t& s, const T (&list)[N]) {
  return list[pick_index(mulberry32(s), N)];
}

std::uint64_t floor_draw(std::uint32_t& s, std::uint64_t n) { return pick_index(mulberry32(s), n); }

}  // namespace

std::uint32_t hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return x;
}

const char* mode_name(std::uint64_t mode) { return kModes[mode < kModeCount ? mode : 0].name; }

bool mode_is_minor(std::uint64_t mode) {
  const Mode& m = kModes[mode < kModeCount ? mode : 0];
  for (std::uint64_t i = 0; i < m.length; ++i)
    if (m.intervals[i] == 3) return true;
  return false;
}

SeedPlan seed_expand(std::uint32_t seed) {
  SeedPlan p;
  std::uint32_t a = seed * 0x9E3779B1u + 0x9E3779B9u;
  p.mode = floor_draw(a, 14);
  p.scale_length = kModes[p.mode].length;
  for (std::uint64_t i = 0; i < 7; ++i) p.intervals[i] = i < p.scale_length ? kModes[p.mode].intervals[i] : 0;
  p.root = 36 + static_cast<std::int32_t>(floor_draw(a, 12));
  p.bpm = 46 + static_cast<double>(floor_draw(a, 40));
  p.pad_wave = static_cast<std::uint8_t>(floor_draw(a, 5));
  p.pad_brightness = 0.5 + 0.5 * mulberry32(a);
  p.pad_pulse_width = 0.12 + 0.33 * mulberry32(a);
  p.pad_blend = p.pad_wave != 0 ? 0.25 + 0.5 * mulberry32(a) : 1.0;
  p.pad_cutoff = 350 + 1150 * mulberry32(a);
  p.pad_cutoff_depth = 0.5 + 0.9 * mulberry32(a);
  p.pad_cutoff_period = 35 + 110 * mulberry32(a);
  p.pad_cutoff_phase = 6.283 * mulberry32(a);
  p.pad_q = 1.7 + 1.3 * mulberry32(a);
  p.pad_q_depth = 0.4 + 0.8 * mulberry32(a);
  p.pad_q_period = 25 + 95 * mulberry32(a);
  p.pad_q_phase = 6.283 * mulberry32(a);
  p.lfo_speed = 0.6 + mulberry32(a);

  std::uint32_t b = hash32(seed ^ 0x1B873593u);
  mulberry32(b);
  mulberry32(b);
  const std::uint64_t flavour_a = floor_draw(b, 8), flavour_b = floor_draw(b, 8);
  p.chord_count = 3 + floor_draw(b, 4);
  std::int32_t degrees[6] = {0};
  for (std::uint64_t i = 1; i < p.chord_count;) {
    const auto d = static_cast<std::int32_t>(floor_draw(b, p.scale_length));
    if (d == degrees[i - 1]) continue;
    degrees[i++] = d;
  }
  static constexpr std::int32_t kFlavours[8][4] = {{0, 2, 4, -1}, {0, 2, 4, 6}, {0, 1, 4, -1}, {0, 3, 4, -1},
                                                    {0, 2, 4, 8},  {0, 4, 7, -1}, {0, 3, 6, -1}, {0, 2, 5, -1}};
  for (std::uint64_t i = 0; i < p.chord_count; ++i) {
    const std::uint64_t f = mulberry32(b) < 0.5 ? flavour_a : flavour_b;
    PlanChord& c = p.chords[i];
    c.tones = kFlavours[f][3] < 0 ? 3 : 4;
    for (std::uint64_t k = 0; k < c.tones; ++k) c.degrees[k] = degrees[i] + kFlavours[f][k];
  }
  p.motif_length = 4 + floor_draw(b, 5);
  for (std::uint64_t j = 0; j < p.motif_length; ++j)
    p.motif[j] = static_cast<std::int32_t>(mulberry32(b) * static_cast<double>(p.scale_length) * 1.5);
  p.level_profile = floor_draw(b, 8);
  for (std::size_t k = 0; k < 9; ++k) p.levels[k] = kProfiles[p.level_profile][k] * (0.8 + 0.4 * mulberry32(b));
  p.beats_per_chord = pick(b, {std::uint64_t{4}, std::uint64_t{6}, std::uint64_t{8}, std::uint64_t{8}, std::uint64_t{12}});
  p.metal_low = pick(b, {85.0, 100.0, 70.0, 140.0});
  p.metal_high = 3 * p.metal_low;
  // A fixed list: the expansion runs on the audio thread when a seed starts.
  std::array<std::uint8_t, 6> glass{};
  std::size_t glass_length = 1;
  for (std::uint8_t code : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}, std::uint8_t{4}, std::uint8_t{0}}) {
    std::size_t lo = 0, hi = glass_length;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (mulberry32(b) < 0.5) hi = mid;
      else lo = mid + 1;
    }
    for (std::size_t i = glass_length; i > lo; --i) glass[i] = glass[i - 1];
    glass[lo] = code;
    ++glass_length;
  }
  p.glass_wave_count = 2 + floor_draw(b, 2);
  for (std::uint64_t i = 0; i < p.glass_wave_count; ++i) p.glass_waves[i] = glass[i];
  const std::uint64_t metal = floor_draw(b, 6);
  for (std::size_t i = 0; i < 4; ++i) p.metal_ratios[i] = kMetal[metal][i];
  struct BassPair {
    std::uint8_t a, b;
    double level;
  };
  static constexpr BassPair kBass[5] = {{0, 1, 0.22}, {0, 2, 0.08}, {1, 0, 0.4}, {0, 3, 0.07}, {0, 0, 0.3}};
  const BassPair bass = kBass[floor_draw(b, 5)];
  p.bass_wave = bass.a;
  p.bass_wave2 = bass.b;
  p.bass_level2 = bass.level;
  p.pad_detune = 3 + 13 * mulberry32(b);
  p.pad_attack = 1.6 + 2.4 * mulberry32(b);
  p.pad_octave = pick(b, {0u, 0u, 1u});
  p.pluck_wave = static_cast<std::uint8_t>(floor_draw(b, 5));
  p.pluck_pulse_width = 0.1 + 0.35 * mulberry32(b);
  p.pluck_decay = 0.05 + 0.12 * mulberry32(b);
  p.seq_octave = 2 + static_cast<std::uint32_t>(floor_draw(b, 3));
  p.seq_stride = pick(b, {std::uint64_t{3}, std::uint64_t{1}, std::uint64_t{2}, std::uint64_t{5}});
  p.echo_beats = pick(b, {0.75, 0.5, 0.375, 1.0, 1.5});
  p.echo_feedback = 0.5 + 0.18 * mulberry32(b);
  p.glass_octave = pick(b, {4u, 5u, 5u, 6u});
  p.bell_ratio = pick(b, {2.0, 3.0, 1.5, 3.5, 1.0, 4.0});
  p.bell_index = 0.5 + 0.9 * mulberry32(b);
  p.bell_wave = pick(b, {std::uint8_t{0}, std::uint8_t{0}, std::uint8_t{1}});
  p.drone_fifth = pick(b, {1.5, 4.0 / 3.0, 2.0, 1.5, 5.0 / 3.0});
  p.drone_wave = pick(b, {std::uint8_t{1}, std::uint8_t{0}, std::uint8_t{3}});
  const std::uint64_t formant = floor_draw(b, 5);
  for (std::size_t i = 0; i < 9; ++i) p.formants[i] = kFormants[formant][i];
  p.choir_wave = pick(b, {std::uint8_t{3}, std::uint8_t{3}, std::uint8_t{2}});
  p.group_cutoff = 2200 + 2000 * mulberry32(b);
  p.group_highpass = 100 + 120 * mulberry32(b);
  return p;
}

}  // namespace tonewright::genmusic

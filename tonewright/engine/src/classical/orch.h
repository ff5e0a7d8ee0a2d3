// The synthesized orchestra: 160 pre-built voices, each sounding one note of
// one of the 23 instruments through its synthesis model (bowed section, flute,
// reed, brass, choir, plucked string, timpani, drum, cymbal, bell, piano,
// marimba), placed on the stage and mixed into the player's near, far and
// reverb-send buses. Everything is allocated at construction; note-on and
// render allocate nothing and run on the audio thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace tonewright::classical {

inline constexpr std::size_t kOrchestraVoices = 160;
inline constexpr std::size_t kStringLine = 4096;

struct OrchestraNote {
  std::uint64_t duration = 0;  // samples
  std::int32_t pitch = 60;
  float velocity = 0.5f, endVelocity = 0.5f;
  std::uint8_t instrument = 0, articulation = 0, legato = 0, singlePlayer = 0;
};

enum OrchModel : std::uint8_t { Bowed, Flute, Reed, Brass, Plucked, TimpaniModel, Drum, Cymbal, ChoirModel, Bell, PianoModel, MarimbaModel };

// A biquad run separately on the two sides of a voice.
struct StereoBiquad {
  float z1a = 0, z2a = 0, z1b = 0, z2b = 0, b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  float run_a(float x) {
    const float y = b0 * (x + 1e-18f) + z1a;
    z1a = b1 * x - a1 * y + z2a;
    z2a = b2 * x - a2 * y;
    return y;
  }
  float run_b(float x) {
    const float y = b0 * (x + 1e-18f) + z1b;
    z1b = b1 * x - a1 * y + z2b;
    z2b = b2 * x - a2 * y;
    return y;
  }
};

struct Resonator {
  float c1 = 0, c2 = 0, y1 = 0, y2 = 0, gain = 0;
  float run(float x) {
    const float y = c1 * y1 + c2 * y2 + x + 1e-18f;
    y2 = y1;
    y1 = y;
    return y * gain;
  }
};

struct OrchestraVoice {
  static constexpr std::size_t kSub = 6;
  std::array<Resonator, 8> modes{};
  std::array<Resonator, 56> partials{};
  std::array<float, 56> partial_freq{};
  std::array<float, 56> partial_decay{};
  std::array<double, kSub> osc_phase{}, detune{}, vib_phase{}, vib_rate{}, vib_depth{}, drift_phase{};
  std::array<std::uint64_t, kSub> onset_delay{};
  std::array<double, kSub> trem_phase{}, phase_inc{};
  std::array<double, 2> string_delay{};
  double freq = 440;
  std::uint64_t age = 0, length = 1, release = 1, sub_voices = 1;
  std::array<float, 4> pan_gains{};  // left A, right A, left B, right B
  std::uint64_t string_pos = 0;
  std::array<float, 2> loop_state{};
  std::uint64_t mode_count = 0, stroke_start = 0, next_stroke = 0;
  double mod_phase = 0;
  std::uint64_t partial_count = 0;
  std::int32_t pitch = 60;
  float velocity = 0, end_velocity = 0;
  std::array<StereoBiquad, 7> filters{};  // numbered 1..7
  std::uint32_t noise = 1;
  float level = 0, loop_gain = 0.99f, loop_coeff = 0.5f, follower = 0;
  std::array<std::uint8_t, kSub> side{};
  std::uint8_t instrument = 0, model = 0, articulation = 0, active = 0, legato = 0, damped = 0;

  StereoBiquad& F(int k) { return filters[std::size_t(k - 1)]; }
  float white() {
    noise ^= noise << 13;
    noise ^= noise >> 17;
    noise ^= noise << 5;
    return float(double(noise) / 4294967296.0 * 2 - 1);
  }
};

struct Orchestra {
  std::vector<OrchestraVoice> voices;  // 160
  std::vector<float> string_memory;    // 160 x 8,192
  std::array<float, 10> section_targets{}, section_gains{}, section_meters{};
  float sample_rate = 48000;
  std::uint32_t rng = 0x0C4E57A1u;
  float stage_width = 1;
  std::uint8_t baroque_seating = 0;

  bool sounding() const;
};

struct SeatInfo {
  float concertPan, baroquePan, depth, trimDb;
};
extern const SeatInfo SEATING[23];

std::unique_ptr<Orchestra> orchestra_voices_new(float sample_rate);
void orch_note_on(Orchestra& o, const OrchestraNote& note);
// Adds `frames` interleaved stereo frames of every voice into the buses.
void orch_render(Orchestra& o, float* near, float* far, float* send, std::size_t frames);
void orch_release_all(Orchestra& o);

}  // namespace tonewright::classical

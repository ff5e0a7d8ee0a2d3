// The layer's arpeggiator and eight-track step sequencer. Held keys feed them;
// they emit timed note events, counted in samples, that the layer starts and
// releases. Every list has its full capacity from construction.
//
//   ArpState arp = arp_state_new(patch.arp, rate);
//   arp_note_input(arp, seq, 60, 0.9f);
//   arp_advance(arp, elapsed, steps);   // steps due in the elapsed samples
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tonewright/engine/src/arp/fixed_list.h"
#include "tonewright/engine/src/enginepatch/engine_patch.h"

namespace tonewright {

// Length of one step of division row 0..17 (clamped) in quarter notes.
float arp_division_quarters(std::uint64_t division);

std::string_view arp_mode_name(std::uint8_t mode);
std::uint8_t arp_mode_parse(std::string_view text);  // 255 when unknown
std::string_view arp_octave_mode_name(std::uint8_t mode);
std::uint8_t arp_octave_mode_parse(std::string_view text);
std::uint8_t seq_direction_parse(std::string_view text);

struct ArpStepEvent {
  std::uint64_t gate = 0;      // samples
  std::uint64_t interval = 1;  // ratchet interval, samples
  float velocity = 0.8f;
  std::array<std::uint8_t, 32> notes{};
  std::uint8_t count = 0;
  std::uint8_t ratchets = 1;
};

struct SeqNoteEvent {
  std::uint64_t gate = 0;
  std::uint64_t start = 0;  // countdown in samples
  float velocity = 0.8f;
  float mod = 0;
  std::uint8_t note = 0;
};

inline constexpr std::size_t kArpMaxStepsPerCall = 513;

using ArpStepEvents = FixedList<ArpStepEvent, kArpMaxStepsPerCall>;
using SeqNoteEvents = FixedList<SeqNoteEvent, 256>;

struct ArpState {
  ArpSettings settings;  // tempo holds the layer tempo
  FixedList<std::uint8_t, 128> held;
  FixedList<std::uint8_t, 3072> latched;
  FixedList<std::uint8_t, 3072> pattern;
  // Working copies of the rebuild; a latched source can be as long as a pattern.
  FixedList<std::uint8_t, 3072> pressOrder;
  FixedList<std::uint8_t, 256> sorted;
  std::array<float, 128> noteVelocity{};
  bool keysDown = false;
  std::uint64_t step = 0;
  std::uint64_t samplesToNext = 0;
  std::uint64_t rng = 24301;
  float sampleRate = 44100;
};

struct SeqState {
  SeqSettings settings;
  float tempo = 120;
  std::array<std::uint64_t, 8> positions{};
  std::array<std::int8_t, 8> pingpong{};
  std::array<bool, 8> playing{};
  std::array<std::uint8_t, 8> currentStep{};
  double timeToNext = 0;
  double stepCounter = 0;
  bool running = false;
  bool gated = false;
  std::uint8_t transposeNote = 60;
  std::uint8_t lastKey = 0;
  std::uint32_t rng = 0x51E90123u;
};

ArpState arp_state_new(const ArpSettings& settings, float sample_rate);
SeqState seq_state_new();

// A key going down while either is enabled.
void arp_note_input(ArpState& arp, SeqState& seq, std::uint8_t note, float velocity);
void arp_note_off(ArpState& arp, std::uint8_t note);
void arp_rebuild(ArpState& arp);
void arp_advance(ArpState& arp, std::uint64_t elapsed, ArpStepEvents& out);
// Ascending, duplicates removed, in place.
void arp_chord_sort(std::array<std::uint8_t, 32>& notes, std::uint8_t& count);

void sequencer_reset_positions(SeqState& seq);
void sequencer_advance(SeqState& seq, std::uint64_t elapsed, float sample_rate, SeqNoteEvents& out);
// Step length of the sequencer in samples.
double sequencer_step_samples(const SeqState& seq, float sample_rate);

}  // namespace tonewright

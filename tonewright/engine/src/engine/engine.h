// One layer of the stack: a complete polyphonic synthesizer for one patch. It
// owns the parameter block, the voice pool with its note map and tail of
// stolen voices, the arpeggiator and sequencer, the particle layer, an
// optional SoundFont player and the layer's effects rack. Built off the audio
// thread and moved whole to the thread that renders it; rendering and note
// handling allocate nothing and take no locks.
//
//   SynthEngine e = engine_new(default_engine_patch());
//   engine_note_on(e, 60, 0.8f);
//   engine_render(e, left, right, frames);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "tonewright/engine/src/arp/arp.h"
#include "tonewright/engine/src/arp/fixed_list.h"
#include "tonewright/engine/src/enginepatch/engine_patch.h"
#include "tonewright/engine/src/particle/particle.h"
#include "tonewright/engine/src/rack/fx_rack.h"
#include "tonewright/engine/src/soundfont/voice.h"
#include "tonewright/engine/src/voice/voice.h"

namespace tonewright {

inline constexpr std::size_t kMaxPoolVoices = 16;
inline constexpr std::size_t kTailVoices = 16;
// Keys are the note, or the note and the channel in bits 8..11.
inline constexpr std::size_t kNoteKeys = 4096;

struct PendingNoteOff {
  std::uint8_t note = 0;
  std::uint64_t remaining = 0;
};

struct ScheduledNoteOn {
  std::uint64_t remaining = 0;
  float velocity = 0.8f;
  std::uint8_t note = 0;
  std::uint64_t gate = 0;
};

// String buffers for the voices of a layer (pool and tail), made off the audio
// thread for the oscillators of a patch that plays the plucked string, and
// taken over by a running layer without allocating. A layer gives back in
// their place what its voices held there.
struct VoiceStrings {
  float sample_rate = 0;
  std::array<std::vector<KarplusString>, 8> slots;  // per oscillator: one a voice, or none
};

// A patch a layer can play through the lighter SoundFont player.
struct SoundFontOnlySetup {
  std::shared_ptr<const SoundFontPreset> preset;
  float gainLeft = 1, gainRight = 1, gain = 1, tune = 0;
};

struct SynthEngine {
  EnginePatch params;
  rack::FxRack fx_rack;
  ParticleLayer particle;
  ArpState arp;
  SeqState seq;
  std::vector<Voice> voices;  // kMaxPoolVoices slots, the first pool_size in use
  VoiceBatchPtr voice_batch;  // scratch for rendering the voices together
  std::size_t pool_size = 1;
  std::vector<Voice> tail_storage;                     // kTailVoices
  std::array<std::uint8_t, kTailVoices> tail_order{};  // storage indexes, oldest first
  std::array<bool, kTailVoices> tail_used{};
  std::size_t tail_count = 0;
  std::vector<std::int8_t> note_map;  // kNoteKeys, slot or -1
  std::size_t next_voice = 0;
  FixedList<std::pair<std::uint8_t, std::uint8_t>, 128> mono_stack;
  std::shared_ptr<const BasicShapeTables> shared_resources;
  VoicePatch voice_config;
  // Oscillators whose voices hold string buffers at the layer's rate (bit k
  // for OSC k + 1); a string oscillator without them stays silent.
  std::uint8_t string_slots = 0;
  std::unique_ptr<SoundFontPlayer> soundfont_player;
  bool use_soundfont_player = false;
  float last_pitch = 0;
  bool last_pitch_valid = false;
  FixedList<PendingNoteOff, 64> pending_note_offs;
  FixedList<ScheduledNoteOn, 64> scheduled_note_ons;
  SeqNoteEvents pending_seq_events;
  float seq_mod_value = 0;
  float host_tempo = 0;
  std::uint64_t samples_since_host_tempo = ~std::uint64_t{0};
  // Scratch for event processing, sized once.
  ArpStepEvents arp_events;
  SeqNoteEvents seq_scratch;
  SeqNoteEvents seq_due;
  ArpSettings arp_previous;
  bool seq_was_enabled = false;
  std::uint8_t seq_previous_direction = 0;
};

// The process-wide seed counter for effect start phases (starts 0x9E3779B9).
std::atomic<std::uint32_t>& engine_seed_counter();

SynthEngine engine_new(EnginePatch patch);
// The switched-on oscillators of a patch that play the plucked string (bit k
// for OSC k + 1).
std::uint8_t engine_string_slots(const EnginePatch& patch);
// Off the audio thread: buffers for the oscillators in `slots`, for every voice
// a layer holds.
VoiceStrings engine_strings_new(float sample_rate, std::uint8_t slots);
// Audio thread: the layer takes the buffers of the oscillators it lacks, at
// its rate, and leaves what its voices held in their place in `strings`.
void engine_adopt_strings(SynthEngine& e, VoiceStrings& strings);
void engine_render(SynthEngine& e, float* left, float* right, std::size_t frames);
// Swaps `patch` into the layer; the previous block comes back in `patch`.
void engine_apply_patch(SynthEngine& e, EnginePatch& patch);
void engine_all_notes_off(SynthEngine& e);

void engine_note_on(SynthEngine& e, std::uint8_t note, float velocity);
void engine_note_off(SynthEngine& e, std::uint8_t note);
void engine_note_on_channel(SynthEngine& e, std::uint8_t note, float velocity, std::uint8_t channel,
                            bool per_channel_keys);
void engine_note_off_channel(SynthEngine& e, std::uint8_t note, std::uint8_t channel, bool per_channel_keys);
void engine_start_voice(SynthEngine& e, std::uint8_t note, float velocity, std::uint8_t channel, bool per_channel_keys);
void engine_channel_expression(SynthEngine& e, std::uint8_t channel, bool is_bend, float bend, bool set_timbre,
                               float timbre);
// The players' slot note on: with a SoundFont player the note's gain moves
// from the velocity to `level` over `ramp` samples.
void engine_slot_note_on(SynthEngine& e, std::uint8_t note, float velocity, float level, std::uint32_t ramp);
// Per track (byte t at bits 8t..8t+7) the step being played, 255 for none.
std::uint64_t engine_sequencer_step_notes(const SynthEngine& e);

// The layer tempo: the arpeggiator tempo clamped to 20..999 BPM.
float engine_tempo(const SynthEngine& e);
// The host's tempo as the shell reports it, once per block while the host
// gives one. It counts while it is positive and finite and younger than two
// seconds of samples.
void engine_set_host_tempo(SynthEngine& e, float beats_per_minute);
// The tempo a clocked part counts in: inside a host the host's transport is
// the MIDI clock, so a part that follows it (`midiTempo`) takes the host's
// tempo while that counts, clamped to 20..999 BPM; otherwise, and without a
// host tempo, the layer tempo.
float engine_clock_tempo(const SynthEngine& e, bool follows_host);
// The tempo the effects' synced delay times follow (`delayMidiTempo`).
float engine_delay_tempo(const SynthEngine& e);
// Any pool voice occupied, or any SoundFont-player voice still sounding.
bool engine_sounding(const SynthEngine& e);

std::optional<SoundFontOnlySetup> soundfont_only_setup(const EnginePatch& patch);

}  // namespace tonewright

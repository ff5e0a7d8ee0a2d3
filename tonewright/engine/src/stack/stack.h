// The synthesizer's top-level renderer: the layers in order, a DC blocker and
// the stack gain on their sum, the composing players through a stack-level
// effects rack, then the look-ahead limiter with the final gain. The plug-in
// shell builds it off the audio thread, moves it over whole and drives it from
// the audio thread only; nothing here takes a lock or allocates while rendering.
//
//   std::vector<SynthEngine> layers;
//   layers.push_back(engine_new(patch));
//   Stack stack = stack_new(std::move(layers));
//   StackPeaks peaks = stack_render(stack, left, right, frames);
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tonewright/engine/src/engine/engine.h"
#include "tonewright/engine/src/rack/fx_rack.h"
#include "tonewright/engine/src/rack/limiter.h"

namespace tonewright {

// A composing player the shell can swap in between blocks: it adds its output
// and follows the first layer's tempo.
class StackPlayer {
 public:
  virtual ~StackPlayer() = default;
  virtual void set_tempo(double beats_per_minute) = 0;
  virtual void render(float* left, float* right, std::size_t frames) = 0;
};

inline constexpr std::size_t kStackScratch = 8192;

struct Stack {
  std::vector<SynthEngine> layers;
  rack::Limiter limiter;
  rack::FxRack fx_rack;
  std::vector<float> scratch_left, scratch_right;
  float dc_coefficient_left = 0, dc_coefficient_right = 0;
  float dc_last_input_left = 0, dc_last_output_left = 0, dc_last_input_right = 0, dc_last_output_right = 0;
  float stack_gain = 1, final_gain = 1;
  float peak_left = 0, peak_right = 0;
  std::unique_ptr<StackPlayer> generative_player;
  std::unique_ptr<StackPlayer> classical_player;
};

struct StackPeaks {
  float left = 0, right = 0;
};

Stack stack_new(std::vector<SynthEngine> layers);
// The stack's rate: the first layer's, 44100 without layers.
float stack_sample_rate(const Stack& s);
StackPeaks stack_render(Stack& s, float* left, float* right, std::size_t frames);

void stack_note_on(Stack& s, std::uint8_t note, float velocity);
void stack_note_off(Stack& s, std::uint8_t note);
void stack_note_on_channel(Stack& s, std::uint8_t note, float velocity, std::uint8_t channel, bool per_channel_keys);
void stack_note_off_channel(Stack& s, std::uint8_t note, std::uint8_t channel, bool per_channel_keys);
void stack_note_aftertouch(Stack& s, std::uint8_t note, float pressure);
void stack_set_channel_pressure(Stack& s, float value);
void stack_set_pitch_bend(Stack& s, float value);
// Controllers of 128 and more are ignored; values above 127 count as 127.
void stack_midi_cc(Stack& s, std::uint32_t controller, std::uint32_t value);
void stack_channel_expression(Stack& s, std::uint8_t channel, bool is_bend, float bend, bool set_timbre, float timbre);
void stack_all_notes_off(Stack& s);
void stack_seq_transport(Stack& s, bool play);
// The host's tempo for every layer (see engine_set_host_tempo).
void stack_set_host_tempo(Stack& s, float beats_per_minute);
// Off the audio thread: one block per layer, the first `patch` itself and the
// others copies, so applying them clones nothing.
std::vector<EnginePatch> stack_patch_blocks(EnginePatch patch, std::size_t layers);
// Audio thread: layer i takes blocks[i] (layers past the blocks keep theirs);
// the previous blocks come back in `blocks` for the caller to free off it.
void stack_apply_patch(Stack& s, std::vector<EnginePatch>& blocks);
// Audio thread: layer i takes the string buffers in strings[i] that it lacks
// (engine_adopt_strings); what it held comes back in their place.
void stack_adopt_strings(Stack& s, std::vector<VoiceStrings>& strings);
void stack_set_user_cab_ir(Stack& s, std::span<const float> samples, float sample_rate);
// Voice meter levels of the first layer; returns its voice count.
std::size_t stack_voice_levels(const Stack& s, std::span<float> out);
// Oscillators 1-8 and noise 1-2: the largest meter over every sounding voice.
std::array<float, 10> stack_osc_levels(const Stack& s);

}  // namespace tonewright

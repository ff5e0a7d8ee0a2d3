// The two composing players as the plug-in shell drives them: the generative
// ambient player (eleven layers) and the classical composer (ten sections and
// 92 instrument slots), with their engine settings, their live status and the
// calls the shell makes between blocks. A player renders after the stack's
// layers through the stack-level rack (`StackPlayer`); the shell builds
// players off the audio thread and moves them in whole.
//
// The generative player is genmusic's; until the classical composer is part of
// the build, `cls_player_new` makes a player that follows every call silently.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tonewright/engine/src/engine/engine.h"
#include "tonewright/engine/src/stack/stack.h"

namespace tonewright {

inline constexpr std::size_t kGenLayers = 11;
inline constexpr std::size_t kClsSections = 10;
inline constexpr std::size_t kClsInstruments = 23;
inline constexpr std::size_t kClsInstrumentSlots = 92;  // 23 instruments x 4 variants

// ---- generative player --------------------------------------------------------

struct GenSettings {
  std::array<float, kGenLayers> mix{};  // percent
  std::array<bool, kGenLayers> mute{}, norev{};
  std::uint32_t seed = 12345;
  float autoMinutes = 0, tempoRatio = 0.5f;
  float volume = 0.6f, mood = 0.1f;  // 0..1
  std::uint32_t revMs = 5000;
  bool on = false, syncTempo = false, syncDaw = false, light = false, sea = true;
};

// Copied by the audio thread into the shared state after each block.
struct GenStatus {
  std::uint32_t seed = 0;
  std::int32_t root = 0;   // MIDI note of the key root
  std::uint32_t mode = 0;  // scale mode index
  float bpm = 0;
  bool playing = false;
  std::uint64_t beat = 0;
  std::array<float, kGenLayers> levels{};  // dB per layer, -99 when silent
};

class GenerativePlayer : public StackPlayer {
 public:
  bool play_request = false;  // the player follows it
  virtual void apply_settings(const GenSettings& settings) = 0;
  virtual void audition(std::uint32_t layer) = 0;
  virtual void set_transport(bool playing, bool tempo_given, double tempo, bool position_given, double beats) = 0;
  virtual GenStatus status() const = 0;
  // Replaces one layer's patch slot (its queued notes are dropped) and gives
  // back the engine it held, to be freed off the audio thread.
  virtual std::unique_ptr<SynthEngine> set_layer_patch(std::size_t layer, std::unique_ptr<SynthEngine> engine) = 0;
};

std::unique_ptr<GenerativePlayer> gen_player_new(float sample_rate);
void gen_apply_settings(GenerativePlayer& p, const GenSettings& s);
void gen_audition_request(GenerativePlayer& p, std::uint32_t layer);
std::unique_ptr<SynthEngine> gen_set_layer_patch(GenerativePlayer& p, std::size_t layer, std::unique_ptr<SynthEngine> e);
void gen_set_transport(GenerativePlayer& p, bool playing, bool tempo_given, double tempo, bool position_given, double beats);
GenStatus gen_status(const GenerativePlayer& p);
// Every field into its range; NaN takes the default.
void gen_sanitize_settings(GenSettings& s);

// A Standard MIDI File of the piece, or the sentence why there is none.
struct MidiBytes {
  std::string bytes;
  std::string error;  // empty when the bytes are there
};
MidiBytes gen_export_midi(const GenSettings& s, std::uint32_t seed, float minutes, float sample_rate);

// ---- classical composer --------------------------------------------------------

struct ClsSettings {
  std::array<float, kClsSections> mix{};  // percent
  std::array<bool, kClsSections> mute{}, solo{};
  std::uint32_t style = 1, ensemble = 0, seed = 2024;
  float autoMinutes = 0, tempoRatio = 1, volume = 0.7f;
  float hall = 100;  // percent
  bool on = false, syncTempo = false, syncDaw = false, reverbOn = true;
};

struct ClsStatus {
  std::int32_t key = 0, local_key = 0;  // pitch classes
  std::uint32_t section = 0, chord = 0, bar = 0;
};

class ClassicalPlayer : public StackPlayer {
 public:
  bool play_request = false;
  virtual void apply_settings(const ClsSettings& settings) = 0;
  virtual void seek_accumulate(std::int32_t bars) = 0;
  virtual void set_transport(bool playing, bool tempo_given, double tempo, bool position_given, double beats) = 0;
  virtual ClsStatus status() const = 0;
  virtual std::unique_ptr<SynthEngine> set_section_patch(std::size_t section, std::unique_ptr<SynthEngine> e) = 0;
  virtual std::unique_ptr<SynthEngine> set_instrument_patch(std::size_t slot, std::unique_ptr<SynthEngine> e) = 0;
};

std::unique_ptr<ClassicalPlayer> cls_player_new(float sample_rate);
void cls_apply_settings(ClassicalPlayer& p, const ClsSettings& s);
// Adds bars, limited to -64..64, to the pending seek.
void cls_seek_accumulate(ClassicalPlayer& p, std::int32_t bars);
std::unique_ptr<SynthEngine> cls_set_section_patch(ClassicalPlayer& p, std::size_t section, std::unique_ptr<SynthEngine> e);
std::unique_ptr<SynthEngine> cls_set_instrument_patch(ClassicalPlayer& p, std::size_t slot, std::unique_ptr<SynthEngine> e);
void cls_set_transport(ClassicalPlayer& p, bool playing, bool tempo_given, double tempo, bool position_given, double beats);
ClsStatus cls_status(const ClassicalPlayer& p);
void cls_sanitize_settings(ClsSettings& s);
MidiBytes cls_export_midi(std::uint32_t seed, std::uint32_t style, std::uint32_t ensemble, std::uint32_t first,
                          std::uint32_t count);

// Style numbers above 3 count as 3.
std::uint32_t style_from_index(std::uint32_t style);
// "Baroque", "Classical", "Romantic", "Cinematic".
const char* style_name(std::uint32_t style);

}  // namespace tonewright

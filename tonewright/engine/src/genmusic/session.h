// One performance of one seed: the plan, the beat clock, the note-level
// random stream, fixed voice pools for every layer, the layer gains, meters
// and send levels, three tempo-synced echoes, the bell compressor and the
// slowly moving group filters. `gen_session_step` composes one beat ahead
// of the audio; `gen_session_render` renders one 128-frame quantum.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "tonewright/engine/src/genmusic/dsp/compressor.h"
#include "tonewright/engine/src/genmusic/dsp/dsp.h"
#include "tonewright/engine/src/genmusic/seed.h"
#include "tonewright/engine/src/genmusic/voices.h"

namespace tonewright::genmusic {

// Layers: 0 pad, 1 voice, 2 bass, 3 drone, 4 seq, 5 glass, 6 metal, 7 bell,
// 8 wind, 9 fx (the pads' movement level), 10 revM (the music reverb).
inline constexpr std::size_t kLayers = 11;
inline constexpr std::size_t kMeteredLayers = 9;

struct GenContext {
  const std::vector<float>* noise = nullptr;
  double sample_rate = 48000;
  double now = 0;
  double mood = 0;
  std::array<double, 10> gains{};
  double reverb_gain = 0;
  const GenWavetables* wavetables = nullptr;
  std::array<bool, kLayers> reverb_send{};
  bool light = false;
};

struct GenNoteRecord {
  double start = 0, duration = 0, frequency = 0;
  float velocity = 0;
  std::uint8_t layer = 0;
};

struct GainSmoother {
  double current = 0, target = 0, coefficient = 0;
  double step() { return current = (current - target) * coefficient + target; }
};

struct SlowLfo {
  double rate = 0, depth = 0, start_time = 0;
  double offset(double t) const;
};

struct LayerMeter {
  std::array<float, 1024> ring{};
  std::uint64_t write_index = 0;
  double level_trim = 1, level_average = 0;
  bool active = false;
  void push(float v) {
    ring[write_index] = v;
    write_index = (write_index + 1) % ring.size();
  }
};

struct DroneOsc {
  TableOsc osc;
  double frequency = 0;
  float gain = 0;
};

inline constexpr std::size_t kPendingNotes = 128;

struct GenSession {
  std::uint32_t seed = 0;
  SeedPlan plan;
  std::uint32_t rng = 0;
  double origin_time = 0;
  std::uint64_t beat_index = 0;
  double next_beat_time = 0, seconds_per_beat = 1;
  bool active = false, current = false, stopping = false;
  double stop_time = std::numeric_limits<double>::infinity();
  double sample_rate = 48000;

  AutomationParam master_gain;
  bool master_smoothed = false;
  GainSmoother master_smoother;
  double last_master_gain = 0;
  bool sends_follow_master = false;

  std::vector<PadVoice> pad_voices;
  std::vector<ChoirVoice> choir_voices;
  std::vector<BellVoice> bell_voices;
  std::vector<PluckVoice> pluck_voices;
  std::vector<GlassVoice> glass_voices;
  std::vector<MetalVoice> metal_voices;
  std::vector<BassVoice> bass_voices;
  std::vector<WindVoice> gust_voices;
  std::vector<HeartbeatVoice> heartbeat_voices;

  bool capturing = false;
  std::vector<GenNoteRecord> capture;
  std::array<GenNoteRecord, kPendingNotes> pending_notes{};
  std::uint64_t pending_count = 0;
  std::uint32_t patch_mask = 0;
  std::array<bool, 16> seq_pattern{};
  std::array<bool, 12> bass_pattern{};
  std::int64_t glass_run = 0, glass_rest = 0, metal_run = 0, metal_rest = 0;
  std::uint64_t motif_step = 0;
  std::array<std::uint32_t, 9> reverb_note_counts{}, echo_note_counts{};
  std::array<bool, 9> first_use{}, light_keep{};

  std::array<GainSmoother, 22> smoothers{};
  std::array<LayerMeter, kMeteredLayers> layer_meters{};
  LayerMeter fx_meter;  // the pads' movement sides, after the pad gain
  std::array<float, kQuantum> fx_gain{};
  std::array<LayerEcho, 3> echo_units;
  GenCompressor bell_compressor;
  GenBiquad group_lowpass{BiquadKind::Lowpass}, group_highpass{BiquadKind::Highpass},
      group_bandpass{BiquadKind::Bandpass}, bass_lowpass{BiquadKind::Lowpass}, drone_lowpass{BiquadKind::Lowpass};
  GainSmoother group_cutoff;
  SlowLfo group_cutoff_lfo, group_highpass_lfo, group_bandpass_lfo, bandpass_level_lfo, bass_cutoff_lfo,
      drone_level_lfo, drone_cutoff_lfo;
  double bass_level = 0, drone_level = 0;
  float bandpass_level_now = 0.35f, drone_level_now = 0;
  double drone_base = 0;
  std::array<DroneOsc, 6> drone_oscillators;
  bool drone_on = false;

  // The per-quantum working buffers.
  struct Scratch {
    std::array<float, kQuantum> pad_l, pad_r, pad_bass_l, pad_bass_r, pad_drone_l, pad_drone_r, choir_l, choir_r,
        plucks_l, plucks_r, glass_l, glass_r, metal_l, metal_r, bell_l, bell_r, gusts_l, gusts_r, bass, fx;
  } scratch;
};

// Everything a performance will need, allocated once (off the audio thread).
std::unique_ptr<GenSession> gen_session_new(double sample_rate);
void gen_session_start(GenSession& s, const GenContext& ctx, std::uint32_t seed, double origin_time,
                       double first_beat_time, double fade_in, bool tempo_given, double seconds_per_beat);
// One beat of composition on every layer.
void gen_session_step(GenSession& s, const GenContext& ctx);
void gen_drone_retune(GenSession& s, const GenContext& ctx);
// Adds the session's quantum into the dry and send pairs.
void gen_session_render(GenSession& s, const GenContext& ctx, double quantum_time, const float* fx_levels,
                        StereoBus dry, StereoBus send);
void gen_session_apply_mix(GenSession& s, const GenContext& ctx, double time_constant);
std::array<float, kMeteredLayers> gen_session_levels(const GenSession& s);
void gen_session_normalize_levels(GenSession& s, const GenContext& ctx);
void gen_session_audition(GenSession& s, const GenContext& ctx, std::uint32_t layer);

// The frequency of a scale degree of the plan (any integer, octaves by scale length).
double plan_pitch(const SeedPlan& plan, std::int64_t degree);

}  // namespace tonewright::genmusic

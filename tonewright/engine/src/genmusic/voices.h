// The generative player's built-in voices: fixed slots of small synthesis
// models (pad with its movement sub-voices, choir, bass, bell, glass, metal,
// wind gust, heartbeat, pluck) that a session fills when it plans a note and
// that render themselves one 128-frame quantum at a time, and the stereo
// layer echo. Nothing here allocates after a slot is built.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tonewright/engine/src/genmusic/dsp/dsp.h"

namespace tonewright::genmusic {

inline constexpr std::size_t kQuantum = 128;

// Equal-power pan gains for p in -1..1.
void pan_gains(double p, float& left, float& right);

struct PadFxVoice {
  AutomationParam envelope;
  std::vector<float> line;
  std::size_t write_index = 0;
  std::array<GenBiquad, 4> allpass;
  float pan_left = 0, pan_right = 0;
  double base_delay = 0, lfo_rate = 0, lfo_depth = 0;
};

struct PadOsc {
  double frequency = 0;
  TableOsc osc;
  float gain = 0;
};

struct PadVoice {
  AutomationParam gain;
  std::array<PadFxVoice, 2> fx;
  AutomationParam drone_gain;
  TableOsc drone_osc;
  double drone_frequency = 0, drone_end_time = 0;
  bool has_bass = false;
  AutomationParam bass_gain;
  double bass_phase = 0, bass_frequency = 0, bass_end_time = 0;
  GenBiquad tone_filter{BiquadKind::Lowpass};
  std::array<PadOsc, 12> oscillators;
  double start_time = 0, end_time = 0;
  std::uint64_t oscillator_count = 0;
  std::array<double, 48> cutoff_curve{}, q_curve{};
  double curve_duration = 1, fx_lfo_end_time = 0;
  bool active = false, started = false, filter_ready = false;
  std::uint8_t fx_mode = 0;
};

struct ChoirVoice {
  AutomationParam gain, vibrato_depth, pan;
  std::array<GenBiquad, 3> formants{GenBiquad(BiquadKind::Bandpass), GenBiquad(BiquadKind::Bandpass),
                                    GenBiquad(BiquadKind::Bandpass)};
  std::array<TableOsc, 2> osc;
  double start_time = 0, end_time = 0, vibrato_rate = 0;
  std::array<double, 2> frequency{}, detune{};
  std::array<float, 3> formant_gain{};
  bool active = false, started = false;
};

struct BassVoice {
  AutomationParam frequency_a, frequency_b, gain;
  TableOsc osc_a, osc_b;
  double start_time = 0, end_time = 0;
  float gain_a = 0, gain_b = 0;
  bool active = false, started = false;
};

struct BellVoice {
  AutomationParam deviation, gain;
  TableOsc carrier;
  double start_time = 0, end_time = 0, carrier_frequency = 0, modulator_frequency = 0, modulator_phase = 0;
  float pan_left = 0, pan_right = 0;
  bool active = false, started = false;
};

struct GlassVoice {
  AutomationParam gain;
  TableOsc osc;
  double start_time = 0, end_time = 0, frequency = 0, partial_phase = 0;
  float pan_left = 0, pan_right = 0;
  bool active = false, started = false;
};

struct MetalPartial {
  double phase = 0, frequency = 0;
  float gain = 0;
};

struct MetalVoice {
  AutomationParam gain, click_gain;
  GenBiquad click_filter{BiquadKind::Highpass};
  double start_time = 0, end_time = 0;
  std::array<MetalPartial, 4> partials;
  std::uint64_t partial_count = 0, noise_position = 0, click_remaining = 0;
  float pan_left = 0, pan_right = 0;
  bool active = false, started = false;
};

struct WindVoice {
  AutomationParam gain, pan;
  GenBiquad noise_filter{BiquadKind::Bandpass};
  double start_time = 0, end_time = 0;
  std::uint64_t noise_position = 0;
  bool active = false;
};

struct HeartbeatVoice {
  AutomationParam frequency, gain;
  double start_time = 0, end_time = 0, phase = 0;
  bool active = false, started = false;
};

struct PluckVoice {
  AutomationParam gain;
  TableOsc osc;
  double start_time = 0, end_time = 0, frequency = 0;
  float pan_left = 0, pan_right = 0;
  bool active = false, started = false;
};

// A stereo pair of 128-frame buffers.
struct StereoBus {
  float* left;
  float* right;
};

PadVoice gen_voice_pool_entry_new(double sample_rate);
void gen_voice_render_pad(PadVoice& v, double quantum_start, double sample_rate, const GenWavetables& bank,
                          const float* fx_levels, StereoBus pad, StereoBus bass, StereoBus drone,
                          float* fx_mono = nullptr);
void gen_voice_render_choir(ChoirVoice& v, double quantum_start, double sample_rate, const GenWavetables& bank,
                            StereoBus out);
void gen_voice_render_sweep(BassVoice& v, double quantum_start, double sample_rate, const GenWavetables& bank,
                            float* mono);
void gen_voice_render_fm(BellVoice& v, double quantum_start, double sample_rate, const GenWavetables& bank,
                         StereoBus out);
void gen_voice_render_glass(GlassVoice& v, double quantum_start, double sample_rate, const GenWavetables& bank,
                            StereoBus out);
void gen_voice_render_noise(MetalVoice& v, double quantum_start, double sample_rate, const std::vector<float>& noise,
                            StereoBus out);
void gen_voice_render_wind(WindVoice& v, double quantum_start, double sample_rate, const std::vector<float>& noise,
                           StereoBus out);
void gen_voice_render_heartbeat(HeartbeatVoice& v, double quantum_start, double sample_rate, StereoBus out);
void gen_voice_render_pluck(PluckVoice& v, double quantum_start, double sample_rate, const GenWavetables& bank,
                            StereoBus out);

struct DelayLine {
  std::vector<float> samples;
  std::size_t write_index = 0;
};

struct LayerEcho {
  DelayLine line_a, line_b, line_c, line_d;
  bool has_filter = false;
  GenBiquad filter;
  float cross_gain = 0, feedback_gain = 0;
  double pan_1 = 0, pan_2 = 0;
  double delay_1 = 0.1, delay_1_target = 0.1, delay_1_pole = 0;
  double delay_2 = 0.1, delay_2_target = 0.1, delay_2_pole = 0;
  float output_gain = 0;
  bool long_feedback = false;
};

// Two zeroed lines of three seconds and ten samples.
std::array<DelayLine, 2> genmusic_delay_new(double sample_rate);
LayerEcho layer_echo_new(double sample_rate);
void layer_echo_clear(LayerEcho& e);
// One frame through the echo.
void gen_echo_process(LayerEcho& e, float in_left, float in_right, float& out_left, float& out_right);

}  // namespace tonewright::genmusic

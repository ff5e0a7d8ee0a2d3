#include "tonewright/engine/src/genmusic/session.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tonewright::genmusic {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kReference[kMeteredLayers] = {0.0142, 0.0056, 0.229, 0.094, 0.00019, 0.00054, 0.00078, 0.0036, 0.0033};

enum Layer : std::uint8_t { kPad, kVoice, kBass, kDrone, kSeq, kGlass, kMetal, kBell, kWind, kFx, kRevM };

bool plays(const GenContext& ctx, std::size_t layer) { return ctx.gains[layer] > 0; }
bool light_allowed(const GenSession& s, const GenContext& ctx, std::size_t layer) {
  return !ctx.light || s.light_keep[layer];
}

void count_up(std::uint32_t& c) {
  if (c < 256) ++c;
}

template <class Pool>
auto* free_slot(Pool& pool) {
  for (auto& v : pool)
    if (!v.active) return &v;
  return static_cast<typename Pool::value_type*>(nullptr);
}

// Hands a note out: to the capture, and to the player when a patch plays the layer.
void record(GenSession& s, std::uint8_t layer, double start, double duration, double frequency, float velocity) {
  if (s.capturing) s.capture.push_back({start - s.origin_time, duration, frequency, velocity, layer});
  if (s.pending_count < kPendingNotes && (s.patch_mask >> layer) & 1u)
    s.pending_notes[s.pending_count++] = {start, duration, frequency, velocity, layer};
}

void first_use(GenSession& s, const GenContext& ctx, std::size_t k) {
  if (s.first_use[k]) return;
  s.first_use[k] = true;
  LayerMeter& m = s.layer_meters[k];
  if (!m.active) {
    m.active = true;
    m.level_trim = 1;
    m.level_average = 0;
  }
  s.smoothers[k].current = s.smoothers[k].target = ctx.gains[k] * m.level_trim;
}

double draw(GenSession& s) { return mulberry32(s.rng); }

}  // namespace

double SlowLfo::offset(double t) const {
  if (t < start_time) return 0;
  return depth * sine_at(wrap_phase(rate * (t - start_time)));
}

double plan_pitch(const SeedPlan& plan, std::int64_t d) {
  const auto L = static_cast<std::int64_t>(plan.scale_length);
  std::int64_t o = d / L;
  if (d % L != 0 && d < 0) --o;
  const std::int64_t st = d - o * L;
  return 440.0 * std::exp2(static_cast<double>(plan.root - 69 + 12 * o + plan.intervals[st]) / 12.0);
}

std::unique_ptr<GenSession> gen_session_new(double sample_rate) {
  auto s = std::make_unique<GenSession>();
  s->sample_rate = sample_rate;
  s->pad_voices.reserve(10);
  for (int i = 0; i < 10; ++i) s->pad_voices.push_back(gen_voice_pool_entry_new(sample_rate));
  s->choir_voices.resize(8);
  s->bell_voices.resize(48);
  s->pluck_voices.resize(64);
  s->glass_voices.resize(96);
  s->metal_voices.resize(48);
  s->bass_voices.resize(24);
  s->gust_voices.resize(4);
  s->heartbeat_voices.resize(8);
  for (LayerEcho& e : s->echo_units) e = layer_echo_new(sample_rate);
  s->bell_compressor = compressor_new(sample_rate, -48, 8, 20, 0.001, 0.35);
  s->stop_time = kInf;
  return s;
}

void gen_session_start(GenSession& s, const GenContext& ctx, std::uint32_t seed, double origin_time,
                       double first_beat_time, double fade_in, bool tempo_given, double seconds_per_beat) {
  const double sr = s.sample_rate;
  // Light mode keeps two of drone, metal, seq and voice.
  std::array<std::size_t, 4> list = {kDrone, kMetal, kSeq, kVoice};
  std::uint32_t light_rng = seed ^ 0x7A3C9D15u;
  for (std::size_t i = 3; i >= 1; --i) std::swap(list[i], list[pick_index(mulberry32(light_rng), i + 1)]);
  s.light_keep.fill(false);
  s.light_keep[list[0]] = s.light_keep[list[1]] = true;

  s.plan = seed_expand(seed);
  s.active = s.current = true;
  s.seed = seed;
  s.origin_time = origin_time;
  s.seconds_per_beat = tempo_given ? seconds_per_beat : 60.0 / s.plan.bpm;

  double T = ctx.now;
  if (std::isnan(T) || origin_time > T) T = origin_time;
  param_reset(s.master_gain, 0);
  param_set(s.master_gain, 0, T);
  param_lin(s.master_gain, 1, T + std::max(fade_in, 0.0001));
  s.master_smoothed = s.sends_follow_master = s.stopping = false;
  s.last_master_gain = 0;
  s.stop_time = kInf;

  for (auto& v : s.pad_voices) v.active = false;
  for (auto& v : s.choir_voices) v.active = false;
  for (auto& v : s.bell_voices) v.active = false;
  for (auto& v : s.pluck_voices) v.active = false;
  for (auto& v : s.glass_voices) v.active = false;
  for (auto& v : s.metal_voices) v.active = false;
  for (auto& v : s.bass_voices) v.active = false;
  for (auto& v : s.gust_voices) v.active = false;
  for (auto& v : s.heartbeat_voices) v.active = false;

  biquad_reset(s.group_lowpass, BiquadKind::Lowpass);
  biquad_reset(s.group_highpass, BiquadKind::Highpass);
  biquad_reset(s.group_bandpass, BiquadKind::Bandpass);
  biquad_reset(s.bass_lowpass, BiquadKind::Lowpass);
  biquad_reset(s.drone_lowpass, BiquadKind::Lowpass);
  s.group_cutoff.current = s.group_cutoff.target = s.plan.group_cutoff;

  for (std::size_t k = 0; k < kMeteredLayers; ++k) {
    LayerMeter& m = s.layer_meters[k];
    m.ring.fill(0.0f);
    m.write_index = 0;
    m.level_trim = 1;
    m.level_average = 0;
    m.active = k <= 3;
  }
  s.fx_meter.ring.fill(0.0f);
  s.first_use.fill(false);
  s.reverb_note_counts.fill(0);
  s.echo_note_counts.fill(0);
  for (std::size_t k = 0; k < 2; ++k) s.smoothers[9 + k].current = s.smoothers[9 + k].target = ctx.gains[k];
  for (std::size_t k = 0; k < 9; ++k)
    s.smoothers[13 + k].current = s.smoothers[13 + k].target = ctx.reverb_send[k] ? 1.0 : 0.0;

  std::uint32_t g2 = seed ^ 0x5BD1E995u;
  s.seq_pattern.fill(false);
  const double l4 = std::min(s.plan.levels[4], 1.7);
  bool any = false;
  for (std::size_t i = 0; i < 16; ++i) {
    const double r = mulberry32(g2);
    s.seq_pattern[i] = r < (i % 4 == 0 ? 0.55 : 0.34) * l4;
    any = any || s.seq_pattern[i];
  }
  if (!any) s.seq_pattern[0] = true;
  s.bass_level = std::min(s.plan.levels[2], 1.6) * 0.055 * 1.15;
  s.smoothers[11].current = s.smoothers[11].target = ctx.gains[2];

  const double spb = s.seconds_per_beat;
  struct EchoRow {
    double d1, d2, cross, feedback, pan1, pan2, out;
    bool filter, long_feedback;
  };
  const EchoRow rows[3] = {
      {s.plan.echo_beats, s.plan.echo_beats, s.plan.echo_feedback, s.plan.echo_feedback, -0.85, 0.85, 0.9, true, false},
      {0.5, 0.75, 0.68, 0.68, -0.9, 0.9, 1.1, false, false},
      {0.375, 0.375, 0.6, 0.6, -1, 1, 1.0, false, true}};
  for (std::size_t u = 0; u < 3; ++u) {
    LayerEcho& e = s.echo_units[u];
    const EchoRow& r = rows[u];
    e.delay_1 = e.delay_1_target = r.d1 * spb * sr;
    e.delay_2 = e.delay_2_target = r.d2 * spb * sr;
    e.cross_gain = static_cast<float>(r.cross);
    e.feedback_gain = static_cast<float>(r.feedback);
    e.pan_1 = r.pan1;
    e.pan_2 = r.pan2;
    e.output_gain = static_cast<float>(r.out);
    e.has_filter = r.filter;
    biquad_reset(e.filter, BiquadKind::Lowpass);
    if (r.filter) biquad_set(e.filter, 3800, 1, sr);
    e.long_feedback = r.long_feedback;
    layer_echo_clear(e);
  }
  compressor_reset(s.bell_compressor);

  s.bass_pattern.fill(false);
  s.bass_pattern[0] = true;
  for (std::uint64_t st = 1; st < 12; ++st)
    if (s.plan.beats_per_chord > st) s.bass_pattern[st] = mulberry32(g2) < 0.3;

  s.beat_index = 0;
  s.next_beat_time = first_beat_time;
  s.glass_run = 0;
  s.glass_rest = 4;
  s.metal_run = 0;
  s.metal_rest = 12;
  s.motif_step = 0;

  const double O = origin_time, S = s.plan.lfo_speed;
  double r[8];
  for (double& v : r) v = mulberry32(g2);
  s.group_cutoff_lfo = {(0.021 + 0.01 * r[0]) * S, 0.8 * s.plan.group_cutoff, O + 20 * r[1]};
  s.group_highpass_lfo = {(0.013 + 0.008 * r[2]) * S, 100, O + 20 * r[3]};
  s.group_bandpass_lfo = {(0.031 + 0.012 * r[4]) * S, 700, O + 20 * r[5]};
  s.bandpass_level_lfo = {0.017 * S, 0.14, O + 20 * r[6]};
  s.bass_cutoff_lfo = {0.016, 170, O + 20 * r[7]};

  s.drone_level = std::min(s.plan.levels[3], 1.6) * 0.13 * 1.15;
  s.smoothers[12].current = s.smoothers[12].target = ctx.gains[3];
  s.drone_base = 440.0 * std::exp2((s.plan.root - 81) / 12.0);
  s.rng = g2;
  s.drone_on = false;
  gen_drone_retune(s, ctx);
  const double s1 = draw(s), s2 = draw(s);
  s.drone_level_lfo = {0.037, 0.05, O + 10 * s1};
  s.drone_cutoff_lfo = {0.019, 70, O + 10 * s2};
}

void gen_drone_retune(GenSession& s, const GenContext& ctx) {
  if (!(plays(ctx, kDrone) && light_allowed(s, ctx, kDrone))) {
    s.drone_on = false;
    return;
  }
  if (!s.stopping && !s.drone_on) {
    const double f = s.drone_base, d = std::exp2(-5.0 / 1200), u = std::exp2(5.0 / 1200), F = s.plan.drone_fifth;
    const std::uint8_t w = s.plan.drone_wave;
    const float top = w == static_cast<std::uint8_t>(OscShape::Sawtooth) ? 0.06f : 0.15f;
    const struct {
      std::uint8_t shape;
      double freq;
      float gain;
    } rows[6] = {{0, f * d, 0.5f}, {0, f * u, 0.5f}, {0, F * f * d, 0.225f}, {0, F * f * u, 0.225f},
                 {w, 2 * f * d, top}, {w, 2 * f * u, top}};
    for (std::size_t i = 0; i < 6; ++i) {
      osc_start(s.drone_oscillators[i].osc, rows[i].shape, 40);
      s.drone_oscillators[i].frequency = rows[i].freq;
      s.drone_oscillators[i].gain = rows[i].gain;
    }
    s.drone_on = true;
  } else if (s.stopping && s.drone_on) {
    s.drone_on = false;
  }
}

// ---- notes ---------------------------------------------------------------------

namespace {

void note_bass(GenSession& s, const GenContext& ctx, double f, double start, double duration) {
  while (f < 70) f *= 2;
  record(s, kBass, start, duration, f, 0.6f);
  const double end = start + duration + 0.1;
  if (ctx.now >= end) return;
  BassVoice* v = free_slot(s.bass_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = start;
  v->end_time = end;
  param_reset(v->gain, 1);
  param_set(v->gain, 0.0001, start);
  param_lin(v->gain, 1, start + 0.12);
  param_exp(v->gain, 0.0001, start + duration);
  osc_start(v->osc_a, s.plan.bass_wave, 40);
  v->gain_a = 1;
  param_reset(v->frequency_a, 1);
  param_set(v->frequency_a, 1.012 * f, start);
  param_exp(v->frequency_a, f, start + 0.25);
  osc_start(v->osc_b, s.plan.bass_wave2, 40);
  v->gain_b = static_cast<float>(s.plan.bass_level2);
  param_reset(v->frequency_b, 1);
  param_set(v->frequency_b, 2.024 * f, start);
  param_exp(v->frequency_b, 2 * f, start + 0.25);
}

void note_glass(GenSession& s, const GenContext& ctx, double f, double start, double pan) {
  record(s, kGlass, start, 0.2 * s.seconds_per_beat, f, 0.45f);
  const double w1 = draw(s), w2 = draw(s), w3 = draw(s);
  const std::uint8_t shape = s.plan.glass_waves[pick_index(w1, s.plan.glass_wave_count)];
  double duty = 0.5;
  if (shape == static_cast<std::uint8_t>(OscShape::Pulse)) duty = 0.1 + 0.35 * draw(s);
  first_use(s, ctx, kGlass);
  count_up(s.reverb_note_counts[kGlass]);
  count_up(s.echo_note_counts[kGlass]);
  const double decay_end = start + 0.03 + 0.05 * w2, end = decay_end + 0.02;
  if (ctx.now >= end) return;
  GlassVoice* v = free_slot(s.glass_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = start;
  v->end_time = end;
  osc_start(v->osc, shape, duty_index_of(duty));
  v->frequency = f;
  v->partial_phase = 0;
  const double peak = std::min(std::sqrt(s.plan.levels[5]), 1.4) * (0.0045 + 0.004 * w3);
  param_reset(v->gain, 1);
  param_set(v->gain, 0, start);
  param_lin(v->gain, peak, start + 0.0015);
  param_exp(v->gain, 0.0001, decay_end);
  pan_gains(pan, v->pan_left, v->pan_right);
}

void note_metal(GenSession& s, const GenContext& ctx, double f, double start, double pan) {
  while (f > s.plan.metal_high) f /= 2;
  record(s, kMetal, start, 0.3 * s.seconds_per_beat, f, 0.5f);
  while (f < s.plan.metal_low) f *= 2;
  const double m1 = draw(s), m2 = draw(s);
  static constexpr float kAmp[4] = {1.0f, 0.55f, 0.3f, 0.16f};
  std::array<MetalPartial, 4> partials{};
  std::uint64_t count = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const double ratio = s.plan.metal_ratios[k];
    if (ratio * f > 16000) continue;
    const double m = draw(s);
    partials[count++] = {0, ratio * f * (1 + 0.004 * (m - 0.5)), kAmp[k]};
  }
  const double mn = draw(s);
  first_use(s, ctx, kMetal);
  count_up(s.reverb_note_counts[kMetal]);
  count_up(s.echo_note_counts[kMetal]);
  const double K = start + 0.16 + 0.22 * m1, end = K + 0.02;
  if (ctx.now >= end) return;
  MetalVoice* v = free_slot(s.metal_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = start;
  v->end_time = end;
  v->partials = partials;
  v->partial_count = count;
  const double peak = std::min(std::sqrt(s.plan.levels[6]), 1.4) * (0.007 + 0.003 * m2);
  param_reset(v->gain, 1);
  param_set(v->gain, 0, start);
  param_lin(v->gain, peak, start + 0.0008);
  param_exp(v->gain, 0.0001, K);
  v->noise_position = static_cast<std::uint64_t>(std::floor(0.5 * mn * s.sample_rate));
  v->click_remaining = static_cast<std::uint64_t>(std::floor(0.02 * s.sample_rate));
  biquad_reset(v->click_filter, BiquadKind::Highpass);
  biquad_set(v->click_filter, 7000, 1, s.sample_rate);
  param_reset(v->click_gain, 1);
  param_set(v->click_gain, 0.5, start);
  param_exp(v->click_gain, 0.0001, start + 0.012);
  pan_gains(pan, v->pan_left, v->pan_right);
}

void note_pluck(GenSession& s, const GenContext& ctx, double f, double start, double pan) {
  record(s, kSeq, start, 0.45 * s.seconds_per_beat, f, 0.5f);
  first_use(s, ctx, kSeq);
  count_up(s.reverb_note_counts[kSeq]);
  count_up(s.echo_note_counts[kSeq]);
  const double end = start + s.plan.pluck_decay + 0.04;
  if (ctx.now >= end) return;
  PluckVoice* v = free_slot(s.pluck_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = start;
  v->end_time = end;
  osc_start(v->osc, s.plan.pluck_wave, duty_index_of(s.plan.pluck_pulse_width));
  v->frequency = f;
  static constexpr double kShape[5] = {1.0, 1.0, 0.5, 0.45, 0.55};
  const double shape = s.plan.pluck_wave < 5 ? kShape[s.plan.pluck_wave] : 0.45;
  const double peak = std::min(std::sqrt(s.plan.levels[4]), 1.4) * (1 + 0.8 * ctx.mood) * 0.0136 * shape;
  param_reset(v->gain, 1);
  param_set(v->gain, 0, start);
  param_lin(v->gain, peak, start + 0.003);
  param_exp(v->gain, 0.0001, start + s.plan.pluck_decay);
  pan_gains(pan, v->pan_left, v->pan_right);
}

void note_bell(GenSession& s, const GenContext& ctx, double f, double start, double duration, double level,
               double pan) {
  record(s, kBell, start, std::min(duration, 1.5), f, static_cast<float>(std::min(4 * level + 0.4, 1.0)));
  first_use(s, ctx, kBell);
  count_up(s.reverb_note_counts[kBell]);
  const double end = start + duration + 0.05;
  if (ctx.now >= end) return;
  BellVoice* v = free_slot(s.bell_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = start;
  v->end_time = end;
  osc_start(v->carrier, s.plan.bell_wave, 40);
  v->carrier_frequency = f;
  v->modulator_frequency = s.plan.bell_ratio * f;
  v->modulator_phase = 0;
  param_reset(v->deviation, 1);
  param_set(v->deviation, 0.9 * s.plan.bell_index * f, start);
  param_exp(v->deviation, 0.01, start + duration / 2);
  param_reset(v->gain, 1);
  param_set(v->gain, 0, start);
  param_lin(v->gain, level, start + 0.01);
  param_exp(v->gain, 0.0001, start + duration);
  pan_gains(pan, v->pan_left, v->pan_right);
}

struct ChordView {
  const PlanChord* chord;
  std::int64_t L;
  std::int64_t tone(std::size_t j) const { return chord->degrees[j % chord->tones]; }
};

ChordView chord_of(const GenSession& s, std::uint64_t beat) {
  const std::uint64_t c = (beat / s.plan.beats_per_chord) % s.plan.chord_count;
  return {&s.plan.chords[c], static_cast<std::int64_t>(s.plan.scale_length)};
}

void pad_note(GenSession& s, const GenContext& ctx, const ChordView& ch, double t0, double p1, double p2, double p3,
              double p4) {
  const SeedPlan& P = s.plan;
  const double spb = s.seconds_per_beat, W = static_cast<double>(P.beats_per_chord) * spb, sr = s.sample_rate;
  const std::size_t nt = ch.chord->tones;
  double f[4];
  for (std::size_t k = 0; k < nt; ++k) {
    f[k] = plan_pitch(P, ch.chord->degrees[k] + (static_cast<std::int64_t>(P.pad_octave) + 1) * ch.L);
    record(s, kPad, t0, W, f[k], 0.55f);
  }
  std::array<double, 48> cutoff, q;
  for (std::size_t i = 0; i < 48; ++i) {
    const double tau = (t0 - s.origin_time) + static_cast<double>(i) * (W + 2.5) / 47;
    cutoff[i] = std::clamp(P.pad_cutoff *
                               std::exp2(P.pad_cutoff_depth *
                                         std::sin(2 * std::numbers::pi * tau / P.pad_cutoff_period + P.pad_cutoff_phase)) *
                               (1 + 0.8 * ctx.mood) * (0.8 + 0.4 * P.pad_brightness),
                           150.0, 5200.0);
    q[i] = std::clamp(P.pad_q + P.pad_q_depth * std::sin(2 * std::numbers::pi * tau / P.pad_q_period + P.pad_q_phase),
                      0.8, 4.4);
  }
  std::uint8_t mode = 0;
  double R = 0, D = 0;
  if (p1 >= 0.5) {
    if (p2 < 0.5) {
      mode = 1;
      R = 0.12 + 0.4 * p3;
      D = 0.003 + 0.003 * p4;
    } else {
      mode = 2;
      R = 0.05 + 0.25 * p3;
      D = 500 + 400 * p4;
    }
  }
  first_use(s, ctx, kBass);
  first_use(s, ctx, kDrone);
  const double end = t0 + W + 3.4;
  if (ctx.now >= end) return;
  PadVoice* v = free_slot(s.pad_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = t0;
  v->end_time = end;
  v->cutoff_curve = cutoff;
  v->q_curve = q;
  v->curve_duration = W + 2.5;
  v->fx_mode = mode;
  v->fx_lfo_end_time = end;
  biquad_reset(v->tone_filter, BiquadKind::Lowpass);
  v->filter_ready = false;
  param_reset(v->gain, 1);
  param_set(v->gain, 0.0001, t0);
  param_lin(v->gain, 1, t0 + P.pad_attack);
  param_set(v->gain, 1, std::max(t0 + P.pad_attack, t0 + W));
  param_lin(v->gain, 0.0001, t0 + W + 3.2);
  const double Wp = W + 3.4;
  for (std::size_t side = 0; side < 2; ++side) {
    PadFxVoice& fx = v->fx[side];
    param_reset(fx.envelope, 1);
    param_set(fx.envelope, 0, t0);
    param_lin(fx.envelope, 0.6, t0 + 0.4 * Wp);
    param_lin(fx.envelope, 0, t0 + 0.95 * Wp);
    std::fill(fx.line.begin(), fx.line.end(), 0.0f);
    fx.write_index = 0;
    for (GenBiquad& a : fx.allpass) biquad_reset(a, BiquadKind::Allpass);
    pan_gains(side == 0 ? -0.85 : 0.85, fx.pan_left, fx.pan_right);
    fx.base_delay = mode == 1 ? (side == 0 ? 0.016 : 0.022) : 0;
    fx.lfo_rate = side == 0 ? R : (mode == 1 ? 1.13 * R : R);
    fx.lfo_depth = side == 0 ? -D : D;
  }
  double l = std::min(P.levels[0], 1.8) * 0.034;
  if (P.pad_wave == static_cast<std::uint8_t>(OscShape::Sawtooth)) l *= 0.55;
  l /= std::sqrt(static_cast<double>(nt));
  const std::uint64_t duty = duty_index_of(P.pad_pulse_width);
  std::uint64_t n = 0;
  auto add = [&](std::uint8_t shape, double freq, double gain) {
    PadOsc& o = v->oscillators[n++];
    osc_start(o.osc, shape, duty);
    o.frequency = freq;
    o.gain = static_cast<float>(gain);
  };
  for (std::size_t k = 0; k < nt; ++k) {
    const double c = 2.0 * (static_cast<double>(k) - 1);
    if (P.pad_wave != 0) {
      add(P.pad_wave, f[k] * std::exp2((c - P.pad_detune) / 1200), (1 - P.pad_blend) * 0.8 * l);
      add(P.pad_wave, f[k] * std::exp2((c + P.pad_detune) / 1200), (1 - P.pad_blend) * 0.8 * l);
      add(0, f[k] * std::exp2(c / 1200), 1.3 * P.pad_blend * l);
    } else {
      add(0, f[k] * std::exp2(c / 1200), 1.2 * l);
    }
  }
  v->oscillator_count = n;
  const double g = std::min(P.levels[0], 1.3) * 0.08 * 1.15;
  v->has_bass = true;
  param_reset(v->bass_gain, 1);
  param_set(v->bass_gain, 0.0001, t0);
  param_lin(v->bass_gain, g, t0 + 2.2);
  param_set(v->bass_gain, g, std::max(t0 + 2.2, t0 + W));
  param_lin(v->bass_gain, 0.0001, t0 + W + 3);
  v->bass_phase = 0;
  v->bass_frequency = plan_pitch(P, ch.chord->degrees[0]);
  v->bass_end_time = t0 + W + 3.2;
  param_reset(v->drone_gain, 1);
  param_set(v->drone_gain, 0.0001, t0);
  param_lin(v->drone_gain, 0.035, t0 + 3);
  param_set(v->drone_gain, 0.035, std::max(t0 + 3, t0 + W));
  param_lin(v->drone_gain, 0.0001, t0 + W + 3);
  osc_start(v->drone_osc, static_cast<std::uint8_t>(OscShape::Triangle), 40);
  v->drone_frequency = plan_pitch(P, ch.chord->degrees[0] + 4) / 2;
  v->drone_end_time = t0 + W + 3.2;
  (void)sr;
}

void choir_phrase(GenSession& s, const GenContext& ctx, const ChordView& ch, double t0, double q1, double q2,
                  double q3, double q4) {
  const SeedPlan& P = s.plan;
  const double W = static_cast<double>(P.beats_per_chord) * s.seconds_per_beat;
  for (std::size_t j = 0; j < 4; ++j) record(s, kVoice, t0 + 1, W, plan_pitch(P, ch.tone(j) + ch.L), 0.45f);
  const double end = t0 + W + 3.5 + 2 * q2, attack = 2.6 + 1.2 * q1, rate = 4.6 + 0.8 * q3;
  const double dir = q4 >= 0.5 ? 1 : -1;
  if (ctx.now >= end) return;
  ChoirVoice* v = free_slot(s.choir_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = t0;
  v->end_time = end;
  param_reset(v->gain, 1);
  param_set(v->gain, 0, t0);
  param_lin(v->gain, 1, t0 + attack);
  param_set(v->gain, 1, std::max(t0 + attack, t0 + W));
  param_lin(v->gain, 0, end);
  for (std::size_t i = 0; i < 3; ++i) {
    biquad_reset(v->formants[i], BiquadKind::Bandpass);
    biquad_set(v->formants[i], P.formants[3 * i], P.formants[3 * i + 1], s.sample_rate);
    v->formant_gain[i] = static_cast<float>(P.formants[3 * i + 2] * (P.formants[3 * i + 1] > 4 ? 2.2 : 1.0));
  }
  v->vibrato_rate = rate;
  param_reset(v->vibrato_depth, 1);
  param_set(v->vibrato_depth, 0, t0);
  param_lin(v->vibrato_depth, 7, t0 + attack + 1);
  osc_start(v->osc[0], P.choir_wave, 40);
  osc_start(v->osc[1], P.choir_wave, 40);
  v->frequency[0] = plan_pitch(P, ch.chord->degrees[0] + ch.L);
  v->frequency[1] = plan_pitch(P, (ch.chord->tones > 1 ? ch.chord->degrees[1] : ch.chord->degrees[0]) + ch.L);
  v->detune = {-4, 4};
  param_reset(v->pan, 1);
  param_set(v->pan, -0.8 * dir, t0);
  param_lin(v->pan, 0.8 * dir, end);
}

void wind_gust(GenSession& s, const GenContext& ctx, double t0, double fc, double dir) {
  first_use(s, ctx, kWind);
  count_up(s.reverb_note_counts[kWind]);
  const double end = t0 + 7.2;
  if (ctx.now >= end) return;
  WindVoice* v = free_slot(s.gust_voices);
  if (!v) return;
  v->active = true;
  v->start_time = t0;
  v->end_time = end;
  v->noise_position = 0;
  biquad_reset(v->noise_filter, BiquadKind::Bandpass);
  biquad_set(v->noise_filter, fc, 0.8, s.sample_rate);
  param_reset(v->gain, 1);
  param_set(v->gain, 0.0001, t0);
  param_lin(v->gain, 0.035, t0 + 3);
  param_lin(v->gain, 0.0001, t0 + 7);
  param_reset(v->pan, 1);
  param_set(v->pan, -0.5 * dir, t0);
  param_lin(v->pan, 0.5 * dir, t0 + 7);
}

void heartbeat(GenSession& s, const GenContext& ctx, double t0) {
  first_use(s, ctx, kBass);
  const double end = t0 + 0.4;
  if (ctx.now >= end) return;
  HeartbeatVoice* v = free_slot(s.heartbeat_voices);
  if (!v) return;
  v->active = true;
  v->started = false;
  v->start_time = t0;
  v->end_time = end;
  v->phase = 0;
  param_reset(v->frequency, 1);
  param_set(v->frequency, 70, t0);
  param_exp(v->frequency, 40, t0 + 0.3);
  param_reset(v->gain, 1);
  param_set(v->gain, std::min(3 * (ctx.mood - 0.7), 1.0) * 0.16, t0);
  param_exp(v->gain, 0.0001, t0 + 0.35);
}

}  // namespace

// ---- the beat ------------------------------------------------------------------

void gen_session_step(GenSession& s, const GenContext& ctx) {
  gen_drone_retune(s, ctx);
  const SeedPlan& P = s.plan;
  const double t0 = s.next_beat_time, spb = s.seconds_per_beat;
  const std::uint64_t n = s.beat_index, B = P.beats_per_chord, g = n % B;
  const ChordView ch = chord_of(s, n);
  const std::size_t nt = ch.chord->tones;
  const std::int64_t L = ch.L;

  if (g == 0) {
    const double v = draw(s);
    if (plays(ctx, kPad)) {
      const double p1 = draw(s);
      double p2 = 0, p3 = 0, p4 = 0;
      if (p1 >= 0.5) {
        p2 = draw(s);
        p3 = draw(s);
        p4 = draw(s);
      }
      pad_note(s, ctx, ch, t0, p1, p2, p3, p4);
    }
    if (v < std::min(P.levels[1] * 0.5, 0.95) && plays(ctx, kVoice) && light_allowed(s, ctx, kVoice)) {
      const double q1 = draw(s), q2 = draw(s), q3 = draw(s), q4 = draw(s);
      choir_phrase(s, ctx, ch, t0, q1, q2, q3, q4);
    }
  }

  s.group_cutoff.target = (1 + 0.7 * ctx.mood) * P.group_cutoff;
  s.group_cutoff.coefficient = std::exp(-1 / (2 * s.sample_rate));

  if (g == 0 && n > 0) {
    const auto pos = static_cast<std::size_t>(std::floor(static_cast<double>(B - 1) * draw(s))) + 1;
    if (pos < 12) s.bass_pattern[pos] = !s.bass_pattern[pos];
    auto on_count = [&s] { return std::count(s.bass_pattern.begin(), s.bass_pattern.end(), true); };
    if (on_count() <= 1) s.bass_pattern[std::min<std::uint64_t>(B - 1, 3)] = true;
    if (on_count() > 4 && pos < 12) s.bass_pattern[pos] = false;
  }

  if (g < 12 && s.bass_pattern[g] && plays(ctx, kBass)) {
    const std::int64_t degree = (nt > 2 && g % 3 == 2 ? ch.chord->degrees[2] : ch.chord->degrees[0]) - L;
    const double r = draw(s);
    note_bass(s, ctx, plan_pitch(P, degree), t0, (2.2 + 1.6 * r) * spb);
  }

  if (s.glass_run >= 1) {
    const bool ending = s.glass_run == 1;
    --s.glass_run;
    if (ending) {
      const double r = draw(s);
      s.glass_rest = static_cast<std::int64_t>(
          std::round((std::floor(18 * r) + 6) / std::min(P.levels[5], 2.0)));
    }
    if (plays(ctx, kGlass)) {
      for (std::size_t j = 0; j < 4; ++j) {
        const double r1 = draw(s);
        if (!(r1 < std::min(P.levels[5], 1.4) * 0.6)) continue;
        const double r2 = draw(s);
        const std::size_t e = std::min<std::size_t>(static_cast<std::size_t>(r2 * static_cast<double>(nt)), nt - 1);
        const double r3 = draw(s);
        const std::int64_t bump = r3 < 0.3 ? 1 : 0;
        const double r4 = draw(s);
        const std::int64_t degree = ch.chord->degrees[e] + (static_cast<std::int64_t>(P.glass_octave) + bump) * L;
        note_glass(s, ctx, plan_pitch(P, degree), t0 + static_cast<double>(j) * spb / 4, (r4 - 0.5) * 1.8);
      }
    }
  } else if (s.glass_rest < 1) {
    s.glass_run = static_cast<std::int64_t>(std::floor(10 * draw(s))) + 3;
  } else {
    --s.glass_rest;
  }

  if (s.metal_run >= 1) {
    const bool ending = s.metal_run == 1;
    --s.metal_run;
    if (ending) {
      const double r = draw(s);
      s.metal_rest = static_cast<std::int64_t>(
          std::round((std::floor(40 * r) + 26) / std::min(P.levels[6], 2.5)));
    }
    if (plays(ctx, kMetal) && light_allowed(s, ctx, kMetal)) {
      if (draw(s) < 0.7) {
        const std::size_t e = pick_index(draw(s), nt);
        note_metal(s, ctx, plan_pitch(P, ch.chord->degrees[e]), t0 + 0.375 * spb, -0.95);
      }
      if (draw(s) < 0.7) {
        const std::size_t e = pick_index(draw(s), nt);
        note_metal(s, ctx, plan_pitch(P, ch.chord->degrees[e]), t0 + 0.875 * spb, 0.95);
      }
    }
  } else if (s.metal_rest < 1) {
    s.metal_run = static_cast<std::int64_t>(std::floor(3 * draw(s))) + 2;
  } else {
    --s.metal_rest;
  }

  if (plays(ctx, kSeq)) {
    const bool allowed = light_allowed(s, ctx, kSeq);
    const std::uint64_t pos = 2 * (n % 8), stride = P.seq_stride;
    const auto oct = static_cast<std::int64_t>(P.seq_octave);
    for (std::uint64_t step = pos; step <= pos + 1; ++step) {
      if (!(s.seq_pattern[step] && allowed)) continue;
      const std::uint64_t index = (stride * step + (step - pos)) % nt;
      const std::int64_t degree = ch.chord->degrees[index] + (step % 5 == 0 ? oct + 1 : oct) * L;
      const double r = draw(s);
      note_pluck(s, ctx, plan_pitch(P, degree), t0 + (step == pos ? 0 : 0.5 * spb), (r - 0.5) * 1.4);
    }
  }

  if (plays(ctx, kBell)) {
    const double r1 = draw(s);
    const double threshold = std::min(P.levels[7], 2.0) * (0.4 * ctx.mood + 0.16 + (n % 4 == 0 ? 0.08 : 0));
    if (r1 < threshold) {
      const double r2 = draw(s);
      const std::int64_t octaves = r2 < 0.2 ? 3 : 2;
      const double r3 = draw(s);
      const double offset = r3 < 0.3 ? 0.5 * spb : 0;
      const std::int64_t degree = P.motif[s.motif_step % P.motif_length] + octaves * L;
      ++s.motif_step;
      const double r4 = draw(s), r5 = draw(s);
      note_bell(s, ctx, plan_pitch(P, degree), t0 + offset, 2.2 + 2 * r4, 0.03 * ctx.mood + 0.05, (r5 - 0.5) * 1.2);
    }
  }

  if (n % 16 == 7 && plays(ctx, kWind)) {
    const double r1 = draw(s);
    if (r1 < std::min(P.levels[8], 1.3) * 0.7) {
      const double r2 = draw(s), r3 = draw(s);
      wind_gust(s, ctx, t0, 700 + 900 * r2, r3 >= 0.5 ? 1 : -1);
    }
  }

  if (ctx.mood > 0.75 && plays(ctx, kBass)) heartbeat(s, ctx, t0);

  ++s.beat_index;
  s.next_beat_time += spb;
}

// ---- render ----------------------------------------------------------------------

void gen_session_render(GenSession& s, const GenContext& ctx, double qt, const float* fx_levels, StereoBus dry,
                        StereoBus send) {
  if (!s.stopping && qt >= s.stop_time) {
    s.stopping = true;
    s.drone_on = false;
  }
  const bool stopping = s.stopping;
  const double sr = s.sample_rate;
  std::copy(fx_levels, fx_levels + kQuantum, s.fx_gain.begin());
  GenSession::Scratch& w = s.scratch;
  for (auto* b : {&w.pad_l, &w.pad_r, &w.pad_bass_l, &w.pad_bass_r, &w.pad_drone_l, &w.pad_drone_r, &w.choir_l,
                  &w.choir_r, &w.plucks_l, &w.plucks_r, &w.glass_l, &w.glass_r, &w.metal_l, &w.metal_r, &w.bell_l,
                  &w.bell_r, &w.gusts_l, &w.gusts_r, &w.bass, &w.fx})
    b->fill(0.0f);
  const GenWavetables& bank = *ctx.wavetables;
  const std::vector<float>& noise = *ctx.noise;
  for (PadVoice& v : s.pad_voices)
    if (v.active)
      gen_voice_render_pad(v, qt, sr, bank, s.fx_gain.data(), {w.pad_l.data(), w.pad_r.data()},
                           {w.pad_bass_l.data(), w.pad_bass_r.data()}, {w.pad_drone_l.data(), w.pad_drone_r.data()},
                           w.fx.data());
  for (ChoirVoice& v : s.choir_voices)
    if (v.active) gen_voice_render_choir(v, qt, sr, bank, {w.choir_l.data(), w.choir_r.data()});
  for (BellVoice& v : s.bell_voices)
    if (v.active) gen_voice_render_fm(v, qt, sr, bank, {w.bell_l.data(), w.bell_r.data()});
  for (GlassVoice& v : s.glass_voices)
    if (v.active) gen_voice_render_glass(v, qt, sr, bank, {w.glass_l.data(), w.glass_r.data()});
  for (MetalVoice& v : s.metal_voices)
    if (v.active) gen_voice_render_noise(v, qt, sr, noise, {w.metal_l.data(), w.metal_r.data()});
  for (BassVoice& v : s.bass_voices)
    if (v.active) gen_voice_render_sweep(v, qt, sr, bank, w.bass.data());
  for (WindVoice& v : s.gust_voices)
    if (v.active) gen_voice_render_wind(v, qt, sr, noise, {w.gusts_l.data(), w.gusts_r.data()});
  for (HeartbeatVoice& v : s.heartbeat_voices)
    if (v.active) gen_voice_render_heartbeat(v, qt, sr, {w.pad_bass_l.data(), w.pad_bass_r.data()});
  for (PluckVoice& v : s.pluck_voices)
    if (v.active) gen_voice_render_pluck(v, qt, sr, bank, {w.plucks_l.data(), w.plucks_r.data()});

  auto& sm = s.smoothers;
  auto& meters = s.layer_meters;
  const double R4 = s.reverb_note_counts[4], R5 = s.reverb_note_counts[5], R6 = s.reverb_note_counts[6],
               R7 = s.reverb_note_counts[7], R8 = s.reverb_note_counts[8];
  const double E4 = s.echo_note_counts[4], E5 = s.echo_note_counts[5], E6 = s.echo_note_counts[6];
  for (std::size_t i = 0; i < kQuantum; ++i) {
    const double t = qt + static_cast<double>(i) / sr;
    const auto bell_c = compressor_process(s.bell_compressor, w.bell_l[i], w.bell_r[i]);
    const double bell_l = 0.825 * bell_c.first + 0.25 * w.bell_l[i];
    const double bell_r = 0.825 * bell_c.second + 0.25 * w.bell_r[i];
    const double s2 = sm[2].step(), s3 = sm[3].step(), s4 = sm[4].step();
    const double pl_l = w.plucks_l[i] * s4, pl_r = w.plucks_r[i] * s4;
    if (meters[4].active) meters[4].push(static_cast<float>((pl_l + pl_r) / 2));
    const double s5 = sm[5].step();
    const double gl_l = w.glass_l[i] * s5, gl_r = w.glass_r[i] * s5;
    if (meters[5].active) meters[5].push(static_cast<float>((gl_l + gl_r) / 2));
    const double s6 = sm[6].step();
    const double me_l = w.metal_l[i] * s6, me_r = w.metal_r[i] * s6;
    if (meters[6].active) meters[6].push(static_cast<float>((me_l + me_r) / 2));
    const double s7 = sm[7].step();
    const double be_l = bell_l * s7, be_r = bell_r * s7;
    if (meters[7].active) meters[7].push(static_cast<float>((be_l + be_r) / 2));
    const double s8 = sm[8].step();
    const double gu_l = w.gusts_l[i] * s8, gu_r = w.gusts_r[i] * s8;
    if (meters[8].active) meters[8].push(static_cast<float>((gu_l + gu_r) / 2));
    const double s9 = sm[9].step();
    const double pa_l = w.pad_l[i] * s9, pa_r = w.pad_r[i] * s9;
    meters[0].push(static_cast<float>((pa_l + pa_r) / 2));
    s.fx_meter.push(static_cast<float>(w.fx[i] * s9));
    const double s10 = sm[10].step();
    const double ch_l = w.choir_l[i] * s10, ch_r = w.choir_r[i] * s10;
    meters[1].push(static_cast<float>((ch_l + ch_r) / 2));
    const double s11 = sm[11].step();
    const double bass = w.bass[i] * s11;
    meters[2].push(static_cast<float>(bass));
    if (i % 8 == 0) {
      biquad_set(s.bass_lowpass, std::max(1.0, 320 + s.bass_cutoff_lfo.offset(t)), 0.8, sr);
      biquad_set(s.drone_lowpass, std::max(1.0, 180 + s.drone_cutoff_lfo.offset(t)), 0.6, sr);
      biquad_set(s.group_highpass, std::max(1.0, s.plan.group_highpass + s.group_highpass_lfo.offset(t)), 0.5, sr);
      biquad_set(s.group_bandpass, std::max(1.0, 900 + s.group_bandpass_lfo.offset(t)), 2.2, sr);
      s.bandpass_level_now = static_cast<float>(0.35 + s.bandpass_level_lfo.offset(t));
      s.drone_level_now = static_cast<float>(s.drone_level + s.drone_level_lfo.offset(t));
    }
    const double bf = biquad_left(s.bass_lowpass, bass);
    const double dry_bass = bf * s.bass_level, bass_send = 0.1 * bf;
    double h = 0;
    if (s.drone_on)
      for (DroneOsc& d : s.drone_oscillators) h += osc_sample(d.osc, bank, d.frequency, sr) * d.gain;
    const double df = biquad_left(s.drone_lowpass, h);
    const double s12 = sm[12].step();
    const double drone = df * s.drone_level_now * s12;
    meters[3].push(static_cast<float>(drone));
    float e1l, e1r, e2l, e2r, e3l, e3r;
    gen_echo_process(s.echo_units[0], static_cast<float>(0.9 * E4 * pl_l), static_cast<float>(0.9 * E4 * pl_r), e1l,
                     e1r);
    gen_echo_process(s.echo_units[1], static_cast<float>(E5 * gl_l), static_cast<float>(E5 * gl_r), e2l, e2r);
    gen_echo_process(s.echo_units[2], static_cast<float>(E6 * me_l), static_cast<float>(E6 * me_r), e3l, e3r);
    const double cutoff = s.group_cutoff.step();
    if (i % 8 == 0) biquad_set(s.group_lowpass, std::max(1.0, cutoff + s.group_cutoff_lfo.offset(t)), 0.9, sr);
    const double a_l = w.pad_bass_l[i] * s2 + w.pad_drone_l[i] * s3 + pl_l + pa_l + be_l + gu_l + e1l;
    const double a_r = w.pad_bass_r[i] * s2 + w.pad_drone_r[i] * s3 + pl_r + pa_r + be_r + gu_r + e1r;
    const double hp_l = biquad_left(s.group_highpass, biquad_left(s.group_lowpass, a_l));
    const double hp_r = biquad_right(s.group_highpass, biquad_right(s.group_lowpass, a_r));
    const double bp_l = biquad_left(s.group_bandpass, a_l), bp_r = biquad_right(s.group_bandpass, a_r);
    if (!stopping) {
      const double m = s.master_smoothed ? s.master_smoother.step() : param_value_at(s.master_gain, t);
      s.last_master_gain = m;
      const double bl = s.bandpass_level_now;
      dry.left[i] += static_cast<float>((bp_l * bl + hp_l + ch_l + dry_bass + drone + gl_l + me_l + e2l + e3l) * m);
      dry.right[i] += static_cast<float>((bp_r * bl + hp_r + ch_r + dry_bass + drone + gl_r + me_r + e2r + e3r) * m);
    }
    const double s13 = sm[13].step(), s14 = sm[14].step(), s15 = sm[15].step(), s16 = sm[16].step(),
                 s17 = sm[17].step(), s18 = sm[18].step(), s19 = sm[19].step(), s20 = sm[20].step(),
                 s21 = sm[21].step();
    const double c = s.sends_follow_master ? s.last_master_gain : 1.0;
    send.left[i] += static_cast<float>(
        c * (0.85 * pa_l * s13 + 1.4 * ch_l * s14 + bass_send * s15 + 0.3 * drone * s16 + (0.8 * R4 * pl_l + e1l) * s17 +
             (2.2 * R5 * gl_l + e2l) * s18 + (1.2 * R6 * me_l + e3l) * s19 + 1.3 * R7 * be_l * s20 +
             0.8 * R8 * gu_l * s21));
    send.right[i] += static_cast<float>(
        c * (0.85 * pa_r * s13 + 1.4 * ch_r * s14 + bass_send * s15 + 0.3 * drone * s16 + (0.8 * R4 * pl_r + e1r) * s17 +
             (2.2 * R5 * gl_r + e2r) * s18 + (1.2 * R6 * me_r + e3r) * s19 + 1.3 * R7 * be_r * s20 +
             0.8 * R8 * gu_r * s21));
  }
  for (GenBiquad* f : {&s.group_lowpass, &s.group_highpass, &s.group_bandpass, &s.bass_lowpass, &s.drone_lowpass})
    biquad_flush(*f);
  if (stopping) {
    auto any = [](const auto& pool) {
      for (const auto& v : pool)
        if (v.active) return true;
      return false;
    };
    if (!any(s.pad_voices) && !any(s.choir_voices) && !any(s.bell_voices) && !any(s.pluck_voices) &&
        !any(s.glass_voices) && !any(s.metal_voices) && !any(s.gust_voices))
      s.active = false;
  }
}

// ---- mix, meters, trim, auditions -------------------------------------------------------

void gen_session_apply_mix(GenSession& s, const GenContext& ctx, double T) {
  const double k = std::exp(-1 / (std::max(T, 1e-6) * s.sample_rate));
  auto trimmed = [&s, &ctx](std::size_t j) {
    const LayerMeter& m = s.layer_meters[j];
    return ctx.gains[j] * (m.active ? m.level_trim : 1.0);
  };
  for (std::size_t j = 0; j < 4; ++j) {
    s.smoothers[9 + j].target = trimmed(j);
    s.smoothers[9 + j].coefficient = k;
  }
  for (std::size_t j = 0; j < 9; ++j) {
    s.smoothers[13 + j].target = ctx.reverb_send[j] ? 1.0 : 0.0;
    s.smoothers[13 + j].coefficient = k;
  }
  for (std::size_t j = 0; j < 9; ++j) {
    if (!s.first_use[j]) continue;
    s.smoothers[j].target = trimmed(j);
    s.smoothers[j].coefficient = k;
  }
}

namespace {
double ring_rms(const LayerMeter& m) {
  double sum = 0;
  for (float v : m.ring) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / 1024);
}
}  // namespace

std::array<float, kMeteredLayers> gen_session_levels(const GenSession& s) {
  std::array<float, kMeteredLayers> out;
  for (std::size_t k = 0; k < kMeteredLayers; ++k) {
    const LayerMeter& m = s.layer_meters[k];
    const double rms = m.active ? ring_rms(m) : 0;
    out[k] = rms < 1e-7 ? -99.0f : static_cast<float>(20 * std::log10(rms / kReference[k]));
  }
  return out;
}

void gen_session_normalize_levels(GenSession& s, const GenContext& ctx) {
  bool changed = false;
  for (std::size_t k = 0; k < kMeteredLayers; ++k) {
    LayerMeter& m = s.layer_meters[k];
    const double g = ctx.gains[k];
    if (!m.active || !(g > 0) || !(g * m.level_trim > 0.001)) continue;
    if (ctx.light && !(k == 0 || k == 2 || k == 5 || k == 7 || k == 8 || s.light_keep[k])) continue;
    const double r = ring_rms(m) / (g * m.level_trim);
    if (r < 2e-5) continue;
    m.level_average = m.level_average == 0 ? r : 0.07 * r + 0.93 * m.level_average;
    const double candidate = std::clamp(kReference[k] / m.level_average, 0.3, 4.0);
    if (std::fabs(candidate - m.level_trim) > 0.004) {
      m.level_trim = candidate;
      changed = true;
    }
  }
  if (changed) gen_session_apply_mix(s, ctx, 0.5);
}

void gen_session_audition(GenSession& s, const GenContext& ctx, std::uint32_t layer) {
  if (layer > 10) return;
  if (layer != 10 && !(ctx.gains[layer] > 0)) return;
  const SeedPlan& P = s.plan;
  const ChordView ch = chord_of(s, s.beat_index);
  const std::int64_t L = ch.L;
  const double spb = s.seconds_per_beat, u = ctx.now + 0.05;
  switch (layer) {
    case kBass: note_bass(s, ctx, plan_pitch(P, ch.tone(0) - L), u, 2 * spb); break;
    case kSeq:
      for (std::size_t j = 0; j < 3; ++j)
        note_pluck(s, ctx, plan_pitch(P, ch.tone(j) + static_cast<std::int64_t>(P.seq_octave) * L),
                   u + 0.5 * spb * static_cast<double>(j), 0);
      break;
    case kGlass: {
      static constexpr double kPans[4] = {-0.75, -0.25, 0.25, 0.75};
      for (std::size_t j = 0; j < 4; ++j)
        note_glass(s, ctx, plan_pitch(P, ch.tone(j) + static_cast<std::int64_t>(P.glass_octave) * L),
                   u + static_cast<double>(j) * 0.25 * spb, kPans[j]);
      break;
    }
    case kMetal:
      note_metal(s, ctx, plan_pitch(P, ch.tone(0)), u, -0.9);
      note_metal(s, ctx, plan_pitch(P, ch.tone(1)), u + 0.5 * spb, 0.9);
      break;
    case kBell:
    case kRevM:
      if (ctx.gains[kBell] > 0) note_bell(s, ctx, plan_pitch(P, P.motif[0] + 2 * L), u, 3, 0.06, 0);
      break;
    default: break;
  }
}

}  // namespace tonewright::genmusic

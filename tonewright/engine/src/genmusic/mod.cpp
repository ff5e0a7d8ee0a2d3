#include "tonewright/engine/src/genmusic/mod.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

#include "tonewright/engine/src/fx/dsp.h"
#include "tonewright/engine/src/genmusic/conv/conv.h"
#include "tonewright/engine/src/genmusic/dsp/compressor.h"
#include "tonewright/engine/src/genmusic/session.h"
#include "tonewright/engine/src/smf/smf.h"

namespace tonewright {

namespace genmusic {
namespace {

constexpr double kNegInf = -std::numeric_limits<double>::infinity();
constexpr std::size_t kNoteEvents = 512, kNoteOffs = 1024;
constexpr std::uint64_t kIdleLimit = 288000;
constexpr double kFxReference = 0.0142, kReverbReference = 0.01;

struct Smoother {
  double value = 0, target = 0, coefficient = 0;
  double step() { return value = (value - target) * coefficient + target; }
};

struct SeaVoice {
  std::uint64_t read_index = 0;
  float pan_left = 0, pan_right = 0;
  double lfo_frequency = 0, start_time = 0, lfo_value = 0;
  GenBiquad filter{BiquadKind::Lowpass};
};

struct PatchNoteEvent {
  double time = 0, duration = 0, frequency = 0;
  float velocity = 0;
  std::uint8_t layer = 0;
};

struct PendingNoteOff {
  std::uint64_t off_sample = 0;
  std::uint8_t layer = 0, note = 0;
};

std::vector<float> noise_table(double sr) {
  std::vector<float> noise(static_cast<std::size_t>(std::floor(3 * sr)));
  std::uint32_t state = 0x0A15E5EAu;
  for (float& v : noise) v = static_cast<float>(2 * mulberry32(state) - 1);
  return noise;
}

double ring_rms(const std::array<float, 1024>& ring) {
  double sum = 0;
  for (float v : ring) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / 1024);
}

float level_db(double rms, double reference) {
  return rms < 1e-7 ? -99.0f : static_cast<float>(20 * std::log10(rms / reference));
}

class GenPlayer final : public GenerativePlayer {
 public:
  explicit GenPlayer(float rate);

  void set_tempo(double bpm) override { fallback_tempo_ = std::clamp(bpm, 20.0, 999.0); }
  void render(float* left, float* right, std::size_t frames) override;
  void apply_settings(const GenSettings& settings) override;
  void audition(std::uint32_t layer) override;
  void set_transport(bool playing, bool tempo_given, double tempo, bool position_given, double beats) override;
  GenStatus status() const override;
  std::unique_ptr<SynthEngine> set_layer_patch(std::size_t layer, std::unique_ptr<SynthEngine> engine) override;

 private:
  GenContext layer_gains() const;
  void start_seed(std::uint32_t seed, bool synced, double position);
  void quantum();
  void stop_current(double time_constant, double stop_after);
  void silence_patches();
  double host_tempo_or_fallback() const { return host_tempo_valid_ ? host_tempo_ : fallback_tempo_; }
  void catch_up(GenSession& s, const GenContext& ctx);
  void patch_layers(const GenContext& ctx);
  void sea_frame_setup();

  double sr_;
  std::array<std::unique_ptr<GenSession>, 2> sessions_;
  int current_ = -1;
  GenConvReverb reverb_;
  AutomationParam sea_gain_;
  struct {
    bool active = false;
    double value = 0, target = 0, coefficient = 0;
  } sea_release_;
  std::array<SeaVoice, 2> sea_voices_;
  double sea_end_time_ = 0;
  bool sea_active_ = false;
  bool host_tempo_valid_ = false, host_position_valid_ = false, host_playing_ = false;
  double host_tempo_ = 0, host_position_ = 0;
  std::array<std::array<float, kQuantum>, kLayers> bus_left_{}, bus_right_{};
  std::array<std::unique_ptr<SynthEngine>, kLayers> patch_slots_;
  std::array<PendingNoteOff, kNoteOffs> note_offs_{};
  std::size_t note_off_count_ = 0;
  std::array<std::uint64_t, kLayers> layer_idle_{};
  std::vector<float> noise_;
  GenCompressor compressor_, limiter_;
  GenSettings settings_;
  double settings_plan_bpm_ = 60;
  GenBiquad master_filter_{BiquadKind::Highpass};
  const GenWavetables* wavetables_;
  std::array<PatchNoteEvent, kNoteEvents> note_events_{};
  std::size_t note_event_count_ = 0;
  double now_ = 0;
  Smoother sea_level_, fx_level_, reverb_send_level_, master_level_;
  std::array<float, kQuantum> out_left_{}, out_right_{};
  std::size_t read_index_ = kQuantum;
  std::array<float, kQuantum> dry_left_{}, dry_right_{}, send_left_{}, send_right_{}, wet_left_{}, wet_right_{},
      fx_ramp_{};
  double fallback_tempo_ = 120;
  double reseed_timer_ = 0, last_audible_time_ = kNegInf;
  std::uint64_t quantum_count_ = 0, schedule_count_ = 0, next_schedule_quantum_ = 0;
  std::uint32_t reseed_rng_ = 0;
  bool daw_was_playing_ = false, playing_ = false, paused_ = false, mix_dirty_ = true;
  bool catching_up_ = false;
  std::array<float, 1024> reverb_ring_{};
  std::size_t reverb_ring_index_ = 0;
};

GenPlayer::GenPlayer(float rate) : sr_(std::max(static_cast<double>(rate), 8000.0)) {
  if (std::isnan(rate)) sr_ = 48000;
  wavetables_ = &gen_wavetables();
  sine_table();
  noise_ = noise_table(sr_);
  for (auto& s : sessions_) s = gen_session_new(sr_);
  reverb_ = conv_reverb_new(sr_, 5000, false);
  conv_reverb_complete(reverb_);
  const float pan_a = 0.97237f, pan_b = 0.23345f;
  sea_voices_[0].pan_left = pan_a;
  sea_voices_[0].pan_right = pan_b;
  sea_voices_[0].lfo_frequency = 1 / 9.3;
  sea_voices_[0].start_time = 0;
  sea_voices_[1].read_index = static_cast<std::uint64_t>(std::floor(1.35 * sr_));
  sea_voices_[1].pan_left = pan_b;
  sea_voices_[1].pan_right = pan_a;
  sea_voices_[1].lfo_frequency = 1 / 11.7;
  sea_voices_[1].start_time = 5.265;
  for (SeaVoice& v : sea_voices_) biquad_set(v.filter, 700, 0.4, sr_);
  biquad_set(master_filter_, 75, 0.6, sr_);
  compressor_ = compressor_new(sr_, -14, 18, 3.5, 0.004, 0.2);
  limiter_ = compressor_new(sr_, -3, 0, 20, 0.0005, 0.1);
  settings_plan_bpm_ = seed_expand(settings_.seed).bpm;
  sea_level_ = {0.4, 0.4, 0};
  fx_level_ = {1.2, 1.2, 0};
  reverb_send_level_ = {0.81, 0.81, 0};
  master_level_ = {0.33, 0.33, 0};
  std::uint32_t n = engine_seed_counter().fetch_add(0x6D2B79F5u);
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() >= 0) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since);
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - secs).count();
    n ^= static_cast<std::uint32_t>(nanos) ^ static_cast<std::uint32_t>(secs.count());
  }
  n ^= n << 13;
  n ^= n >> 17;
  reseed_rng_ = (n << 5) ^ (n & 0xFFFFFFFEu) ^ 0x9E3779B8u;
}

GenContext GenPlayer::layer_gains() const {
  GenContext c;
  c.noise = &noise_;
  c.sample_rate = sr_;
  c.now = now_;
  c.mood = settings_.mood;
  c.wavetables = wavetables_;
  c.light = settings_.light;
  for (std::size_t i = 0; i < kLayers; ++i) {
    double g = settings_.mute[i] ? 0.0 : settings_.mix[i] / 100.0;
    if (patch_slots_[i] && g > 0) g *= 1e-7;
    if (i < 10) c.gains[i] = g;
    else c.reverb_gain = g;
    c.reverb_send[i] = !settings_.norev[i];
  }
  return c;
}

void GenPlayer::silence_patches() {
  for (auto& e : patch_slots_)
    if (e) engine_all_notes_off(*e);
  note_off_count_ = 0;
  note_event_count_ = 0;
  for (auto& s : sessions_) s->pending_count = 0;
}

void GenPlayer::stop_current(double time_constant, double stop_after) {
  GenSession& s = *sessions_[static_cast<std::size_t>(current_)];
  current_ = -1;
  s.current = false;
  s.master_smoothed = true;
  s.master_smoother = {s.last_master_gain, 0, std::exp(-1 / (sr_ * time_constant))};
  s.stop_time = now_ + stop_after;
}

void GenPlayer::catch_up(GenSession& s, const GenContext& ctx) {
  std::uint64_t steps = 0;
  while (s.next_beat_time < now_ && steps < kCatchUpBeatsPerQuantum) {
    gen_session_step(s, ctx);
    ++steps;
  }
  catching_up_ = s.next_beat_time < now_;
}

void GenPlayer::start_seed(std::uint32_t seed, bool synced, double position) {
  if (current_ >= 0) {
    GenSession& cur = *sessions_[static_cast<std::size_t>(current_)];
    if (cur.seed == seed && cur.current && !synced && !paused_) return;
    stop_current(0.8333333333333334, 4.0);
  }
  silence_patches();
  paused_ = false;
  const std::size_t index = sessions_[0]->active && !sessions_[1]->active ? 1 : 0;
  const double spb = settings_.syncTempo
                         ? 60.0 / std::clamp(settings_.tempoRatio * host_tempo_or_fallback(), 5.0, 960.0)
                         : 60.0 / seed_expand(seed).bpm;
  GenSession& s = *sessions_[index];
  s.patch_mask = 0;
  for (std::size_t i = 0; i < kLayers; ++i)
    if (patch_slots_[i]) s.patch_mask |= 1u << i;
  const GenContext ctx = layer_gains();
  if (!synced) {
    gen_session_start(s, ctx, seed, now_, now_ + 0.3, 4.0, true, spb);
    catching_up_ = false;
  } else {
    gen_session_start(s, ctx, seed, now_ - position * spb - 0.3, now_ - position * spb, 0.05, true, spb);
    catch_up(s, ctx);
  }
  current_ = static_cast<int>(index);
  quantum_count_ = schedule_count_ = next_schedule_quantum_ = 0;
}

void GenPlayer::apply_settings(const GenSettings& incoming) {
  GenSettings s = incoming;
  gen_sanitize_settings(s);
  const GenSettings previous = settings_;
  settings_ = s;
  if (s.seed != previous.seed) settings_plan_bpm_ = seed_expand(s.seed).bpm;
  if (s.revMs != previous.revMs) conv_reverb_set_length(reverb_, s.revMs);
  if (s.mix != previous.mix || s.mute != previous.mute || s.norev != previous.norev || s.light != previous.light ||
      s.sea != previous.sea)
    mix_dirty_ = true;
  master_level_.target = s.volume * 0.55;
  master_level_.coefficient = std::exp(-1 / (0.2 * sr_));
  if (s.seed != previous.seed && playing_) start_seed(s.seed, false, 0);
}

void GenPlayer::set_transport(bool playing, bool tempo_given, double tempo, bool position_given, double beats) {
  host_tempo_valid_ = tempo_given && tempo > 1 && std::isfinite(tempo);
  host_position_valid_ = position_given && std::isfinite(beats);
  host_tempo_ = tempo;
  host_position_ = beats;
  host_playing_ = playing;
}

void GenPlayer::audition(std::uint32_t layer) {
  if (current_ < 0 || !playing_) return;
  gen_session_audition(*sessions_[static_cast<std::size_t>(current_)], layer_gains(), layer);
}

std::unique_ptr<SynthEngine> GenPlayer::set_layer_patch(std::size_t layer, std::unique_ptr<SynthEngine> engine) {
  if (layer < kLayers) {
    std::size_t w = 0;
    for (std::size_t i = 0; i < note_off_count_; ++i)
      if (note_offs_[i].layer != layer) note_offs_[w++] = note_offs_[i];
    note_off_count_ = w;
    layer_idle_[layer] = 0;
    std::swap(patch_slots_[layer], engine);
  }
  mix_dirty_ = true;
  for (std::size_t i = 0; i < note_event_count_;) {
    if (note_events_[i].layer == layer) note_events_[i] = note_events_[--note_event_count_];
    else ++i;
  }
  return engine;
}

GenStatus GenPlayer::status() const {
  GenStatus st;
  st.levels.fill(-99.0f);
  if (current_ < 0) {
    const SeedPlan plan = seed_expand(settings_.seed);
    st.seed = settings_.seed;
    st.root = plan.root;
    st.mode = static_cast<std::uint32_t>(plan.mode);
    st.bpm = settings_.syncTempo
                 ? static_cast<float>(std::clamp(settings_.tempoRatio * host_tempo_or_fallback(), 5.0, 960.0))
                 : static_cast<float>(plan.bpm);
    st.playing = playing_;
    st.beat = 0;
    return st;
  }
  const GenSession& s = *sessions_[static_cast<std::size_t>(current_)];
  st.seed = s.seed;
  st.root = s.plan.root;
  st.mode = static_cast<std::uint32_t>(s.plan.mode);
  st.beat = s.beat_index;
  st.bpm = static_cast<float>(60.0 / s.seconds_per_beat);
  st.playing = playing_;
  const auto levels = gen_session_levels(s);
  std::copy(levels.begin(), levels.end(), st.levels.begin());
  st.levels[9] = level_db(ring_rms(s.fx_meter.ring), kFxReference);
  st.levels[10] = level_db(ring_rms(reverb_ring_), kReverbReference);
  return st;
}

void GenPlayer::render(float* left, float* right, std::size_t frames) {
  // Echo lines, allpasses and the click filters ring down into denormals between phrases.
  fx::ScopedFlushDenormals denormals;
  if (read_index_ == kQuantum) {
    const bool on = settings_.on;
    const bool silent = !playing_ && !sessions_[0]->active && !sessions_[1]->active && !sea_active_;
    const bool tail_over = now_ > last_audible_time_ + settings_.revMs / 1000.0 + 0.5;
    const bool wanted = (on && play_request) || (on && settings_.syncDaw && host_playing_);
    if (silent && tail_over && !wanted) {
      now_ += static_cast<double>(frames) / sr_;
      daw_was_playing_ = settings_.syncDaw && host_playing_;
      return;
    }
  }
  for (std::size_t i = 0; i < frames; ++i) {
    if (read_index_ == kQuantum) {
      quantum();
      read_index_ = 0;
    }
    left[i] += out_left_[read_index_];
    right[i] += out_right_[read_index_];
    ++read_index_;
  }
}

void GenPlayer::quantum() {
  // 1. Transport.
  const bool D = host_playing_ && settings_.syncDaw;
  const bool positioned = settings_.syncDaw && host_playing_ && host_position_valid_;
  const double T = host_tempo_or_fallback();
  const double P = !positioned ? 0
                   : settings_.syncTempo ? host_position_ * settings_.tempoRatio
                                         : host_position_ * (settings_plan_bpm_ / T);
  if (!settings_.on) {
    daw_was_playing_ = D;
    if (playing_) {
      playing_ = false;
      if (current_ >= 0) stop_current(2.0 / 3.0, 3.5);
      silence_patches();
      paused_ = false;
    }
  } else if (!play_request && !D) {
    daw_was_playing_ = false;
    if (playing_) {
      playing_ = false;
      if (current_ >= 0) {
        GenSession& s = *sessions_[static_cast<std::size_t>(current_)];
        s.master_smoothed = true;
        s.master_smoother = {s.last_master_gain, 0, std::exp(-1 / (sr_ * (2.0 / 3.0)))};
        s.sends_follow_master = true;
        paused_ = true;
      }
    }
  } else if (D && !daw_was_playing_) {
    daw_was_playing_ = true;
    playing_ = true;
    reseed_timer_ = 0;
    start_seed(settings_.seed, true, P);
  } else {
    daw_was_playing_ = D;
    if (playing_) {
      if (positioned && current_ >= 0 && !catching_up_) {
        const GenSession& s = *sessions_[static_cast<std::size_t>(current_)];
        const double own = static_cast<double>(s.beat_index) - (s.next_beat_time - now_) / s.seconds_per_beat;
        if (std::fabs(own - P) > 0.75) start_seed(settings_.seed, true, P);
      }
    } else {
      playing_ = true;
      GenSession* s = current_ >= 0 ? sessions_[static_cast<std::size_t>(current_)].get() : nullptr;
      if (s && paused_ && s->seed == settings_.seed) {
        s->master_smoothed = false;
        s->sends_follow_master = false;
        param_reset(s->master_gain, s->last_master_gain);
        param_set(s->master_gain, s->last_master_gain, now_);
        param_lin(s->master_gain, 1.0, now_ + 1);
        s->next_beat_time = std::max(s->next_beat_time, now_ + 0.3);
        paused_ = false;
      } else {
        start_seed(settings_.seed, false, 0);
      }
    }
  }

  // 2. Mix update.
  GenContext ctx = layer_gains();
  if (mix_dirty_) {
    mix_dirty_ = false;
    reverb_send_level_.target = ctx.reverb_gain * 1.8;
    sea_level_.target = ctx.gains[8];
    fx_level_.target = ctx.gains[9];
    const double k = std::exp(-1 / (0.03 * sr_));
    reverb_send_level_.coefficient = sea_level_.coefficient = fx_level_.coefficient = k;
    if (current_ >= 0) {
      GenSession& s = *sessions_[static_cast<std::size_t>(current_)];
      gen_session_apply_mix(s, ctx, 0.03);
      gen_drone_retune(s, ctx);
    }
  }

  // 3. The sea, on the wind fader.
  const bool sea_wanted = playing_ && settings_.sea && !settings_.mute[8] && settings_.mix[8] != 0;
  if (sea_wanted) {
    if (!sea_active_ || sea_release_.active) {
      sea_active_ = true;
      sea_release_.active = false;
      param_reset(sea_gain_, 0);
      param_set(sea_gain_, 0, now_);
      param_lin(sea_gain_, 1.0, now_ + 3.5);
      sea_voices_[0].read_index = 0;
      sea_voices_[0].start_time = now_;
      sea_voices_[1].read_index = static_cast<std::uint64_t>(std::floor(1.35 * sr_));
      sea_voices_[1].start_time = now_ + 5.265;
      for (SeaVoice& v : sea_voices_) v.filter.z1_left = v.filter.z2_left = v.filter.z1_right = v.filter.z2_right = 0;
    }
  } else if (sea_active_ && !sea_release_.active) {
    sea_release_.active = true;
    sea_release_.value = param_value_at(sea_gain_, now_);
    sea_release_.target = 0;
    sea_release_.coefficient = std::exp(-1 / sr_);
    sea_end_time_ = now_ + 5;
  }

  // 4. Scheduler, about every 100 ms.
  if (quantum_count_ >= next_schedule_quantum_) {
    if (current_ >= 0 && playing_ && !paused_) {
      GenSession& s = *sessions_[static_cast<std::size_t>(current_)];
      double tempo, look_ahead;
      if (settings_.syncTempo) {
        tempo = std::clamp(settings_.tempoRatio * T, 5.0, 960.0);
        look_ahead = 0.3;
      } else {
        tempo = s.plan.bpm;
        look_ahead = D ? 0.3 : 4.0;
      }
      const double spb = 60.0 / tempo;
      if (std::fabs(spb - s.seconds_per_beat) >= 1e-9) {
        s.seconds_per_beat = spb;
        const double pole = std::exp(-1 / (0.25 * sr_));
        auto retime = [pole](LayerEcho& e, double d1, double d2) {
          e.delay_1_target = d1;
          e.delay_2_target = d2;
          e.delay_1_pole = e.delay_2_pole = pole;
        };
        retime(s.echo_units[0], s.plan.echo_beats * spb * sr_, s.plan.echo_beats * spb * sr_);
        retime(s.echo_units[1], 0.5 * spb * sr_, 0.75 * spb * sr_);
        retime(s.echo_units[2], 0.375 * spb * sr_, 0.375 * spb * sr_);
      }
      const double H = now_ + look_ahead;
      std::uint64_t steps = 0;
      if (positioned && !catching_up_) {
        auto placed = [&] { return (static_cast<double>(s.beat_index) - P) * s.seconds_per_beat + now_; };
        for (s.next_beat_time = placed(); s.next_beat_time < H && steps < kCatchUpBeatsPerQuantum; ++steps) {
          gen_session_step(s, ctx);
          s.next_beat_time = placed();
        }
      } else {
        for (; s.next_beat_time < H && steps < kCatchUpBeatsPerQuantum; ++steps) gen_session_step(s, ctx);
      }
      gen_session_normalize_levels(s, ctx);
    }
    ++schedule_count_;
    next_schedule_quantum_ =
        static_cast<std::uint64_t>(std::llround(static_cast<double>(schedule_count_) * 0.1 * sr_ / 128));
  }
  // A session placed far into a song goes on catching up between passes.
  if (catching_up_ && current_ >= 0) catch_up(*sessions_[static_cast<std::size_t>(current_)], ctx);

  // 5. Count and re-seed.
  ++quantum_count_;
  if (playing_ && settings_.autoMinutes > 0) {
    reseed_timer_ += 128 / sr_;
    if (reseed_timer_ >= settings_.autoMinutes * 60) {
      reseed_timer_ = 0;
      settings_.seed = mulberry32_word(reseed_rng_);
      settings_plan_bpm_ = seed_expand(settings_.seed).bpm;
      start_seed(settings_.seed, false, 0);
    }
  }

  // 6. Sessions.
  for (auto* b : {&dry_left_, &dry_right_, &send_left_, &send_right_, &wet_left_, &wet_right_}) b->fill(0.0f);
  for (float& v : fx_ramp_) v = static_cast<float>(fx_level_.step());
  if (sea_active_ || sessions_[0]->active || sessions_[1]->active) last_audible_time_ = now_;
  ctx = layer_gains();
  for (auto& s : sessions_)
    if (s->active)
      gen_session_render(*s, ctx, now_, fx_ramp_.data(), {dry_left_.data(), dry_right_.data()},
                         {send_left_.data(), send_right_.data()});
  if (current_ >= 0 && !sessions_[static_cast<std::size_t>(current_)]->active) current_ = -1;

  // 7. Patch notes and patch layers.
  patch_layers(ctx);

  // 8. Reverb.
  for (std::size_t i = 0; i < kQuantum; ++i) {
    const auto g = static_cast<float>(reverb_send_level_.step());
    send_left_[i] *= g;
    send_right_[i] *= g;
  }
  conv_reverb_process(reverb_, send_left_.data(), send_right_.data(), wet_left_.data(), wet_right_.data());
  for (std::size_t i = 0; i < kQuantum; ++i) {
    reverb_ring_[reverb_ring_index_] = (wet_left_[i] + wet_right_[i]) / 2;
    reverb_ring_index_ = (reverb_ring_index_ + 1) % reverb_ring_.size();
  }

  // 9. Sea.
  if (sea_active_) {
    for (std::size_t i = 0; i < kQuantum; ++i) {
      const double t = now_ + static_cast<double>(i) / sr_;
      double e;
      if (sea_release_.active) e = sea_release_.value = sea_release_.value * sea_release_.coefficient;
      else e = param_value_at(sea_gain_, t);
      const double l = sea_level_.step();
      for (SeaVoice& v : sea_voices_) {
        if (i % 8 == 0) {
          v.lfo_value = t >= v.start_time
                            ? std::sin(2 * std::numbers::pi * v.lfo_frequency * (t - v.start_time))
                            : 0.0;
          biquad_set(v.filter, std::max(1.0, 700 + 500 * v.lfo_value), 0.4, sr_);
        }
        const double x = noise_[v.read_index % noise_.size()];
        ++v.read_index;
        const double y = biquad_left(v.filter, x);
        const double a = (0.05 + 0.044 * v.lfo_value) * e * l * y;
        dry_left_[i] += static_cast<float>(v.pan_left * a);
        dry_right_[i] += static_cast<float>(v.pan_right * a);
      }
    }
    if (sea_release_.active && now_ >= sea_end_time_) sea_active_ = false;
  }

  // 10. Master chain.
  static const double kTanh11 = 0.8004990217606297;
  for (std::size_t j = 0; j < kQuantum; ++j) {
    const double k = master_level_.step() * 0.42;
    const double L = (wet_left_[j] * 1.6 + dry_left_[j]) * k;
    const double R = (wet_right_[j] * 1.6 + dry_right_[j]) * k;
    const auto fl = static_cast<float>(biquad_left(master_filter_, L));
    const auto fr = static_cast<float>(biquad_right(master_filter_, R));
    const auto c = compressor_process(compressor_, fl, fr);
    const auto m = compressor_process(limiter_, c.first, c.second);
    auto shape = [](float v) {
      const double x = std::clamp(static_cast<double>(v), -1.0, 1.0);
      return static_cast<float>(std::tanh(1.1 * x) * 0.97 / kTanh11);
    };
    out_left_[j] = shape(m.first);
    out_right_[j] = shape(m.second);
  }
  biquad_flush(master_filter_);
  now_ += 128 / sr_;
}

void GenPlayer::patch_layers(const GenContext&) {
  std::uint32_t mask = 0;
  for (std::size_t i = 0; i < kLayers; ++i)
    if (patch_slots_[i]) mask |= 1u << i;
  for (auto& s : sessions_) {
    s->patch_mask = mask;
    for (std::uint64_t i = 0; i < s->pending_count; ++i) {
      if (note_event_count_ >= kNoteEvents) break;
      const GenNoteRecord& r = s->pending_notes[i];
      note_events_[note_event_count_++] = {r.start, r.duration, r.frequency, r.velocity, r.layer};
    }
    s->pending_count = 0;
  }
  if (mask == 0) return;
  const auto now_sample = static_cast<std::uint64_t>(std::floor(now_ * sr_));
  const double horizon = now_ + 128 / sr_;
  for (std::size_t i = 0; i < note_event_count_;) {
    const PatchNoteEvent e = note_events_[i];
    if (e.time >= horizon) {
      ++i;
      continue;
    }
    note_events_[i] = note_events_[--note_event_count_];
    if (!(std::isfinite(e.frequency) && e.frequency > 0)) continue;
    const double key = std::round(69 + 12 * std::log2(e.frequency / 440));
    const double d = std::max(e.duration, 0.05);
    const auto length = static_cast<std::uint64_t>(std::floor(d * sr_));
    if (e.layer > 10 || key < 0 || key > 127 || !patch_slots_[e.layer]) continue;
    const auto note = static_cast<std::uint8_t>(key);
    for (std::size_t k = 0; k < note_off_count_; ++k) {
      if (note_offs_[k].layer == e.layer && note_offs_[k].note == note) {
        note_offs_[k] = note_offs_[--note_off_count_];
        break;
      }
    }
    SynthEngine& engine = *patch_slots_[e.layer];
    engine_note_on(engine, note, std::clamp(e.velocity, 0.05f, 1.0f));
    layer_idle_[e.layer] = 0;
    if (note_off_count_ < kNoteOffs) note_offs_[note_off_count_++] = {now_sample + length + (length == 0 ? 1 : 0), e.layer, note};
    else engine_note_off(engine, note);
  }
  for (std::size_t k = 0; k < note_off_count_;) {
    if (note_offs_[k].off_sample <= now_sample) {
      if (auto& engine = patch_slots_[note_offs_[k].layer]) engine_note_off(*engine, note_offs_[k].note);
      note_offs_[k] = note_offs_[--note_off_count_];
    } else {
      ++k;
    }
  }
  for (std::size_t i = 0; i < kLayers; ++i) {
    bus_left_[i].fill(0.0f);
    bus_right_[i].fill(0.0f);
    if (!patch_slots_[i] || layer_idle_[i] >= kIdleLimit) continue;
    SynthEngine& engine = *patch_slots_[i];
    engine_render(engine, bus_left_[i].data(), bus_right_[i].data(), kQuantum);
    layer_idle_[i] = engine_sounding(engine) ? 0 : layer_idle_[i] + kQuantum;
  }
  for (std::size_t i = 0; i < kLayers; ++i) {
    if (!patch_slots_[i]) continue;
    const double g = (settings_.mute[i] ? 0.0 : settings_.mix[i] / 100.0) * 0.5;
    const double sendg = settings_.norev[i] ? 0.0 : 0.35;
    bool audible = false;
    for (std::size_t j = 0; j < kQuantum; ++j)
      audible = audible || std::fabs(bus_left_[i][j]) > 1e-5f || std::fabs(bus_right_[i][j]) > 1e-5f;
    if (audible) last_audible_time_ = now_;
    for (std::size_t j = 0; j < kQuantum; ++j) {
      dry_left_[j] += static_cast<float>(bus_left_[i][j] * g);
      dry_right_[j] += static_cast<float>(bus_right_[i][j] * g);
      send_left_[j] += static_cast<float>(bus_left_[i][j] * g * sendg);
      send_right_[j] += static_cast<float>(bus_right_[i][j] * g * sendg);
    }
  }
}

}  // namespace

// ---- export --------------------------------------------------------------------

std::vector<std::uint8_t> gen_export_midi_bytes(const GenSettings& in, std::uint32_t seed, double minutes) {
  GenSettings settings = in;
  gen_sanitize_settings(settings);
  const double sr = 48000;
  const std::vector<float> noise = noise_table(sr);
  GenContext ctx;
  ctx.noise = &noise;
  ctx.sample_rate = sr;
  ctx.now = 0;
  ctx.mood = settings.mood;
  ctx.wavetables = &gen_wavetables();
  ctx.light = settings.light;
  for (std::size_t i = 0; i < kLayers; ++i) {
    const double g = settings.mute[i] ? 0.0 : settings.mix[i] / 100.0;
    if (i < 10) ctx.gains[i] = g;
    else ctx.reverb_gain = g;
    ctx.reverb_send[i] = !settings.norev[i];
  }
  const SeedPlan plan = seed_expand(seed);
  const double spb = 60.0 / plan.bpm;
  auto session = gen_session_new(sr);
  session->capturing = true;
  gen_session_start(*session, ctx, seed, 0, 0, 0, true, spb);
  const double D = std::clamp(std::isnan(minutes) ? 0.1 : minutes, 0.1, 60.0) * 60;
  while (session->next_beat_time < D) gen_session_step(*session, ctx);

  using namespace smf;
  std::vector<MidiTrack> tracks;
  MidiTrack conductor = new_track_with_name("Tonewright Generative Music - seed " + std::to_string(seed));
  conductor.push_back(tempo_event(0, static_cast<std::uint32_t>(std::min(std::floor(1e6 * spb), 4294967295.0))));
  conductor.push_back(time_signature_event(0, 4, 2));
  static constexpr std::int8_t kKeys[12] = {0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5};
  static const char* const kNotes[12] = {"C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
  const int p = ((plan.root % 12) + 12) % 12;
  const bool minor = mode_is_minor(plan.mode);
  conductor.push_back(key_signature_event(0, kKeys[(p + (minor ? 3 : 0)) % 12], minor));
  conductor.push_back(marker_event(0, std::string(kNotes[p]) + " " + mode_name(plan.mode)));
  tracks.push_back(std::move(conductor));
  struct Row {
    std::uint8_t layer;
    const char* name;
    std::uint8_t program, pan;
  };
  static constexpr Row kRows[7] = {{0, "Pads", 89, 64},  {1, "Voices", 91, 64}, {2, "Bass", 38, 64},
                                   {4, "Plucks", 45, 52}, {5, "Glass", 98, 76}, {6, "Metal", 14, 40},
                                   {7, "Bells", 10, 88}};
  for (std::uint8_t ch = 0; ch < 7; ++ch) {
    const Row& row = kRows[ch];
    MidiTrack t = new_track_with_name(row.name);
    t.push_back(program_event(0, ch, row.program));
    t.push_back(control_event(0, ch, 10, row.pan));
    bool used = false;
    for (const GenNoteRecord& n : session->capture) {
      if (n.layer != row.layer) continue;
      used = true;
      if (!(std::isfinite(n.frequency) && n.frequency > 0)) continue;
      const double key = std::round(69 + 12 * std::log2(n.frequency / 440));
      if (key < 0 || key > 127) continue;
      const auto start = static_cast<std::uint64_t>(std::llround(std::max(n.start, 0.0) / spb * 480));
      auto length = static_cast<std::uint64_t>(std::llround(std::max(n.duration, 0.0) / spb * 480));
      if (length <= 30) length = 30;
      const auto velocity = static_cast<std::uint32_t>(std::clamp(std::round(n.velocity * 100.0 + 25), 1.0, 127.0));
      push_note(t, start, length, ch, static_cast<std::uint32_t>(key), velocity);
    }
    if (used) tracks.push_back(std::move(t));
  }
  return write_smf(tracks, 480);
}

}  // namespace genmusic

// ---- the shell's interface --------------------------------------------------------

namespace {
float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
}  // namespace

std::unique_ptr<GenerativePlayer> gen_player_new(float sample_rate) {
  return std::make_unique<genmusic::GenPlayer>(sample_rate);
}
void gen_apply_settings(GenerativePlayer& p, const GenSettings& s) { p.apply_settings(s); }
void gen_audition_request(GenerativePlayer& p, std::uint32_t layer) { p.audition(layer); }
std::unique_ptr<SynthEngine> gen_set_layer_patch(GenerativePlayer& p, std::size_t layer, std::unique_ptr<SynthEngine> e) {
  return p.set_layer_patch(layer, std::move(e));
}
void gen_set_transport(GenerativePlayer& p, bool playing, bool tempo_given, double tempo, bool position_given, double beats) {
  p.set_transport(playing, tempo_given, tempo, position_given, beats);
}
GenStatus gen_status(const GenerativePlayer& p) { return p.status(); }

void gen_sanitize_settings(GenSettings& s) {
  s.autoMinutes = std::isfinite(s.autoMinutes) ? std::clamp(s.autoMinutes, 0.0f, 240.0f) : 0.0f;
  s.tempoRatio = std::isfinite(s.tempoRatio) && s.tempoRatio > 0 ? std::clamp(s.tempoRatio, 0.125f, 8.0f) : 0.5f;
  s.volume = std::clamp(finite_or(s.volume, 0.6f), 0.0f, 1.0f);
  s.mood = std::clamp(finite_or(s.mood, 0.0f), 0.0f, 1.0f);
  for (float& m : s.mix) m = std::clamp(finite_or(m, 100.0f), 0.0f, 300.0f);
  s.revMs = std::clamp<std::uint32_t>(s.revMs, 500, 12000);
}

MidiBytes gen_export_midi(const GenSettings& s, std::uint32_t seed, float minutes, float) {
  const std::vector<std::uint8_t> bytes = genmusic::gen_export_midi_bytes(s, seed, minutes);
  return {std::string(bytes.begin(), bytes.end()), {}};
}

}  // namespace tonewright

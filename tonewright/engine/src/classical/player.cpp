#include "tonewright/engine/src/classical/player.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "tonewright/engine/src/classical/composer.h"
#include "tonewright/engine/src/classical/instruments.h"
#include "tonewright/engine/src/classical/orch.h"
#include "tonewright/engine/src/genmusic/conv/conv.h"
#include "tonewright/engine/src/genmusic/dsp/compressor.h"
#include "tonewright/engine/src/patchslot/patch_slots.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace tonewright::classical {
namespace {

constexpr std::size_t kQuantum = 128;
constexpr std::size_t kWindowNotes = 8192;
constexpr std::size_t kQueue = 512;
// Movements a seek or a host position can reach; far beyond any real song.
constexpr std::uint32_t kReachableMovements = 4096;

std::int64_t section_ticks(const MovementPlan& p, std::size_t i) {
  const FormSection& s = p.sections[i];
  return std::int64_t(s.bars + (s.closingBar ? 1 : 0)) * bar_ticks(p);
}
std::int64_t movement_ticks_of(const MovementPlan& p) {
  std::int64_t t = 0;
  for (std::size_t i = 0; i < p.sectionCount; ++i) t += section_ticks(p, i);
  return t;
}
double base_tempo(const MovementPlan& p) { return p.tempo * p.sixteenthsPerBeat / 4.0; }

// Tempo factor of the tempo law at r ticks before the end of a section (the
// closing bar not counted), for a bar of `bar` ticks.
double law_factor(const MovementPlan& p, const FormSection& s, double r, double bar) {
  if (s.ritardando && r > 0 && r < 2 * bar) {
    const double d = s.closingBar ? -0.4 : -0.25, k = p.style == Romantic ? 1.35 : 1.0;
    return 1 + k * d * (1 - r / (2 * bar));
  }
  if (r > 0 && r < bar / 2) return 0.94;
  if (r <= 0) return 0.55;
  return 1;
}

// Seconds to play one section at its nominal place, and the tick reached
// after `seconds` inside it (when `seconds` is shorter than the section).
double section_seconds(const MovementPlan& p, std::size_t i, double upTo, double* reached, double seconds) {
  const FormSection& s = p.sections[i];
  const double bar = double(bar_ticks(p)), len = double(section_ticks(p, i));
  const double closing = s.closingBar ? bar : 0;
  const double rate = base_tempo(p) / 60.0 * 480.0;  // ticks per second at factor 1
  // Pieces of constant factor, then the ritardando ramp in small steps.
  double t = 0, used = 0;
  const double stepTicks = bar / 32;
  while (t < std::min(len, upTo)) {
    const double r = len - t - closing;
    double next;
    if (s.ritardando && r > 0 && r < 2 * bar) next = t + std::min(stepTicks, r);
    else if (r >= 2 * bar && s.ritardando) next = len - closing - 2 * bar;
    else if (r >= bar / 2) next = len - closing - bar / 2;
    else if (r > 0) next = len - closing;
    else next = len;
    if (next <= t) next = std::min(len, t + stepTicks);
    next = std::min(next, std::min(len, upTo));
    const double f = law_factor(p, s, len - (t + next) / 2 - closing, bar);
    const double dt = (next - t) / (rate * f);
    if (reached && used + dt >= seconds) {
      *reached = t + (seconds - used) * rate * f;
      return seconds;
    }
    used += dt;
    t = next;
  }
  if (reached) *reached = -1;
  return used;
}

std::uint32_t fresh_rng() {
  static std::atomic<std::uint32_t> counter{0};
  std::uint32_t x = counter.fetch_add(0x6D2B79F5u);
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now).count();
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() % 1000000000;
  x ^= std::uint32_t(std::uint64_t(secs) ^ std::uint64_t(nanos));
  x ^= x << 13;
  x ^= x >> 17;
  return (x & 0xFFFFFFFEu) ^ (x << 5) ^ 0xC1A551C1u;
}

std::uint32_t mulberry_bits(std::uint32_t& state) {
  state += 0x6D2B79F5u;
  std::uint32_t t = state;
  t = (t ^ (t >> 15)) * (t | 1u);
  t ^= t + (t ^ (t >> 7)) * (t | 61u);
  return t ^ (t >> 14);
}

struct ChordMark {
  std::int32_t tonic = 0;
  std::uint8_t minor = 0;
  std::int64_t tick = 0;
  std::array<char, 10> name{};
};

struct NoteWindow {
  std::vector<ScoreNote> notes;
  std::array<ChordMark, 64> marks{};
  std::size_t markCount = 0;
  std::int64_t start = 0, length = 0, section = -1;
  std::size_t cursor = 0;
  std::int64_t end() const { return start + length; }
  void clear(std::int64_t at) {
    notes.clear();
    markCount = 0;
    start = at;
    length = 0;
    section = -1;
    cursor = 0;
  }
};

struct DelayedEvent {
  std::uint64_t start, length;
  float velocity;
  std::uint8_t slot, note;
};

// A ring of stereo frames sized from the sample rate.
struct FrameRing {
  std::vector<float> data;
  std::size_t mask = 0, write = 0;
  void prepare(std::size_t frames) {
    std::size_t n = 1;
    while (n < frames) n <<= 1;
    data.assign(2 * n, 0.0f);
    mask = n - 1;
  }
  float& at(std::size_t back, int ch) { return data[2 * ((write - back) & mask) + std::size_t(ch)]; }
};

const std::uint8_t kArticulationSlot[8] = {0, 3, 0, 1, 2, 0, 0, 0};

class Player final : public ClassicalPlayer {
 public:
  explicit Player(float hostRate);
  void set_tempo(double bpm) override {
    if (std::isfinite(bpm)) fallback_tempo_ = std::clamp(bpm, 20.0, 999.0);
  }
  void render(float* left, float* right, std::size_t frames) override;
  void apply_settings(const ClsSettings& s) override;
  void seek_accumulate(std::int32_t bars) override { pending_seek_ = std::clamp(pending_seek_ + bars, -64, 64); }
  void set_transport(bool playing, bool tempo_given, double tempo, bool position_given, double beats) override {
    host_playing_ = playing;
    tempo_valid_ = tempo_given && std::isfinite(tempo) && tempo > 1;
    host_tempo_ = tempo_valid_ ? tempo : 0;
    position_valid_ = position_given && std::isfinite(beats);
    position_beats_ = position_valid_ ? beats : 0;
  }
  ClsStatus status() const override;
  std::unique_ptr<SynthEngine> set_section_patch(std::size_t section, std::unique_ptr<SynthEngine> e) override {
    if (section >= kSectionSlots) return e;
    for (std::size_t i = 0; i < queue_.size();)
      if (queue_[i].slot == 100 + section) queue_.swap_remove(i); else ++i;
    return patch_slots_set_section(slots_, section, std::move(e));
  }
  std::unique_ptr<SynthEngine> set_instrument_patch(std::size_t slot, std::unique_ptr<SynthEngine> e) override {
    if (slot >= kInstrumentSlots) return e;
    for (std::size_t i = 0; i < queue_.size();)
      if (queue_[i].slot == slot) queue_.swap_remove(i); else ++i;
    return patch_slots_set_instrument(slots_, slot, std::move(e));
  }
  double tempo() const;

 private:
  void quantum();
  void start_movement(std::uint32_t movement, double tick);
  bool continue_start();
  void fill(NoteWindow& w, std::size_t index, std::int64_t start, double fromTick);
  void advance();
  void dispatch(const ScoreNote& n, double ticksPerSample);
  void sound_path();
  void release_everything();
  PiecePlace locate(double ticks);
  double piece_ticks_before(std::uint32_t movement);
  PiecePlace host_place();
  bool active() const { return settings_.on && (play_request || (settings_.syncDaw && host_playing_)); }
  bool replan_needed() const {
    return settings_.seed != planned_seed_ || style_from_index(settings_.style) != planned_style_ ||
           ensemble_of(settings_.ensemble) != planned_ensemble_;
  }
  static std::uint8_t ensemble_of(std::uint32_t e) { return e == 1 || e == 2 ? std::uint8_t(e) : 0; }
  std::uint32_t draw() { return mulberry_bits(rng_); }

  double sr_;
  bool host_playing_ = false, tempo_valid_ = false, position_valid_ = false;
  double host_tempo_ = 0, position_beats_ = 0;
  genmusic::GenConvReverb hall_;
  std::unique_ptr<Orchestra> orch_;
  PatchSlots slots_;
  FixedList<DelayedEvent, kQueue> queue_;  // slot 0..91 instrument, 100+k section k
  std::unique_ptr<Composer> composer_;
  NoteWindow current_, next_;
  FrameRing early_, farDelay_;
  genmusic::GenCompressor comp_, limiter_;
  MovementPlan plan_;
  ClsSettings settings_;
  std::array<std::uint64_t, kInstruments> last_end_{};
  double position_ = 0;
  std::int64_t movement_ticks_ = 0;
  double fallback_tempo_ = 120, auto_elapsed_ = 0;
  std::uint64_t clock_ = 0;
  float far_lp_[2] = {0, 0};
  std::array<float, 2 * kQuantum> near_{}, far_{}, send_{};
  std::array<float, kQuantum> hall_in_l_{}, hall_in_r_{}, hall_out_l_{}, hall_out_r_{}, out_l_{}, out_r_{};
  float dc_x_[2] = {0, 0}, dc_y_[2] = {0, 0};
  std::size_t read_pos_ = kQuantum;
  double last_activity_ = -INFINITY, clock_seconds_ = 0;
  std::array<float, kSections> peaks_{};
  std::uint32_t planned_seed_ = 2024, rng_ = 0;
  std::uint8_t planned_style_ = 1, planned_ensemble_ = 0;
  std::int32_t pending_seek_ = 0;
  std::uint32_t hall_ms_ = 5100;
  float volume_ = 0.7f, reverb_level_ = 1, master_db_ = -99;
  bool playing_ = false, host_was_running_ = false, auto_pending_ = false, restart_needed_ = true;
  // A movement start composes its earlier sections one per quantum.
  struct Starting {
    bool on = false;
    double tick = 0;
    std::size_t index = 0;
    std::int64_t at = 0;
    int stage = 0;  // 0 earlier sections, 1 current, 2 next
  } starting_;
  // Piece start ticks and seconds of the movements of the planned seed.
  std::vector<double> piece_ticks_, piece_seconds_;
  std::uint32_t piece_known_ = 0;
};

Player::Player(float hostRate)
    : sr_(std::max(double(hostRate), 8000.0)),
      hall_(genmusic::conv_reverb_new(std::max(double(hostRate), 8000.0), 5100, true)) {
  plan_ = plan_movement(2024, Classical, 0);
  composer_ = composer_new(plan_);
  orch_ = orchestra_voices_new(float(sr_));
  genmusic::conv_reverb_complete(hall_);
  // Early reflections reach 55 ms back and the far bus 6 ms at any rate.
  early_.prepare(std::size_t(std::floor(0.055 * sr_)) + 2);
  farDelay_.prepare(std::size_t(std::floor(0.006 * sr_)) + 2);
  comp_ = genmusic::compressor_new(sr_, -18, 10, 2.5, 0.015, 0.3);
  limiter_ = genmusic::compressor_new(sr_, -2, 0, 20, 0.0008, 0.12);
  settings_.mix = {55, 130, 70, 55, 170, 35, 160, 55, 80, 100};
  settings_.seed = 2024;
  settings_.style = 1;
  settings_.volume = 0.7f;
  settings_.hall = 100;
  settings_.reverbOn = true;
  for (std::size_t k = 0; k < kSections; ++k) orch_->section_targets[k] = settings_.mix[k] / 100.0f;
  current_.notes.reserve(kWindowNotes);
  next_.notes.reserve(kWindowNotes);
  piece_ticks_.assign(kReachableMovements + 1, 0.0);
  piece_seconds_.assign(kReachableMovements + 1, 0.0);
  rng_ = fresh_rng();
}

void Player::apply_settings(const ClsSettings& in) {
  ClsSettings s = in;
  cls_sanitize_settings(s);
  settings_ = s;
  bool solo = false;
  for (bool x : s.solo) solo = solo || x;
  for (std::size_t k = 0; k < kSections; ++k)
    orch_->section_targets[k] = solo ? (s.solo[k] ? s.mix[k] / 100.0f : 0.0f) : (s.mute[k] ? 0.0f : s.mix[k] / 100.0f);
}

double Player::tempo() const {
  if (settings_.syncTempo) return std::clamp(double(settings_.tempoRatio) * (tempo_valid_ ? host_tempo_ : fallback_tempo_), 20.0, 400.0);
  const double base = base_tempo(plan_);
  const std::int64_t p = std::int64_t(position_);
  if (current_.section >= 0 && std::uint64_t(current_.section) < plan_.sectionCount && p >= current_.start && p < current_.end()) {
    const FormSection& s = plan_.sections[std::size_t(current_.section)];
    const double bar = double(bar_ticks(plan_));
    const double r = double(current_.end() - p) - (s.closingBar ? bar : 0);
    return base * law_factor(plan_, s, r, bar);
  }
  return base;
}

double tempo_at(const MovementPlan& plan, double tick) {
  double s = 0;
  for (std::size_t i = 0; i < plan.sectionCount; ++i) {
    const double len = double(section_ticks(plan, i));
    if (tick < s + len) {
      const FormSection& f = plan.sections[i];
      const double bar = double(bar_ticks(plan));
      return base_tempo(plan) * law_factor(plan, f, s + len - tick - (f.closingBar ? bar : 0), bar);
    }
    s += len;
  }
  return base_tempo(plan);
}

PiecePlace place_after(std::uint32_t seed, std::uint8_t style, double seconds) {
  PiecePlace out;
  double left = std::max(seconds, 0.0);
  for (std::uint32_t k = 0; k < kReachableMovements; ++k) {
    const MovementPlan p = plan_movement(seed, style, k);
    double tick = 0;
    for (std::size_t i = 0; i < p.sectionCount; ++i) {
      double reached = -1;
      const double used = section_seconds(p, i, 1e300, &reached, left);
      if (reached >= 0) return PiecePlace{k, tick + reached};
      left -= used;
      tick += double(section_ticks(p, i));
    }
    const double gap = 2.0 * double(bar_ticks(p)) / (base_tempo(p) / 60.0 * 480.0);
    if (left < gap) return PiecePlace{k, tick + left * base_tempo(p) / 60.0 * 480.0};
    left -= gap;
    out = PiecePlace{k, tick + 2.0 * double(bar_ticks(p))};
  }
  return out;
}

double Player::piece_ticks_before(std::uint32_t movement) {
  movement = std::min(movement, kReachableMovements);
  while (piece_known_ < movement) {
    const MovementPlan p = plan_movement(planned_seed_, planned_style_, piece_known_);
    double secs = 0;
    for (std::size_t i = 0; i < p.sectionCount; ++i) secs += section_seconds(p, i, 1e300, nullptr, 0);
    secs += 2.0 * double(bar_ticks(p)) / (base_tempo(p) / 60.0 * 480.0);
    piece_ticks_[piece_known_ + 1] = piece_ticks_[piece_known_] + double(movement_ticks_of(p) + 2 * bar_ticks(p));
    piece_seconds_[piece_known_ + 1] = piece_seconds_[piece_known_] + secs;
    ++piece_known_;
  }
  return piece_ticks_[movement];
}

PiecePlace Player::locate(double T) {
  T = std::max(T, 0.0);
  // Movement starts are remembered, so a far position costs one plan a movement once.
  std::uint32_t k = 0;
  while (k + 1 < kReachableMovements && piece_ticks_before(k + 1) <= T) ++k;
  const double rest = T - piece_ticks_before(k);
  return PiecePlace{k, rest};
}

PiecePlace Player::host_place() {
  const double H = tempo_valid_ ? host_tempo_ : fallback_tempo_;
  if (settings_.syncTempo) return locate(std::max(position_beats_ * settings_.tempoRatio * 480.0, 0.0));
  // The host's seconds, placed with the tempo the player really plays.
  const double seconds = std::max(position_beats_ * 60.0 / H, 0.0);
  piece_ticks_before(0);
  std::uint32_t k = 0;
  while (k + 1 < kReachableMovements && (piece_ticks_before(k + 1), piece_seconds_[k + 1] <= seconds)) ++k;
  const MovementPlan p = plan_movement(planned_seed_, planned_style_, k);
  double left = seconds - piece_seconds_[k], tick = 0;
  for (std::size_t i = 0; i < p.sectionCount; ++i) {
    double reached = -1;
    const double used = section_seconds(p, i, 1e300, &reached, left);
    if (reached >= 0) return PiecePlace{k, tick + reached};
    left -= used;
    tick += double(section_ticks(p, i));
  }
  return PiecePlace{k, tick + left * base_tempo(p) / 60.0 * 480.0};
}

void Player::release_everything() {
  orch_release_all(*orch_);
  for (PatchSlot& s : slots_.instruments)
    if (s.engine) engine_all_notes_off(*s.engine);
  for (PatchSlot& s : slots_.sections)
    if (s.engine) engine_all_notes_off(*s.engine);
  slots_.instrument_held.clear();
  slots_.section_held.clear();
  queue_.clear();
}

void Player::fill(NoteWindow& w, std::size_t index, std::int64_t start, double fromTick) {
  compose_section(*composer_, index, start);
  w.notes.clear();
  const std::size_t n = std::min(composer_->notes.size(), kWindowNotes);
  w.notes.insert(w.notes.end(), composer_->notes.begin(), composer_->notes.begin() + std::ptrdiff_t(n));
  w.markCount = std::min<std::size_t>(composer_->chordCount, 64);
  for (std::size_t i = 0; i < w.markCount; ++i) {
    const ChordEvent& e = composer_->chords[i];
    w.marks[i] = ChordMark{e.tonic, e.minor, start + e.start, e.chord.name};
  }
  w.start = start;
  w.length = composer_->sectionLength;
  w.section = std::int64_t(index);
  w.cursor = 0;
  while (w.cursor < w.notes.size() && double(w.notes[w.cursor].start) < fromTick) ++w.cursor;
}

void Player::start_movement(std::uint32_t movement, double tick) {
  planned_seed_ = settings_.seed;
  planned_style_ = std::uint8_t(style_from_index(settings_.style));
  planned_ensemble_ = ensemble_of(settings_.ensemble);
  plan_ = plan_movement(planned_seed_, planned_style_, movement);
  plan_.ensemble = planned_ensemble_;
  composer_reset(*composer_, plan_);
  orch_->baroque_seating = planned_style_ == Baroque ? 1 : 0;
  orch_->stage_width = planned_style_ == Baroque ? 0.75f : 1.0f;
  movement_ticks_ = movement_ticks_of(plan_);
  position_ = tick;
  current_.clear(0);
  next_.clear(0);
  starting_ = Starting{true, tick, 0, 0, 0};
  continue_start();
}

// One section of a movement start per quantum, so a seek or a relocation never
// composes a whole movement inside one block. True once ready to play.
bool Player::continue_start() {
  if (!starting_.on) return true;
  Starting& st = starting_;
  const std::size_t count = std::size_t(plan_.sectionCount);
  if (st.stage == 0) {
    if (st.index + 1 < count && st.tick >= double(st.at + section_ticks(plan_, st.index))) {
      compose_section(*composer_, st.index, st.at);
      st.at += composer_->sectionLength;
      st.index += 1;
      return false;
    }
    fill(current_, st.index, st.at, st.tick);
    st.stage = 1;
    return false;
  }
  if (std::size_t(current_.section) + 1 < count) fill(next_, std::size_t(current_.section) + 1, current_.end(), 0);
  else next_.clear(current_.end());
  st.on = false;
  return true;
}

void Player::dispatch(const ScoreNote& n, double k) {
  const std::uint64_t now = clock_;
  const double sr = sr_;
  const std::uint64_t D = std::uint64_t(std::max(double(n.duration) / k, 1.0));
  std::uint64_t L;
  switch (n.articulation) {
    case Legato: L = D + std::uint64_t(0.03 * sr); break;
    case Short: L = D / 2; break;
    case Pizzicato: L = D; break;
    default: L = std::uint64_t(double(D) * 0.94); break;
  }
  const int inst = n.instrument % kInstruments;
  if (inst == Cymbals) L = std::max<std::uint64_t>(L, std::uint64_t(2.5 * sr));
  const std::uint64_t W = std::uint64_t(0.06 * sr);
  bool legato = false;
  if (n.melodyFlag == 1) {
    std::uint64_t& E = last_end_[std::size_t(inst)];
    legato = n.articulation == Legato && E + W >= now && E <= now + W;
    E = now + D;
  }
  const float j = float((double(draw()) / 4294967296.0 - 0.5) * 0.05);
  int pitch = n.pitch;
  if (pitch <= 0 && inst == GranCassa) pitch = 36;
  if (pitch <= 0 && inst == Cymbals) pitch = 49;
  const int section = instrument_section(std::size_t(inst));
  if (slots_.sections[std::size_t(section)].engine) {
    const float v = std::clamp((n.velocity + j) * 0.7f + 0.3f, 0.05f, 1.0f);
    cls_section_slot_note_on(slots_, std::size_t(section), std::uint32_t(std::max(pitch, 0)), v, now, L);
    return;
  }
  std::size_t slot = std::size_t(inst) * 4 + kArticulationSlot[n.articulation < 8 ? n.articulation : 0];
  if (!slots_.instruments[slot].engine) slot = std::size_t(inst) * 4;
  if (slots_.instruments[slot].engine) {
    const std::uint32_t key = std::uint32_t(std::max(pitch, 0));
    if (n.articulation != Trill && n.articulation != Roll) {
      const float v1 = std::clamp((n.velocity + j) * 0.75f + 0.25f, 0.05f, 1.0f);
      const float v2 = std::clamp((n.endVelocity + j) * 0.75f + 0.25f, 0.05f, 1.0f);
      cls_instrument_slot_note_on(slots_, slot, key, v1, v2, now, L);
      return;
    }
    const std::uint64_t P = std::uint64_t(sr * (n.articulation == Trill ? 0.077 : 0.062));
    const std::uint64_t p1 = std::max<std::uint64_t>(P, 1);
    const std::uint64_t count = L < p1 ? 1 : std::min<std::uint64_t>(L / p1, 64);
    const std::uint64_t pieceLen = n.articulation == Trill ? P : 3 * P;
    const float v0 = std::clamp((n.velocity + j) * 0.75f + 0.25f, 0.05f, 1.0f);
    cls_instrument_slot_note_on(slots_, slot, key, v0, v0, now, pieceLen);
    for (std::uint64_t k2 = 1; k2 < count; ++k2) {
      const std::uint32_t note = key + (n.articulation == Trill && (k2 & 1) ? 2 : 0);
      if (note >= 128 || queue_.size() >= kQueue) continue;
      const float vk = std::clamp((n.velocity + (n.endVelocity - n.velocity) * float(k2) / float(count) + j) * 0.75f + 0.25f,
                                  0.05f, 1.0f);
      queue_.push(DelayedEvent{now + k2 * P, pieceLen, vk, std::uint8_t(slot), std::uint8_t(note)});
    }
    return;
  }
  OrchestraNote on;
  on.duration = L;
  on.pitch = n.pitch;
  on.velocity = n.velocity + j;
  on.endVelocity = n.endVelocity + j;
  on.instrument = std::uint8_t(inst);
  on.articulation = n.articulation;
  on.legato = legato ? 1 : 0;
  if (plan_.style == Baroque && (inst == VnI || inst == VnII || inst == Vc) && current_.section >= 0 &&
      std::uint64_t(current_.section) < plan_.sectionCount) {
    const FormSection& s = plan_.sections[std::size_t(current_.section)];
    on.singlePlayer = (s.kind == Period || s.kind == Sequence || s.kind == ModulatingEpisode) && s.texture == 3;
  }
  orch_note_on(*orch_, on);
}

void Player::advance() {
  if (!continue_start()) return;
  const double q = tempo();
  const double k = q / 60.0 * 480.0 / sr_;
  const double end = position_ + double(kQuantum) * k;
  while (true) {
    while (current_.cursor < current_.notes.size() && double(current_.notes[current_.cursor].start) < end)
      dispatch(current_.notes[current_.cursor++], k);
    if (end >= double(current_.end()) && next_.section != -1 && next_.length > 0) {
      std::swap(current_, next_);
      if (std::uint64_t(current_.section) + 1 < plan_.sectionCount && !auto_pending_)
        fill(next_, std::size_t(current_.section) + 1, current_.end(), 0);
      else
        next_.clear(current_.end());
      continue;
    }
    break;
  }
  position_ = end;
  if (next_.section == -1 && std::int64_t(position_) >= current_.end()) {
    const double bar = double(bar_ticks(plan_));
    if (auto_pending_) {
      if (position_ >= double(current_.end()) + bar) {
        auto_pending_ = false;
        start_movement(0, 0);
      }
    } else if (position_ >= double(current_.end()) + 2 * bar) {
      start_movement(std::min(plan_.movement + 1, kReachableMovements - 1), 0);
    }
  }
  if (settings_.autoMinutes > 0 && !auto_pending_) {
    auto_elapsed_ += double(kQuantum) / sr_;
    if (auto_elapsed_ >= double(settings_.autoMinutes) * 60) {
      auto_elapsed_ = 0;
      settings_.seed = draw();
      auto_pending_ = true;
      next_.clear(current_.end());
    }
  }
}

void Player::quantum() {
  const float r = std::clamp(settings_.hall, 0.0f, 200.0f);
  const std::uint32_t target = std::uint32_t(std::lround(r / 200.0f * 7800.0f + 1200.0f));
  if (std::abs(std::int64_t(target) - std::int64_t(hall_ms_)) >= 251) {
    hall_ms_ = target;
    genmusic::conv_reverb_set_length(hall_, std::clamp(double(target), 500.0, 12000.0));
  }
  const bool hostRun = settings_.syncDaw && host_playing_;
  const bool act = active();
  const bool hostStarted = hostRun && !host_was_running_;
  host_was_running_ = hostRun;
  bool skipTransport = false;
  if (pending_seek_ != 0) {
    const std::int32_t bars = pending_seek_;
    pending_seek_ = 0;
    const double T = piece_ticks_before(plan_.movement) + position_ + double(bars) * double(bar_ticks(plan_));
    const PiecePlace at = locate(std::max(T, 0.0));
    release_everything();
    start_movement(at.movement, at.tick);
    restart_needed_ = false;
    skipTransport = playing_;
  }
  if (!skipTransport) {
    const bool hostPlace = settings_.syncDaw && host_playing_ && position_valid_;
    if (act && hostStarted) {
      if (replan_needed()) planned_seed_ = settings_.seed, planned_style_ = std::uint8_t(style_from_index(settings_.style)),
                           piece_known_ = 0;
      const PiecePlace at = hostPlace ? host_place() : PiecePlace{};
      release_everything();
      start_movement(at.movement, at.tick);
      playing_ = true;
      restart_needed_ = false;
      auto_elapsed_ = 0;
    } else if (act && !playing_) {
      playing_ = true;
      if (restart_needed_ || replan_needed() || (current_.notes.empty() && !starting_.on)) {
        restart_needed_ = false;
        start_movement(0, 0);
      }
    } else if (act && playing_ && replan_needed() && !auto_pending_) {
      release_everything();
      start_movement(0, 0);
    } else if (act && playing_ && hostPlace && !starting_.on) {
      const PiecePlace at = host_place();
      if (!(at.movement == plan_.movement && std::fabs(position_ - at.tick) < 481)) {
        release_everything();
        start_movement(at.movement, at.tick);
      }
    } else if (!act && playing_) {
      playing_ = false;
      restart_needed_ = false;
      release_everything();
    }
  }
  if (playing_) advance();
  else continue_start();
  sound_path();
}

void Player::sound_path() {
  std::fill(near_.begin(), near_.end(), 0.0f);
  std::fill(far_.begin(), far_.end(), 0.0f);
  std::fill(send_.begin(), send_.end(), 0.0f);
  if (orch_->sounding()) {
    last_activity_ = clock_seconds_;
    orch_render(*orch_, near_.data(), far_.data(), send_.data(), kQuantum);
  }
  for (std::size_t k = 0; k < kSections; ++k) {
    peaks_[k] = std::max(orch_->section_meters[k], peaks_[k] * 0.8f);
    orch_->section_meters[k] *= 0.8f;
  }
  const std::uint64_t now = clock_;
  bool anySlot = false;
  for (const PatchSlot& s : slots_.sections) anySlot = anySlot || s.engine != nullptr;
  for (const PatchSlot& s : slots_.instruments) anySlot = anySlot || s.engine != nullptr;
  if (anySlot && (playing_ || clock_seconds_ < last_activity_ + 8)) {
    for (std::size_t i = 0; i < queue_.size();) {
      if (queue_[i].start <= now) {
        const DelayedEvent e = queue_[i];
        queue_.swap_remove(i);
        if (e.slot >= 100) cls_section_slot_note_on(slots_, e.slot - 100u, e.note, e.velocity, now, e.length);
        else cls_instrument_slot_note_on(slots_, e.slot, e.note, e.velocity, e.velocity, now, e.length);
      } else {
        ++i;
      }
    }
    patch_slots_render(slots_, now, kQuantum);
    auto audible = [](const PatchSlot& s) {
      for (std::size_t i = 0; i < kQuantum; ++i)
        if (std::fabs(s.left[i]) > 0.00001f || std::fabs(s.right[i]) > 0.00001f) return true;
      return false;
    };
    for (std::size_t k = 0; k < kSections; ++k) {
      const PatchSlot& s = slots_.sections[k];
      if (!s.engine) continue;
      const float g = orch_->section_targets[k] * 0.8f;
      if (audible(s)) last_activity_ = clock_seconds_;
      float peak = 0;
      for (std::size_t i = 0; i < kQuantum; ++i) {
        const float l = g * s.left[i], r = g * s.right[i];
        near_[2 * i] += l, near_[2 * i + 1] += r;
        send_[2 * i] += 0.3f * l, send_[2 * i + 1] += 0.3f * r;
        peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
      }
      peaks_[k] = std::max(peaks_[k], peak);
    }
    const float w = orch_->stage_width;
    for (std::size_t inst = 0; inst < kInstruments; ++inst) {
      const SeatInfo& seat = SEATING[inst];
      const double pan = inst == Cymbals ? 0.28 * w
                                         : std::clamp(double(orch_->baroque_seating ? seat.baroquePan : seat.concertPan) * w, -0.8, 0.8);
      const double a = (pan + 1) * M_PI / 4;
      const float gl = float(std::cos(a) * M_SQRT2), gr = float(std::sin(a) * M_SQRT2);
      const int section = instrument_section(inst);
      const float level = float(std::pow(10.0, seat.trimDb / 20.0)) * orch_->section_targets[std::size_t(section)] * 0.5f;
      const float sendGain = seat.depth * 0.42f + 0.16f;
      float* bus = seat.depth >= 0.5f ? far_.data() : near_.data();
      for (std::size_t slot = inst * 4; slot < inst * 4 + 4; ++slot) {
        const PatchSlot& s = slots_.instruments[slot];
        if (!s.engine) continue;
        if (audible(s)) last_activity_ = clock_seconds_;
        float peak = 0;
        for (std::size_t i = 0; i < kQuantum; ++i) {
          float l = s.left[i], r = s.right[i];
          if (inst == Cymbals) l = r = 0.5f * (l + r);
          l *= gl * level;
          r *= gr * level;
          bus[2 * i] += l, bus[2 * i + 1] += r;
          send_[2 * i] += l * sendGain, send_[2 * i + 1] += r * sendGain;
          peak = std::max(peak, std::max(std::fabs(l), std::fabs(r)));
        }
        peaks_[std::size_t(section)] = std::max(peaks_[std::size_t(section)], peak);
      }
    }
  }
  // Far bus: a short delay and a gentle low-pass for distance.
  const std::size_t d = std::size_t(std::floor(0.006 * sr_));
  const float c = float(1 - std::exp(-2 * M_PI * 6500 / sr_));
  for (std::size_t i = 0; i < kQuantum; ++i) {
    farDelay_.at(0, 0) = far_[2 * i];
    farDelay_.at(0, 1) = far_[2 * i + 1];
    for (int ch = 0; ch < 2; ++ch) {
      const float x = farDelay_.at(d, ch);
      far_lp_[ch] += c * (x - far_lp_[ch]);
      far_[2 * i + std::size_t(ch)] = far_lp_[ch];
    }
    farDelay_.write = (farDelay_.write + 1) & farDelay_.mask;
  }
  static const float kTapT[10] = {0.0079f, 0.0113f, 0.0157f, 0.0191f, 0.0236f, 0.0293f, 0.0348f, 0.0412f, 0.0475f, 0.055f};
  static const float kTapG[10] = {0.42f, 0.38f, 0.33f, 0.30f, 0.26f, 0.22f, 0.20f, 0.16f, 0.13f, 0.11f};
  std::size_t taps[10];
  for (int t = 0; t < 10; ++t) taps[t] = std::size_t(std::floor(float(sr_) * kTapT[t]));
  const float reverbTarget = settings_.reverbOn ? settings_.hall / 100.0f : 0.0f;
  for (std::size_t i = 0; i < kQuantum; ++i) {
    early_.at(0, 0) = near_[2 * i] * 0.3f + far_[2 * i] * 0.55f;
    early_.at(0, 1) = near_[2 * i + 1] * 0.3f + far_[2 * i + 1] * 0.55f;
    float rl = 0, rr = 0;
    for (int t = 0; t < 10; ++t) {
      const int a = t % 2 == 0 ? 0 : 1;  // taps 1, 3, 5 ... feed the left from the left
      rl += early_.at(taps[t], a) * kTapG[t];
      rr += early_.at(taps[t], 1 - a) * kTapG[t];
    }
    early_.write = (early_.write + 1) & early_.mask;
    reverb_level_ += (reverbTarget - reverb_level_) * 0.001f;
    hall_in_l_[i] = reverb_level_ * (rl * 0.4f + send_[2 * i]);
    hall_in_r_[i] = reverb_level_ * (rr * 0.4f + send_[2 * i + 1]);
    near_[2 * i] += rl * 0.55f + far_[2 * i];
    near_[2 * i + 1] += rr * 0.55f + far_[2 * i + 1];
  }
  genmusic::conv_reverb_process(hall_, hall_in_l_.data(), hall_in_r_.data(), hall_out_l_.data(), hall_out_r_.data());
  float P = 0;
  for (std::size_t i = 0; i < kQuantum; ++i) {
    volume_ += (settings_.volume - volume_) * 0.002f;
    const float mid = 0.5f * (hall_out_l_[i] + hall_out_r_[i]), side = 0.5f * (hall_out_l_[i] - hall_out_r_[i]) * 1.5f;
    const float x[2] = {(mid + side) * 3.2f + near_[2 * i], (mid - side) * 3.2f + near_[2 * i + 1]};
    float y[2];
    for (int ch = 0; ch < 2; ++ch) {
      y[ch] = (x[ch] + dc_y_[ch] - dc_x_[ch]) * 0.9965f;
      dc_x_[ch] = x[ch];
      dc_y_[ch] = y[ch];
    }
    auto [cl, cr] = genmusic::compressor_process(comp_, 0.9f * y[0], 0.9f * y[1]);
    auto [ll, lr] = genmusic::compressor_process(limiter_, cl, cr);
    const float G = volume_ * volume_ * 1.4f;
    const float norm = 0.97f / 0.8004990217606297f;
    out_l_[i] = std::tanh(std::clamp(ll * G, -1.0f, 1.0f) * 1.1f) * norm;
    out_r_[i] = std::tanh(std::clamp(lr * G, -1.0f, 1.0f) * 1.1f) * norm;
    if (!std::isfinite(out_l_[i])) out_l_[i] = 0;
    if (!std::isfinite(out_r_[i])) out_r_[i] = 0;
    P = std::max(P, std::max(std::fabs(out_l_[i]), std::fabs(out_r_[i])));
  }
  const float db = P > 0.00001f ? 20 * std::log10(P) : -99.0f;
  master_db_ = std::max(db, master_db_ - 0.4f);
  clock_ += kQuantum;
  clock_seconds_ += double(kQuantum) / sr_;
  read_pos_ = 0;
}

void Player::render(float* left, float* right, std::size_t frames) {
#if defined(__x86_64__) || defined(__i386__)
  const unsigned csr = _mm_getcsr();
  _mm_setcsr(csr | 0x8040);  // flush denormals to zero while rendering
#endif
  const bool aboutToStart = settings_.on && (play_request || (settings_.syncDaw && host_playing_));
  const bool idle = !playing_ && !orch_->sounding() && clock_seconds_ > last_activity_ + 9.5 && read_pos_ == kQuantum &&
                    !aboutToStart && pending_seek_ == 0;
  if (idle) {
    clock_seconds_ += double(frames) / sr_;
    host_was_running_ = settings_.syncDaw && host_playing_;
  } else {
    for (std::size_t i = 0; i < frames; ++i) {
      if (read_pos_ == kQuantum) quantum();
      left[i] += out_l_[read_pos_];
      right[i] += out_r_[read_pos_];
      ++read_pos_;
    }
  }
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(csr);
#endif
}

ClsStatus Player::status() const {
  ClsStatus st;
  st.published = true;
  const std::int64_t p = std::max<std::int64_t>(std::int64_t(position_), 0);
  st.tonic = std::int32_t(plan_.tonic);
  st.minor = plan_.minor;
  st.localTonic = st.tonic;
  st.localMinor = st.minor;
  const ChordMark* mark = nullptr;
  for (const NoteWindow* w : {&current_, &next_})
    for (std::size_t i = 0; i < w->markCount; ++i)
      if (w->marks[i].tick <= p) mark = &w->marks[i];
  if (mark) {
    st.localTonic = mark->tonic;
    st.localMinor = mark->minor != 0;
    st.chord = mark->name;
  }
  st.tick = p;
  st.levels = peaks_;
  st.seed = playing_ ? planned_seed_ : settings_.seed;
  st.style = playing_ ? std::uint32_t(planned_style_) : std::uint32_t(style_from_index(settings_.style));
  st.ensemble = playing_ ? planned_ensemble_ : ensemble_of(settings_.ensemble);
  st.kindIndex = std::uint32_t(plan_.kindIndex);
  st.movement = plan_.movement;
  st.section = current_.section >= 0 && std::uint64_t(current_.section) < plan_.sectionCount
                   ? plan_.sections[std::size_t(current_.section)].formLabel
                   : 0;
  const std::int64_t bar = bar_ticks(plan_);
  st.bar = std::uint32_t(p / bar + 1);
  st.bars = std::uint32_t(movement_ticks_ / bar);
  st.bpm = float(tempo() / (plan_.sixteenthsPerBeat / 4.0));
  st.level = master_db_;
  st.playing = playing_;
  return st;
}

}  // namespace

std::unique_ptr<ClassicalPlayer> make_player(float sample_rate) { return std::make_unique<Player>(sample_rate); }
double planned_tempo(const MovementPlan& plan, double tick) { return tempo_at(plan, tick); }
PiecePlace place_after_seconds(std::uint32_t seed, std::uint8_t style, double seconds) {
  return place_after(seed, style, seconds);
}

}  // namespace tonewright::classical

namespace tonewright {

void cls_sanitize_settings(ClsSettings& s) {
  auto finite_or = [](float v, float fallback) { return std::isfinite(v) ? v : fallback; };
  ClsSettings d;
  s.autoMinutes = std::clamp(finite_or(s.autoMinutes, d.autoMinutes), 0.0f, 240.0f);
  s.tempoRatio = std::clamp(finite_or(s.tempoRatio, d.tempoRatio), 0.25f, 4.0f);
  s.volume = std::clamp(finite_or(s.volume, d.volume), 0.0f, 1.0f);
  for (float& m : s.mix) m = std::clamp(finite_or(m, 100.0f), 0.0f, 200.0f);
  s.hall = std::clamp(finite_or(s.hall, d.hall), 0.0f, 200.0f);
  s.style = std::min<std::uint32_t>(s.style, 3);
}

}  // namespace tonewright

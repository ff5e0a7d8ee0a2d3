// The UI link: what the panel and the audio thread exchange without waiting
// for a rebuild. Live playing from the panel travels to the audio thread as a
// bounded queue of events; meters, the oscilloscope ring and the sequencer's
// step notes travel back; a user cabinet response waits in a slot. The audio
// side only tries its locks, and every panel-side holder only copies.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace tonewright {

struct Stack;

struct UiEvent {
  enum Kind : std::uint8_t { NoteOn = 0, NoteOff, Aftertouch, PitchBend, Cc, AllNotesOff, SeqTransport, FinalGain };
  std::uint8_t kind = NoteOn;
  std::uint8_t a = 0;  // note, controller number or play flag
  std::uint8_t b = 0;  // controller value (Cc)
  float value = 0;     // velocity, pressure, bend or gain
};

struct UiMeters {
  std::array<float, 10> osc_levels{};
  std::array<float, 32> voice_levels{};
  std::uint32_t voices_shown = 0;
  float peak_left = 0, peak_right = 0;
};

struct CabinetResponse {
  std::vector<float> samples;
  float sample_rate = 48000;
};

class UiLink {
 public:
  static constexpr std::size_t kQueue = 512;
  static constexpr std::size_t kScopeFrames = 8192;

  UiLink();

  // Panel side.
  void push_ui_event(const UiEvent& e);
  UiMeters meters();
  // The ring in time order and its frame counter; nothing when `since` equals the counter.
  struct Scope {
    std::vector<float> samples;
    std::uint64_t frames = 0;
  };
  Scope audio_scope(std::optional<std::uint64_t> since);
  std::array<std::uint8_t, 8> step_notes() const;
  // Replaces the waiting response (the old one is freed here, on the panel side).
  void load_amp_ir(CabinetResponse response);
  std::uint32_t sample_rate() const { return sample_rate_.load(std::memory_order_relaxed); }
  void set_sample_rate(float rate);

  // Audio side.
  void apply_ui_changes(Stack& stack);
  // Hands every queued event to `apply` in order and empties the queue (its
  // room kept); false, with nothing taken, while the panel holds the lock.
  template <class Apply>
  bool drain_events(Apply&& apply) {
    std::unique_lock lock(events_lock_, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    for (const UiEvent& e : events_) apply(e);
    events_.clear();
    return true;
  }
  // Panel side, for commands that must hold the queue across several steps.
  std::unique_lock<std::mutex> hold_events() { return std::unique_lock(events_lock_); }
  // After a piece is rendered; `right` may be null for a one-channel output.
  void publish_ui_link(Stack& stack, const float* left, const float* right, std::size_t n);
  // Applies the waiting cabinet response when its generation differs from
  // `applied`, which is updated unless the slot was busy.
  void apply_cabinet(Stack& stack, std::uint32_t& applied);
  std::uint32_t cabinet_generation() const { return cabinet_generation_.load(std::memory_order_acquire); }

 private:
  std::mutex events_lock_;
  std::vector<UiEvent> events_;
  std::mutex scope_lock_;
  std::vector<float> scope_;
  std::atomic<std::uint64_t> scope_counter_{0};
  std::mutex meters_lock_;
  UiMeters meters_;
  std::atomic<std::uint64_t> step_notes_{~std::uint64_t{0}};
  std::mutex cabinet_lock_;
  std::optional<CabinetResponse> cabinet_;
  std::atomic<std::uint32_t> cabinet_generation_{0};
  std::atomic<std::uint32_t> sample_rate_{48000};
};

// The ring's frames in time order (oldest first), each as left then right.
std::vector<float> ui_link_scope(const std::vector<float>& ring, std::uint64_t counter);

// set_mod_wheel's controller value: clamp(value, 0, 1) x 127, halves away from zero.
std::uint8_t mod_wheel_value(float value);

}  // namespace tonewright

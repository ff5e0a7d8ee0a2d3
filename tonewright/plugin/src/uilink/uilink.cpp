#include "tonewright/plugin/src/uilink/uilink.h"

#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/stack/stack.h"

namespace tonewright {

namespace {
float clampf(float v, float lo, float hi) { return std::isnan(v) ? lo : std::min(std::max(v, lo), hi); }
}  // namespace

UiLink::UiLink() : scope_(2 * kScopeFrames, 0.0f) { events_.reserve(kQueue); }

void UiLink::push_ui_event(const UiEvent& e) {
  std::lock_guard lock(events_lock_);
  if (events_.size() < kQueue) {
    events_.push_back(e);
  } else if (e.kind == UiEvent::AllNotesOff) {
    // A flooded queue still ends in silence.
    events_.clear();
    events_.push_back(e);
  }
}

void UiLink::apply_ui_changes(Stack& stack) {
  // All clamping happens here, not when the event is queued.
  drain_events([&stack](const UiEvent& e) {
    switch (e.kind) {
      case UiEvent::NoteOn: stack_note_on(stack, e.a, clampf(e.value, 0, 1)); break;
      case UiEvent::NoteOff: stack_note_off(stack, e.a); break;
      case UiEvent::Aftertouch: stack_note_aftertouch(stack, e.a, clampf(e.value, 0, 1)); break;
      case UiEvent::PitchBend: stack_set_pitch_bend(stack, clampf(e.value, -1, 1)); break;
      case UiEvent::Cc: stack_midi_cc(stack, e.a, e.b); break;
      case UiEvent::AllNotesOff: stack_all_notes_off(stack); break;
      case UiEvent::SeqTransport: stack_seq_transport(stack, (e.a & 1) != 0); break;
      case UiEvent::FinalGain: stack.final_gain = clampf(e.value, 0, 2); break;
      default: break;
    }
  });
}

void UiLink::publish_ui_link(Stack& stack, const float* left, const float* right, std::size_t n) {
  if (!stack.layers.empty()) step_notes_.store(engine_sequencer_step_notes(stack.layers.front()), std::memory_order_relaxed);
  {
    std::unique_lock lock(meters_lock_, std::try_to_lock);
    if (lock.owns_lock()) {
      meters_.peak_left = stack.peak_left;
      meters_.peak_right = stack.peak_right;
      meters_.osc_levels = stack_osc_levels(stack);
      std::size_t count = stack_voice_levels(stack, meters_.voice_levels);
      meters_.voices_shown = std::uint32_t(std::min<std::size_t>(count, 32));
    }
  }
  std::unique_lock lock(scope_lock_, std::try_to_lock);
  if (!lock.owns_lock() || n == 0 || scope_.size() < 2 || !left) return;
  std::size_t frames = scope_.size() / 2;
  std::uint64_t counter = scope_counter_.load(std::memory_order_relaxed);
  std::size_t start = std::size_t(counter % frames);
  std::size_t m = std::min(n, frames);
  const float* r = right ? right : left;
  for (std::size_t i = 0; i < m; ++i) {
    std::size_t at = (start + i) % frames;
    scope_[2 * at] = left[n - m + i];
    scope_[2 * at + 1] = r[n - m + i];
  }
  scope_counter_.fetch_add(m, std::memory_order_release);
}

void UiLink::apply_cabinet(Stack& stack, std::uint32_t& applied) {
  std::uint32_t gen = cabinet_generation_.load(std::memory_order_acquire);
  if (gen == applied) return;
  std::unique_lock lock(cabinet_lock_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  if (cabinet_ && !cabinet_->samples.empty()) stack_set_user_cab_ir(stack, cabinet_->samples, cabinet_->sample_rate);
  applied = gen;
}

UiMeters UiLink::meters() {
  std::lock_guard lock(meters_lock_);
  return meters_;
}

UiLink::Scope UiLink::audio_scope(std::optional<std::uint64_t> since) {
  std::lock_guard lock(scope_lock_);
  Scope s;
  s.frames = scope_counter_.load(std::memory_order_acquire);
  if (!since || *since != s.frames) s.samples = ui_link_scope(scope_, s.frames);
  return s;
}

std::array<std::uint8_t, 8> UiLink::step_notes() const {
  std::uint64_t v = step_notes_.load(std::memory_order_relaxed);
  std::array<std::uint8_t, 8> out{};
  for (int i = 0; i < 8; ++i) out[std::size_t(i)] = std::uint8_t(v >> (8 * i));
  return out;
}

void UiLink::load_amp_ir(CabinetResponse response) {
  std::optional<CabinetResponse> old;
  {
    std::lock_guard lock(cabinet_lock_);
    old = std::move(cabinet_);
    cabinet_ = std::move(response);
  }
  cabinet_generation_.fetch_add(1, std::memory_order_acq_rel);
}

void UiLink::set_sample_rate(float rate) {
  double r = std::round(double(rate));
  std::uint32_t v = !(r >= 0) ? 0u : r > 4294967040.0 ? 4294967295u : std::uint32_t(r);
  sample_rate_.store(v, std::memory_order_relaxed);
}

std::vector<float> ui_link_scope(const std::vector<float>& ring, std::uint64_t counter) {
  if (ring.size() < 2) return {};
  std::size_t frames = ring.size() / 2;
  std::size_t s = std::size_t(counter % frames);
  std::vector<float> out;
  out.reserve(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    std::size_t at = (s + i) % frames;
    out.push_back(ring[2 * at]);
    out.push_back(ring[2 * at + 1]);
  }
  return out;
}

std::uint8_t mod_wheel_value(float value) {
  float v = clampf(value, 0, 1) * 127.0f;
  return std::uint8_t(std::min(255.0f, std::round(v)));
}

}  // namespace tonewright

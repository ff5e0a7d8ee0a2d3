// The classical player the shell gets while the composer is not yet part of
// the build: it keeps what it is given (settings, slots, requests) so every
// call the shell makes has its effect on its state, and it adds nothing to
// the sound. The generative player lives in genmusic.
#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/players/players.h"

namespace tonewright {

namespace {

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

class SilentClassical final : public ClassicalPlayer {
 public:
  void set_tempo(double) override {}
  void render(float*, float*, std::size_t) override {}
  void apply_settings(const ClsSettings& s) override { settings_ = s; }
  void seek_accumulate(std::int32_t bars) override { seek_ = std::clamp(seek_ + bars, -64, 64); }
  void set_transport(bool, bool, double, bool, double) override {}
  ClsStatus status() const override { return status_; }
  std::unique_ptr<SynthEngine> set_section_patch(std::size_t section, std::unique_ptr<SynthEngine> e) override {
    if (section >= kClsSections) return e;
    std::swap(sections_[section], e);
    return e;
  }
  std::unique_ptr<SynthEngine> set_instrument_patch(std::size_t slot, std::unique_ptr<SynthEngine> e) override {
    if (slot >= kClsInstrumentSlots) return e;
    std::swap(instruments_[slot], e);
    return e;
  }

 private:
  ClsSettings settings_;
  ClsStatus status_;
  std::int32_t seek_ = 0;
  std::array<std::unique_ptr<SynthEngine>, kClsSections> sections_;
  std::array<std::unique_ptr<SynthEngine>, kClsInstrumentSlots> instruments_;
};

}  // namespace

std::unique_ptr<ClassicalPlayer> cls_player_new(float) { return std::make_unique<SilentClassical>(); }
void cls_apply_settings(ClassicalPlayer& p, const ClsSettings& s) { p.apply_settings(s); }
void cls_seek_accumulate(ClassicalPlayer& p, std::int32_t bars) { p.seek_accumulate(std::clamp(bars, -64, 64)); }
std::unique_ptr<SynthEngine> cls_set_section_patch(ClassicalPlayer& p, std::size_t section, std::unique_ptr<SynthEngine> e) {
  return p.set_section_patch(section, std::move(e));
}
std::unique_ptr<SynthEngine> cls_set_instrument_patch(ClassicalPlayer& p, std::size_t slot, std::unique_ptr<SynthEngine> e) {
  return p.set_instrument_patch(slot, std::move(e));
}
void cls_set_transport(ClassicalPlayer& p, bool playing, bool tempo_given, double tempo, bool position_given, double beats) {
  bool tempo_ok = tempo_given && std::isfinite(tempo) && tempo > 1;
  bool pos_ok = position_given && std::isfinite(beats);
  p.set_transport(playing, tempo_ok, tempo_ok ? tempo : 0, pos_ok, pos_ok ? beats : 0);
}
ClsStatus cls_status(const ClassicalPlayer& p) { return p.status(); }

void cls_sanitize_settings(ClsSettings& s) {
  ClsSettings d;
  s.autoMinutes = std::clamp(finite_or(s.autoMinutes, d.autoMinutes), 0.0f, 240.0f);
  s.tempoRatio = std::clamp(finite_or(s.tempoRatio, d.tempoRatio), 0.25f, 4.0f);
  s.volume = std::clamp(finite_or(s.volume, d.volume), 0.0f, 1.0f);
  for (float& m : s.mix) m = std::clamp(finite_or(m, 100.0f), 0.0f, 200.0f);
  s.hall = std::isfinite(s.hall) ? s.hall : d.hall;
  s.style = style_from_index(s.style);
}

MidiBytes cls_export_midi(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  return {{}, "the classical composer is not part of this build yet"};
}

std::uint32_t style_from_index(std::uint32_t style) { return std::min<std::uint32_t>(style, 3); }

const char* style_name(std::uint32_t style) {
  static const char* names[] = {"Baroque", "Classical", "Romantic", "Cinematic"};
  return names[style_from_index(style)];
}

}  // namespace tonewright

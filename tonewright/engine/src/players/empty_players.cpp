// The players the shell gets while the composing players are not yet part of
// the build: they keep what they are given (settings, slots, requests) so
// every call the shell makes has its effect on their state, and they add
// nothing to the sound.
#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/players/players.h"
#include "tonewright/engine/src/classical/player.h"

namespace tonewright {

namespace {

float finite_or(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

class SilentGenerative final : public GenerativePlayer {
 public:
  void set_tempo(double) override {}
  void render(float*, float*, std::size_t) override {}
  void apply_settings(const GenSettings& s) override {
    settings_ = s;
    status_.seed = s.seed;
  }
  void audition(std::uint32_t) override {}
  void set_transport(bool playing, bool, double, bool, double) override { status_.playing = playing && play_request; }
  GenStatus status() const override { return status_; }
  std::unique_ptr<SynthEngine> set_layer_patch(std::size_t layer, std::unique_ptr<SynthEngine> e) override {
    if (layer >= kGenLayers) return e;
    std::swap(slots_[layer], e);
    return e;
  }

 private:
  GenSettings settings_;
  GenStatus status_;
  std::array<std::unique_ptr<SynthEngine>, kGenLayers> slots_;
};

}  // namespace

std::unique_ptr<GenerativePlayer> gen_player_new(float) { return std::make_unique<SilentGenerative>(); }
void gen_apply_settings(GenerativePlayer& p, const GenSettings& s) { p.apply_settings(s); }
void gen_audition_request(GenerativePlayer& p, std::uint32_t layer) { p.audition(layer); }
std::unique_ptr<SynthEngine> gen_set_layer_patch(GenerativePlayer& p, std::size_t layer, std::unique_ptr<SynthEngine> e) {
  return p.set_layer_patch(layer, std::move(e));
}
void gen_set_transport(GenerativePlayer& p, bool playing, bool tempo_given, double tempo, bool position_given, double beats) {
  // The tempo counts only when given, finite and above 1; the position when given and finite.
  bool tempo_ok = tempo_given && std::isfinite(tempo) && tempo > 1;
  bool pos_ok = position_given && std::isfinite(beats);
  p.set_transport(playing, tempo_ok, tempo_ok ? tempo : 0, pos_ok, pos_ok ? beats : 0);
}
GenStatus gen_status(const GenerativePlayer& p) { return p.status(); }

void gen_sanitize_settings(GenSettings& s) {
  GenSettings d;
  s.autoMinutes = std::clamp(finite_or(s.autoMinutes, d.autoMinutes), 0.0f, 240.0f);
  s.tempoRatio = std::clamp(finite_or(s.tempoRatio, d.tempoRatio), 0.125f, 8.0f);
  s.volume = std::clamp(finite_or(s.volume, d.volume), 0.0f, 1.0f);
  s.mood = std::clamp(finite_or(s.mood, d.mood), 0.0f, 1.0f);
  for (float& m : s.mix) m = std::clamp(finite_or(m, 100.0f), 0.0f, 300.0f);
  s.revMs = std::clamp<std::uint32_t>(s.revMs, 500, 12000);
}

MidiBytes gen_export_midi(const GenSettings&, std::uint32_t, float, float) {
  return {{}, "the generative player is not part of this build yet"};
}

std::unique_ptr<ClassicalPlayer> cls_player_new(float sample_rate) { return classical::make_player(sample_rate); }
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


std::uint32_t style_from_index(std::uint32_t style) { return std::min<std::uint32_t>(style, 3); }

const char* style_name(std::uint32_t style) {
  static const char* names[] = {"Baroque", "Classical", "Romantic", "Cinematic"};
  return names[style_from_index(style)];
}

}  // namespace tonewright

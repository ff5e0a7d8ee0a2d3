// The shell's calls into the classical player, with their checks; the player
// itself lives in classical, the generative one in genmusic.
#include <algorithm>
#include <cmath>

#include "tonewright/engine/src/players/players.h"
#include "tonewright/engine/src/classical/player.h"

namespace tonewright {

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

#include "tonewright/engine/src/stack/stack_reset.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace tonewright {

std::shared_ptr<const rack::FxRack> pristine_fx_rack(float sample_rate) {
  static std::mutex lock;
  static std::map<float, std::shared_ptr<const rack::FxRack>> racks;
  std::lock_guard guard(lock);
  auto& slot = racks[sample_rate];
  if (!slot) slot = std::make_shared<const rack::FxRack>(rack::fx_rack_new(sample_rate));
  return slot;
}

namespace {

void silence_layer(SynthEngine& e, const rack::FxRack& fresh) {
  engine_all_notes_off(e);
  for (Voice& v : e.voices) voice_mark_free(v);
  for (Voice& v : e.tail_storage) voice_mark_free(v);
  e.tail_used.fill(false);
  e.tail_count = 0;
  e.next_voice = 0;
  if (e.soundfont_player) {
    for (SoundFontVoice& v : e.soundfont_player->voices) {
      for (ZoneSlot& z : v.slots) z.active = false;
      v.released = true;
    }
  }
  ParticleLayer& p = e.particle;
  std::fill(p.buffer.begin(), p.buffer.end(), 0.0f);
  p.write_pos = 0;
  p.grains.fill(Grain{});
  p.spawn_timer = 0;
  p.in_power = p.grain_power = 0;
  p.match_gain = 1;
  e.fx_rack = fresh;  // same sizes: the existing storage takes the contents
}

}  // namespace

void stack_reset(Stack& s, const rack::FxRack& fresh) {
  for (SynthEngine& e : s.layers) silence_layer(e, fresh);
  s.fx_rack = fresh;
  rack::limiter_clear(s.limiter);
  s.dc_last_input_left = s.dc_last_output_left = s.dc_last_input_right = s.dc_last_output_right = 0;
  s.peak_left = s.peak_right = 0;
}

}  // namespace tonewright

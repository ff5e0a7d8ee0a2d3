// The audio-thread operations of the oscillator models allocate nothing once
// their storage is reserved: every allocation made while a guard is up is counted.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "tonewright/engine/src/osc/special.h"
#include "tonewright/engine/src/soundfont/voice.h"

namespace {
std::atomic<bool> counting{false};
std::atomic<int> allocations{0};
}  // namespace

// Replacements of the global allocation functions, built on malloc and free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tonewright {
namespace {

struct Guard {
  Guard() {
    allocations = 0;
    counting = true;
  }
  ~Guard() { counting = false; }
};

std::shared_ptr<SoundFontPreset> looped_preset() {
  auto p = std::make_shared<SoundFontPreset>();
  SampleFrames frames;
  for (int i = 0; i < 4000; ++i) frames.push_back(static_cast<std::int16_t>((i % 100) * 300 - 15000));
  PresetZone z;
  z.sample = add_preset_sample(*p, std::move(frames));
  z.end = 4000;
  z.loopStart = 100;
  z.loopEnd = 3900;
  z.generators = soundfont_default_generators();
  z.generators[8] = 6000;  // a resonant low-pass, so the filter runs too
  z.generators[9] = 50;
  z.generators[54] = 1;
  p->zones.assign(3, z);
  return p;
}

TEST(AudioThread, ModelsConfigureStartRenderAndReleaseWithoutAllocating) {
  const float rate = 48000.0f;
  auto shapes = basic_shape_tables_for_rate(rate);
  auto preset = looped_preset();
  SpecialOsc slot;
  special_osc_reserve(slot, rate);
  std::vector<SpecialOscSettings> kinds(5);
  for (int k = 0; k < 5; ++k) kinds[k].kind = static_cast<SpecialKind>(k);
  kinds[2].karplus.ksSub = true;
  kinds[4].soundfont = preset;
  OscSource source;
  source.shape = 3;
  float sink = 0;
  Guard guard;
  for (int round = 0; round < 3; ++round) {
    for (const auto& settings : kinds) {
      special_osc_configure(slot, settings, source, shapes, 330.0f, rate);
      special_osc_set_note(slot, 330.0f, 0.7f);
      special_osc_start(slot, 99u + round);
      for (int i = 0; i < 500; ++i) sink += special_osc_render(slot, 330.0f, 330.0f / rate).first;
      special_osc_update(slot, settings, source);
      special_osc_release(slot);
      for (int i = 0; i < 500; ++i) sink += special_osc_render(slot, 330.0f, 330.0f / rate).second;
    }
  }
  EXPECT_EQ(allocations.load(), 0);
  EXPECT_TRUE(std::isfinite(sink));
}

TEST(AudioThread, PlayerNotesAndRenderWithoutAllocating) {
  SoundFontPlayer player = soundfont_player_new(looped_preset(), 8, 44100.0f);
  std::vector<float> l(128), r(128);
  Guard guard;
  for (int n = 0; n < 40; ++n) {
    soundfont_player_note_on(player, static_cast<std::uint8_t>(40 + n % 30), 0.5f + 0.01f * n);
    soundfont_player_render(player, l.data(), r.data(), l.size());
    if (n % 3 == 0) soundfont_player_note_off(player, static_cast<std::uint8_t>(40 + (n / 2) % 30));
  }
  soundfont_player_all_notes_off(player);
  soundfont_player_render(player, l.data(), r.data(), l.size());
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace tonewright

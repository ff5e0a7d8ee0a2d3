// The exported file read back by the render tool's MIDI reader and played
// through the SoundFont path with the General MIDI programs it names.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "tonewright/engine/src/engine/engine.h"
#include "tonewright/engine/src/soundfont/reader.h"
#include "tools/render/midi_file.h"
#include "tonewright/engine/src/players/players.h"

namespace tonewright {
namespace {

constexpr float kRate = 48000;

EnginePatch soundfont_layer(std::shared_ptr<const SoundFontPreset> preset) {
  EnginePatch p = default_engine_patch();
  p.sampleRate = kRate;
  p.voices = 16;
  p.oscs[0].special.kind = SpecialKind::SoundFont;
  p.oscs[0].special.soundfont = std::move(preset);
  p.oscs[0].level = 1;
  p.dfilter.off = 1;
  p.afilter.off = 1;
  p.envs[0] = envelope_settings_new(0, 0.001f, 0, 0.1f, 1.0f, 0.2f, kRate);
  p.vca.velocityEnv = 0;
  return p;
}

TEST(GenExport, PlaysBackThroughTheSoundFontPath) {
  const std::filesystem::path sf3 = "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3";
  ASSERT_TRUE(std::filesystem::exists(sf3)) << "Debian package musescore-general-soundfont-small";
  GenSettings s;
  s.mix = {110, 120, 90, 150, 10, 10, 20, 2, 40, 120, 45};
  s.mood = 0.5f;
  const MidiBytes m = gen_export_midi(s, 2024, 1, 48000);
  ASSERT_TRUE(m.error.empty());
  const tramsel::tools::render::MidiSong song = tramsel::tools::render::read_midi_file(m.bytes);
  ASSERT_TRUE(song.error.empty()) << song.error;
  EXPECT_GT(song.length_seconds, 55);
  EXPECT_LT(song.length_seconds, 75);
  auto file = sfbk_parse(sf3);
  ASSERT_TRUE(file) << file.error;
  // One layer per channel, on the program the file sets for it.
  std::map<std::uint8_t, std::unique_ptr<SynthEngine>> layers;
  std::size_t notes = 0;
  for (const auto& msg : song.messages) {
    if ((msg.status & 0xF0) != 0xC0) continue;
    auto preset = build_soundfont_preset(*file.value, 0, msg.data1);
    ASSERT_TRUE(preset) << preset.error;
    layers[msg.status & 0x0F] =
        std::make_unique<SynthEngine>(engine_new(soundfont_layer(std::make_shared<const SoundFontPreset>(std::move(*preset.value)))));
  }
  EXPECT_EQ(layers.size(), 7u);
  const std::size_t frames = std::size_t(kRate) * 20;
  std::vector<float> left(frames, 0.0f), right(frames, 0.0f);
  std::size_t next = 0;
  for (std::size_t pos = 0; pos < frames; pos += 128) {
    while (next < song.messages.size() && song.messages[next].seconds * kRate < double(pos + 128)) {
      const auto& msg = song.messages[next++];
      auto it = layers.find(msg.status & 0x0F);
      if (it == layers.end()) continue;
      if ((msg.status & 0xF0) == 0x90 && msg.data2 > 0) {
        engine_note_on(*it->second, msg.data1, msg.data2 / 127.0f);
        ++notes;
      } else if ((msg.status & 0xF0) == 0x80 || (msg.status & 0xF0) == 0x90) {
        engine_note_off(*it->second, msg.data1);
      }
    }
    for (auto& [ch, e] : layers) engine_render(*e, left.data() + pos, right.data() + pos, 128);
  }
  double energy = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    ASSERT_TRUE(std::isfinite(left[i]));
    energy += double(left[i]) * left[i];
  }
  EXPECT_GT(notes, 20u);
  EXPECT_GT(std::sqrt(energy / double(frames)), 0.005);
}

}  // namespace
}  // namespace tonewright

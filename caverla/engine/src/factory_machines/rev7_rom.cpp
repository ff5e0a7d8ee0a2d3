#include "caverla/engine/src/factory_machines/rev7_rom.h"

#include <algorithm>
#include <array>

#include "base/text/text.h"

namespace caverla {
namespace {

namespace text = tramsel::base::text;
using M = Rev7Mode;

constexpr Rev7RomPreset kRom[kRev7RomPresets] = {
    {"LARGE HALL", M::Hall, 26, 300, 100, 0, 3, 12, 5},
    {"SMALL HALL", M::Hall, 20, 200, 100, 0, 4, 10, 5},
    {"VOCAL PLATE", M::Plate, 24, 450, 100, 0, 3, 10, 5},
    {"PERCUSSION PLATE", M::Plate, 20, 100, 100, 0, 5, 12, 5},
    {"EARLY REF. 1", M::Early, 5, 100, 1, 0, 1, 20, 5},
    {"EARLY REF. 2", M::Early, 5, 100, 1, 0, 1, 20, 5},
    {"DELAY L,R", M::Delay, 0, 1, 1, 0, 1000, 2000, 100},
    {"STEREO ECHO", M::Echo, 60, 1, 1, 0, 1700, 1780, 9},
    {"STEREO FLANGE", M::Flanger, 35, 1, 1, 0, 25, 50, 12},
    {"REVERB FLANGE", M::ReverbFlange, 25, 1, 1, 0, 11, 80, 12},
    {"CHORUS A", M::Chorus, 0, 1, 1, 0, 2, 50, 40},
    {"CHORUS B", M::Chorus, 3, 1, 1, 0, 6, 50, 10},
    {"STEREO PHASING", M::Phaser, 3, 1, 1, 0, 11, 100, 30},
    {"TREMOLO", M::Tremolo, 3, 1, 1, 0, 60, 50, 1},
    {"SYMPHONIC", M::Ensemble, 3, 1, 1, 0, 7, 50, 1},
    {"SPRING", M::Spring, 26, 250, 1, 0, 2, 12, 5},
    {"ECHO ROOM", M::Hall, 32, 160, 1, 0, 3, 12, 5},
    {"STRINGS", M::Hall, 30, 130, 1, 0, 3, 10, 5},
    {"ELECTRIC BASS A", M::Room, 1, 120, 1, 87, 5, 3, 5},
    {"ELECTRIC BASS B", M::Room, 3, 120, 1, 68, 5, 4, 7},
    {"KICK", M::Room, 1, 120, 1, 87, 5, 3, 7},
    {"SNARE", M::Room, 12, 100, 1, 0, 8, 8, 5},
    {"GATE REVERB", M::Gate, 5, 200, 1, 0, 3, 16, 5},
    {"REVERSE GATE", M::Reverse, 5, 250, 1, 0, 4, 24, 5},
    {"PIANO", M::Room, 3, 120, 1, 72, 6, 10, 6},
    {"ORGAN", M::Room, 4, 100, 1, 61, 1, 35, 7},
    {"BRASS", M::Room, 4, 120, 1, 61, 3, 9, 5},
    {"GUITAR", M::Room, 5, 50, 1, 69, 6, 15, 5},
    {"HANDCLAPS", M::Room, 4, 1, 1, 0, 1, 20, 5},
    {"LIVE REFERENCE", M::Hall, 5, 200, 1, 0, 2, 25, 5},
};

// A mode's character, and the fallbacks of the ROM conversion.
struct Profile {
  float diffusion, liveness, delayAMs, delayBMs, feedback, modHz, modDepth, erLevel, erDelayMs;
  float rtDefault, highDefault;
};
constexpr Profile kProfiles[15] = {
    {88, 32, 12, 50, 48, 0.5f, 0, 64, 8, 2.0f, 60},      // hall
    {88, 32, 12, 50, 48, 0.5f, 0, 64, 6, 1.2f, 55},      // room
    {112, 22, 12, 50, 48, 0.5f, 0, 36, 3, 2.2f, 45},     // plate
    {102, 32, 12, 50, 48, 0.5f, 0, 24, 8, 2.0f, 40},     // spring
    {88, 32, 12, 50, 48, 0.5f, 0, 100, 12, 1.0f, 60},    // early
    {88, 32, 12, 50, 48, 0.5f, 0, 40, 8, 1.6f, 55},      // gate
    {88, 32, 12, 50, 48, 0.5f, 0, 40, 8, 1.8f, 55},      // reverse
    {88, 32, 1000, 2000, 64, 0.5f, 0, 64, 8, 1.0f, 70},  // delay
    {88, 32, 1700, 1780, 40, 0.5f, 0, 64, 8, 1.0f, 55},  // echo
    {88, 32, 12, 50, 16, 0.6f, 56, 64, 8, 1.0f, 80},     // chorus
    {88, 32, 12, 50, 0, 0.7f, 72, 64, 8, 1.0f, 85},      // ensemble
    {88, 32, 12, 50, 40, 1.2f, 56, 64, 8, 1.0f, 90},     // flanger
    {88, 32, 12, 50, 32, 1.2f, 64, 64, 8, 1.6f, 70},     // reverbflange
    {88, 32, 12, 50, 32, 1.1f, 80, 64, 8, 1.0f, 90},     // phaser
    {88, 32, 12, 50, 0, 5.0f, 80, 64, 8, 1.0f, 95},      // tremolo
};

constexpr std::array<std::string_view, 15> kModeNames = {
    "hall", "room", "plate", "spring", "early", "gate", "reverse", "delay",
    "echo", "chorus", "ensemble", "flanger", "reverbflange", "phaser", "tremolo",
};

void apply_profile(Rev7Settings& s, const Profile& p) {
  s.diffusion = p.diffusion;
  s.liveness = p.liveness;
  s.delayAMs = p.delayAMs;
  s.delayBMs = p.delayBMs;
  s.feedback = p.feedback;
  s.modHz = p.modHz;
  s.modDepth = p.modDepth;
  s.erLevel = p.erLevel;
  s.erDelayMs = p.erDelayMs;
}

float percent_of_128(std::uint16_t v) { return static_cast<float>(std::min<std::uint16_t>(v, 100)) / 100.0f * 128.0f; }

}  // namespace

std::span<const Rev7RomPreset> rev7_rom_table() { return kRom; }

Rev7Settings rev7_rom_presets(const Rev7RomPreset& row, const Rev7Settings& current) {
  const Profile& p = kProfiles[static_cast<int>(row.mode)];
  Rev7Settings s;
  s.preset = std::string(text::trim_unicode_space(row.name));
  s.mode = row.mode;
  apply_profile(s, p);
  const float x = static_cast<float>(row.rt) / 100.0f;
  s.timeS = std::clamp(x > 0.02f ? x : p.rtDefault, 0.05f, 10.0f);
  s.high = row.high < 10 ? p.highDefault : static_cast<float>(std::min<std::uint16_t>(row.high, 100));
  s.low = static_cast<float>(std::min<std::uint16_t>(row.low, 100));
  switch (row.mode) {
    case M::Hall: case M::Room: case M::Plate: case M::Spring: case M::Gate: case M::Reverse:
      s.size = 18.0f + 92.0f * std::clamp((static_cast<float>(row.size) - 18.0f) / 16.0f, 0.0f, 1.0f);
      s.predelayMs = static_cast<float>(std::min<std::uint16_t>(row.p1, 200));
      break;
    case M::Early:
      s.size = 50;
      s.predelayMs = 0;
      break;
    case M::Delay: case M::Echo:
      s.delayAMs = static_cast<float>(std::clamp<std::uint16_t>(row.p1, 1, 2000));
      s.delayBMs = static_cast<float>(std::clamp<std::uint16_t>(row.p2, 1, 2000));
      s.feedback = percent_of_128(row.p3);
      s.predelayMs = 0;
      s.size = 72;
      break;
    default: {  // the modulation modes
      const float hz = static_cast<float>(row.p1) / 10.0f;
      if (hz > 0.04f) s.modHz = std::clamp(hz, 0.05f, 8.0f);
      s.modDepth = percent_of_128(row.p2);
      s.feedback = row.mode == M::Ensemble || row.mode == M::Tremolo ? 0.0f : percent_of_128(row.p3);
      s.predelayMs = 0;
      s.size = 72;
      break;
    }
  }
  s.amDepth = 0;
  s.freeze = false;
  s.width = current.width;
  s.stereoIn = current.stereoIn;
  s.bits = current.bits;
  s.rate = current.rate;
  return s;
}

std::optional<std::string> find_rev7_preset(Rev7Settings& settings, std::string_view name) {
  const std::string_view wanted = text::trim_unicode_space(name);
  for (const Rev7RomPreset& row : kRom) {
    if (text::trim_unicode_space(row.name) == wanted) {
      settings = rev7_rom_presets(row, settings);
      return std::nullopt;
    }
  }
  return "unknown REV7 preset " + std::string(name);
}

std::optional<std::string> set_rev7_mode(Rev7Settings& s, std::string_view t) {
  const std::string_view name = text::trim_unicode_space(t);
  for (std::size_t m = 0; m < kModeNames.size(); ++m) {
    if (!text::equals_ascii_nocase(name, kModeNames[m])) continue;
    s.mode = static_cast<Rev7Mode>(m);
    apply_profile(s, kProfiles[m]);
    s.amDepth = 0;
    s.freeze = false;
    s.preset.clear();
    return std::nullopt;
  }
  return "unknown REV7 mode " + std::string(t);
}

}  // namespace caverla

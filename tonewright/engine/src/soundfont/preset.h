// A playable SoundFont preset: zones with merged generator values, one shared
// modulator list and one buffer of 16-bit samples. Built once off the audio
// thread and shared read-only by every voice and player that plays it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tonewright {

// One modulator as stored in the file (and in a preset's list).
struct ModulatorRecord {
  float amount = 0.0f;
  std::uint16_t source = 0;
  std::uint16_t destination = 0;
  std::uint16_t amountSource = 0;
  std::uint16_t transform = 0;
};

// Same source, destination, amount source and transform; the amount does not count.
inline bool same_modulator(const ModulatorRecord& a, const ModulatorRecord& b) {
  return a.source == b.source && a.destination == b.destination && a.amountSource == b.amountSource &&
         a.transform == b.transform;
}

inline constexpr int kGeneratorCount = 61;

// The SoundFont 2 defaults of generators 0..60 (cutoff 13500, envelope and LFO
// times -12000, full key and velocity ranges, no overrides, scale tuning 100).
std::array<std::int32_t, kGeneratorCount> soundfont_default_generators();

struct PresetZone {
  std::uint64_t start = 0, end = 0;          // sample positions in `samples`, end one past the last
  std::uint64_t loopStart = 0, loopEnd = 0;  // in `samples`
  std::uint64_t modStart = 0, modEnd = 0;    // range in `modulators`
  std::array<std::int32_t, kGeneratorCount> generators{};
  std::uint32_t sampleRate = 44100;
  std::uint8_t keyLo = 0, keyHi = 127, velLo = 0, velHi = 127;
  std::uint8_t pitch = 60;  // recorded pitch; above 127 means none
  std::int8_t pitchCorrection = 0;
};

struct SoundFontPreset {
  std::string name;
  std::vector<PresetZone> zones;
  std::vector<ModulatorRecord> modulators;
  std::vector<std::int16_t> samples;  // every sample followed by four zeros
};

// A value or the one sentence that says why there is none.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
  static Outcome fail(std::string message) { return Outcome{std::nullopt, std::move(message)}; }
};

}  // namespace tonewright

// A playable SoundFont preset: zones with merged generator values, one shared
// modulator list and the 16-bit samples its zones play. Built once off the
// audio thread and shared read-only by every voice and player that plays it;
// a sample is shared with every other preset of the same file that plays it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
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

// One sample's frames followed by four zeros, so interpolation may read past its end.
using SampleFrames = std::vector<std::int16_t>;

// Positions count through a preset's samples laid end to end, as if they
// were one buffer; each sample is held apart, so presets can share it.
struct PresetSample {
  std::uint64_t first = 0;  // the position of its first frame
  std::shared_ptr<const SampleFrames> frames;
};

struct PresetZone {
  std::uint32_t sample = 0;                  // the zone's sample: an index into the preset's `samples`
  std::uint64_t start = 0, end = 0;          // sample positions, end one past the last
  std::uint64_t loopStart = 0, loopEnd = 0;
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
  std::vector<PresetSample> samples;  // each sample once, however many zones play it
};

// Adds frames (four zeros are appended) as the preset's next sample; its index.
std::uint32_t add_preset_sample(SoundFontPreset& preset, SampleFrames frames);

// A value or the one sentence that says why there is none.
template <typename T>
struct Outcome {
  std::optional<T> value;
  std::string error;
  explicit operator bool() const { return value.has_value(); }
  static Outcome fail(std::string message) { return Outcome{std::nullopt, std::move(message)}; }
};

}  // namespace tonewright

// Reads SoundFont 2 files and SoundFont 3 files (the same form with Ogg Vorbis
// samples). Opening reads only the header chunks and the preset tables and
// remembers where the sample data lies; building a preset reads and decodes
// just the samples its zones use. Runs off the audio thread.
//
//   Outcome<SoundFontFile> file = sfbk_parse("/x/piano.sf2");
//   Outcome<SoundFontPreset> preset = build_soundfont_preset(*file.value, 0, 0);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tonewright/engine/src/soundfont/preset.h"

namespace tonewright {

struct PresetHeader {
  std::string name;
  std::uint16_t preset = 0;  // program number
  std::uint16_t bank = 0;
  std::uint64_t bagIndex = 0;
};

struct BagRecord {
  std::uint64_t generatorIndex = 0;
  std::uint64_t modulatorIndex = 0;
};

struct GeneratorRecord {
  std::uint16_t oper = 0;
  std::uint32_t amount = 0;  // the raw 16 bits, zero-extended
};

struct InstrumentHeader {
  std::string name;
  std::uint64_t bagIndex = 0;
};

inline constexpr std::uint16_t kSampleTypeVorbis = 0x0010;
inline constexpr std::uint16_t kSampleTypeRom = 0x8000;

struct SampleHeader {
  std::uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, sampleRate = 0;
  std::uint16_t sampleType = 0;
  std::uint8_t pitch = 60;
  std::int8_t pitchCorrection = 0;
};

struct SoundFontListEntry {
  std::string name;
  std::uint16_t bank = 0;
  std::uint16_t preset = 0;
};

// The samples of a file that some live preset plays, by sample id, held
// weakly: while one preset plays a sample, every other preset of the file
// that uses it shares the frames instead of reading and decoding them again.
struct SoundFontSampleCache {
  std::mutex mutex;
  std::unordered_map<std::uint32_t, std::weak_ptr<const SampleFrames>> frames;
  std::size_t sweepAt = 64;  // entries of dropped samples are swept when the map grows past this
};

struct SoundFontFile {
  std::filesystem::path path;
  std::string name;  // "INAM", else the file name without its extension
  std::vector<SoundFontListEntry> presets;  // sorted by bank, then preset
  std::vector<PresetHeader> presetHeaders;  // the terminal record included
  std::vector<BagRecord> presetBags;
  std::vector<GeneratorRecord> presetGenerators;
  std::vector<ModulatorRecord> presetModulators;
  std::vector<InstrumentHeader> instruments;
  std::vector<BagRecord> instrumentBags;
  std::vector<GeneratorRecord> instrumentGenerators;
  std::vector<ModulatorRecord> instrumentModulators;
  std::vector<SampleHeader> sampleHeaders;
  std::uint64_t sampleDataOffset = 0;
  std::uint64_t sampleDataLength = 0;
  // Set for a SoundFont held in memory; samples are then read from here.
  std::shared_ptr<const std::vector<std::uint8_t>> memory;
  // Shared by copies of the record; the only part that changes after parsing.
  std::shared_ptr<SoundFontSampleCache> sampleCache = std::make_shared<SoundFontSampleCache>();
};

// Opens a SoundFont file; `path` also names it in messages.
Outcome<SoundFontFile> sfbk_parse(const std::filesystem::path& path);
// The same over bytes in memory, named `folder` / `file_name`.
Outcome<SoundFontFile> sfbk_parse_bytes(const std::filesystem::path& folder, std::string_view file_name,
                                        std::shared_ptr<const std::vector<std::uint8_t>> bytes);

// Builds the preset with this bank and program number. May run on several
// threads at once for the same file.
Outcome<SoundFontPreset> build_soundfont_preset(const SoundFontFile& file, std::uint16_t bank, std::uint16_t preset);

// Exactly `length` bytes at `offset` of the file (or of its bytes in memory).
Outcome<std::vector<std::uint8_t>> sf_read_at(const SoundFontFile& source, std::uint64_t offset,
                                              std::uint64_t length);

// Name fields: bytes up to the first NUL (at most 20 without one), UTF-8 with
// invalid sequences replaced, white space trimmed.
std::string read_fixed_name(std::span<const std::uint8_t> field);
std::vector<SoundFontListEntry> build_preset_list(const std::vector<PresetHeader>& headers);

// Generator numbers the voice and the builder look at.
namespace sfgen {
inline constexpr int kInstrument = 41, kKeyRange = 43, kVelRange = 44, kSampleId = 53;
}

}  // namespace tonewright

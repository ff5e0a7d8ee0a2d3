// The numbered list of every wavetable the synthesizer can load: 585 built-in
// tables made by the generators, then the user's 32-bit float WAV files. An
// entry's position is its number ("wt:" followed by the number in patches).
// Built and read off the audio thread.
//
//   WavetableCatalog catalog = make_wavetable_catalog({factory_folder, user_folder});
//   Outcome<WaveData> wave = catalog_wavetable(catalog, 12);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/engine/src/osc/wavetable.h"
#include "tonewright/engine/src/soundfont/preset.h"

namespace tonewright {

enum class WavetableKind : std::uint8_t { Factory = 0, ClassicShape = 1, Sq80 = 2, Waldorf = 3, Ppg = 4, UserFile = 5 };

struct WavetableSource {
  WavetableKind kind = WavetableKind::Factory;
  std::optional<std::uint64_t> index;       // kinds 0, 2, 3, 4
  std::string name;
  std::optional<std::filesystem::path> path;  // user files
  std::optional<std::uint8_t> code;           // classic shapes: group (high nibble), variant
};

using WavetableCatalog = std::vector<WavetableSource>;

inline constexpr std::size_t kBuiltinWavetableCount = 585;

std::vector<WavetableSource> builtin_wavetable_list();
// Appends the WAV files of one folder (top level only), sorted by path.
std::vector<WavetableSource> scan_wavetable_folder(std::vector<WavetableSource> entries,
                                                   const std::filesystem::path& folder);
// The built-in list, then each existing folder's WAV files in turn.
WavetableCatalog make_wavetable_catalog(std::span<const std::filesystem::path> user_folders);

// The entry number of an oscillator source "wt:<n>" (an optional "+", at
// least one digit, nothing else, within 64 bits), else none.
std::optional<std::uint64_t> wavetable_source_parse(std::string_view source);
std::string format_wavetable_source(std::uint64_t number);

// Generates or reads entry i (below the catalogue length).
Outcome<WaveData> catalog_wavetable(const WavetableCatalog& catalog, std::size_t i);

std::string_view wavetable_source_family_name(const WavetableSource& entry);
std::string_view wavetable_source_short_name(const WavetableSource& entry);
std::string wavetable_source_category(const WavetableSource& entry);
// The group of an entry within its browser folder; the same as its category.
inline std::string wavetable_source_sort_key(const WavetableSource& entry) { return wavetable_source_category(entry); }
std::string factory_table_name(std::uint32_t family, std::uint32_t member);
std::string_view factory_family_type(std::uint32_t family);
// Splits a factory index into (family, member); past the end gives the last member.
std::pair<std::uint32_t, std::uint32_t> factory_family_member(std::optional<std::uint64_t> index);

enum class WavErrorKind { Io, NotRiffWave, NoData, FormatTag, BitDepth, Channels, SampleCount, NoSamples, TooLarge };
struct WavError {
  WavErrorKind kind;
  std::uint64_t value = 0;  // the tag, bits, channels or count the message names
  std::string io;           // the system's text for I/O errors
};
std::string wav_error_text(const WavError& error);

struct WavRead {
  std::optional<WaveData> wave;
  WavError error{WavErrorKind::Io, 0, {}};
};
WavRead parse_wavetable_wav(std::span<const std::uint8_t> bytes);
WavRead read_wavetable_file(const std::filesystem::path& path);

}  // namespace tonewright

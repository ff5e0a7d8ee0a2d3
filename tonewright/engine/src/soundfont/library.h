// The user's SoundFont folder and the two process-wide caches between it and a
// playable preset: parsed files by path and modification time, built presets by
// path, bank and preset (held weakly, so a preset lives only while something
// plays it). Patches name a preset with the reference "sf:<file>|<bank>:<preset>".
// Nothing here runs on the audio thread. Each operation that reads the folder
// setting comes in two forms: with the data folder given, and without, for the
// synthesizer's own data folder.
//
//   auto ref = soundfont_source_parse("sf:piano.sf2|0:1");
//   auto preset = load_soundfont_preset(data_dir, ref->file, ref->bank, ref->preset);
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/engine/src/soundfont/preset.h"
#include "tonewright/engine/src/soundfont/reader.h"

namespace tonewright {

// The folder named by "soundfonts.json" in the data folder, else the data
// folder's "SoundFonts".
std::filesystem::path soundfont_folder(const std::filesystem::path& data_dir);
// Stores the folder in "soundfonts.json"; an error sentence when it cannot be written.
std::optional<std::string> soundfont_folder_setting(const std::filesystem::path& data_dir, std::string_view folder);

// An absolute file text unchanged, anything else inside the SoundFont folder.
std::filesystem::path resolve_soundfont_path(const std::filesystem::path& data_dir, std::string_view file);

// The SoundFont files of the folder, sorted by lower-cased file name.
std::vector<std::filesystem::path> list_soundfonts(const std::filesystem::path& data_dir);
// Regular files with the extension sf2 or sf3 (any case) in a folder, not recursing.
std::vector<std::filesystem::path> soundfont_files_in(const std::filesystem::path& folder);
// Entries with the extension wav (any case) in a folder, not recursing.
std::vector<std::filesystem::path> wav_files_in(const std::filesystem::path& folder);

// The parsed file, from the cache while its modification time is unchanged.
Outcome<std::shared_ptr<const SoundFontFile>> open_soundfont(const std::filesystem::path& path);
// The built preset, shared with every holder of the same (path, bank, preset).
Outcome<std::shared_ptr<const SoundFontPreset>> load_soundfont_preset(const std::filesystem::path& data_dir,
                                                                       std::string_view file, std::uint16_t bank,
                                                                       std::uint16_t preset);

// The same operations in the synthesizer's data folder.
std::filesystem::path soundfont_folder();
std::optional<std::string> soundfont_folder_setting(std::string_view folder);
std::filesystem::path resolve_soundfont_path(std::string_view file);
std::vector<std::filesystem::path> list_soundfonts();
Outcome<std::shared_ptr<const SoundFontPreset>> load_soundfont_preset(std::string_view file, std::uint16_t bank,
                                                                       std::uint16_t preset);

struct SoundFontSource {
  std::string file;
  std::uint16_t bank = 0;
  std::uint16_t preset = 0;
};

std::optional<SoundFontSource> soundfont_source_parse(std::string_view text);
std::string format_soundfont_source(std::string_view file, std::uint16_t bank, std::uint16_t preset);

// General MIDI family of a program ("Drum Kits" for banks from 120).
std::string_view gm_family_name(std::uint16_t bank, std::uint16_t program);

}  // namespace tonewright

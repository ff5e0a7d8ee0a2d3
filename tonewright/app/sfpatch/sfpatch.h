// SoundFont presets as patches of the library: the listing of the SoundFont
// folder with its presets, and the build that writes one levelled patch for
// every preset into "Users/Soundfonts/<SoundFont>/<family>". Making one patch
// (document, then levelling by a short render) is also what the plug-in's
// parallel SoundFont loader calls.
//
//   SynthParams p = patch_from_soundfont_preset("GM.sf2", 0, 48, "Strings");
//   measure_soundfont_preset(p);
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tonewright/app/patch/records.h"
#include "tonewright/app/store/build_report.h"

namespace tonewright {

struct SoundFontPresetEntry {
  std::string name;
  std::uint16_t bank = 0;
  std::uint16_t program = 0;
  std::string family;
};

struct SoundFontEntry {
  std::string file;
  std::string name;
  std::vector<SoundFontPresetEntry> presets;
  std::string error;
};

std::vector<SoundFontEntry> soundfont_list_entries();
std::string soundfont_display_name(const std::filesystem::path& path);

struct SoundFontBuild {
  std::uint64_t written = 0;
  std::vector<std::string> errors;
};
SoundFontBuild soundfont_build_into(const std::filesystem::path& out);
// The command: into the Users root's "Soundfonts", created first; the
// folder's sentence when it cannot be made.
struct SoundFontBuildResult {
  BuildReport report;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};
SoundFontBuildResult soundfont_build();

SynthParams patch_from_soundfont_preset(std::string_view file, std::uint16_t bank, std::uint16_t program, std::string_view name);
void measure_soundfont_preset(SynthParams& patch);
// The level change for a measured RMS: oscillator 1 turned down for a loud
// preset, the master level turned up for a quiet one (both limited).
void apply_soundfont_level(SynthParams& patch, double rms);
std::string write_soundfont_patch(const std::filesystem::path& folder, std::string_view soundfont, std::string_view category,
                                  std::string_view patch_name, const SynthParams& patch);

}  // namespace tonewright

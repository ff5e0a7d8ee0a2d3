// Small services of the plug-in shell that the panel's commands and the patch
// library call: listing progress, error texts, walking library folder paths,
// finding bank archives, opening links, the MIDI learn answer, writing the
// players' MIDI exports and checking a MIDI file before it is dragged out. A
// new patch file's defaults are the patch library's (`patch_meta_defaults`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/json/value.h"
#include "tonewright/app/qelpatch/patch_text.h"
#include "tonewright/engine/src/players/players.h"

namespace tonewright {

// ---- listing progress and texts --------------------------------------------------------

struct ListingReport {
  std::string stage;
  std::uint64_t done = 0, total = 0;
  bool operator==(const ListingReport&) const = default;
};

// The listing's three groups share one count from 0 to the sum of their sizes.
class ListingProgress {
 public:
  ListingProgress(std::uint64_t first, std::uint64_t second, std::uint64_t third);
  // `group` 0, 1 or 2; `done` items of that group read.
  ListingReport report(int group, std::uint64_t done) const;
  std::uint64_t total() const { return total_; }

 private:
  std::uint64_t offsets_[3];
  std::uint64_t total_;
};

std::string path_error_text(std::string_view path, std::string_view error);
std::string bank_damaged_text(std::string_view error);
std::string fxpresets_error_text(std::string_view error);

// ---- library folder paths and bank archives ------------------------------------------

// Splits at every "/", trims each piece and skips the empty ones.
class PathComponents {
 public:
  explicit PathComponents(std::string_view path) : rest_(path) {}
  std::optional<std::string_view> next_path_component();
  std::optional<std::string> next_owned_path_component();

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Walks a folder's entries: the next whose extension is exactly "hydra".
class HydraFiles {
 public:
  explicit HydraFiles(const std::filesystem::path& folder);
  std::optional<std::filesystem::path> next_hydra_file();

 private:
  std::filesystem::directory_iterator it_;
};

// ---- links, MIDI learn, MIDI exports --------------------------------------------------

// Nothing, or the sentence why the link was not opened.
std::optional<std::string> open_url(std::string_view link);
tramsel::base::json::Value midi_learn_idle_status();

// The folder MIDI exports go to: "Tonewright MIDI" in the user's runtime
// folder (else the user's cache folder), only the user may enter it.
std::filesystem::path midi_export_folder();
// The file name a title gives: every character that is no letter or digit
// (of any script), space, "-", "_" or "." becomes "_", then ".mid".
std::string midi_file_name(std::string_view title);

// The written file's path, or the sentence why there is none.
struct ExportResult {
  std::string path;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};
ExportResult write_midi_temp(std::string_view title, std::string_view bytes);
std::string classical_export_title(std::uint32_t style, std::uint32_t ensemble, std::uint32_t seed,
                                   std::uint32_t first, std::uint32_t count);
std::string generative_export_title(std::uint32_t seed, float minutes);
ExportResult export_classical_midi(std::uint32_t style, std::uint32_t ensemble, std::uint32_t seed,
                                   std::uint32_t first, std::uint32_t count);
ExportResult export_generative_midi(const GenSettings& settings, std::uint32_t seed, float minutes);
// The same path back, or "not a Tonewright MIDI file: " and the path as received.
ExportResult check_midi_drag_path(std::string_view path);

}  // namespace tonewright

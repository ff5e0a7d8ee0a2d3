// How preset names and folder texts become file and folder names in the
// preset tree: one rule for the store's own writes, a stricter one for names
// that come from outside (library files), and the tree's sort key.
//
//   preset_file_path(folder, "a:b?")   // folder/"a-b-.zqpv"
//   safe_file_name("COM1")              // "COM1_"
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace caverla::store {

inline constexpr std::string_view kPresetExtension = "zqpv";

// Splits at "/" and "\", trims each segment, drops empty, ".", ".." and drive
// ("C:") segments and joins the rest with "/"; the result may be empty.
std::string normalize_folder_path(std::string_view text);

// A preset or folder name as a file stem: the characters no file system takes
// become "-", control characters go, spaces then full stops are trimmed, at
// most 96 characters, "Untitled" for nothing; a stem that would name a device
// on some system gets a "_" after it.
std::string file_stem_for(std::string_view name);

// folder / (file_stem_for(name) + ".zqpv").
std::filesystem::path preset_file_path(const std::filesystem::path& folder, std::string_view name);

// The stricter rule for names from outside: only letters, digits and
// " -_.()&'+," stay, the rest becomes "_"; a device name gets a "_" after it.
std::string safe_file_name(std::string_view text);
// normalize_folder_path with safe_file_name applied to every segment.
std::string safe_folder_path(std::string_view text);

// Whether the part before the first full stop is a device name (CON, PRN,
// AUX, NUL, COM1-9, LPT1-9) in any ASCII case.
bool is_reserved_device_name(std::string_view stem);

// Unicode simple lower-casing of UTF-8 text (the tree's sort key).
std::string unicode_lower(std::string_view text);

// The operating system's description of an errno value.
std::string os_error_text(int error);

}  // namespace caverla::store

// The patch library's folder layout below the data folder, and the name rules
// that turn what a user types into file and folder names, a page's folder
// text into a folder below the Users root, and a page's path into a checked
// patch file. Nothing here keeps state or creates a folder.
//
//   auto [rel, dir] = resolve_user_folder("Leads / Mono");   // "Leads/Mono"
//   fs::path file = dir / patch_file_name("Warm Pad");       // Warm_Pad-24f39d.tonewright
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace tonewright {

// The library root ("patches" in the data folder) and its trees, computed
// anew from the data folder on every call.
std::filesystem::path patches_dir();
std::filesystem::path users_dir();
std::filesystem::path factory_patches_dir();
std::filesystem::path converted_dir();
std::filesystem::path exports_dir();
std::filesystem::path sequences_dir();

// The extension of patch files, without the dot.
inline constexpr std::string_view kPatchExtension = "tonewright";

// One file or folder name from any display name; "Untitled" when nothing usable is left.
std::string safe_name(std::string_view display);
// ASCII letters, digits, "-", "_" and spaces only.
std::string ascii_safe_name(std::string_view display);
// The file a patch of this name is stored in, extension included.
std::string patch_file_name(std::string_view name);
// Control characters (C0, DEL, C1) become spaces; nothing is trimmed.
std::string one_line(std::string_view text);
// Whether a bare name is one of the 22 reserved device names (any ASCII case).
bool is_reserved_device_name(std::string_view name);

struct UserFolder {
  std::string relative;  // "a/b", "" for the Users root itself
  std::filesystem::path path;
};
// Never leaves the Users root: every piece passes through `safe_name`.
UserFolder resolve_user_folder(std::string_view folder);

// The canonical path of a patch file below `root`, or the sentence why not.
struct CheckedPath {
  std::filesystem::path path;
  std::string error;
  explicit operator bool() const { return error.empty(); }
};
CheckedPath validate_patch_path(std::string_view path, const std::filesystem::path& root);

// Whether `inner` lies below `outer`, compared component by component.
bool lies_inside(const std::filesystem::path& inner, const std::filesystem::path& outer);

// The path's extension exactly as the library compares it: the text after the
// last "." of the file name; none for names like ".x" and "..".
std::string_view extension_of(const std::filesystem::path& path);

// A path as text for the page and for messages (invalid bytes as U+FFFD).
std::string display_path(const std::filesystem::path& path);
// "<what>: <the system's text for errno>".
std::string system_error_text(std::string_view what, int error_number);

// Removes one file; empty, or the path and the system's text.
std::string delete_file(const std::filesystem::path& path);

}  // namespace tonewright

// The native pickers the panel's commands open (GTK file choosers owned by
// the editor window), the record of what the user picked, and the rule every
// path from the page follows: it names a file or folder the user picked in
// one of these pickers, or lies inside its own folder of the data folder,
// after links and ".." are resolved. Also the shared error texts.
#pragma once

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonewright {

class PanelHost;

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without dots
};
// A file filter for the file picker, or none for the folder picker (with an optional start).
struct PickerOptions {
  std::optional<FileFilter> filter;
  std::optional<std::string> start;
};

// Blocks the calling worker until the user closes the picker; nothing when cancelled.
std::optional<std::string> run_picker(PanelHost& host, const PickerOptions& options);

// Tests and the test bridge answer pickers themselves.
using PickerHook = std::function<std::optional<std::string>(const PickerOptions&)>;
void set_picker_hook(PickerHook hook);

// The canonical file for a page's path: one the user picked, or one inside
// one of `folders` of the data folder ("" for the whole of it); else nothing
// and the reason.
std::optional<std::filesystem::path> confined_user_file(std::string_view path, std::initializer_list<const char*> folders,
                                                        std::string& refusal);
// The same for a folder: one picked with the folder picker, or one inside the data folder.
std::optional<std::filesystem::path> confined_user_folder(std::string_view path, std::string& refusal);

// UI thread: drags one file out of the editor window with the MIDI picture and
// returns when the drag has ended (dropped or cancelled); the reason when it cannot.
std::optional<std::string> drag_file_out(unsigned long window, const std::string& path);

std::string format_read_error(std::string_view path, std::string_view reason);  // "cannot read <path>: <reason>"
std::string format_display(std::string_view path, std::string_view reason);     // "<path>: <reason>"
std::string format_drag_error(std::string_view reason);                          // "MIDI drag: <reason>"

}  // namespace tonewright

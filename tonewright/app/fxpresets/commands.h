// The panel's FX preset commands over the store: list, load, save, move,
// rename and delete presets; create, rename and delete user folders; rebuild
// the factory set. Each takes its arguments already read as texts and answers
// one JSON value or one sentence. They run on a panel worker thread.
#pragma once

#include <string>
#include <string_view>

#include "base/json/value.h"
#include "tonewright/app/fxpresets/store.h"

namespace tonewright {

struct FxAnswer {
  bool ok = true;
  tramsel::base::json::Value value;
  std::string error;
};

tramsel::base::json::Value fx_preset_entry_value(const FxPresetEntry& entry);

FxAnswer list_fxpresets_command();
FxAnswer list_fx_folders_command();
FxAnswer load_fxpreset_command(std::string_view path);
FxAnswer save_fxpreset_command(std::string_view name, std::string_view folder, std::string_view mood,
                               std::string_view note, std::string_view json);
FxAnswer move_fxpreset_command(std::string_view path, std::string_view folder);
FxAnswer rename_fxpreset_command(std::string_view path, std::string_view name);
FxAnswer delete_fxpreset_command(std::string_view path);
FxAnswer create_fx_folder_command(std::string_view name);
FxAnswer rename_fx_folder_command(std::string_view folder, std::string_view name);
FxAnswer delete_fx_folder_command(std::string_view folder);
FxAnswer rebuild_factory_fx_command();

// The file's text with the top-level "name" member's value replaced and every
// other byte kept; empty when the text has no such member.
std::string replace_preset_name(std::string_view text, std::string_view name);

}  // namespace tonewright

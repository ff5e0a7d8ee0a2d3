// The panel commands of the patch library's own side: patch files, the
// listing with its progress events, user folders and the sequence library.
// Each reads its arguments first, then calls the library and turns its
// answer into the JSON reply or the one sentence the page shows.
#pragma once

#include "base/json/value.h"

namespace tonewright {

class PanelHost;
struct CommandResult;

namespace library_commands {

using Json = tramsel::base::json::Value;

CommandResult save_patch(PanelHost& host, const Json& args);
CommandResult load_qelpatch(PanelHost& host, const Json& args);
CommandResult copy_patch(PanelHost& host, const Json& args);
CommandResult move_patch(PanelHost& host, const Json& args);
CommandResult delete_patch(PanelHost& host, const Json& args);
CommandResult list_qelpatches(PanelHost& host, const Json& args);

CommandResult list_user_folders(PanelHost& host, const Json& args);
CommandResult create_user_folder(PanelHost& host, const Json& args);
CommandResult delete_user_folder(PanelHost& host, const Json& args);
CommandResult delete_all_user_patches(PanelHost& host, const Json& args);
CommandResult default_export_dir(PanelHost& host, const Json& args);

CommandResult list_sequences(PanelHost& host, const Json& args);
CommandResult sequence_genres(PanelHost& host, const Json& args);
CommandResult get_sequence(PanelHost& host, const Json& args);
CommandResult save_sequence(PanelHost& host, const Json& args);
CommandResult rename_sequence(PanelHost& host, const Json& args);
CommandResult delete_sequence(PanelHost& host, const Json& args);

}  // namespace library_commands
}  // namespace tonewright

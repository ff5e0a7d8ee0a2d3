// The panel's command set: every name the page may send, matched whole and
// byte for byte, each reading its arguments first and answering one JSON
// value or one sentence. Commands that change the patch edit the panel's
// copy under its lock and publish it to the audio side; live playing goes
// to the audio thread as events; meters and the scope come back as copies.
#pragma once

#include <string_view>

#include "base/json/value.h"

namespace tonewright {

class PanelHost;
struct CommandResult;

CommandResult dispatch_command(PanelHost& host, std::string_view cmd, const tramsel::base::json::Value& args);
bool is_quick_command(std::string_view cmd);
// How many names the dispatcher knows (111).
std::size_t command_count();

// The process-wide last "patch-progress" payload, null before the first.
tramsel::base::json::Value last_patch_progress();
// Builds the payload, keeps it as the last one and queues the event.
void emit_patch_progress(PanelHost& host, std::string_view stage, std::uint64_t done, std::uint64_t total);

}  // namespace tonewright

// The panel host's side of the page protocol: every text the page posts
// arrives here on the host's user-interface thread; a short list of quick
// commands is answered at once, every other command on a thread of its own;
// answers and events wait as scripts calling `__zqReply` and `__zqEmit`,
// evaluated in one batch whenever the page next talks. Changes the host made
// to the patch reach the page as "midi-changes" and "midi-param" events.
//
// The command set lives in commands.h.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/value.h"
#include "platform/webview/webview.h"
#include "tonewright/app/patch/records.h"
#include "tonewright/plugin/src/lib/shared.h"

namespace tonewright {

// The open web view, or none while the editor is closed.
struct WebViewSlot {
  std::mutex lock;
  std::unique_ptr<tramsel::platform::webview::WebView> view;
};

// A command's answer: a JSON value, or one sentence.
struct CommandResult {
  bool ok = true;
  tramsel::base::json::Value value;
  std::string error;
  static CommandResult fail(std::string sentence) { return {false, {}, std::move(sentence)}; }
};


// The shared document as it is now (the init patch when the text is empty or
// unreadable) and the generation it was read at.
std::pair<SynthParams, std::uint32_t> read_shared_patch(PluginShared& shared);

// Compact JSON with U+2028 and U+2029 escaped, so the text may sit in a script.
std::string escape_js_string(const tramsel::base::json::Value& value);

class PanelHost : public std::enable_shared_from_this<PanelHost> {
 public:
  explicit PanelHost(std::shared_ptr<PluginShared> shared);

  void handle_ipc_message(std::string_view text, WebViewSlot& slot);
  void emit_midi_changes();
  void flush_panel_scripts(WebViewSlot& slot);
  void queue_reply(std::uint64_t id, const CommandResult& result);
  void emit_event(std::string_view name, const tramsel::base::json::Value& payload);
  // A page load starts afresh: what was queued for an earlier page is dropped
  // and late answers meant for it are not delivered.
  void page_started();

  PluginShared& shared() { return *shared_; }
  void set_pending_zoom(double factor);
  // Scripts waiting for the next flush (workers' replies among them).
  std::size_t queued_scripts();
  std::atomic<unsigned long> editor_window{0};

  // The document as the panel last saw it; commands edit this copy.
  std::mutex patch_lock;
  SynthParams patch;
  std::uint32_t patch_generation = 0;

 private:
  void queue_script(std::string script, std::uint64_t epoch);

  std::shared_ptr<PluginShared> shared_;
  std::mutex script_lock_;
  std::vector<std::string> scripts_;
  std::mutex zoom_lock_;
  std::optional<double> zoom_;
  std::atomic<std::uint64_t> epoch_{0};
};

}  // namespace tonewright

// The reverb's editor: its panel page in an embedded web view inside the
// window the host gives, served from the "caverla" scheme, with the page's
// messages handed to the panel bridge, and the analyser's own window. Both
// views are removed from their slots before the host destroys the parent
// window, so nothing is ever evaluated in a dead view.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "caverla/plugin/src/bridge/dispatcher.h"
#include "caverla/plugin/src/lib/worker.h"
#include "caverla/plugin/src/spectrum/spectrum_window.h"
#include "platform/plugin/plugin.h"
#include "platform/webview/webview.h"

namespace caverla {

// The open panel web view, if any; every script for the page goes through it.
struct PanelSlot {
  PanelSlot();
  ~PanelSlot();
  std::mutex lock;
  std::unique_ptr<tramsel::platform::webview::WebView> view;
  // Held while the view is there: the analyser runs for it.
  std::shared_ptr<void> showing;
  // Raised by every opening and closing: a reply made for one opening is
  // dropped in another.
  std::uint64_t opening = 0;
  // The host of the open view, for the gestures of answers that come later.
  tramsel::platform::plugin::EditorHost* host = nullptr;
  std::shared_ptr<ReverbParams> params;
  // Evaluates `script` when a view is there; dropped otherwise.
  void evaluate(const std::string& script);

  // Answers of store commands, made on the store's thread for an opening;
  // the descriptor wakes the host's run loop, which hands them to the page
  // (`take_answers`), so nothing of the library is left queued with the
  // toolkit once the editor closes.
  void put_answer(std::uint64_t for_opening, bridge::Answer answer);
  void take_answers();
  int wake_fd() const { return wake_fd_; }
  std::shared_ptr<void> wake_watch;  // the run loop's watch of the descriptor while open

 private:
  std::mutex answers_lock_;
  std::deque<std::pair<std::uint64_t, bridge::Answer>> answers_;
  int wake_fd_ = -1;
};

// The logical size the panel opens at: the stored one clamped to
// 900..3840 x 640..2400, or 1200 x 864 when a member is zero.
EditorSize panel_logical_size(EditorSize stored);
// Logical times scale, rounded and saturated.
tramsel::platform::plugin::Size panel_physical_size(EditorSize logical, float scale);
// "2" for 2.0, "1.5" for 1.5.
std::string scale_text(float factor);

// The folder for "editor.log" and the web view's storage.
std::string editor_log_dir();
// One "[seconds] message" line in "editor.log"; never fails towards its caller.
void append_editor_log(std::string_view message);

// The custom scheme's answer: the page's file when it has one by that name,
// else the start page, always with status 200.
tramsel::platform::webview::Response serve_panel_page(const tramsel::platform::webview::Request& request);

class ReverbEditor final : public tramsel::platform::plugin::Editor {
 public:
  explicit ReverbEditor(std::shared_ptr<WorkerHandle> worker);
  ~ReverbEditor() override;

  std::shared_ptr<void> open(const tramsel::platform::plugin::ParentWindow& parent,
                             tramsel::platform::plugin::EditorHost& host) override;
  tramsel::platform::plugin::Size size() override;
  bool set_scale(float factor) override;
  void params_changed(const tramsel::platform::plugin::Param*) override {}

  float scale() const;
  const std::shared_ptr<PanelSlot>& slot() const { return slot_; }
  const std::shared_ptr<spectrum::SpectrumWindowSlot>& spectrum_slot() const { return spectrum_; }
  bridge::BridgeState& bridge_state() { return *bridge_; }

  // One page message, as the web view hands it over (tests call it directly).
  void handle_ipc_message(std::string_view body, tramsel::platform::plugin::EditorHost* host, float open_scale);

 private:
  std::shared_ptr<WorkerHandle> worker_;
  std::shared_ptr<PanelSlot> slot_;
  std::shared_ptr<spectrum::SpectrumWindowSlot> spectrum_;
  std::shared_ptr<bridge::BridgeState> bridge_;
  // The window the host gave the open editor: the spectrum window's owner.
  unsigned long parent_x11_ = 0;
  mutable std::mutex scale_lock_;
  float scale_ = 1.0f;
};

}  // namespace caverla

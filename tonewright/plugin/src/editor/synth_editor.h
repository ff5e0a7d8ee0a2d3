// The synthesizer's editor: its panel page in an embedded web view inside the
// window the host gives, resizable by the host within the size rules, with the
// size the user chose kept in the project. Host parameter changes reach the
// panel through the editor's own thread, never the audio thread or a host
// parameter thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/plugin/plugin.h"
#include "tonewright/plugin/src/host/panel_host.h"
#include "tonewright/plugin/src/lib/shared.h"

namespace tonewright {

class SynthEditor final : public tramsel::platform::plugin::Editor {
 public:
  explicit SynthEditor(std::shared_ptr<PluginShared> shared);

  std::shared_ptr<void> open(const tramsel::platform::plugin::ParentWindow& parent,
                             tramsel::platform::plugin::EditorHost& host) override;
  tramsel::platform::plugin::Size size() override;
  bool set_scale(float factor) override;
  void params_changed(const tramsel::platform::plugin::Param* changed) override;
  bool can_resize() override { return true; }
  tramsel::platform::plugin::Size adjust_size(tramsel::platform::plugin::Size proposed) override;
  bool set_size(tramsel::platform::plugin::Size physical) override;

  float scale() const;
  const std::shared_ptr<PanelHost>& panel() const { return panel_; }
  const std::shared_ptr<WebViewSlot>& slot() const { return slot_; }

 private:
  std::shared_ptr<PluginShared> shared_;
  std::shared_ptr<PanelHost> panel_;  // made when the editor first opens
  std::shared_ptr<WebViewSlot> slot_;
  mutable std::mutex scale_lock_;
  float scale_ = 1.0f;
  std::shared_ptr<std::atomic<bool>> change_posted_;
};

// None when the build carries no panel page; the host then shows its own controls.
std::unique_ptr<tramsel::platform::plugin::Editor> new_synth_editor(std::shared_ptr<PluginShared> shared);

// Creates the panel's web view in the host's window.
std::unique_ptr<tramsel::platform::webview::WebView> create_editor_webview(
    const tramsel::platform::plugin::ParentWindow& parent, tramsel::platform::plugin::Size physical,
    const std::shared_ptr<PanelHost>& panel, const std::shared_ptr<WebViewSlot>& slot,
    tramsel::platform::plugin::RunLoop& run_loop, std::string& error);

}  // namespace tonewright

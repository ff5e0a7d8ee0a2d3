#include "tonewright/plugin/src/editor/synth_editor.h"

#include <algorithm>
#include <cmath>

#include "tonewright/plugin/src/editor/bridge_script.h"
#include "tonewright/plugin/src/editor/editor_log.h"
#include "tonewright/plugin/src/editor/editor_size.h"
#include "tonewright/plugin/src/editor/panel_assets.h"

namespace tonewright {

namespace pl = tramsel::platform::plugin;
namespace wv = tramsel::platform::webview;

std::unique_ptr<pl::Editor> new_synth_editor(std::shared_ptr<PluginShared> shared) {
  auto length = panel_index_length();
  if (!length || *length <= 200) {
    editor_log("this build carries no panel (build/web was not built): the host shows its own controls");
    return nullptr;
  }
  return std::make_unique<SynthEditor>(std::move(shared));
}

SynthEditor::SynthEditor(std::shared_ptr<PluginShared> shared)
    : shared_(std::move(shared)), slot_(std::make_shared<WebViewSlot>()),
      change_posted_(std::make_shared<std::atomic<bool>>(false)) {}

float SynthEditor::scale() const {
  std::lock_guard lock(scale_lock_);
  return scale_;
}

pl::Size SynthEditor::size() {
  int w = 0, h = 0;
  EditorSize stored = shared_->editor_size();
  if (stored.width < 760 || stored.height < 620) screen_work_area(w, h);
  return editor_size(scale(), {stored.width, stored.height}, w, h);
}

bool SynthEditor::set_scale(float factor) {
  float f = std::isnan(factor) ? 1.0f : std::clamp(factor, 0.5f, 4.0f);
  std::lock_guard lock(scale_lock_);
  scale_ = f;
  return false;  // sizes stay physical: hosts hand them over unchanged
}

pl::Size SynthEditor::adjust_size(pl::Size proposed) { return adjust_editor_size(scale(), proposed); }

bool SynthEditor::set_size(pl::Size physical) {
  float s = scale();
  pl::Size logical = logical_editor_size(s, physical);
  shared_->set_editor_size({logical.width, logical.height});
  pl::Size phys{round_u32(double(logical.width) * s), round_u32(double(logical.height) * s)};
  std::unique_lock lock(slot_->lock, std::try_to_lock);
  if (lock.owns_lock() && slot_->view) slot_->view->set_bounds(0, 0, phys);
  return true;
}

void SynthEditor::params_changed(const pl::Param*) {
  // Nothing to tell while no page is shown; the next page reads the patch afresh.
  if (!panel_) return;
  if (change_posted_->exchange(true)) return;  // one pass covers every change before it
  wv::post_to_ui([panel = panel_, slot = slot_, posted = change_posted_] {
    posted->store(false);
    panel->emit_midi_changes();
    panel->flush_panel_scripts(*slot);
  });
}

std::unique_ptr<wv::WebView> create_editor_webview(const pl::ParentWindow& parent, pl::Size physical,
                                                   const std::shared_ptr<PanelHost>& panel,
                                                   const std::shared_ptr<WebViewSlot>& slot, pl::RunLoop& run_loop,
                                                   std::string& error) {
  wv::Options o;
  o.parent_x11 = parent.x11;
  o.size = physical;
  o.scheme = "glimt";
  o.start_page = "index.html";
  if (auto dir = local_product_dir()) o.data_dir = *dir + "/webview";
  o.start_script = kBridgeScript;
  o.background[0] = 4, o.background[1] = 9, o.background[2] = 28, o.background[3] = 255;
  o.serve = [](const wv::Request& r) { return serve_panel_asset(r.path); };
  std::weak_ptr<PanelHost> weak_panel = panel;
  std::weak_ptr<WebViewSlot> weak_slot = slot;
  o.on_message = [weak_panel, weak_slot](std::string_view text) {
    auto p = weak_panel.lock();
    auto s = weak_slot.lock();
    if (p && s) p->handle_ipc_message(text, *s);
  };
  o.run_loop = &run_loop;
  return wv::WebView::create(o, error);
}

std::shared_ptr<void> SynthEditor::open(const pl::ParentWindow& parent, pl::EditorHost& host) {
  auto handle = [slot = slot_] {
    return pl::registration([slot] {
      std::unique_lock lock(slot->lock, std::try_to_lock);
      if (lock.owns_lock()) slot->view.reset();  // a busy slot is emptied by the next open
    });
  };
  if (parent.kind != pl::ParentWindow::Kind::X11 || parent.x11 == 0) {
    editor_log("the editor needs an X11 window from the host");
    return handle();
  }
  if (!panel_) panel_ = std::make_shared<PanelHost>(shared_);
  panel_->editor_window.store(parent.x11);
  panel_->page_started();
  pl::Size physical = size();
  try {
    std::string error;
    auto view = create_editor_webview(parent, physical, panel_, slot_, host.run_loop(), error);
    if (!view) {
      editor_log("could not open the editor (" + error + ")");
    } else {
      editor_log("editor opened");
      std::unique_ptr<wv::WebView> old;
      std::lock_guard lock(slot_->lock);
      old = std::move(slot_->view);
      slot_->view = std::move(view);
    }
  } catch (...) {
    editor_log("the editor panicked while starting");
  }
  return handle();
}

}  // namespace tonewright

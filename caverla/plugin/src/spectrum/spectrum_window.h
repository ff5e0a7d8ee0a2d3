// The spectrum window: the panel page a second time, in its spectrum-only
// mode, in a small tool window owned by the host's window. It can be moved
// anywhere, snaps to the editor window's edges and then follows it; its own
// keys dock the analyser back into the panel or close it, and the panel is
// told where it was, so that it reopens there.
//
// Everything runs on the editor's thread. The slot's lock is held only to
// read or exchange its content, never while a window is made, moved or
// destroyed; what window events can reach only tries it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "caverla/plugin/src/spectrum/geometry.h"
#include "platform/webview/webview.h"

namespace caverla::spectrum {

class SpectrumWindow;

// The spectrum window of one editor, present only while it exists.
struct SpectrumWindowSlot {
  std::mutex lock;
  std::unique_ptr<SpectrumWindow> window;
};

// Evaluates a script in the panel when its view is there and free; drops it otherwise.
using PanelScript = std::function<void(const std::string& script)>;

struct SpectrumWindowSettings {
  unsigned long parent_x11 = 0;  // the window the host gave the editor
  std::string data_dir;          // the panel's web-view storage
  std::function<tramsel::platform::webview::Response(const tramsel::platform::webview::Request&)> serve;
  PanelScript panel_script;
  std::function<std::string()> spectrum_script;  // the reply to the window's "spec" poll
};

// Opens the window at the placement text (or the default place beside the
// owner), or shows the one that is open. The reason when it cannot be made.
std::optional<std::string> open_spectrum_window(const std::shared_ptr<SpectrumWindowSlot>& slot,
                                                const SpectrumWindowSettings& settings, std::string_view placement);
// Closes and forgets the window; nothing when there is none.
void close_spectrum_window(SpectrumWindowSlot& slot);
// "left,top,width,height,dock,offset" of the open window; none without one.
std::optional<std::string> spectrum_placement_text(SpectrumWindowSlot& slot);

// The window's record: its native window, dock state and what it tells the panel.
class SpectrumWindow {
 public:
  SpectrumWindow(std::weak_ptr<SpectrumWindowSlot> slot, SpectrumWindowSettings settings, Dock dock, int offset);
  ~SpectrumWindow();

  std::string placement_text() const;
  // Moves a docked window to its place beside the owner.
  void snap();
  // The window's own ending: closes it and tells the panel where it was and
  // where the analyser goes ("right", "bottom", "float" or "closed").
  static void place(const std::weak_ptr<SpectrumWindowSlot>& slot, std::uint64_t serial, const std::string& where);
  // A message of the window's page.
  void handle_ipc(std::string_view body);

  Dock dock() const { return dock_; }
  int offset() const { return offset_; }
  tramsel::platform::webview::ToolWindow* native() { return native_.get(); }

 private:
  friend std::optional<std::string> open_spectrum_window(const std::shared_ptr<SpectrumWindowSlot>&,
                                                         const SpectrumWindowSettings&, std::string_view);
  // Hands the ending to the next turn of the loop, so that the window is
  // never destroyed from inside its own handlers.
  void post_place(const std::string& where);
  // One step of the user's move or size: where the window goes.
  tramsel::platform::webview::Rect moving(tramsel::platform::webview::Rect frame);
  void moved();
  void tick();

  std::weak_ptr<SpectrumWindowSlot> slot_;
  SpectrumWindowSettings settings_;
  std::unique_ptr<tramsel::platform::webview::ToolWindow> native_;
  Dock dock_ = Dock::Free;
  int offset_ = 0;
  bool in_move_ = false;
  bool closing_ = false;
  std::uint64_t serial_;  // which window a posted ending was meant for
};

}  // namespace caverla::spectrum

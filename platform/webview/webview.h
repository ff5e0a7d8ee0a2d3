// The plug-in editors' web view: a WebKitGTK view embedded in the X11 window
// a host gives the editor. It serves one custom scheme from the plug-in's own
// handler, runs a start script in the top frame before the page's scripts,
// gives the page `window.ipc.postMessage(text)`, and answers messages only
// while the page loaded from its own scheme is shown. A view can also live in
// a small tool window of its own beside the host's window (`ToolWindow`).
//
// It runs on the host's user-interface thread, driven by the host's run loop:
// the X connection's descriptor and a 16 ms timer pump the process's default
// GLib context. GTK must live on that one thread, and a host toolkit that
// runs GLib itself (Qt hosts do) keeps using the same context.
//
//   auto view = WebView::create(options, error);
//   view->evaluate("window.__zqEmit('x', 1)");
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/plugin/plugin.h"

namespace tramsel::platform::webview {

struct Request {
  std::string path;  // as the page asked for it, "/index.html"
};

struct Response {
  int status = 200;
  std::string content_type = "text/html; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

struct Options {
  unsigned long parent_x11 = 0;
  plugin::Size size;                    // physical pixels
  std::string scheme;                   // "glimt"
  std::string start_page = "index.html";
  std::string data_dir;                 // the page's storage; empty for none kept
  std::string start_script;             // top frame, before the page's own scripts
  std::uint8_t background[4] = {255, 255, 255, 255};  // red, green, blue, alpha
  std::function<Response(const Request&)> serve;
  std::function<void(std::string_view text)> on_message;  // UI thread
  plugin::RunLoop* run_loop = nullptr;
};

class WebView {
 public:
  // None, with the reason in `error`, when the view cannot be made here.
  static std::unique_ptr<WebView> create(const Options& options, std::string& error);
  virtual ~WebView() = default;

  virtual void evaluate(const std::string& script) = 0;
  virtual void set_bounds(int x, int y, plugin::Size size) = 0;
  virtual void set_zoom(double factor) = 0;
  // The origin the page must come from for its messages to count.
  virtual std::string origin() const = 0;
};

// A rectangle on the screen, in pixels.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// A small tool window of its own, owned by the host's top-level window (kept
// above it, out of the task bar), holding a web view under a title bar with a
// close box, inside a thin border that sizes it: a frame of its own, not the
// window manager's. It is pumped by the editor's own view on the same
// thread, so it lives only while that is open. Its callbacks arrive on the
// user-interface thread from inside the window system's events: none of them
// may destroy the window; post that.
//
// The window moves itself while its title bar is dragged, so each step of
// the drag can be put somewhere else (`on_moving` answers where); a move or
// size the window manager makes (a size from the border, a key-held drag) is
// only reported.
struct ToolWindowOptions {
  unsigned long owner_x11 = 0;  // any window of the host's; its top-level is the owner
  std::string title;
  Rect frame;                   // where and how large, outer frame included
  Options view;                 // the view inside; its parent and size are the window's
  std::function<void()> on_close;                   // the close box was pressed
  std::function<Rect(Rect proposed)> on_moving;     // each step of the user's move or size; answers where the frame goes
  std::function<void()> on_moved;                   // the move or size has ended
  std::function<void()> on_tick;                    // every 16 ms
};

class ToolWindow {
 public:
  // None, with the reason in `error`, when the window or its view cannot be made.
  static std::unique_ptr<ToolWindow> create(const ToolWindowOptions& options, std::string& error);
  virtual ~ToolWindow() = default;

  virtual WebView& view() = 0;
  // The outer frame now.
  virtual Rect frame() const = 0;
  // The owner's outer frame; none when the owner has gone.
  virtual std::optional<Rect> owner_frame() const = 0;
  virtual bool owner_minimised() const = 0;
  // Dots per inch of the owner's monitor (96 at scale 1).
  virtual int owner_dpi() const = 0;
  // Moves the frame's top-left corner there; not reported as the user's move.
  virtual void move_to(int x, int y) = 0;
  // Shows the window again without taking the focus.
  virtual void show() = 0;
  // Its own X11 window.
  virtual unsigned long x11() const = 0;
  // Whether the window has settled after it was made: the window manager's placing and framing
  // are over, and a move or a size from then on is the user's and reported.
  virtual bool settled() const = 0;
};

// The outer frame of the top-level window that holds `x11`; none when it has
// gone or the display cannot be opened.
std::optional<Rect> top_level_frame(unsigned long x11);
// Dots per inch of the monitor under the middle of that window (96 when unknown).
int top_level_dpi(unsigned long x11);
// The monitors of the display, in screen pixels; empty when it cannot be opened.
std::vector<Rect> monitor_rects();

// A drag image: premultiplied 32-bit ARGB pixels, row by row.
struct DragIcon {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

// UI thread: starts the system's drag of one file out of the editor shown in
// the host window `parent_x11` and returns when it has ended, dropped or
// cancelled; the reason when it cannot be dragged. The pointer is taken as
// it is, so the page asks while its button is held.
std::optional<std::string> drag_file_out(unsigned long parent_x11, const std::string& path, const DragIcon& icon);

// Any thread: runs `fn` on the user-interface thread at its next pump.
void post_to_ui(std::function<void()> fn);

// True when the process already holds the GTK 2 toolkit, beside which GTK 3
// cannot start (it would end the host).
bool gtk2_in_process();

}  // namespace tramsel::platform::webview

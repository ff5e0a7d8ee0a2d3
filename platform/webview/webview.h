// The plug-in editors' web view: a WebKitGTK view embedded in the X11 window
// a host gives the editor. It serves one custom scheme from the plug-in's own
// handler, runs a start script in the top frame before the page's scripts,
// gives the page `window.ipc.postMessage(text)`, and answers messages only
// while the page loaded from its own scheme is shown.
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

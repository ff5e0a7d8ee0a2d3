// The desktop shell: one GTK window with a WebKitGTK view that shows a page
// from an embedded asset table under the shell's own URI scheme, carries the
// page's calls to a dispatcher (commands are taken only from the page of that
// origin), sends answers, channel messages and events back, keeps the
// window's state in a file, and lets a second start of the program hand its
// arguments to the running one over a Unix socket.
//
//   DesktopOptions o;  o.scheme = "penwick"; o.assets = &penwick_page_assets(); ...
//   if (hand_over_or_claim(o.instance_socket, argv) == Start::HandedOver) return 0;
//   Desktop app(std::move(o));
//   return app.run();
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/assets/asset_table.h"
#include "platform/shell/instance.h"
#include "platform/shell/ipc.h"

namespace tramsel::platform::shell {

struct DesktopOptions {
  std::string app_id;  // reverse-domain identifier
  std::string scheme;  // the page origin is "<scheme>://localhost"
  const base::AssetTable* assets = nullptr;
  std::string content_security_policy;
  std::string start_page = "index.html";
  std::string title;
  int width = 1280, height = 840, min_width = 640, min_height = 400;
  std::optional<std::string> webview_data_dir;  // none: the shell's own folder
  std::string window_state_file;               // ".window-state.json" path; empty: not kept
  std::string instance_socket;                 // path of the single-instance socket; empty: none
  Dispatcher dispatcher;
  // A second start's arguments (program path first) and its current folder; main thread.
  std::function<void(std::vector<std::string> argv, std::string folder)> on_second_instance;
  // Keys typed before the page has somewhere to put them (the window shows before its page) are
  // kept and given to it, in order, once the page says it takes them (its webview.takeKeys()),
  // or kKeysHeldAtMost after its first call.
  bool hold_early_keys = false;
  // Runs once before the window opens, on the main thread.
  std::function<void()> setup;
  // The last window has closed; runs before run() returns.
  std::function<void()> on_exit;
};

// Where the shell keeps its per-user files for `app_id` ($XDG_CONFIG_HOME/<app_id>).
std::string shell_config_dir(const std::string& app_id);

// Readies this process for a web view, before the toolkit starts: no session
// bus lookups when none can be reached, and no compositing without a GPU to
// do it (said before any of the engine is made). True when the view then draws
// without acceleration; run() does this itself.
bool prepare_web_view_process();

class Desktop : public EventSink {
 public:
  explicit Desktop(DesktopOptions options);
  ~Desktop() override;

  // Opens the window and runs the event loop until the window is gone; the
  // exit status, or 1 when no window opens (error() then says why).
  int run();
  // An error sentence when the window could not be created, else empty.
  std::string error() const;

  void emit(std::string_view event, std::string payload) override;  // any thread
  void focus_main_window();                                          // main thread
  // Runs `task` on the main thread.
  static void post(std::function<void()> task);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tramsel::platform::shell

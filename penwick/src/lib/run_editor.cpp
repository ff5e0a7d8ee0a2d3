#include "penwick/src/lib/run_editor.h"

#include <pthread.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "penwick/src/cliargs/cliargs.h"
#include "penwick/src/datadir/datadir.h"
#include "penwick/src/lib/dispatcher.h"
#include "penwick/src/lsp/lsp.h"
#include "penwick/src/path/path.h"
#include "penwick/src/update/update.h"
#include "platform/shell/desktop.h"

namespace penwick {

namespace shell = tramsel::platform::shell;
namespace os = tramsel::platform::os;

AppContext build_app_context(const tramsel::base::AssetTable& assets) {
  AppContext c;
  c.assets = &assets;
  c.content_security_policy = std::string("default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; ") +
                              "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' ipc: "
                              "http://ipc.localhost " + kSiteUrl + "; object-src 'none'; base-uri 'self'; "
                              "form-action 'none'; frame-ancestors 'none'";
  return c;
}

namespace {

class ForwardEvents : public shell::EventSink {
 public:
  shell::Desktop* desktop = nullptr;
  void emit(std::string_view event, std::string payload) override {
    if (desktop) desktop->emit(event, std::move(payload));
  }
};

struct ContextJob {
  const tramsel::base::AssetTable* assets;
  AppContext context;
  bool ok = false;
};

// The context is built on a thread of its own with an 8 MiB stack.
AppContext context_on_big_stack(const tramsel::base::AssetTable& assets) {
  ContextJob job{&assets, {}, false};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8u << 20);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* p) -> void* {
        auto* j = static_cast<ContextJob*>(p);
        try {
          j->context = build_app_context(*j->assets);
          j->ok = true;
        } catch (...) {
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.ok) {
    std::fprintf(stderr, "building the generated application context failed\n");
    std::exit(101);
  }
  return job.context;
}

}  // namespace

void run_editor(int argc, char** argv, const tramsel::base::AssetTable& assets) {
#if defined(__GLIBC__)
  // File pieces of megabytes pass through here on their way to the page, made
  // on one thread and freed on another. Past the first, the allocator's moving
  // threshold would take them from its per-thread heaps, which keep what is
  // freed: hundreds of megabytes after one large file. A fixed threshold maps
  // them each time and gives them back when freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
  auto portable = portable_data_dir();
  if (portable) setenv("PENWICK_DATA_DIR", portable->c_str(), 1);

  std::vector<std::string> args(argv, argv + argc);
  const std::string app_id = kAppId;
  // The program has already handed a second start's command line over; this start listens.
  const std::string socket = shell::instance_socket_path(app_id);

  auto events = std::make_shared<ForwardEvents>();
  Environment env;
  env.events = events;
  env.argv = args;
  // Tests point the update check at a loopback server, so they never reach out.
  if (auto url = os::env("PENWICK_UPDATE_MANIFEST_URL")) env.update_manifest_url = *url;
  auto state = std::make_shared<AppState>(std::move(env));
  Dispatcher dispatcher(state);

  AppContext context = context_on_big_stack(assets);

  shell::DesktopOptions o;
  o.app_id = context.identifier;
  o.scheme = "penwick";
  o.assets = context.assets;
  o.content_security_policy = context.content_security_policy;
  o.title = context.product_name;
  o.hold_early_keys = true;
  o.width = 1280;
  o.height = 840;
  o.min_width = 640;
  o.min_height = 400;
  if (portable) o.webview_data_dir = *portable;
  o.window_state_file = shell::shell_config_dir(app_id) + "/.window-state.json";
  o.instance_socket = socket;
  o.dispatcher = dispatcher.function();
  o.setup = [state] {
    std::string e = register_on_path(os::exe_path());
    if (!e.empty()) std::fprintf(stderr, "Penwick: could not register on the PATH: %s\n", e.c_str());
  };
  shell::Desktop* desktop_ptr = nullptr;
  o.on_second_instance = [state, events, &desktop_ptr](std::vector<std::string> argv2, std::string folder) {
    hand_over_second_launch(*state, *events, argv2, folder);
    if (desktop_ptr) desktop_ptr->focus_main_window();
  };
  // The exit event: no language server outlives the editor.
  o.on_exit = [state] { state->lsp->stop_all(); };
  shell::Desktop desktop(std::move(o));
  desktop_ptr = &desktop;
  events->desktop = &desktop;
  int rc = desktop.run();
  events->desktop = nullptr;
  if (!desktop.error().empty()) {
    std::fprintf(stderr, "error while running Penwick: %s\n", desktop.error().c_str());
    std::exit(101);
  }
  std::fflush(nullptr);
  std::exit(rc);
}

}  // namespace penwick

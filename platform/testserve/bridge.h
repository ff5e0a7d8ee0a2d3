// The test-only bridge: a loopback HTTP and WebSocket server that serves a
// page's embedded assets and carries the shell's command protocol, so the
// page can run in a real browser against the real back end.
//
// Everything lives under a random token path: the page is at
//   http://127.0.0.1:PORT/TOKEN/          (index.html, with the shell's page
//                                          interface injected before its scripts)
// and its calls travel over the WebSocket TOKEN/__ipc, accepted only from the
// bridge's own origin. A request without the token is answered 404.
//
// The page talks to it exactly as to the desktop shell, through
// `window.__TRAMSEL_SHELL__` (platform/shell/page_api.h): invoke, Channel,
// listen, window. Window calls answer null here (a browser tab has no window
// of ours).
//
// A browser test starts a program that owns a Bridge and prints url() as the
// first line of its output, then opens that URL:
//   const server = await startServer(path.join(binaryDir, 'penwick/src/penwick_bridge'), [],
//                                    { PENWICK_DATA_DIR: dir, PENWICK_TEST_DRIVES: `C=${folder}` });
//   await page.goto(server.url);  ...  await server.stop();
// (tools/testing/browser.mjs). penwick_bridge's header lists what it reads.
#pragma once

#include <memory>
#include <string>

#include "base/assets/asset_table.h"
#include "platform/shell/ipc.h"

namespace tramsel::platform {

class Bridge : public shell::EventSink {
 public:
  struct Options {
    // Serve under a random token and carry commands; off, it is a plain asset server at "/".
    bool commands = true;
    shell::Dispatcher dispatcher;
  };

  // Listens on 127.0.0.1 at a port the system picks; serves on its own thread,
  // which is also the thread the dispatcher is called on.
  Bridge(const base::AssetTable& assets, Options options);
  ~Bridge() override;
  Bridge(const Bridge&) = delete;
  Bridge& operator=(const Bridge&) = delete;

  // The page's address, ending in "/".
  std::string url() const;
  int port() const;
  // Sends an event to every connected page.
  void emit(std::string_view event, std::string payload) override;
  // Runs `task` on the bridge's thread (the "main thread" of its calls).
  void post(std::function<void()> task);

 private:
  struct Impl;
  std::shared_ptr<Impl> impl_;
};

}  // namespace tramsel::platform

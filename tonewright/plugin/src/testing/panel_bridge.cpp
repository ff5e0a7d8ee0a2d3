// tonewright_panel_bridge: the synthesizer's panel in a real browser, for
// tests. It hosts one real plug-in instance through the plug-in layer, plays
// it in real time on an audio thread of its own (so meters and the scope move
// when notes sound), serves the embedded panel page on loopback under a
// random token path, and carries the page's messages and the plug-in's reply
// and event scripts over a WebSocket accepted only from its own origin. The
// page talks to the same panel host and bridge script as in the editor.
//
// Prints its URL on the first line and runs until standard input closes.
//   TONEWRIGHT_DATA_DIR            the data folder (set it to a temporary folder)
//   TONEWRIGHT_BRIDGE_PICK         the path every picker answers (none: cancelled)
// A test may also ask the bridge itself: GET TOKEN/__level?ms=N answers the
// RMS of the next N milliseconds of output, GET TOKEN/__stats the patch
// generation and the count of set_param messages, GET TOKEN/__lfos the shape
// numbers of the five LFOs in the first layer's parameter block and in its
// first sounding voice (null when none sounds), as JSON.
#include <libsoup/soup.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/plugin/background.h"
#include "platform/plugin/instance.h"
#include "tonewright/plugin/src/editor/bridge_script.h"
#include "tonewright/plugin/src/editor/panel_assets.h"
#include "tonewright/plugin/src/host/panel_host.h"
#include "tonewright/plugin/src/host/pickers.h"
#include "tonewright/engine/src/stack/stack.h"
#include "tonewright/plugin/src/lib/synth_plugin.h"

namespace pl = tramsel::platform::plugin;
using namespace tonewright;

namespace {

// The page's end of the channel: messages go out on the socket, scripts come
// back on it and are evaluated as the editor's web view would.
constexpr const char* kTransport = R"JS((function () {
  var ws = new WebSocket('ws://' + location.host + '/__TOKEN__/__ipc');
  var queue = [];
  ws.onopen = function () { var q = queue; queue = []; q.forEach(function (t) { ws.send(t); }); };
  ws.onmessage = function (m) { (0, eval)(m.data); };
  window.ipc = { postMessage: function (text) { if (ws.readyState === 1) ws.send(String(text)); else queue.push(String(text)); } };
})();
)JS";

std::string random_token() {
  unsigned char raw[16];
  RAND_bytes(raw, sizeof raw);
  std::string out;
  for (unsigned char c : raw) {
    out += "0123456789abcdef"[c >> 4];
    out += "0123456789abcdef"[c & 15];
  }
  return out;
}

struct Bridge;

// The web view the panel host flushes into: the open socket, or nothing.
class SocketView final : public tramsel::platform::webview::WebView {
 public:
  explicit SocketView(SoupWebsocketConnection* ws) : ws_(ws) { g_object_ref(ws_); }
  ~SocketView() override { g_object_unref(ws_); }
  void evaluate(const std::string& script) override {
    if (soup_websocket_connection_get_state(ws_) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_send_text(ws_, script.c_str());
  }
  void set_bounds(int, int, pl::Size) override {}
  void set_zoom(double factor) override { zoom.store(factor); }
  std::string origin() const override { return "http://127.0.0.1"; }
  SoupWebsocketConnection* socket() const { return ws_; }
  std::atomic<double> zoom{1};

 private:
  SoupWebsocketConnection* ws_;
};

class NoContext final : public pl::InitContext {
 public:
  void set_latency(std::uint32_t) override {}
};

struct Bridge {
  pl::BackgroundWorker worker;
  std::unique_ptr<pl::Instance> instance;
  std::shared_ptr<PanelHost> panel;
  std::shared_ptr<WebViewSlot> slot = std::make_shared<WebViewSlot>();
  std::string token = random_token();
  SoupServer* server = nullptr;
  GMainLoop* loop = nullptr;
  std::atomic<bool> running{true};
  std::atomic<std::uint64_t> set_params{0};  // for the benchmark
  std::thread audio;
  // Output level measurement.
  std::mutex level_lock;
  double level_sum = 0;
  std::uint64_t level_frames = 0, level_want = 0;

  // The engine's LFO shapes, read on the audio thread between two blocks.
  std::mutex lfo_lock;
  std::condition_variable lfo_ready;
  bool lfo_wanted = false;
  std::string lfo_answer;

  std::string lfo_shapes() {
    Stack& stack = static_cast<SynthPlugin&>(instance->plugin()).stack();
    if (stack.layers.empty()) return "{\"patch\":[],\"voice\":null}";
    const SynthEngine& e = stack.layers.front();
    std::string out = "{\"patch\":[";
    for (std::size_t i = 0; i < e.params.lfos.size(); ++i) out += (i ? "," : "") + std::to_string(e.params.lfos[i].wave);
    out += "],\"voice\":";
    const Voice* sounding = nullptr;
    for (std::size_t i = 0; i < e.pool_size && !sounding; ++i)
      if (!voice_is_free(e.voices[i])) sounding = &e.voices[i];
    if (!sounding) return out + "null}";
    out += "[";
    for (std::size_t i = 0; i < sounding->lfos.size(); ++i) out += (i ? "," : "") + std::to_string(sounding->lfos[i].wave);
    return out + "]}";
  }

  std::string ask_lfo_shapes() {
    std::unique_lock g(lfo_lock);
    lfo_wanted = true;
    lfo_ready.wait(g, [&] { return !lfo_wanted; });
    return lfo_answer;
  }

  void play() {
    const std::uint32_t n = 256;
    const double rate = 48000;
    std::vector<float> l(n), r(n);
    float* outs[2] = {l.data(), r.data()};
    auto next = std::chrono::steady_clock::now();
    while (running.load()) {
      pl::HostBlock block;
      block.buffers.outputs = outs;
      block.buffers.output_channels = 2;
      block.buffers.frames = n;
      instance->process(block);
      {
        std::lock_guard g(lfo_lock);
        if (lfo_wanted) {
          lfo_answer = lfo_shapes();
          lfo_wanted = false;
          lfo_ready.notify_all();
        }
      }
      {
        std::lock_guard g(level_lock);
        if (level_frames < level_want) {
          for (std::uint32_t i = 0; i < n; ++i) level_sum += 0.5 * (double(l[i]) * l[i] + double(r[i]) * r[i]);
          level_frames += n;
        }
      }
      next += std::chrono::microseconds(static_cast<long>(n / rate * 1e6));
      std::this_thread::sleep_until(next);
    }
  }

  // The RMS of the next `ms` milliseconds of output.
  double measure(int ms) {
    {
      std::lock_guard g(level_lock);
      level_sum = 0;
      level_frames = 0;
      level_want = static_cast<std::uint64_t>(48.0 * ms);
    }
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard g(level_lock);
      if (level_frames >= level_want) return std::sqrt(level_sum / std::max<std::uint64_t>(1, level_frames));
    }
  }

  // Answers `msg` with the JSON that `body` computes on a thread of its own.
  static void answer_later(SoupServerMessage* msg, std::function<std::string()> body) {
    soup_server_message_pause(msg);
    g_object_ref(msg);
    std::thread([msg, body = std::move(body)] {
      auto* done = new std::pair<SoupServerMessage*, std::string>(msg, body());
      g_main_context_invoke(nullptr, +[](gpointer p) -> gboolean {
        auto* d = static_cast<std::pair<SoupServerMessage*, std::string>*>(p);
        soup_server_message_set_status(d->first, SOUP_STATUS_OK, nullptr);
        soup_server_message_set_response(d->first, "application/json", SOUP_MEMORY_COPY, d->second.data(), d->second.size());
        soup_server_message_unpause(d->first);
        g_object_unref(d->first);
        delete d;
        return G_SOURCE_REMOVE;
      }, done);
    }).detach();
  }

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path_c, GHashTable* query, gpointer self) {
    auto* b = static_cast<Bridge*>(self);
    std::string path = path_c ? path_c : "/";
    std::string prefix = "/" + b->token + "/";
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
    if (path.rfind(prefix, 0) != 0) {
      soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    std::string rel = path.substr(prefix.size() - 1);
    if (rel == "/__level") {
      // Measured on a thread of its own; the page's messages keep flowing meanwhile.
      const char* ms = query ? static_cast<const char*>(g_hash_table_lookup(query, "ms")) : nullptr;
      const int span = ms ? std::max(10, std::min(5000, std::atoi(ms))) : 200;
      answer_later(msg, [b, span] { return "{\"rms\":" + std::to_string(b->measure(span)) + "}"; });
      return;
    }
    if (rel == "/__lfos") {
      // Answered by the audio thread at its next block.
      answer_later(msg, [b] { return b->ask_lfo_shapes(); });
      return;
    }
    if (rel == "/__stats") {
      std::string body = "{\"patchGeneration\":" + std::to_string(b->instance ? static_cast<SynthPlugin&>(b->instance->plugin()).shared()->patch.generation() : 0) +
                         ",\"setParams\":" + std::to_string(b->set_params.load()) + "}";
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(msg, "application/json", SOUP_MEMORY_COPY, body.data(), body.size());
      return;
    }
    auto answer = serve_panel_asset(rel);
    std::string body = answer.body;
    if (answer.status == 200 && answer.content_type.rfind("text/html", 0) == 0) {
      // The editor runs its start script before the page's own; so does this.
      std::string transport = kTransport;
      transport.replace(transport.find("__TOKEN__"), 9, b->token);
      std::string tag = "<script>" + transport + "</script><script>" + std::string(kBridgeScript) + "</script>";
      auto head = body.find("<head>");
      body.insert(head == std::string::npos ? 0 : head + 6, tag);
      b->panel->page_started();
    }
    soup_server_message_set_status(msg, answer.status, nullptr);
    soup_server_message_set_response(msg, answer.content_type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
  }

  static void on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* ws, gpointer self) {
    auto* b = static_cast<Bridge*>(self);
    soup_websocket_connection_set_keepalive_interval(ws, 0);
    {
      std::lock_guard g(b->slot->lock);
      b->slot->view = std::make_unique<SocketView>(ws);
    }
    g_signal_connect(ws, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* message, gpointer self) {
                       auto* b = static_cast<Bridge*>(self);
                       gsize size = 0;
                       auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
                       std::string_view text(data ? data : "", size);
                       if (text.find(R"("cmd":"set_param")") != std::string_view::npos) b->set_params.fetch_add(1);
                       b->panel->handle_ipc_message(std::string_view(data ? data : "", size), *b->slot);
                     }),
                     b);
    g_signal_connect(ws, "closed", G_CALLBACK(+[](SoupWebsocketConnection* ws, gpointer self) {
                       auto* b = static_cast<Bridge*>(self);
                       std::lock_guard g(b->slot->lock);
                       // A reloaded page's new socket can open before the old one closes:
                       // only the socket the view still holds takes the view with it.
                       auto* view = dynamic_cast<SocketView*>(b->slot->view.get());
                       if (view && view->socket() == ws) b->slot->view.reset();
                     }),
                     b);
  }
};

}  // namespace

int main() {
  Bridge b;
  if (const char* pick = std::getenv("TONEWRIGHT_BRIDGE_PICK"); pick && *pick) {
    std::string chosen = pick;
    set_picker_hook([chosen](const PickerOptions&) { return std::optional<std::string>(chosen); });
  } else {
    set_picker_hook([](const PickerOptions&) { return std::optional<std::string>(); });
  }
  b.instance = std::make_unique<pl::Instance>(pl::tramsel_plugin_product(), b.worker);
  b.instance->activate(pl::BufferConfig{48000, 1, 4096});
  auto& synth = static_cast<SynthPlugin&>(b.instance->plugin());
  b.panel = std::make_shared<PanelHost>(synth.shared());
  b.audio = std::thread([&] { b.play(); });

  b.server = soup_server_new(nullptr, nullptr);
  soup_server_add_handler(b.server, nullptr, &Bridge::handle, &b, nullptr);
  GError* err = nullptr;
  if (!soup_server_listen_local(b.server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
    std::fprintf(stderr, "tonewright_panel_bridge: %s\n", err ? err->message : "cannot listen");
    return 1;
  }
  GSList* uris = soup_server_get_uris(b.server);
  int port = g_uri_get_port(static_cast<GUri*>(uris->data));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  std::string origin = "http://127.0.0.1:" + std::to_string(port);
  std::string ws_path = "/" + b.token + "/__ipc";
  soup_server_add_websocket_handler(b.server, ws_path.c_str(), origin.c_str(), nullptr, &Bridge::on_socket, &b, nullptr);
  std::cout << origin << "/" << b.token << "/" << std::endl;

  b.loop = g_main_loop_new(nullptr, FALSE);
  // Standard input closing ends the bridge.
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), +[](GIOChannel* c, GIOCondition, gpointer loop) -> gboolean {
    char buf[256];
    gsize got = 0;
    GIOStatus s = g_io_channel_read_chars(c, buf, sizeof buf, &got, nullptr);
    if (s == G_IO_STATUS_EOF || s == G_IO_STATUS_ERROR) {
      g_main_loop_quit(static_cast<GMainLoop*>(loop));
      return FALSE;
    }
    return TRUE;
  }, b.loop);
  g_main_loop_run(b.loop);
  b.running.store(false);
  b.audio.join();
  {
    std::lock_guard g(b.slot->lock);
    b.slot->view.reset();
  }
  soup_server_disconnect(b.server);
  g_object_unref(b.server);
  b.instance->deactivate();
  b.instance.reset();
  return 0;
}

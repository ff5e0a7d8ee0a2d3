#include "platform/testserve/bridge.h"

#include <libsoup/soup.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "base/text/text.h"
#include "platform/shell/page_api.h"

namespace tramsel::platform {

namespace {

// The transport half of the page interface: one WebSocket, frames of
// "id\ncommand\nurl-encoded headers\n" followed by the JSON or raw body.
constexpr std::string_view kTransport = R"JS((function () {
  const url = 'ws://' + location.host + '/__TOKEN__/__ipc';
  let ws = null;
  let queue = [];
  let bytesFor = null;
  const t = {
    send(id, cmd, body, headers, raw) {
      const head = id + '\n' + cmd + '\n' + new URLSearchParams(headers).toString() + '\n';
      let frame = head + body;
      if (raw) {
        const h = new TextEncoder().encode(head);
        frame = new Uint8Array(h.length + body.length);
        frame.set(h);
        frame.set(body, h.length);
      }
      if (ws && ws.readyState === 1) ws.send(frame); else queue.push(frame);
    },
  };
  function open() {
    ws = new WebSocket(url);
    ws.binaryType = 'arraybuffer';
    ws.onopen = () => { const q = queue; queue = []; for (const f of q) ws.send(f); };
    ws.onmessage = (m) => {
      if (typeof m.data !== 'string') { const id = bytesFor; bytesFor = null; t.__answer(id, true, m.data); return; }
      const msg = JSON.parse(m.data);
      if (msg.t === 'a') t.__answer(msg.id, msg.ok, msg.v);
      else if (msg.t === 'b') bytesFor = msg.id;
      else if (msg.t === 'c') t.__channel(msg.id, msg.v);
      else if (msg.t === 'e') t.__event(msg.name, msg.v);
      else if (msg.t === 'p') setTimeout(() => window.print(), 0);
    };
  }
  open();
  return t;
})())JS";

std::string random_token() {
  unsigned char raw[16];
  if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("test bridge: no random token");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

std::string inject(std::string html, std::string_view tag) {
  auto lower = base::text::ascii_lower(html);
  auto head = lower.find("<head");
  std::size_t at = 0;
  if (head != std::string::npos) {
    auto close = lower.find('>', head);
    if (close != std::string::npos) at = close + 1;
  } else if (auto html_tag = lower.find("<html"); html_tag != std::string::npos) {
    auto close = lower.find('>', html_tag);
    if (close != std::string::npos) at = close + 1;
  }
  html.insert(at, tag);
  return html;
}

}  // namespace

struct Bridge::Impl : std::enable_shared_from_this<Bridge::Impl> {
  const base::AssetTable& assets;
  Options options;
  std::string token;
  std::string script;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  int port = 0;
  std::string error;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable ready;
  bool started = false;

  struct Conn;
  std::set<std::shared_ptr<Conn>> conns;  // touched on the bridge's thread only

  Impl(const base::AssetTable& a, Options o) : assets(a), options(std::move(o)) {}

  void post(std::function<void()> task) {
    auto* boxed = new std::function<void()>(std::move(task));
    g_main_context_invoke_full(
        context, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
          (*static_cast<std::function<void()>*>(p))();
          return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
  }

  std::string prefix() const { return options.commands ? "/" + token + "/" : "/"; }

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path_c, GHashTable*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    std::string path = path_c ? path_c : "/";
    std::string prefix = impl->prefix();
    auto* headers = soup_server_message_get_response_headers(msg);
    if (impl->options.commands && path == prefix.substr(0, prefix.size() - 1)) {
      soup_server_message_set_redirect(msg, SOUP_STATUS_MOVED_PERMANENTLY, prefix.c_str());
      return;
    }
    if (path.compare(0, prefix.size(), prefix) != 0) {
      soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    std::string rel = path.substr(prefix.size());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    if (impl->options.commands && rel == "__shell.js") {
      soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
      soup_server_message_set_response(msg, "text/javascript; charset=utf-8", SOUP_MEMORY_COPY, impl->script.data(),
                                       impl->script.size());
      return;
    }
    char* decoded = g_uri_unescape_string(rel.c_str(), nullptr);
    auto asset = impl->assets.find(decoded ? decoded : "");
    g_free(decoded);
    if (!asset) {
      soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    std::string body = base::AssetTable::inflate(*asset);
    std::string mime(asset->mime);
    if (impl->options.commands && mime.rfind("text/html", 0) == 0)
      body = inject(std::move(body), "<script src=\"__shell.js\"></script>");
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
  }

  struct Conn : shell::Transport, std::enable_shared_from_this<Conn> {
    std::weak_ptr<Impl> bridge;
    SoupWebsocketConnection* ws = nullptr;
    bool open = true;  // bridge thread only

    void send_text(const std::string& text) {
      if (open) soup_websocket_connection_send_text(ws, text.c_str());
    }
    void send_binary(const std::string& bytes) {
      if (open) soup_websocket_connection_send_binary(ws, bytes.data(), bytes.size());
    }
    void on_bridge(std::function<void(Conn&)> fn) {
      auto b = bridge.lock();
      if (!b) return;
      b->post([self = shared_from_this(), fn = std::move(fn)] { fn(*self); });
    }
    void answer(std::uint64_t id, shell::Answer a) override {
      on_bridge([id, a = std::move(a)](Conn& c) {
        std::string sid = std::to_string(id);
        switch (a.kind) {
          case shell::Answer::Kind::Json:
            c.send_text("{\"t\":\"a\",\"id\":" + sid + ",\"ok\":true,\"v\":" + a.data + "}");
            break;
          case shell::Answer::Kind::Error:
            c.send_text("{\"t\":\"a\",\"id\":" + sid + ",\"ok\":false,\"v\":" + shell::json_quote(a.data) + "}");
            break;
          case shell::Answer::Kind::Bytes:
            c.send_text("{\"t\":\"b\",\"id\":" + sid + "}");
            c.send_binary(a.data);
            break;
        }
      });
    }
    void channel_message(std::uint64_t id, std::string json) override {
      on_bridge([id, json = std::move(json)](Conn& c) {
        c.send_text("{\"t\":\"c\",\"id\":" + std::to_string(id) + ",\"v\":" + json + "}");
      });
    }
  };

  struct Page : shell::PageHandle {
    std::weak_ptr<Conn> conn;
    std::string print() override {
      if (auto c = conn.lock()) c->on_bridge([](Conn& c) { c.send_text("{\"t\":\"p\"}"); });
      return {};
    }
  };

  static void on_websocket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* ws, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    auto conn = std::make_shared<Conn>();
    conn->bridge = impl->shared_from_this();
    conn->ws = static_cast<SoupWebsocketConnection*>(g_object_ref(ws));
    // Write chunks are 8 MiB; leave room for the frame's head.
    soup_websocket_connection_set_max_incoming_payload_size(ws, 64u << 20);
    soup_websocket_connection_set_keepalive_interval(ws, 0);
    // Messages go out as soon as they are written: with the small-packet delay a stream of
    // answers and channel messages waits on the peer's delayed acknowledgements.
    GIOStream* io = soup_websocket_connection_get_io_stream(ws);
    if (io && G_IS_SOCKET_CONNECTION(io)) {
      GSocket* sock = g_socket_connection_get_socket(G_SOCKET_CONNECTION(io));
      if (sock) g_socket_set_option(sock, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
    }
    impl->conns.insert(conn);
    auto* holder = new std::shared_ptr<Conn>(conn);
    g_signal_connect_data(
        ws, "message",
        G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* message, gpointer p) {
          auto& c = *static_cast<std::shared_ptr<Conn>*>(p);
          if (auto b = c->bridge.lock()) b->on_message_typed(c, type, message);
        }),
        holder, [](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<Conn>*>(p); }, GConnectFlags(0));
    g_signal_connect(ws, "closed", G_CALLBACK(+[](SoupWebsocketConnection* ws, gpointer self) {
                       auto* impl = static_cast<Impl*>(self);
                       for (auto it = impl->conns.begin(); it != impl->conns.end(); ++it)
                         if ((*it)->ws == ws) {
                           // Answers still on their way see `open` false and are dropped.
                           (*it)->open = false;
                           impl->conns.erase(it);
                           g_object_unref(ws);
                           break;
                         }
                     }),
                     impl);
  }

  // Binary frames carry raw bodies, text frames JSON ones.
  void on_message_typed(const std::shared_ptr<Conn>& conn, gint type, GBytes* message) {
    on_message_impl(conn, message, type == SOUP_WEBSOCKET_DATA_BINARY);
  }

  void on_message_impl(const std::shared_ptr<Conn>& conn, GBytes* message, bool raw);

  void run() {
    g_main_context_push_thread_default(context);
    server = soup_server_new(nullptr, nullptr);
    // Loopback gains nothing from compressing messages, and deflating the
    // megabytes a search or a file read sends costs seconds.
    soup_server_remove_websocket_extension(server, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
    soup_server_add_handler(server, nullptr, &Impl::handle, this, nullptr);
    GError* err = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
      error = err ? err->message : "listen failed";
      if (err) g_error_free(err);
    } else {
      GSList* uris = soup_server_get_uris(server);
      if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
      if (options.commands) {
        std::string origin = "http://127.0.0.1:" + std::to_string(port);
        std::string path = "/" + token + "/__ipc";
        soup_server_add_websocket_handler(server, path.c_str(), origin.c_str(), nullptr, &Impl::on_websocket, this,
                                          nullptr);
      }
    }
    {
      std::lock_guard lock(mutex);
      started = true;
    }
    ready.notify_all();
    if (error.empty()) g_main_loop_run(loop);
    for (auto& c : conns) {
      c->open = false;
      g_object_unref(c->ws);
    }
    conns.clear();
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context);
  }
};

void Bridge::Impl::on_message_impl(const std::shared_ptr<Conn>& conn, GBytes* message, bool raw) {
  gsize size = 0;
  auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
  std::string_view frame(data ? data : "", size);
  std::string_view parts[3];
  std::size_t at = 0;
  for (auto& part : parts) {
    auto nl = frame.find('\n', at);
    if (nl == std::string_view::npos) return;  // not a call frame: dropped
    part = frame.substr(at, nl - at);
    at = nl + 1;
  }
  std::uint64_t id = 0;
  if (parts[0].empty() || parts[0].size() > 15) return;
  for (char c : parts[0]) {
    if (c < '0' || c > '9') return;
    id = id * 10 + std::uint64_t(c - '0');
  }
  shell::Call call;
  call.command = std::string(parts[1]);
  call.body = std::string(frame.substr(at));
  call.raw = raw;
  if (!parts[2].empty()) {
    std::string form(parts[2]);
    GHashTable* table = soup_form_decode(form.c_str());
    GHashTableIter it;
    gpointer k, v;
    g_hash_table_iter_init(&it, table);
    while (g_hash_table_iter_next(&it, &k, &v)) {
      std::string name = base::text::ascii_lower(static_cast<const char*>(k));
      call.headers.emplace_back(std::move(name), static_cast<const char*>(v));
    }
    g_hash_table_unref(table);
  }
  auto page = std::make_shared<Page>();
  page->conn = conn;
  call.page = page;
  shell::Reply reply(conn, id);
  std::string name = call.command;
  if (name.rfind("shell:", 0) == 0) {
    // Window calls: a browser tab has no window of ours to act on.
    reply.json("null");
    return;
  }
  bool taken = options.dispatcher && options.dispatcher(std::move(call), reply);
  if (!taken) reply.error(shell::not_found_sentence(name));
}

Bridge::Bridge(const base::AssetTable& assets, Options options) : impl_(std::make_shared<Impl>(assets, std::move(options))) {
  if (impl_->options.commands) {
    impl_->token = random_token();
    std::string transport(kTransport);
    auto at = transport.find("__TOKEN__");
    transport.replace(at, 9, impl_->token);
    impl_->script = shell::page_api_script(transport);
  }
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
  std::unique_lock lock(impl_->mutex);
  impl_->ready.wait(lock, [this] { return impl_->started; });
  if (!impl_->error.empty()) {
    lock.unlock();
    impl_->thread.join();
    throw std::runtime_error("test bridge: " + impl_->error);
  }
}

Bridge::~Bridge() {
  g_main_loop_quit(impl_->loop);
  g_main_context_wakeup(impl_->context);
  if (impl_->thread.joinable()) impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

std::string Bridge::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + impl_->prefix(); }
int Bridge::port() const { return impl_->port; }

void Bridge::post(std::function<void()> task) { impl_->post(std::move(task)); }

void Bridge::emit(std::string_view event, std::string payload) {
  std::string text = "{\"t\":\"e\",\"name\":" + shell::json_quote(event) + ",\"v\":" + payload + "}";
  impl_->post([impl = impl_, text = std::move(text)] {
    for (auto& c : impl->conns) c->send_text(text);
  });
}

}  // namespace tramsel::platform

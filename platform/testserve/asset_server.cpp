#include "platform/testserve/asset_server.h"

#include <libsoup/soup.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tramsel::platform {

struct AssetServer::Impl {
  const base::AssetTable& assets;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  int port = 0;
  std::string error;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable ready;
  bool started = false;

  explicit Impl(const base::AssetTable& a) : assets(a) {}

  static void handle(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer self) {
    auto* impl = static_cast<Impl*>(self);
    auto asset = impl->assets.find(path ? path : "");
    if (!asset) {
      soup_server_message_set_status(msg, SOUP_STATUS_NOT_FOUND, nullptr);
      return;
    }
    std::string body = base::AssetTable::inflate(*asset);
    soup_server_message_set_status(msg, SOUP_STATUS_OK, nullptr);
    soup_message_headers_append(soup_server_message_get_response_headers(msg), "Cache-Control", "no-store");
    std::string mime(asset->mime);
    soup_server_message_set_response(msg, mime.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
  }

  void run() {
    g_main_context_push_thread_default(context);
    server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &Impl::handle, this, nullptr);
    GError* err = nullptr;
    if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &err)) {
      error = err ? err->message : "listen failed";
      if (err) g_error_free(err);
    } else {
      GSList* uris = soup_server_get_uris(server);
      if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    }
    {
      std::lock_guard lock(mutex);
      started = true;
    }
    ready.notify_all();
    if (error.empty()) g_main_loop_run(loop);
    soup_server_disconnect(server);
    g_object_unref(server);
    g_main_context_pop_thread_default(context);
  }
};

AssetServer::AssetServer(const base::AssetTable& assets) : impl_(std::make_unique<Impl>(assets)) {
  impl_->context = g_main_context_new();
  impl_->loop = g_main_loop_new(impl_->context, FALSE);
  impl_->thread = std::thread([this] { impl_->run(); });
  std::unique_lock lock(impl_->mutex);
  impl_->ready.wait(lock, [this] { return impl_->started; });
  if (!impl_->error.empty()) {
    lock.unlock();
    impl_->thread.join();
    throw std::runtime_error("test server: " + impl_->error);
  }
}

AssetServer::~AssetServer() {
  g_main_loop_quit(impl_->loop);
  g_main_context_wakeup(impl_->context);
  if (impl_->thread.joinable()) impl_->thread.join();
  g_main_loop_unref(impl_->loop);
  g_main_context_unref(impl_->context);
}

std::string AssetServer::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/"; }
int AssetServer::port() const { return impl_->port; }

}  // namespace tramsel::platform

// A loopback HTTP server for tests that serves one embedded asset table, so a
// real browser can load a page exactly as the product embeds it.
//
//   AssetServer server(penwick_page_assets());
//   std::string url = server.url();  // "http://127.0.0.1:PORT/"
#pragma once

#include <memory>
#include <string>

#include "base/assets/asset_table.h"

namespace tramsel::platform {

class AssetServer {
 public:
  // Listens on 127.0.0.1 at a port the system picks; serves on its own thread.
  explicit AssetServer(const base::AssetTable& assets);
  ~AssetServer();
  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  std::string url() const;
  int port() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tramsel::platform

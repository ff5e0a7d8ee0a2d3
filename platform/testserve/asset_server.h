// A loopback HTTP server for tests that serves one embedded asset table, so a
// real browser can load a page exactly as the product embeds it.
//
//   AssetServer server(penwick_page_assets());
//   std::string url = server.url();  // "http://127.0.0.1:PORT/"
#pragma once

#include "platform/testserve/bridge.h"

namespace tramsel::platform {

// The bridge without commands: assets at the root, nothing injected.
class AssetServer : public Bridge {
 public:
  explicit AssetServer(const base::AssetTable& assets) : Bridge(assets, Options{false, {}}) {}
};

}  // namespace tramsel::platform

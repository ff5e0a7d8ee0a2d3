// The editor program's start-up: data folder (portable mode), the single
// instance, the shared state and dispatcher, the application context built
// on its own 8 MiB thread, the PATH entry and the main window; then the event
// loop until the window closes.
#pragma once

#include <string>

#include "base/assets/asset_table.h"
#include "penwick/src/update/update.h"

namespace penwick {

// The application's identifier, which also names its single-instance folder.
inline constexpr char kAppId[] = "app.tramsel.penwick";

struct AppContext {
  std::string product_name = "Penwick";
  std::string version = kAppVersion;
  std::string identifier = kAppId;
  std::string content_security_policy;
  const tramsel::base::AssetTable* assets = nullptr;
};

AppContext build_app_context(const tramsel::base::AssetTable& assets);

// Returns only through process exit.
[[noreturn]] void run_editor(int argc, char** argv, const tramsel::base::AssetTable& assets);

}  // namespace penwick

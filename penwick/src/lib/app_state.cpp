#include "penwick/src/lib/app_state.h"

#include "penwick/src/lsp/lsp.h"
#include "penwick/src/watch/watch.h"

namespace penwick {

OpRegistry::Flag OpRegistry::flag(std::uint32_t op) {
  std::lock_guard lock(mutex_);
  auto& f = ops_[op];
  if (!f) f = std::make_shared<std::atomic<bool>>(false);
  return f;
}

void OpRegistry::forget(std::uint32_t op) {
  std::lock_guard lock(mutex_);
  ops_.erase(op);
}

std::size_t OpRegistry::size() {
  std::lock_guard lock(mutex_);
  return ops_.size();
}

AppState::AppState(Environment e, std::shared_ptr<DriveSource> drives_source, std::optional<std::string> data_folder)
    : env(std::move(e)), drives(std::move(drives_source), std::move(data_folder)), watch(std::make_shared<WatchState>()),
      lsp(std::make_shared<LanguageServers>()) {
  if (!env.registry) env.registry = tramsel::platform::os::Registry::user();
}

AppState::~AppState() = default;

}  // namespace penwick

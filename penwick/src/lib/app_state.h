// The back end's one shared state record, created once at start-up and
// handed to every command. Each member guards itself with its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "penwick/src/drives/drives.h"
#include "platform/os/os.h"
#include "platform/os/registry.h"
#include "platform/shell/ipc.h"

namespace penwick {

// Operation id to a shared cancel flag; the lock is held for one map step.
class OpRegistry {
 public:
  using Flag = std::shared_ptr<std::atomic<bool>>;
  Flag flag(std::uint32_t op);  // get or create
  void forget(std::uint32_t op);
  std::size_t size();

 private:
  std::mutex mutex_;
  std::map<std::uint32_t, Flag> ops_;
};

class WatchState;  // file watching, penwick/src/watch
class LanguageServers;  // the language-server table, penwick/src/lsp

// What the environment gives the back end; fixed before the first command.
struct Environment {
  std::shared_ptr<tramsel::platform::os::Launcher> launcher = tramsel::platform::os::system_launcher();
  std::shared_ptr<tramsel::platform::os::Registry> registry;
  std::shared_ptr<tramsel::platform::os::Trash> trash = tramsel::platform::os::system_trash();
  std::shared_ptr<tramsel::platform::shell::EventSink> events;
  std::vector<std::string> argv;  // the program's own arguments, program path first
  std::string update_manifest_url;
};

struct AppState {
  explicit AppState(Environment e, std::shared_ptr<DriveSource> drives_source = system_drives(),
                    std::optional<std::string> data_folder = std::nullopt);
  ~AppState();

  Environment env;
  Drives drives;  // the drive table and the share table
  OpRegistry ops;
  std::shared_ptr<WatchState> watch;
  // Servers still registered are ended when the state goes (the exit handler ends them first).
  std::shared_ptr<LanguageServers> lsp;
};

}  // namespace penwick

// The back end's one shared state record, created once at start-up and
// handed to every command. Each member guards itself with its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "penwick/src/drives/drives.h"
#include "platform/os/os.h"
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

// The part files of the writes and copies under way: where each one lies,
// the file itself held open, and how much its chunks have written, so that
// the next chunk can tell it finds the very file the last one left (a file
// held open cannot be replaced by a new one under its old number), and a
// sweep of stale part files passes it by.
class PartFiles {
 public:
  struct File {
    int fd = -1;
    explicit File(int f) : fd(f) {}
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
  };
  struct Entry {
    std::string part;  // the part file's path
    std::shared_ptr<File> file;
    std::uint64_t size = 0;  // bytes written so far
  };
  std::optional<Entry> find(const std::string& key);
  // Keeps the most recently used writes only: the page may leave a write
  // unfinished and never abort it; one dropped here fails at its next chunk.
  void put(const std::string& key, Entry entry);
  void forget(const std::string& key);
  bool holds(const std::string& part);
  std::size_t size();

  static constexpr std::size_t kMostWrites = 64;

 private:
  std::mutex mutex_;
  std::uint64_t clock_ = 0;
  std::map<std::string, std::pair<std::uint64_t, Entry>> entries_;  // key to (last use, entry)
};

class WatchState;  // file watching, penwick/src/watch
class LanguageServers;  // the language-server table, penwick/src/lsp

// What the environment gives the back end; fixed before the first command.
struct Environment {
  std::shared_ptr<tramsel::platform::os::Launcher> launcher = tramsel::platform::os::system_launcher();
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
  PartFiles parts;
  // When this back end started, on the clock file times are stamped with:
  // part files last changed before it were left by a save that was stopped.
  std::int64_t started_ns;
  std::shared_ptr<WatchState> watch;
  // Servers still registered are ended when the state goes (the exit handler ends them first).
  std::shared_ptr<LanguageServers> lsp;
};

}  // namespace penwick

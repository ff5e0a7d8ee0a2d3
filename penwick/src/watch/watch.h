// File watching: the parent folders of the page's open files are watched
// non-recursively through inotify, and each change to a watched file is sent
// to the page as the event "fs-changed" with its `WatchedFile`.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "penwick/src/drives/drives.h"
#include "platform/shell/ipc.h"

namespace penwick {

struct WatchedFile {
  std::string drive;
  std::vector<std::string> path;
};

class WatchState {
 public:
  WatchState();
  ~WatchState();
  // Replaces the watched set; files that cannot be resolved are skipped.
  // Empty, or the notifier's error text when it cannot be created.
  std::string set(Drives& drives, const std::vector<WatchedFile>& files, std::shared_ptr<tramsel::platform::shell::EventSink> sink);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace penwick

#include "penwick/src/lib/app_state.h"

#include <unistd.h>

#include "base/files/files.h"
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

PartFiles::File::~File() {
  if (fd >= 0) close(fd);
}

std::optional<PartFiles::Entry> PartFiles::find(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second.second;
}

void PartFiles::put(const std::string& key, Entry entry) {
  std::lock_guard lock(mutex_);
  entries_[key] = {++clock_, std::move(entry)};
  if (entries_.size() <= kMostWrites) return;
  auto oldest = entries_.begin();
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (it->second.first < oldest->second.first) oldest = it;
  entries_.erase(oldest);
}

void PartFiles::forget(const std::string& key) {
  std::lock_guard lock(mutex_);
  entries_.erase(key);
}

bool PartFiles::holds(const std::string& part) {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_)
    if (entry.second.second.part == part) return true;
  return false;
}

std::size_t PartFiles::size() {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

AppState::AppState(Environment e, std::shared_ptr<DriveSource> drives_source, std::optional<std::string> data_folder)
    : env(std::move(e)),
      drives(std::move(drives_source), std::move(data_folder)),
      started_ns(tramsel::base::files::file_clock_ns()),
      watch(std::make_shared<WatchState>()),
      lsp(std::make_shared<LanguageServers>()) {}

AppState::~AppState() = default;

}  // namespace penwick

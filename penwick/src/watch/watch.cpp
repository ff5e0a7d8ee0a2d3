#include "penwick/src/watch/watch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <thread>

#include "penwick/src/fsops/fsops.h"
#include "penwick/src/lib/args.h"

namespace penwick {

namespace {

struct FileMap {
  std::mutex mutex;
  std::map<std::string, WatchedFile> files;  // absolute path (exact: Linux names are case-sensitive)
};
struct Sink {
  std::mutex mutex;
  std::shared_ptr<tramsel::platform::shell::EventSink> events;
};

std::string watched_json(const WatchedFile& f) { return drive_path_json(DrivePath{f.drive, f.path}); }

// The notifier: one inotify instance read on its own thread.
class Notifier {
 public:
  Notifier(std::shared_ptr<FileMap> files, std::shared_ptr<Sink> sink) : files_(std::move(files)), sink_(std::move(sink)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw std::runtime_error(std::strerror(errno));
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
  }
  ~Notifier() {
    std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
    }
    thread_.join();
    close(fd_);
    close(wake_);
  }
  bool watch(const std::string& dir) {
    int wd = inotify_add_watch(fd_, dir.c_str(),
                               IN_ONLYDIR | IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                   IN_MOVED_TO | IN_DELETE);
    if (wd < 0) return false;
    std::lock_guard lock(dirs_mutex_);
    dirs_[wd] = dir;
    return true;
  }
  void unwatch(const std::string& dir) {
    std::lock_guard lock(dirs_mutex_);
    // A folder removed and made again may have had two watches: the one the system dropped too.
    for (auto it = dirs_.begin(); it != dirs_.end();)
      if (it->second == dir) {
        inotify_rm_watch(fd_, it->first);
        it = dirs_.erase(it);
      } else {
        ++it;
      }
  }

 private:
  void run() {
    alignas(inotify_event) char buf[65536];
    for (;;) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (p[1].revents) return;
      ssize_t n = read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      std::vector<std::string> paths;
      for (char* at = buf; at < buf + n;) {
        auto* e = reinterpret_cast<inotify_event*>(at);
        at += sizeof(inotify_event) + e->len;
        if (e->mask & IN_IGNORED) {
          // The folder went away and its watch with it: the next set watches it again once it is back.
          std::lock_guard lock(dirs_mutex_);
          dirs_.erase(e->wd);
          continue;
        }
        if (e->len == 0) continue;
        std::lock_guard lock(dirs_mutex_);
        auto d = dirs_.find(e->wd);
        if (d == dirs_.end()) continue;
        paths.push_back((d->second == "/" ? "" : d->second) + "/" + e->name);
      }
      std::vector<WatchedFile> hits;
      {
        std::lock_guard lock(files_->mutex);
        for (const auto& path : paths)
          if (auto it = files_->files.find(path); it != files_->files.end()) hits.push_back(it->second);
      }
      std::lock_guard lock(sink_->mutex);
      if (!sink_->events) continue;
      for (const auto& h : hits) sink_->events->emit("fs-changed", watched_json(h));
    }
  }

  std::shared_ptr<FileMap> files_;
  std::shared_ptr<Sink> sink_;
  int fd_ = -1, wake_ = -1;
  std::mutex dirs_mutex_;
  std::map<int, std::string> dirs_;
  std::thread thread_;
};

}  // namespace

struct WatchState::Impl {
  std::shared_ptr<FileMap> files = std::make_shared<FileMap>();
  std::shared_ptr<Sink> sink = std::make_shared<Sink>();
  std::mutex watcher_mutex;
  std::unique_ptr<Notifier> watcher;
  std::mutex dirs_mutex;
  std::set<std::string> dirs;
};

WatchState::WatchState() : impl_(std::make_unique<Impl>()) {}
WatchState::~WatchState() = default;

std::string WatchState::set(Drives& drives, const std::vector<WatchedFile>& list,
                     std::shared_ptr<tramsel::platform::shell::EventSink> events) {
  std::map<std::string, WatchedFile> files;
  std::set<std::string> folders;
  for (const auto& f : list) {
    auto r = drives.resolve(f.drive, f.path);
    if (r.index()) continue;
    const std::string& path = std::get<0>(r);
    files[path] = f;
    auto slash = path.find_last_of('/');
    if (slash != std::string::npos && path.size() > 1) folders.insert(slash == 0 ? "/" : path.substr(0, slash));
  }
  {
    std::lock_guard lock(impl_->files->mutex);
    impl_->files->files = std::move(files);
  }
  {
    std::lock_guard lock(impl_->sink->mutex);
    impl_->sink->events = std::move(events);
  }
  std::lock_guard wl(impl_->watcher_mutex);
  if (!impl_->watcher) {
    if (folders.empty()) return {};
    try {
      impl_->watcher = std::make_unique<Notifier>(impl_->files, impl_->sink);
    } catch (const std::exception& e) {
      return e.what();  // nothing is watched; the next call tries again
    }
  }
  std::lock_guard dl(impl_->dirs_mutex);
  for (auto it = impl_->dirs.begin(); it != impl_->dirs.end();) {
    if (folders.count(*it)) {
      ++it;
      continue;
    }
    impl_->watcher->unwatch(*it);
    it = impl_->dirs.erase(it);
  }
  // Asked again for folders already watched: the system answers a live watch with the same one, and
  // watches a folder that was removed and made again anew (its old watch went with it).
  for (const auto& dir : folders)
    if (impl_->watcher->watch(dir)) impl_->dirs.insert(dir);
  return {};
}

}  // namespace penwick

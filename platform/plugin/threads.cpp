#include "platform/plugin/threads.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

namespace tramsel::platform::plugin {

namespace {

struct ThreadList {
  std::mutex lock;
  std::map<std::uint64_t, std::function<void()>> stops;
  std::uint64_t next = 0;
  bool hooked = false;
};

// Never destroyed: the exit handlers that stop the threads, and threads still
// dropping their tokens, may run after the library's other statics are gone.
ThreadList& threads() {
  static ThreadList* list = new ThreadList;
  return *list;
}

extern "C" void stop_at_exit() { stop_library_threads(); }

}  // namespace

std::shared_ptr<void> list_thread(std::function<void()> stop) {
  ThreadList& list = threads();
  std::uint64_t key;
  {
    std::lock_guard hold(list.lock);
    key = list.next++;
    list.stops.emplace(key, std::move(stop));
    // Registered with this library, so it runs at exit() and at its unloading.
    if (!list.hooked) list.hooked = std::atexit(stop_at_exit) == 0;
  }
  return std::shared_ptr<void>(nullptr, [key](void*) {
    ThreadList& l = threads();
    std::function<void()> dropped;
    std::lock_guard hold(l.lock);
    auto it = l.stops.find(key);
    if (it == l.stops.end()) return;
    dropped = std::move(it->second);
    l.stops.erase(it);
  });
}

void stop_library_threads() {
  ThreadList& list = threads();
  std::vector<std::function<void()>> stops;
  {
    std::lock_guard hold(list.lock);
    for (auto& [key, stop] : list.stops) stops.push_back(std::move(stop));
    list.stops.clear();
  }
  // Outside the lock: a stopping thread may drop tokens of its own.
  for (auto& stop : stops) stop();
}

std::size_t listed_threads() {
  ThreadList& list = threads();
  std::lock_guard hold(list.lock);
  return list.stops.size();
}

}  // namespace tramsel::platform::plugin

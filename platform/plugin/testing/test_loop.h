// The host's run loop as a test drives it: the registered descriptors are
// polled and the timers ticked on the test's own thread, the way a host's
// user-interface loop serves an editor.
#pragma once

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/plugin/plugin.h"

namespace tramsel::platform::plugin::testing {

class TestLoop : public RunLoop {
 public:
  std::shared_ptr<void> watch_fd(int fd, std::function<void()> fn) override {
    int token = next_++;
    fds_[token] = {fd, std::move(fn)};
    return registration([this, token]() { fds_.erase(token); });
  }
  // Every timer ticks on each turn (about 16 ms): the tests need no exact period.
  std::shared_ptr<void> every(std::uint32_t, std::function<void()> fn) override {
    int token = next_++;
    timers_[token] = std::move(fn);
    return registration([this, token]() { timers_.erase(token); });
  }
  // Serves both for up to `ms`, or until `done` says so. Callbacks may drop
  // registrations, so each turn works on copies.
  bool run(int ms, const std::function<bool()>& done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::vector<pollfd> p;
      for (auto& [t, e] : fds_) p.push_back({e.first, POLLIN, 0});
      ::poll(p.data(), p.size(), 16);
      for (auto& [t, fn] : std::map(timers_)) fn();
      for (auto& [t, e] : std::map(fds_)) e.second();
    }
    return done();
  }
  std::size_t registrations() const { return fds_.size() + timers_.size(); }

  // Removes a folder a web view used. The engine's helper processes may still
  // be flushing their stores into it after the view has closed, so removal is
  // tried again on each turn until it goes through (or `ms` pass).
  bool remove_when_free(const std::filesystem::path& dir, int ms = 30000) {
    return run(ms, [&] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
      return !ec && !std::filesystem::exists(dir, ec);
    });
  }

 private:
  int next_ = 1;
  std::map<int, std::pair<int, std::function<void()>>> fds_;
  std::map<int, std::function<void()>> timers_;
};

}  // namespace tramsel::platform::plugin::testing

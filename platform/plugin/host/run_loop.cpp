#include <poll.h>

#include <algorithm>
#include <chrono>

#include "platform/plugin/host/host.h"

namespace tramsel::platform::plugin::host {

namespace {
std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

std::uint64_t HostRunLoop::add_timer(std::uint32_t ms, std::function<void()> fn) {
  std::uint32_t period = std::max<std::uint32_t>(ms, 1);
  entries_.push_back({next_, -1, period, now_ms() + period, std::move(fn)});
  return next_++;
}

std::uint64_t HostRunLoop::add_fd(int fd, std::function<void()> fn) {
  entries_.push_back({next_, fd, 0, 0, std::move(fn)});
  return next_++;
}

void HostRunLoop::remove(std::uint64_t token) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; }),
                 entries_.end());
}

void HostRunLoop::pump(int ms) {
  std::int64_t end = now_ms() + std::max(ms, 0);
  do {
    std::int64_t now = now_ms();
    std::int64_t wait = end - now;
    for (const Entry& e : entries_)
      if (e.fd < 0) wait = std::min(wait, e.due_ms - now);
    std::vector<pollfd> fds;
    std::vector<std::uint64_t> tokens;
    for (const Entry& e : entries_)
      if (e.fd >= 0) {
        fds.push_back({e.fd, POLLIN, 0});
        tokens.push_back(e.token);
      }
    ::poll(fds.data(), fds.size(), int(std::max<std::int64_t>(wait, 0)));
    // Callbacks may add or remove entries: look each one up again by token.
    auto fire = [&](std::uint64_t token) {
      auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.token == token; });
      if (it == entries_.end()) return;
      auto fn = it->fn;
      fn();
    };
    for (std::size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents) fire(tokens[i]);
    now = now_ms();
    std::vector<std::uint64_t> due;
    for (Entry& e : entries_)
      if (e.fd < 0 && e.due_ms <= now) {
        e.due_ms = now + e.period_ms;
        due.push_back(e.token);
      }
    for (std::uint64_t t : due) fire(t);
  } while (now_ms() < end);
}

}  // namespace tramsel::platform::plugin::host

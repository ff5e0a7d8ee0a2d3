// A bounded channel between threads: senders wait (or are refused) when it
// is full, receivers wait when it is empty, and closing it wakes everyone.
// The capacity is fixed at construction, so a busy peer cannot make the
// queue grow without bound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace tramsel::base {

template <class T>
class Channel {
 public:
  explicit Channel(std::size_t capacity) : ring_(capacity ? capacity : 1) {}

  // Waits for room; false when the channel is closed (the value is dropped).
  bool send(T value) {
    std::unique_lock lock(mutex_);
    not_full_.wait(lock, [this] { return closed_ || count_ < ring_.size(); });
    if (closed_) return false;
    push(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  // Never waits; false when full or closed.
  bool try_send(T value) {
    std::unique_lock lock(mutex_);
    if (closed_ || count_ == ring_.size()) return false;
    push(std::move(value));
    lock.unlock();
    not_empty_.notify_one();
    return true;
  }

  // Waits for a value; empty once the channel is closed and drained.
  std::optional<T> recv() {
    std::unique_lock lock(mutex_);
    not_empty_.wait(lock, [this] { return closed_ || count_ > 0; });
    return pop(lock);
  }

  // Waits at most `timeout`; empty on time-out or when closed and drained.
  template <class Rep, class Period>
  std::optional<T> recv_for(std::chrono::duration<Rep, Period> timeout) {
    std::unique_lock lock(mutex_);
    not_empty_.wait_for(lock, timeout, [this] { return closed_ || count_ > 0; });
    return pop(lock);
  }

  std::optional<T> try_recv() {
    std::unique_lock lock(mutex_);
    return pop(lock);
  }

  // Values already queued can still be received.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    not_full_.notify_all();
    not_empty_.notify_all();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return count_;
  }
  std::size_t capacity() const { return ring_.size(); }

 private:
  void push(T value) {
    ring_[(head_ + count_) % ring_.size()] = std::move(value);
    ++count_;
  }
  std::optional<T> pop(std::unique_lock<std::mutex>& lock) {
    if (count_ == 0) return std::nullopt;
    std::optional<T> out(std::move(*ring_[head_]));
    ring_[head_].reset();
    head_ = (head_ + 1) % ring_.size();
    --count_;
    lock.unlock();
    not_full_.notify_one();
    return out;
  }

  mutable std::mutex mutex_;
  std::condition_variable not_full_, not_empty_;
  std::vector<std::optional<T>> ring_;
  std::size_t head_ = 0, count_ = 0;
  bool closed_ = false;
};

}  // namespace tramsel::base

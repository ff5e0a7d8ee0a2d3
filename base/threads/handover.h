// A hand-over slot: a finished object (an engine, a prepared impulse) built
// on one thread moves whole to a real-time thread, and the object it replaces
// comes back to be freed off that thread.
//
// Producer (any thread but the real-time one):
//   slot.publish(std::make_unique<Engine>(...));   // returns its generation
//   slot.reclaim();                                 // frees what was replaced
// Real-time consumer (never blocks, never frees, never allocates):
//   Engine* e = slot.acquire();
//
// The slot's lock is only ever tried by the consumer: when the producer
// holds it, the consumer keeps its current object until the next call.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace tramsel::base {

template <class T>
class HandoverSlot {
 public:
  HandoverSlot() = default;
  explicit HandoverSlot(std::unique_ptr<T> initial) : current_(std::move(initial)) {
    if (current_) {
      current_generation_ = published_ = 1;
      published_atomic_.store(1);
      seen_.store(1);
    }
  }
  HandoverSlot(const HandoverSlot&) = delete;
  HandoverSlot& operator=(const HandoverSlot&) = delete;

  // Offers `next` to the consumer and returns its generation (counting from 1).
  // A pending object the consumer never took is replaced and freed here.
  std::uint64_t publish(std::unique_ptr<T> next) {
    std::unique_ptr<T> dropped, retired;
    std::uint64_t generation;
    {
      std::lock_guard lock(mutex_);
      dropped = std::move(pending_);
      retired = std::move(retired_);
      pending_ = std::move(next);
      generation = ++published_;
      pending_generation_ = generation;
      published_atomic_.store(generation, std::memory_order_release);
    }
    return generation;  // dropped and retired are freed here, after the lock
  }

  // Hands back the object the consumer last replaced, if any, to be freed by the caller.
  std::unique_ptr<T> reclaim() {
    std::lock_guard lock(mutex_);
    return std::move(retired_);
  }

  // Consumer: switches to the newest published object when one is waiting and
  // the slot is free, and returns the current one (null before the first).
  T* acquire() {
    if (published_atomic_.load(std::memory_order_acquire) != current_generation_ && mutex_.try_lock()) {
      // The replaced object waits in retired_ until the producer reclaims it;
      // while it still waits, the switch is put off so nothing is freed here.
      if (pending_ && !retired_) {
        retired_ = std::move(current_);
        current_ = std::move(pending_);
        current_generation_ = pending_generation_;
        seen_.store(current_generation_, std::memory_order_release);
      }
      mutex_.unlock();
    }
    return current_.get();
  }

  // Consumer's view: the generation of the object acquire() returns.
  std::uint64_t current_generation() const { return current_generation_; }
  // Any thread: the newest generation the consumer has switched to.
  std::uint64_t consumed_generation() const { return seen_.load(std::memory_order_acquire); }

 private:
  std::mutex mutex_;
  std::unique_ptr<T> pending_, retired_;
  std::uint64_t published_ = 0, pending_generation_ = 0;
  std::atomic<std::uint64_t> published_atomic_{0};
  std::atomic<std::uint64_t> seen_{0};
  // Touched by the consumer only.
  std::unique_ptr<T> current_;
  std::uint64_t current_generation_ = 0;
};

}  // namespace tramsel::base

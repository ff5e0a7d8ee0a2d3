#include "platform/plugin/background.h"

#include "platform/plugin/threads.h"

namespace tramsel::platform::plugin {

// A bounded multi-producer queue after Vyukov: each cell carries a sequence
// number that says whose turn it is, so producers never wait on a lock.
BackgroundWorker::BackgroundWorker() : cells_(kCapacity) {
  for (std::size_t i = 0; i < kCapacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

BackgroundWorker::~BackgroundWorker() {
  if (thread_.joinable()) {
    stop_.store(true);
    wake_.release();
    thread_.join();
  }
  listed_.reset();
}

void BackgroundWorker::attach() {
  std::lock_guard lock(life_);
  if (users_++ == 0) {
    if (thread_.joinable()) thread_.join();
    stop_.store(false);
    running_.store(true);
    thread_ = std::thread([this] { loop(); });
    // The worker outlives its listing: the destructor drops it.
    if (!listed_) listed_ = list_thread([this] { stop(); });
  }
}

void BackgroundWorker::detach() {
  std::lock_guard whole(joining_);
  std::thread ending;
  {
    std::lock_guard lock(life_);
    if (users_ == 0 || --users_ > 0) return;
    running_.store(false);
    stop_.store(true);
    wake_.release();
    ending = std::move(thread_);
  }
  if (ending.joinable()) ending.join();
  // Requests still queued belonged to instances that are gone.
  std::shared_ptr<BackgroundTask> left;
  while (pop(left)) left.reset();
}

void BackgroundWorker::stop() {
  std::lock_guard whole(joining_);
  std::thread ending;
  {
    std::lock_guard lock(life_);
    users_ = 0;
    running_.store(false);
    stop_.store(true);
    wake_.release();
    ending = std::move(thread_);
    listed_.reset();
  }
  if (ending.joinable()) ending.join();
  std::shared_ptr<BackgroundTask> left;
  while (pop(left)) left.reset();
}

bool BackgroundWorker::schedule(const std::shared_ptr<BackgroundTask>& task) {
  if (!task || !running_.load(std::memory_order_acquire)) return false;
  std::size_t pos = enqueue_pos_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[pos % kCapacity];
    std::size_t seq = cell.sequence.load(std::memory_order_acquire);
    auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos);
    if (diff == 0) {
      if (enqueue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        cell.task = task;  // a reference count, no allocation
        cell.sequence.store(pos + 1, std::memory_order_release);
        wake_.release();
        return true;
      }
    } else if (diff < 0) {
      return false;  // full
    } else {
      pos = enqueue_pos_.load(std::memory_order_relaxed);
    }
  }
}

bool BackgroundWorker::pop(std::shared_ptr<BackgroundTask>& out) {
  std::size_t pos = dequeue_pos_.load(std::memory_order_relaxed);
  for (;;) {
    Cell& cell = cells_[pos % kCapacity];
    std::size_t seq = cell.sequence.load(std::memory_order_acquire);
    auto diff = static_cast<std::ptrdiff_t>(seq) - static_cast<std::ptrdiff_t>(pos + 1);
    if (diff == 0) {
      if (dequeue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
        out = std::move(cell.task);
        cell.sequence.store(pos + kCapacity, std::memory_order_release);
        return true;
      }
    } else if (diff < 0) {
      return false;  // empty
    } else {
      pos = dequeue_pos_.load(std::memory_order_relaxed);
    }
  }
}

void BackgroundWorker::loop() {
  std::shared_ptr<BackgroundTask> task;
  while (true) {
    wake_.acquire();
    if (stop_.load()) return;
    while (pop(task)) {
      task->run();
      task.reset();  // the last reference of a gone instance ends here, off the audio thread
      if (stop_.load()) return;
    }
  }
}

void BackgroundWorker::drain() {
  std::shared_ptr<BackgroundTask> task;
  while (pop(task)) {
    task->run();
    task.reset();
  }
}

}  // namespace tramsel::platform::plugin

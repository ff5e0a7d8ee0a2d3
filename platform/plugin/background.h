// The layer's background-task thread: one worker per plug-in interface,
// shared by every instance loaded through it, started with the first
// instance and joined when the last one goes, or when the library exits
// first (see threads.h). Requests wait in one bounded
// queue of 4,096 and run one at a time in the order they arrived. Scheduling
// takes no lock and allocates nothing, so the audio thread may ask; a request
// that finds the queue full is refused.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

#include "platform/plugin/plugin.h"

namespace tramsel::platform::plugin {

class BackgroundWorker {
 public:
  static constexpr std::size_t kCapacity = 4096;

  BackgroundWorker();
  ~BackgroundWorker();
  BackgroundWorker(const BackgroundWorker&) = delete;
  BackgroundWorker& operator=(const BackgroundWorker&) = delete;

  // An instance starts using the worker (the thread starts with the first).
  void attach();
  // An instance stops using it; the last one waits for the thread to end.
  void detach();
  // Ends the thread now, whoever still uses it, and drops what is queued;
  // the next attach starts afresh. The library's exit calls it.
  void stop();

  // Any thread: queues one run of `task`; false when the queue is full or no
  // instance is attached. The reference held while queued keeps it alive.
  bool schedule(const std::shared_ptr<BackgroundTask>& task);

  // Runs everything queued so far on the calling thread (tests).
  void drain();

 private:
  struct Cell {
    std::atomic<std::size_t> sequence;
    std::shared_ptr<BackgroundTask> task;
  };
  bool pop(std::shared_ptr<BackgroundTask>& out);
  void loop();

  std::vector<Cell> cells_;
  alignas(64) std::atomic<std::size_t> enqueue_pos_{0};
  alignas(64) std::atomic<std::size_t> dequeue_pos_{0};
  std::counting_semaphore<> wake_{0};
  std::mutex joining_;  // held for the whole of a detach or stop that ends the thread
  std::mutex life_;     // attach and detach
  int users_ = 0;
  std::shared_ptr<void> listed_;
  std::atomic<bool> running_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace tramsel::platform::plugin

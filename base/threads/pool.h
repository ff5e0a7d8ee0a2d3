// A fixed pool of threads for blocking work (file I/O, hashing, child
// processes): tasks run in submission order on whichever worker is free.
//
//   ThreadPool pool(4);
//   pool.submit([] { slow_read(); });
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tramsel::base {

class ThreadPool {
 public:
  using Task = std::function<void()>;

  // `threads` of 0 picks one a core.
  explicit ThreadPool(std::size_t threads = 0);
  // Runs every task already submitted, then joins the workers.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  // False once the pool is shutting down; the task is then not run.
  bool submit(Task task);
  std::size_t size() const { return workers_.size(); }
  // Tasks waiting for a worker (not those running).
  std::size_t queued() const;

 private:
  void work();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Task> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tramsel::base

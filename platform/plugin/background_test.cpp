#include "platform/plugin/background.h"
#include "platform/plugin/threads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tramsel::platform::plugin {
namespace {

class Recorder final : public BackgroundTask {
 public:
  Recorder(std::mutex& m, std::vector<int>& log, int tag) : m_(m), log_(log), tag_(tag) {}
  void run() override {
    std::lock_guard lock(m_);
    log_.push_back(tag_);
    thread_ = std::this_thread::get_id();
  }
  std::thread::id thread_;

 private:
  std::mutex& m_;
  std::vector<int>& log_;
  int tag_;
};

class Gate final : public BackgroundTask {
 public:
  void run() override {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return open; });
  }
  std::mutex m;
  std::condition_variable cv;
  bool entered = false, open = false;
};

void wait_until(const std::function<bool()>& f) {
  for (int i = 0; i < 2000 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST(Background, InstancesShareOneThreadAndRunInArrivalOrder) {
  BackgroundWorker worker;
  worker.attach();
  worker.attach();
  std::mutex m;
  std::vector<int> log;
  auto a = std::make_shared<Recorder>(m, log, 1);
  auto b = std::make_shared<Recorder>(m, log, 2);
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(worker.schedule(a));
    ASSERT_TRUE(worker.schedule(b));
  }
  wait_until([&] { std::lock_guard l(m); return log.size() == 10; });
  {
    std::lock_guard l(m);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
    EXPECT_EQ(a->thread_, b->thread_);
    EXPECT_NE(a->thread_, std::this_thread::get_id());
  }
  worker.detach();
  worker.detach();
  EXPECT_FALSE(worker.schedule(a));  // nobody attached: the thread is gone
}

TEST(Background, AFullQueueRefusesAndRecovers) {
  BackgroundWorker worker;
  worker.attach();
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(worker.schedule(gate));
  {
    std::unique_lock lock(gate->m);
    gate->cv.wait(lock, [&] { return gate->entered; });
  }
  std::mutex m;
  std::vector<int> log;
  auto r = std::make_shared<Recorder>(m, log, 7);
  std::size_t taken = 0;
  while (worker.schedule(r)) ++taken;
  EXPECT_EQ(taken, BackgroundWorker::kCapacity);
  EXPECT_FALSE(worker.schedule(r));
  {
    std::lock_guard lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
  wait_until([&] { std::lock_guard l(m); return log.size() == taken; });
  EXPECT_TRUE(worker.schedule(r));
  worker.detach();
  // The references queued by the refused run are all released.
  EXPECT_EQ(r.use_count(), 1);
}

TEST(LibraryThreads, TheExitStopsEachListedThreadOnceAndEmptiesTheList) {
  stop_library_threads();
  int stops = 0;
  auto a = list_thread([&] { ++stops; });
  auto b = list_thread([&] { stops += 10; });
  EXPECT_EQ(listed_threads(), 2u);
  b.reset();  // ended on its own: the exit leaves it alone
  EXPECT_EQ(listed_threads(), 1u);
  stop_library_threads();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(listed_threads(), 0u);
  stop_library_threads();
  a.reset();
  EXPECT_EQ(stops, 1);
}

TEST(LibraryThreads, TheExitEndsTheWorkerWhileInstancesStillUseItAndANewAttachStartsAfresh) {
  BackgroundWorker worker;
  worker.attach();
  auto gate = std::make_shared<Gate>();
  ASSERT_TRUE(worker.schedule(gate));
  {
    std::unique_lock lock(gate->m);
    gate->cv.wait(lock, [&] { return gate->entered; });
  }
  // The exit waits for the running request to finish, then the thread is gone.
  std::thread exiting([] { stop_library_threads(); });
  {
    std::lock_guard lock(gate->m);
    gate->open = true;
  }
  gate->cv.notify_all();
  exiting.join();
  std::mutex m;
  std::vector<int> log;
  auto late = std::make_shared<Recorder>(m, log, 1);
  EXPECT_FALSE(worker.schedule(late));
  worker.detach();  // an instance that goes afterwards changes nothing
  worker.attach();
  ASSERT_TRUE(worker.schedule(late));
  wait_until([&] { std::lock_guard l(m); return log.size() == 1; });
  EXPECT_EQ(log.size(), 1u);
  worker.detach();
}

}  // namespace
}  // namespace tramsel::platform::plugin

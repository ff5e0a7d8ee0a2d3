#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "base/threads/channel.h"
#include "base/threads/handover.h"
#include "base/threads/pool.h"

namespace tb = tramsel::base;
using namespace std::chrono_literals;

TEST(ThreadPool, RunsEveryTaskUnderLoadAndDrainsOnDestruction) {
  std::atomic<long> sum{0};
  {
    tb::ThreadPool pool(4);
    EXPECT_EQ(pool.size(), 4u);
    std::vector<std::thread> submitters;
    for (int s = 0; s < 4; ++s)
      submitters.emplace_back([&] {
        for (int i = 1; i <= 2000; ++i) ASSERT_TRUE(pool.submit([&sum, i] { sum += i; }));
      });
    for (auto& t : submitters) t.join();
  }
  EXPECT_EQ(sum.load(), 4L * 2000 * 2001 / 2);
}

TEST(ThreadPool, ABlockedWorkerDoesNotStopTheOthers) {
  tb::ThreadPool pool(2);
  std::atomic<bool> release{false};
  std::atomic<int> done{0};
  pool.submit([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  for (int i = 0; i < 50; ++i) pool.submit([&] { ++done; });
  while (done < 50) std::this_thread::sleep_for(1ms);
  release = true;
}

TEST(Channel, BoundedFifoWithRefusalWhenFullAndDrainAfterClose) {
  tb::Channel<int> ch(3);
  EXPECT_TRUE(ch.try_send(1));
  EXPECT_TRUE(ch.try_send(2));
  EXPECT_TRUE(ch.try_send(3));
  EXPECT_FALSE(ch.try_send(4));  // full: refused, not grown
  EXPECT_EQ(ch.size(), 3u);
  EXPECT_EQ(*ch.try_recv(), 1);
  EXPECT_TRUE(ch.try_send(4));
  ch.close();
  EXPECT_FALSE(ch.send(5));
  std::vector<int> rest;
  while (auto v = ch.recv()) rest.push_back(*v);
  EXPECT_EQ(rest, (std::vector<int>{2, 3, 4}));
  EXPECT_FALSE(ch.recv_for(1ms));
}

TEST(Channel, ManyProducersManyConsumersLoseNothing) {
  tb::Channel<int> ch(8);
  constexpr int kPerProducer = 5000, kProducers = 4, kConsumers = 3;
  std::atomic<long> sum{0};
  std::atomic<int> count{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kConsumers; ++c)
    threads.emplace_back([&] {
      while (auto v = ch.recv()) {
        sum += *v;
        ++count;
      }
    });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p)
    producers.emplace_back([&] {
      for (int i = 1; i <= kPerProducer; ++i) ASSERT_TRUE(ch.send(i));
    });
  for (auto& t : producers) t.join();
  ch.close();
  for (auto& t : threads) t.join();
  EXPECT_EQ(count.load(), kProducers * kPerProducer);
  EXPECT_EQ(sum.load(), long(kProducers) * kPerProducer * (kPerProducer + 1) / 2);
}

TEST(Channel, CloseWakesABlockedSender) {
  tb::Channel<int> ch(1);
  ASSERT_TRUE(ch.send(1));
  std::thread sender([&] { EXPECT_FALSE(ch.send(2)); });
  std::this_thread::sleep_for(5ms);
  ch.close();
  sender.join();
}

namespace {
// Counts live objects and where they were destroyed.
struct Tracked {
  static inline std::atomic<int> live{0};
  static inline std::atomic<std::thread::id> consumer{};
  static inline std::atomic<bool> freed_on_consumer{false};
  int value;
  explicit Tracked(int v) : value(v) { ++live; }
  ~Tracked() {
    if (std::this_thread::get_id() == consumer.load()) freed_on_consumer = true;
    --live;
  }
};
}  // namespace

TEST(HandoverSlot, MovesObjectsWholeAndFreesReplacedOnesOffTheConsumer) {
  Tracked::live = 0;
  Tracked::freed_on_consumer = false;
  {
    tb::HandoverSlot<Tracked> slot;
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> last_seen{0};
    std::thread consumer([&] {
      Tracked::consumer = std::this_thread::get_id();
      int previous = -1;
      while (!stop) {
        Tracked* t = slot.acquire();
        if (t) {
          // Generations only move forward and the object matches its generation.
          EXPECT_GE(t->value, previous);
          EXPECT_EQ(std::uint64_t(t->value), slot.current_generation());
          previous = t->value;
          last_seen = slot.current_generation();
        }
      }
    });
    for (int g = 1; g <= 3000; ++g) {
      EXPECT_EQ(slot.publish(std::make_unique<Tracked>(g)), std::uint64_t(g));
      slot.reclaim();
      if (g % 64 == 0) std::this_thread::yield();
    }
    // The consumer reaches the newest generation once the producer reclaims.
    while (last_seen != 3000) {
      slot.reclaim();
      std::this_thread::sleep_for(100us);
    }
    stop = true;
    consumer.join();
    EXPECT_EQ(slot.consumed_generation(), 3000u);
    EXPECT_LE(Tracked::live.load(), 2);  // the current one, maybe one retired
  }
  EXPECT_EQ(Tracked::live.load(), 0);
  EXPECT_FALSE(Tracked::freed_on_consumer.load());
}

TEST(HandoverSlot, HandsTheReplacedObjectBackAndSkipsUntakenOnes) {
  tb::HandoverSlot<int> slot(std::make_unique<int>(1));
  EXPECT_EQ(*slot.acquire(), 1);
  EXPECT_FALSE(slot.reclaim());
  EXPECT_EQ(slot.publish(std::make_unique<int>(2)), 2u);
  EXPECT_EQ(*slot.acquire(), 1 + 1);
  auto old = slot.reclaim();
  ASSERT_TRUE(old);
  EXPECT_EQ(*old, 1);
  // Two publications before the consumer looks: it jumps to the newest.
  slot.publish(std::make_unique<int>(3));
  slot.publish(std::make_unique<int>(4));
  EXPECT_EQ(*slot.acquire(), 4);
  EXPECT_EQ(slot.current_generation(), 4u);
  EXPECT_EQ(*slot.reclaim(), 2);
}

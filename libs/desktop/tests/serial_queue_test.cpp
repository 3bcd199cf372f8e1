#include "desktop/serial_queue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

TEST(SerialQueue, RunsInPostingOrderOnOneThreadOfItsOwn) {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::promise<void> posted, done;
  {
    desktop::SerialQueue queue;
    std::shared_future<void> all_posted = posted.get_future().share();
    for (int i = 0; i < 50; ++i) {
      queue.post([&, i] {
        if (i == 0) all_posted.wait();  // the worker may start while the rest are still being posted
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        if (i == 0) queue.post([&] { done.set_value(); });  // from inside: after what is queued now
      });
    }
    posted.set_value();
    ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  }
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_NE(threads[0], std::this_thread::get_id());
  for (auto id : threads) EXPECT_EQ(id, threads[0]);
}

// Whether `queue` still takes work: a piece it refuses is released at once.
bool accepts(desktop::SerialQueue& queue) {
  auto probe = std::make_shared<int>(0);
  std::weak_ptr<int> watch = probe;
  queue.post([probe = std::move(probe)] {});
  return !watch.expired();
}

TEST(SerialQueue, DestructionWaitsForTheRunningPieceAndDropsTheRest) {
  // Promises, not latches: a latch's wake-up can be lost with the Windows toolchain's libstdc++.
  std::promise<void> started;
  std::atomic<bool> finished = false, later_ran = false;
  auto dropped = std::make_shared<int>(0);
  std::weak_ptr<int> watch = dropped;
  {
    desktop::SerialQueue queue;
    queue.post([&] {
      started.set_value();
      // Goes on until the destructor has begun, so that it ends while the destructor waits for it.
      while (accepts(queue)) std::this_thread::sleep_for(1ms);
      finished = true;
    });
    queue.post([&, held = std::move(dropped)] { later_ran = true; });
    started.get_future().wait();
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(later_ran);
  EXPECT_TRUE(watch.expired()) << "what never ran is released";
}

TEST(SerialQueue, FinishWaitsForWhatWasPostedOnlyWithinItsBound) {
  desktop::SerialQueue queue;
  std::vector<int> ran;
  queue.post([&] {
    std::this_thread::sleep_for(50ms);
    ran.push_back(1);
    queue.post([&] { ran.push_back(3); });  // posted meanwhile: waited for too
  });
  queue.post([&] { ran.push_back(2); });
  EXPECT_TRUE(queue.finish(10s));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(queue.finish(0ms)) << "idle";

  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  queue.post([released] { released.wait(); });  // stuck
  queue.post([&] { ran.push_back(4); });
  EXPECT_FALSE(queue.finish(50ms));
  release.set_value();
  EXPECT_TRUE(queue.finish(10s));
  EXPECT_EQ(ran.back(), 4);
}

TEST(SerialQueue, AThrowingPieceIsReleasedAndTheNextOneRuns) {
  desktop::SerialQueue queue;
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> watch = held;
  bool next_ran = false;
  queue.post([held = std::move(held)] { throw std::runtime_error("body failed"); });
  queue.post([&] { next_ran = watch.expired(); });
  ASSERT_TRUE(queue.finish(10s));
  EXPECT_TRUE(next_ran) << "the next piece runs once the failed one was released";
}

TEST(SerialQueue, PrepareRunsFirstOnTheQueuesThread) {
  std::thread::id prepared, ran;
  std::promise<void> done;
  desktop::SerialQueue queue([&] { prepared = std::this_thread::get_id(); });
  queue.post([&] {
    ran = std::this_thread::get_id();
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(prepared, ran);
}

}  // namespace

/*
 * Checks TaskRuntime and TaskError: the text each error gives, that blocking work passes its
 * result to a continuation on another worker, that waiting for blocking work holds no worker, that
 * exceptions turn into panicked errors carrying their message, and that shutdown cancels work
 * spawned once it has begun. Results travel from worker threads to the test thread through
 * promises, and each wait is either a blocking get or bounded by a timeout so a hang fails the
 * test instead of stalling it.
 */
#include "desktop/task_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

using desktop::TaskError;
using namespace std::chrono_literals;

// Threads meet on futures (a mutex and a condition variable): std::latch and the other atomic waits
// of mingw-w64's libstdc++ 12 can lose a wake-up that lands between a waiter's check and its sleep.

TEST(TaskError, Texts) {
  struct Case {
    TaskError error;
    const char* text;
  };
  const Case cases[] = {
      {{7, TaskError::Kind::Cancelled, std::nullopt}, "task 7 was cancelled"},
      {{12, TaskError::Kind::Panicked, std::nullopt}, "task 12 panicked"},
      {{3, TaskError::Kind::Panicked, "disk on fire"}, "task 3 panicked with message \"disk on fire\""},
      {{3, TaskError::Kind::Panicked, "say \"hi\"\\\n\t\x01"},
       "task 3 panicked with message \"say \\\"hi\\\"\\\\\\n\\t\\u{1}\""},
      {{4, TaskError::Kind::Panicked, ""}, "task 4 panicked with message \"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop::to_string(c.error), c.text);
}

TEST(TaskRuntime, BlockingWorkHandsItsResultToAWorker) {
  desktop::TaskRuntime runtime(2);
  std::promise<std::pair<int, std::thread::id>> result;
  std::thread::id work_thread;
  // Spawned only to get an id to compare against the next one.
  auto first = runtime.spawn([] {});
  auto id = runtime.spawn_blocking(
      [&] {
        work_thread = std::this_thread::get_id();
        return 41 + 1;
      },
      [&](std::expected<int, TaskError> value) {
        result.set_value({value.value_or(-1), std::this_thread::get_id()});
      });
  auto [value, then_thread] = result.get_future().get();
  EXPECT_EQ(value, 42);
  // The continuation runs on a worker thread, neither the one that did the work nor the test
  // thread.
  EXPECT_NE(then_thread, work_thread);
  EXPECT_NE(then_thread, std::this_thread::get_id());
  EXPECT_GT(id, first) << "ids count up";
}

TEST(TaskRuntime, WaitingForBlockingWorkHoldsNoWorker) {
  desktop::TaskRuntime runtime(1);  // one worker: a waiting task would starve the releasing one
  std::promise<void> released;
  std::future<void> release = released.get_future();
  std::promise<void> done;
  // The task spawns blocking work that waits for the release; if waiting on it held the one
  // worker, the releasing task could never run.
  runtime.spawn([&] {
    runtime.spawn_blocking([&] { release.wait(); },
                           [&](std::expected<void, TaskError>) { done.set_value(); });
  });
  runtime.spawn([&] { released.set_value(); });
  // The 10 s bound turns a starved worker into a failure instead of a hang.
  EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(TaskRuntime, AnExceptionIsThePanicOfItsTask) {
  desktop::TaskRuntime runtime(2);
  struct Case {
    std::function<int()> work;
    std::optional<std::string> message;
  };
  // A std::exception gives its what(), a std::string or a C string gives its text, and a thrown
  // value of any other type gives no message.
  const Case cases[] = {
      {[]() -> int { throw std::runtime_error("no space left"); }, "no space left"},
      {[]() -> int { throw std::string("a text"); }, "a text"},
      {[]() -> int { throw "a literal"; }, "a literal"},
      {[]() -> int { throw 5; }, std::nullopt},
  };
  for (const auto& c : cases) {
    std::promise<std::expected<int, TaskError>> result;
    auto id = runtime.spawn_blocking(c.work, [&](std::expected<int, TaskError> r) { result.set_value(r); });
    auto r = result.get_future().get();
    ASSERT_FALSE(r.has_value());
    // The error carries the id that spawn_blocking returned.
    EXPECT_EQ(r.error().id, id);
    EXPECT_EQ(r.error().kind, TaskError::Kind::Panicked);
    EXPECT_EQ(r.error().message, c.message);
  }
  std::promise<void> alive;
  // A throwing plain task must not stop the worker from running the next task.
  runtime.spawn([] { throw std::runtime_error("a task's panic ends only that task"); });
  runtime.spawn([&] { alive.set_value(); });
  EXPECT_EQ(alive.get_future().wait_for(10s), std::future_status::ready);
}

// Whether `runtime` still starts blocking work: once it shuts down, what is spawned is cancelled.
bool starts_work(desktop::TaskRuntime& runtime) {
  // The continuation holds the promise through its own shared_ptr copy, so the promise stays alive
  // for as long as the continuation does.
  auto outcome = std::make_shared<std::promise<bool>>();
  std::future<bool> started = outcome->get_future();
  runtime.spawn_blocking([] {}, [outcome](std::expected<void, TaskError> ran) { outcome->set_value(ran.has_value()); });
  // Blocks until the continuation runs, whether the work ran or was cancelled.
  return started.get();
}

TEST(TaskRuntime, ShutdownCancelsWorkThatHasNotStarted) {
  std::optional<std::expected<int, TaskError>> late;
  std::uint64_t late_id = 0;
  bool first_done = false;
  {
    // A single worker; shutdown begins when runtime is destroyed at the end of this block.
    desktop::TaskRuntime runtime(1);
    std::promise<void> started;
    std::future<void> running = started.get_future();
    runtime.spawn_blocking(
        [&] {
          started.set_value();
          // Runs until the shutdown has begun: its continuation is due only then.
          while (starts_work(runtime)) std::this_thread::sleep_for(1ms);
          return 1;
        },
        [&](std::expected<int, TaskError> r) {
          first_done = r.has_value();  // running work is waited for
          // Spawned during shutdown, so it must be cancelled; its id is kept to check the error
          // text.
          late_id = runtime.spawn_blocking([] { return 2; }, [&](std::expected<int, TaskError> r2) { late = r2; });
        });
    // Leaves the block only once the work runs, so the destructor shuts down while the work is
    // still running.
    running.wait();
  }
  EXPECT_TRUE(first_done);
  ASSERT_TRUE(late.has_value());
  ASSERT_FALSE(late->has_value());
  EXPECT_EQ(desktop::to_string(late->error()), "task " + std::to_string(late_id) + " was cancelled");
}

}  // namespace

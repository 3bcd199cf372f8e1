/*
 * Runs two kinds of work on thread pools that share one mutex. Spawned tasks go to a fixed set of
 * worker threads. Blocking work goes to a pool that grows on demand up to max_blocking_threads. A
 * blocking job's done callback is not run on the blocking thread: complete() queues it as an
 * ordinary task, so each continuation runs on a worker. run_catching turns any exception that
 * escapes the work into a Panicked TaskError. Destruction keeps a set order: queued blocking work
 * is cancelled, blocking threads are joined so their continuations reach the task queue, and only
 * then are workers told to drain that queue and leave.
 */
#include "desktop/task_runtime.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "base/utf8.h"
#include "json/value.h"

namespace desktop {

namespace {

// Blocking work may wait on the network for minutes, so the pool grows on demand up to this.
constexpr std::size_t max_blocking_threads = 512;

// The message as a quoted literal: quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) { return json::quoted(base::to_utf8_lossy(text)); }

// Runs `work`; an exception escaping it is the task's panic.
std::optional<TaskError> run_catching(std::uint64_t id, std::move_only_function<void()>& work) {
  // Every catch arm builds the same Panicked error for this id and differs only in the message it
  // carries.
  auto panic = [id](std::optional<std::string> message) {
    return TaskError{id, TaskError::Kind::Panicked, std::move(message)};
  };
  try {
    work();
    return std::nullopt;
  } catch (const std::exception& error) {
    return panic(error.what());
  } catch (const std::string& message) {
    return panic(message);
  } catch (const char* message) {
    return panic(std::string(message));
  } catch (...) {
    // Any other thrown type has no readable text, so the error has no message and to_string prints
    // just "panicked".
    return panic(std::nullopt);
  }
}

}  // namespace

// Produces "task 7 was cancelled", "task 7 panicked with message" followed by the quoted, escaped
// text, or "task 7 panicked" when there is no message. A Cancelled error's message is never
// printed.
std::string to_string(const TaskError& error) {
  std::string head = "task " + std::to_string(error.id);
  if (error.kind == TaskError::Kind::Cancelled) return head + " was cancelled";
  if (error.message) return head + " panicked with message " + quoted(*error.message);
  return head + " panicked";
}

struct TaskRuntime::Impl {
  struct Blocking {
    std::uint64_t id;
    std::move_only_function<void()> work;
    std::move_only_function<void(std::optional<TaskError>)> done;
  };

  // Guards both queues, idle_blocking, stopping, workers_done and blocking_threads. next_id is
  // atomic and is read without it.
  std::mutex mutex;
  std::condition_variable tasks_ready;
  std::condition_variable blocking_ready;
  std::deque<std::move_only_function<void()>> tasks;
  std::deque<Blocking> blocking;
  // Blocking threads currently waiting for a job. spawn_blocking_erased starts a new thread only
  // when queued jobs outnumber these.
  std::size_t idle_blocking = 0;
  bool stopping = false;        // no more blocking work starts
  bool workers_done = false;    // workers leave once the task queue is empty
  // One counter serves both spawn and spawn_blocking_erased, starting at 1.
  std::atomic<std::uint64_t> next_id{1};
  std::vector<std::jthread> workers;
  std::vector<std::jthread> blocking_threads;

  void push_task(std::move_only_function<void()> task) {
    {
      std::scoped_lock lock(mutex);
      tasks.push_back(std::move(task));
    }
    // Notifying after the lock is released lets the woken worker take the mutex at once.
    tasks_ready.notify_one();
  }

  // The done callback is wrapped as a task, so it runs on a worker and not on the thread that
  // finished the work. The error is moved into it, so done receives the job's single outcome.
  void complete(Blocking job, std::optional<TaskError> error) {
    push_task([done = std::move(job.done), error = std::move(error)]() mutable { done(std::move(error)); });
  }

  void worker_loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      // Wakes for a task or for shutdown. While tasks remain, workers keep running them even after
      // workers_done is set, so shutdown drains the queue first.
      tasks_ready.wait(lock, [&] { return !tasks.empty() || workers_done; });
      if (tasks.empty()) return;
      auto task = std::move(tasks.front());
      tasks.pop_front();
      // The task runs unlocked, so it can spawn or queue further work without blocking on this
      // mutex.
      lock.unlock();
      (void)run_catching(0, task);  // a spawned task's panic ends only that task
      task = nullptr;               // release what it captured outside the lock
      lock.lock();
    }
  }

  void blocking_loop() {
    std::unique_lock lock(mutex);
    for (;;) {
      // A thread counts as idle only while it waits, so idle_blocking matches the threads free to
      // take a newly queued job.
      ++idle_blocking;
      blocking_ready.wait(lock, [&] { return !blocking.empty() || stopping; });
      --idle_blocking;
      // Returns only when stopping with an empty queue. The destructor took every job queued
      // before stopping, to cancel it.
      if (blocking.empty()) return;
      Blocking job = std::move(blocking.front());
      blocking.pop_front();
      lock.unlock();
      auto error = run_catching(job.id, job.work);
      // The work is released here, before its continuation is queued, so whatever it captured is
      // freed on this thread rather than kept until a worker runs done.
      job.work = nullptr;
      complete(std::move(job), std::move(error));
      lock.lock();
    }
  }
};

TaskRuntime::TaskRuntime(unsigned workers) : impl_(std::make_unique<Impl>()) {
  // Zero asks for one worker per hardware thread. hardware_concurrency may itself report 0, hence
  // the floor of 1.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < workers; ++i) impl_->workers.emplace_back([this] { impl_->worker_loop(); });
}

TaskRuntime::~TaskRuntime() {
  std::deque<Impl::Blocking> cancelled;
  {
    std::scoped_lock lock(impl_->mutex);
    impl_->stopping = true;
    // Swapped out under the same lock that sets stopping, so each job is either taken here and
    // cancelled, or sees stopping in spawn_blocking_erased and is cancelled there.
    cancelled.swap(impl_->blocking);
  }
  impl_->blocking_ready.notify_all();
  for (auto& job : cancelled) {
    std::uint64_t id = job.id;
    impl_->complete(std::move(job), TaskError{id, TaskError::Kind::Cancelled, std::nullopt});
  }
  // Blocking threads must be joined before workers stop, so that every continuation they queue,
  // cancelled or finished, is still run by a worker.
  impl_->blocking_threads.clear();  // joins: running work ends and queues its continuation
  {
    std::scoped_lock lock(impl_->mutex);
    impl_->workers_done = true;
  }
  impl_->tasks_ready.notify_all();
  // Joins the workers once they have emptied the task queue, including the continuations queued
  // above.
  impl_->workers.clear();
}

std::uint64_t TaskRuntime::spawn(std::move_only_function<void()> task) {
  // The task's id is returned to the caller, but worker_loop drops a spawned task's panic without
  // reporting it.
  std::uint64_t id = impl_->next_id++;
  impl_->push_task(std::move(task));
  return id;
}

std::uint64_t TaskRuntime::spawn_blocking_erased(std::move_only_function<void()> work,
                                                 std::move_only_function<void(std::optional<TaskError>)> done) {
  std::uint64_t id = impl_->next_id++;
  Impl::Blocking job{id, std::move(work), std::move(done)};
  std::unique_lock lock(impl_->mutex);
  // Once stopping, no work starts. The job's done still runs, with a Cancelled error, through the
  // task queue.
  if (impl_->stopping) {
    lock.unlock();
    impl_->complete(std::move(job), TaskError{id, TaskError::Kind::Cancelled, std::nullopt});
    return id;
  }
  impl_->blocking.push_back(std::move(job));
  // A thread is added only when queued jobs exceed idle threads. With two jobs queued and one idle
  // thread a new thread starts; with one job and one idle thread, the notify below wakes the idle
  // thread. At 512 threads, jobs wait for a thread to free up.
  if (impl_->blocking.size() > impl_->idle_blocking && impl_->blocking_threads.size() < max_blocking_threads) {
    try {
      impl_->blocking_threads.emplace_back([this] { impl_->blocking_loop(); });
    } catch (const std::system_error& error) {
      // Without any pool thread nothing would ever run the work: end it here.
      if (impl_->blocking_threads.empty()) {
        // The job just pushed sits at the back, so it is the one removed and failed with the
        // system_error's text. If other pool threads exist, the job stays queued for them instead.
        Impl::Blocking failed = std::move(impl_->blocking.back());
        impl_->blocking.pop_back();
        lock.unlock();
        impl_->complete(std::move(failed), TaskError{id, TaskError::Kind::Panicked,
                                                     std::string("OS can't spawn worker thread: ") + error.what()});
        return id;
      }
    }
  }
  lock.unlock();
  // Wakes one idle thread. A newly started thread checks the queue before it waits, so it finds
  // the job without this notification.
  impl_->blocking_ready.notify_one();
  return id;
}

}  // namespace desktop

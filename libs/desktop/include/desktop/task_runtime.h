#pragma once
// The async task runtime: tasks on a fixed set of worker threads, and a pool of threads for
// blocking work whose result comes back to a worker without a thread waiting for it.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace desktop {

// A task that did not finish. `id` is the runtime's number of the task.
struct TaskError {
  enum class Kind { Cancelled, Panicked };
  std::uint64_t id = 0;
  Kind kind = Kind::Cancelled;
  std::optional<std::string> message;  // a panic's text, when it carried one
};

// "task {id} was cancelled", "task {id} panicked with message {message as a quoted, escaped
// literal}" or "task {id} panicked".
[[nodiscard]] std::string to_string(const TaskError& error);

// Thread-safe: every member may be called from any thread, also from inside a task. An uncaught
// exception in a task is its panic (the text of a std::exception, a thrown std::string or
// const char* is its message; anything else carries none).
//
// Destruction shuts down: blocking work that has not started is cancelled, running work is
// waited for, and every continuation already due runs before the workers stop.
class TaskRuntime {
 public:
  // `workers` 0 means one worker per hardware thread.
  explicit TaskRuntime(unsigned workers = 0);
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  ~TaskRuntime();

  // Runs `task` on a worker thread; returns its id. A panic ends only that task.
  std::uint64_t spawn(std::move_only_function<void()> task);

  // Runs `work` on the blocking pool, then `then` on a worker thread with its result or with why
  // it did not finish. Returns the id of the blocking task.
  template <class Work, class Then>
  std::uint64_t spawn_blocking(Work work, Then then) {
    using T = std::invoke_result_t<Work&>;
    auto result = std::make_shared<std::optional<Holder<T>>>();
    return spawn_blocking_erased(
        [work = std::move(work), result]() mutable { result->emplace(work); },
        [then = std::move(then), result](std::optional<TaskError> error) mutable {
          if (error) return then(std::expected<T, TaskError>(std::unexpect, std::move(*error)));
          if constexpr (std::is_void_v<T>) {
            then(std::expected<void, TaskError>());
          } else {
            then(std::expected<T, TaskError>(std::move((*result)->value)));
          }
        });
  }

 private:
  template <class T>
  struct Holder {
    explicit Holder(auto& work) : value(work()) {}
    T value;
  };
  template <class T>
    requires std::is_void_v<T>
  struct Holder<T> {
    explicit Holder(auto& work) { work(); }
  };

  std::uint64_t spawn_blocking_erased(std::move_only_function<void()> work,
                                      std::move_only_function<void(std::optional<TaskError>)> done);

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace desktop

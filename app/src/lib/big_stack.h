#pragma once
// Running one piece of work on a thread of its own with a large stack, and waiting for it.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "base/io_error.h"

namespace app {

struct ThreadError {
  enum class Stage { Create, Join, Work };  // Work: an exception escaped the work; `error` holds its text
  Stage stage;
  std::size_t stack_bytes;
  base::IoError error;
};

// "unable to create thread with {n}MiB stack: {error}", "failed to join thread: {error}" or, for
// the work's own failure, its text.
[[nodiscard]] std::string to_string(const ThreadError& error);

// Runs `work` on a new thread whose stack reserve is `stack_bytes` and returns when it has ended.
// An exception escaping `work` is caught on that thread and returned as a `Work` error.
[[nodiscard]] std::expected<void, ThreadError> run_on_thread(std::size_t stack_bytes,
                                                             std::move_only_function<void()> work);

namespace detail {
// What the thread runs: `work`, with an escaping exception's text as the failure.
struct ThreadWork {
  std::move_only_function<void()> work;
  std::optional<base::IoError> failure;
  void operator()();
};
}  // namespace detail

}  // namespace app

#pragma once
// Running one piece of work on a thread of its own with a large stack, and waiting for it.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "base/io_error.h"

namespace app {

struct ThreadError {
  enum class Stage { Create, Join };
  Stage stage;
  std::size_t stack_bytes;
  base::IoError error;
};

// "unable to create thread with {n}MiB stack: {error}" or "failed to join thread: {error}".
[[nodiscard]] std::string to_string(const ThreadError& error);

// Runs `work` on a new thread whose stack reserve is `stack_bytes` and returns when it has ended.
[[nodiscard]] std::expected<void, ThreadError> run_on_thread(std::size_t stack_bytes,
                                                             std::move_only_function<void()> work);

}  // namespace app

#include "base/file_lock.h"
#include "file_lock_detail.h"

#include <atomic>
#include <thread>
#include <utility>

namespace base {
namespace {

std::atomic<bool> unsupported{false};
std::atomic<int> passing_failures{0};

}  // namespace

// Polled, since a blocking wait (flock, LockFileEx) has no bound. An error that may pass is tried
// again too: only one that lasts the patience means the lock cannot be had.
std::expected<std::optional<FileLock>, IoError> FileLock::lock_within(const std::filesystem::path& path,
                                                                      std::chrono::milliseconds patience,
                                                                      OnRelease on_release) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto lock = try_lock(path, on_release);
    const bool again = lock ? !*lock : detail::passes(lock.error());
    if (!again || std::chrono::steady_clock::now() >= give_up) return lock;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

FileLock::FileLock(FileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), removed_(std::exchange(other.removed_, {})) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    release();
    handle_ = std::exchange(other.handle_, -1);
    removed_ = std::exchange(other.removed_, {});
  }
  return *this;
}

FileLock::~FileLock() { release(); }

void testing::set_locks_unsupported(bool value) { unsupported = value; }

void testing::set_passing_failures(int count) { passing_failures = count; }

bool detail::locks_unsupported() { return unsupported; }

bool detail::passing_failure() {
  int left = passing_failures.load();
  while (left > 0 && !passing_failures.compare_exchange_weak(left, left - 1)) {
  }
  return left > 0;
}

}  // namespace base

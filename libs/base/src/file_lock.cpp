#include "base/file_lock.h"
#include "lock_seam.h"

#include <atomic>
#include <thread>
#include <utility>

namespace base {
namespace {

std::atomic<bool> unsupported{false};

}  // namespace

// Polled, since a blocking wait (flock, LockFileEx) has no bound.
std::expected<std::optional<FileLock>, IoError> FileLock::lock_within(const std::filesystem::path& path,
                                                                      std::chrono::milliseconds patience,
                                                                      OnRelease on_release) {
  const auto give_up = std::chrono::steady_clock::now() + patience;
  for (;;) {
    auto lock = try_lock(path, on_release);
    if (!lock || *lock || std::chrono::steady_clock::now() >= give_up) return lock;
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

bool detail::locks_unsupported() { return unsupported; }

}  // namespace base

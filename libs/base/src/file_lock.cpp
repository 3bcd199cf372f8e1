#include "base/file_lock.h"

#include <utility>

namespace base {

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

}  // namespace base

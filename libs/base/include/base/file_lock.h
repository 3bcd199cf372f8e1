#pragma once
// An exclusive lock between processes, held through a lock file (`flock` on POSIX, `LockFileEx`
// on Windows). The file is created when missing, never through a link, and stays; the lock ends
// with the object, or with the process.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "base/io_error.h"

namespace base {

class FileLock {
 public:
  // The lock on `path` at once, or none while another holder has it (another process, or another
  // holder in this one).
  [[nodiscard]] static std::expected<std::optional<FileLock>, IoError> try_lock(const std::filesystem::path& path);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  explicit FileLock(std::intptr_t handle) : handle_(handle) {}
  void release();
  std::intptr_t handle_;
};

}  // namespace base

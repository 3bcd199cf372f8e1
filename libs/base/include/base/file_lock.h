#pragma once
// An exclusive lock between processes, held through a lock file (`flock` on POSIX, `LockFileEx`
// on Windows). The file is created when missing and never through a link. The lock ends with the
// object, or with the process.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "base/io_error.h"

namespace base {

class FileLock {
 public:
  // What becomes of the lock file when the lock ends.
  enum class OnRelease {
    KeepFile,
    // The holder deletes the file while it still holds the lock, so a folder keeps no trace of a
    // lock that ended. A holder that was killed leaves the file (no longer locked); the next holder
    // takes it over and deletes it in turn. A locker makes sure the file it locked is still the
    // one at the name (a holder may have deleted it meanwhile) and otherwise tries again; a link
    // at the name fails the lock. Every locker of one name must use this.
    RemoveFile,
  };

  // The lock on `path` at once, or none while another holder has it (another process, or another
  // holder in this one).
  [[nodiscard]] static std::expected<std::optional<FileLock>, IoError> try_lock(
      const std::filesystem::path& path, OnRelease on_release = OnRelease::KeepFile);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

 private:
  FileLock(std::intptr_t handle, std::filesystem::path removed) : handle_(handle), removed_(std::move(removed)) {}
  void release();
  std::intptr_t handle_;
  std::filesystem::path removed_;  // the file deleted on release; empty when it stays
};

}  // namespace base

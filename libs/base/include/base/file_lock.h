#pragma once
// An exclusive lock between processes, held through a lock file (`flock` on POSIX, `LockFileEx`
// on Windows). The file is created when missing and never through a link. The lock ends with the
// object, or with the process.
//
// A lock only keeps another live holder out: callers treat "held by another" (none) apart from
// "cannot be had here" (an error: the folder is missing, read-only or not ours to write, the file
// system has no locks), and go on without the lock in the second case, leaving out whatever only
// the lock's holder may do (such as removing what other holders left).

#include <chrono>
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

  // How long `lock_within` callers wait for another holder by default: a launcher that is ending
  // (closing, restarting after an update) lets go within this.
  static constexpr std::chrono::milliseconds ending_holder_patience{3000};

  // The lock on `path` at once, or none while another holder has it (another process, or another
  // holder in this one). A lock file that exists but cannot be opened for writing (another user's)
  // is locked through a read-only opening; one this call makes is readable by every user, whatever
  // the umask, so that other users' lockers can do so. An interrupted call is made again. An
  // error: the lock cannot be had here, at least at this moment (on Windows another program may
  // hold the file open without sharing it, as scanners do for moments).
  [[nodiscard]] static std::expected<std::optional<FileLock>, IoError> try_lock(
      const std::filesystem::path& path, OnRelease on_release = OnRelease::KeepFile);

  // As `try_lock`, trying again every few milliseconds while another holder has the lock or the
  // error is one that may pass, for up to `patience`; none when it is still held then, the error
  // when it lasted.
  [[nodiscard]] static std::expected<std::optional<FileLock>, IoError> lock_within(
      const std::filesystem::path& path, std::chrono::milliseconds patience,
      OnRelease on_release = OnRelease::KeepFile);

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

namespace testing {

// While set, every lock of this process fails as on a file system without locks (ENOLCK,
// ERROR_NOT_SUPPORTED). For tests.
void set_locks_unsupported(bool unsupported);

// `set_locks_unsupported` for a scope.
struct LocksUnsupported {
  LocksUnsupported() { set_locks_unsupported(true); }
  LocksUnsupported(const LocksUnsupported&) = delete;
  LocksUnsupported& operator=(const LocksUnsupported&) = delete;
  ~LocksUnsupported() { set_locks_unsupported(false); }
};

// The next `count` openings of a lock file in this process fail with the platform's passing
// error: EINTR, or on Windows a sharing violation (another program holding the file open). For
// tests.
void set_passing_failures(int count);

}  // namespace testing

}  // namespace base

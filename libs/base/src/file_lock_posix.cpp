#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_lock.h"
#include "file_lock_detail.h"

namespace base {
namespace {

struct Opened {
  int fd = -1;  // -1 with errno set
  bool created = false;
};

// `open`, made again when interrupted.
int open_file(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = detail::passing_failure() ? (errno = EINTR, -1) : ::open(path.c_str(), flags, mode);
    if (fd >= 0 || errno != EINTR) return fd;
  }
}

// The lock file, made when missing; one that cannot be written (another user's, or on a read-only
// file system) is opened for reading, which `flock` needs no more than.
Opened open_lock_file(const std::filesystem::path& path) {
  constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  for (;;) {  // a file seen, then deleted by its holder before it was opened, is made anew
    if (int fd = open_file(path, flags | O_CREAT | O_EXCL, 0644); fd >= 0) {
      // Readable by every user whatever the umask, so that other users' lockers can lock it
      // through reading.
      (void)::fchmod(fd, 0644);
      return {fd, true};
    }
    if (errno != EEXIST) break;
    if (int fd = open_file(path, flags); fd >= 0) return {fd, false};
    if (errno != ENOENT) break;
  }
  if (errno != EACCES && errno != EPERM && errno != EROFS) return {};
  const int refused = errno;
  const int fd = open_file(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) errno = refused;  // why it could not be made says more than that it is missing
  return {fd, false};
}

int lock_once(int fd) {
  if (detail::locks_unsupported()) {
    errno = ENOLCK;
    return -1;
  }
  int locked;
  do locked = ::flock(fd, LOCK_EX | LOCK_NB);
  while (locked != 0 && errno == EINTR);
  return locked;
}

// Whether the name still leads to the open file itself (not through a link).
bool is_at_name(int fd, const std::filesystem::path& path) {
  struct stat opened{}, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

}  // namespace

// Interrupted calls never leave `try_lock`.
bool detail::passes(const IoError&) { return false; }

std::expected<std::optional<FileLock>, IoError> FileLock::try_lock(const std::filesystem::path& path,
                                                                   OnRelease on_release) {
  const bool remove = on_release == OnRelease::RemoveFile;
  // A file that changes hands this often is as good as held.
  constexpr int attempts = 100;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    auto [fd, created] = open_lock_file(path);
    if (fd < 0) return std::unexpected(last_os_error());
    FileLock lock(fd, {});
    if (lock_once(fd) != 0) {
      if (errno == EWOULDBLOCK) return std::nullopt;
      const auto error = last_os_error();
      // Where files cannot be locked, a lock file this call made is not left behind.
      if (remove && created) lock.removed_ = path;
      return std::unexpected(error);
    }
    if (!remove) return std::optional<FileLock>(std::move(lock));
    // Locked after its holder had deleted it: a file no one else will ever lock.
    if (!is_at_name(fd, path)) continue;
    lock.removed_ = path;
    return std::optional<FileLock>(std::move(lock));
  }
  return std::nullopt;
}

void FileLock::release() {
  if (handle_ < 0) return;
  const int fd = int(std::exchange(handle_, -1));
  // Deleted while still locked, and only while the name is still ours.
  if (!removed_.empty() && is_at_name(fd, removed_)) ::unlink(removed_.c_str());
  removed_.clear();
  ::close(fd);  // closing the descriptor unlocks
}

}  // namespace base

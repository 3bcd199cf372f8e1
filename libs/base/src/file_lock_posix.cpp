#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/file_lock.h"

namespace base {

std::expected<std::optional<FileLock>, IoError> FileLock::try_lock(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return std::unexpected(last_os_error());
  FileLock lock(fd);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::nullopt;
    return std::unexpected(last_os_error());
  }
  return std::optional<FileLock>(std::move(lock));
}

void FileLock::release() {
  if (handle_ >= 0) ::close(int(std::exchange(handle_, -1)));  // closing the descriptor unlocks
}

}  // namespace base

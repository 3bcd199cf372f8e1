/*
 * Flushes a folder's entries with fsync on POSIX systems and silently does nothing where the
 * folder cannot be opened.
 */
#include <fcntl.h>
#include <unistd.h>

#include "sync_dir.h"

namespace launcher_core::detail {

void sync_dir(const std::filesystem::path& dir) {
  // An empty path means the current folder.
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace launcher_core::detail

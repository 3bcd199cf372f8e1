#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sync_dir.h"

namespace launcher_core::detail {

std::expected<void, base::IoError> sync_dir(const std::filesystem::path& dir) {
  int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(base::last_os_error());
  // Some file systems cannot flush a folder (EINVAL); they keep no such state to lose.
  if (::fsync(fd) != 0 && errno != EINVAL) {
    auto error = base::last_os_error();
    ::close(fd);
    return std::unexpected(error);
  }
  ::close(fd);
  return {};
}

}  // namespace launcher_core::detail

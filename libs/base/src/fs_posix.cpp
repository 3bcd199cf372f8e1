/*
 * POSIX versions of the fs calls, each one system call whose failure becomes an errno-based
 * IoError.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "base/fs.h"

namespace base {

std::expected<void, IoError> create_dir(const std::filesystem::path& path) {
  // 0777 is narrowed by the process umask.
  if (::mkdir(path.c_str(), 0777) != 0) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, IoError> replace_file(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
  // rename replaces an existing target in one step on the same file system; across file systems it
  // fails with EXDEV.
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

std::expected<void, IoError> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(last_os_error());
  return {};
}

}  // namespace base

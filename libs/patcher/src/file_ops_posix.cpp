#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "file_ops.h"

namespace patcher::detail {

std::expected<void, base::IoError> remove_entry(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(base::last_os_error());
  }
  if (S_ISDIR(info.st_mode)) return {};
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::unexpected(base::last_os_error());
  return {};
}

// POSIX has no read-only attribute; a file without the owner's write bit is its nearest kin. A
// link has no permissions of its own, and chmod would change those of its target.
void clear_readonly(const std::filesystem::path& path) {
  struct stat info{};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return;
  (void)::fchmodat(AT_FDCWD, path.c_str(), (info.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
}

// rename replaces the entry at `to`, a link included, never what a link points to.
std::expected<void, base::IoError> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(base::last_os_error());
  return {};
}

// unlink refuses folders (EISDIR), removes links themselves and ignores the file's own
// permissions, as the install needs.
std::expected<void, base::IoError> delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(base::last_os_error());
  return {};
}

}  // namespace patcher::detail

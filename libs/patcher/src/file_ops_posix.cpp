#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "file_ops.h"

namespace patcher::detail {

// POSIX has no read-only attribute; a file without the owner's write bit is its nearest kin.
void clear_readonly(const std::filesystem::path& path) {
  struct stat info{};
  if (::stat(path.c_str(), &info) == 0) (void)::chmod(path.c_str(), info.st_mode | S_IWUSR);
}

std::expected<void, base::IoError> replace_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return std::unexpected(base::last_os_error());
  return {};
}

// unlink refuses folders (EISDIR) and ignores the file's own permissions, as the install needs.
std::expected<void, base::IoError> delete_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return std::unexpected(base::last_os_error());
  return {};
}

}  // namespace patcher::detail

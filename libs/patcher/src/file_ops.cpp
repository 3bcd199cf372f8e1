/*
 * Creates a new file at `path`, first deleting any file or link there so CreateNew can succeed.
 */
#include "file_ops.h"

namespace patcher::detail {

std::expected<base::File, base::IoError> create_new_file(const std::filesystem::path& path) {
  if (auto removed = remove_entry(path); !removed) return std::unexpected(removed.error());
  return base::File::open(path, base::OpenMode::CreateNew);
}

}  // namespace patcher::detail

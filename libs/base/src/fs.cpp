/*
 * create_dir_all makes a directory and any missing parents, recursing upward only when the first
 * attempt reports NotFound.
 */
#include "base/fs.h"

namespace base {
namespace {

bool is_dir(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::is_directory(path, ignored);
}

}  // namespace

std::expected<void, IoError> create_dir_all(const std::filesystem::path& path) {
  if (path.empty()) return {};
  auto first = create_dir(path);
  // A directory already there, including one just made by someone else, counts as success.
  if (first || is_dir(path)) return {};
  if (first.error().kind != ErrorKind::NotFound) return first;
  // A root has no parent to create, so recursion stops here instead of looping.
  if (!path.has_relative_path() || path.parent_path() == path)
    return std::unexpected(IoError::custom(ErrorKind::Other, "failed to create whole tree"));
  if (auto parent = create_dir_all(path.parent_path()); !parent) return parent;
  if (auto again = create_dir(path); !again && !is_dir(path)) return again;
  return {};
}

}  // namespace base

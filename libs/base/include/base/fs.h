#pragma once
// Folder and file operations whose failures carry the system's own error code (std::filesystem
// reports C runtime errno values on Windows, which would show the wrong system texts).

#include <expected>
#include <filesystem>

#include "base/io_error.h"

namespace base {

// Creates `path` and every missing parent; an existing folder is fine, an empty path does nothing.
[[nodiscard]] std::expected<void, IoError> create_dir_all(const std::filesystem::path& path);

// Creates one folder; its parent must exist.
[[nodiscard]] std::expected<void, IoError> create_dir(const std::filesystem::path& path);

// Renames `from` to `to` in one step, replacing an existing file `to` (MoveFileExW with
// MOVEFILE_REPLACE_EXISTING on Windows). Windows refuses to replace a file that is open elsewhere:
// then a rename with POSIX semantics is tried, and where that is unavailable the rename is retried
// for up to a second. Readers that hold the old file keep reading the old content.
[[nodiscard]] std::expected<void, IoError> replace_file(const std::filesystem::path& from,
                                                        const std::filesystem::path& to);

// Deletes a file (not a folder).
[[nodiscard]] std::expected<void, IoError> remove_file(const std::filesystem::path& path);

}  // namespace base
